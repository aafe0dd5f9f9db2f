// The shell's window, without the toolkit: every operation of Window and of the page's control
// messages, over the primitives of a NativeWindow.
//
// What lives here is the window's policy: when an operation may act (only once the native window
// is built, never after it is destroyed, each on the GUI thread and waited for), how the
// toolkit's reports become window events, the size limits and the start state, which page the
// bridge trusts, what a failed load or a dead web process leads to, the key-binding levels and
// the scripts and style injected into every page. The native window only carries it out.
//
// Native reports are turned into events posted to the application's queue; each event is handled
// on a task of its own (hooks, listeners, then delivery of its name to the page).
#pragma once

#include <atomic>
#include <cstdint>
#include <memory>
#include <optional>
#include <shared_mutex>
#include <string>
#include <vector>

#include "core/tasks/gui_thread.h"
#include "core/window/control_messages.h"
#include "core/window/debouncer.h"
#include "core/window/load_failure.h"
#include "core/window/message_seal.h"
#include "core/window/messages_on_their_way.h"
#include "core/window/native_window.h"
#include "core/window/once_per_page.h"
#include "core/window/pending_scripts.h"
#include "core/window/placement.h"
#include "core/window/surface_tracker.h"
#include "core/window/trusted_origin.h"
#include "core/window/web_process_recovery.h"
#include "core/window/window.h"
#include "core/window/window_event_hub.h"
#include "core/window/window_host.h"
#include "core/window/window_settings.h"

namespace ruvo {

class ShellWindow final : public Window,
                          public ControlTarget,
                          public NativeWindowEvents,
                          public std::enable_shared_from_this<ShellWindow> {
public:
    // The settings are copied with their defaults applied. Use make(), which also registers the
    // listeners every window has from the start.
    ShellWindow(WindowHost& host, std::unique_ptr<NativeWindow> native, uint32_t id, WindowSettings settings);
    static std::shared_ptr<ShellWindow> make(WindowHost& host, std::unique_ptr<NativeWindow> native, uint32_t id,
                                             WindowSettings settings);
    ~ShellWindow() override;
    ShellWindow(const ShellWindow&) = delete;
    ShellWindow& operator=(const ShellWindow&) = delete;

    // -- Window --
    [[nodiscard]] uint32_t id() const override { return id_; }
    [[nodiscard]] std::string name() const override { return settings_.name; }
    [[nodiscard]] std::string origin() const override { return trust_.current(); }
    [[nodiscard]] std::optional<std::string> bridgeOrigin() const override { return trust_.bridgeOrigin(); }
    void restore() override;
    void focus(const std::string& activationToken) override;
    void executeScript(const std::string& script) override;
    void directScript(const std::string& script) override;
    void close() override;
    void show() override;
    void hide() override;
    void minimise() override;
    void unMinimise() override;
    void maximise() override;
    void unMaximise() override;
    void fullscreen() override;
    void unFullscreen() override;
    [[nodiscard]] bool isMinimised() override;
    [[nodiscard]] bool isMaximised() override;
    [[nodiscard]] bool isFocused() override;
    void setTitle(const std::string& title) override;
    [[nodiscard]] Size size() override;
    void setSize(Size size) override;
    void setMinSize(Size size) override;
    void setMaxSize(Size size) override;
    void disableSizeConstraints() override;
    void enableSizeConstraints() override;
    [[nodiscard]] bool resizable() override;
    void setResizable(bool resizable) override;
    [[nodiscard]] Point position() override;
    [[nodiscard]] Point relativePosition() override;
    void setPosition(Point position) override;
    void setRelativePosition(Point position) override;
    void centre() override;
    void moveToArea(Rect workArea) override;
    [[nodiscard]] std::optional<MonitorInfo> monitor() override;
    void setAlwaysOnTop(bool onTop) override;
    void setFrameless(bool frameless) override;
    [[nodiscard]] bool frameless() override;
    void setBackgroundColour(Rgba colour) override;
    [[nodiscard]] double zoom() override;
    void setZoom(double factor) override;
    void reload(bool bypassCache) override;
    void setUrl(const std::string& url) override;
    void setHtml(const std::string& html) override;
    void openDevTools() override;

    // -- ControlTarget (the page's control messages) --
    [[nodiscard]] std::string windowName() override { return settings_.name; }
    [[nodiscard]] bool isFullscreen() override;
    void runtimeReady() override;
    Status startDrag() override;
    Status startResize(std::string_view edge) override;
    void setNonClientRegions(std::vector<NonClientRegion> regions) override;
    [[nodiscard]] bool allowSimpleEventEmit() override { return settings_.allowSimpleEventEmit; }
    void emitEvent(std::string name) override;

    // -- Called by the application --
    void create() override;
    void destroyNow() override;
    void handleEvent(uint32_t eventId) override;
    void handleMessage(const std::string& message) override;
    void processKeyBinding(const std::string& accelerator) override;
    void filesDropped(const std::vector<std::string>& files, const std::string& details) override;

    [[nodiscard]] WindowEventHub& eventHub() { return hub_; }

    // -- NativeWindowEvents (GUI thread) --
    void closeRequested() override;
    void focusChanged(bool focused) override;
    void surfaceResized(Size size) override;
    void surfaceStateChanged(SurfaceState state) override;
    void defaultSizeChanged() override;
    void pointerPressed(unsigned button) override;
    void keyPressed(std::string accelerator) override;
    void scriptMessage(const std::string& posted) override;
    void loadStep(LoadStep step) override;
    void webProcessTerminated(const std::string& reason) override;
    bool loadFailed(const FailedLoad& failure) override;
    void networkChanged() override;
    PermissionAnswer permissionRequested(const PermissionQuery& query) override;
    void keyLeftByPage(const std::string& accelerator) override;
    void newWindowRequested(const std::string& uri) override;

private:
    // Registers the listeners every window has from the start (the Linux-to-common mapping and
    // the closing listener).
    void init();

    // GUI thread.
    void build();
    void applySizeHints();
    void applyResizable();
    void applyFrameless();
    void applyAlwaysOnTop();
    void applyStartState();
    void reapplyConstraints();
    // The native state, with a minimise the page asked for where the surface reports none.
    [[nodiscard]] SurfaceState currentState();
    // Shrinks the window back to its maximum size when it has grown past it.
    void enforceMaxSize();
    // Moves the window to `p`, or as near as keeps part of it on a screen.
    void moveReachably(Point p);
    void place();
    [[nodiscard]] std::optional<Rect> monitorGeometry();
    void evaluate(const std::string& script);
    // A script run through the pending queue, on the GUI thread (see runForPage's comment).
    void runForPage(const std::string& script);
    // A script for the server's page only (the bridge's bootstrap, the window's script and
    // style): run when the page shown then is trusted, never in a foreign one.
    void trustedPageScript(const std::string& script);
    void loadUrl();
    void loadAddress(const std::string& url);
    // The built-in page that says why the server's page is not shown.
    void showFailurePage(LoadFailure cause);
    // The control message to act on, when the top frame of a trusted page posted it (the
    // message without its seal); nothing otherwise.
    std::optional<std::string> acceptedMessage(const std::string& posted);
    // The history step a mouse's side button asks for, if `button` is one.
    void historyButton(unsigned button);

    // Runs `fn` on the GUI thread while the window is usable and waits for it. Once the loop
    // has ended nothing runs: the operation does nothing, and the bridge call that asked
    // answers an error (see the dispatcher).
    template <class Fn>
    void onGui(Fn&& fn);
    // The same for a query: the zero value when the window is not usable.
    template <class T, class Fn>
    T queryGui(Fn&& fn);

    // Built and not destroyed.
    [[nodiscard]] bool usable() const;

    WindowHost& host_;
    // Its toolkit objects are created and released on the GUI thread only (build, destroyNow).
    const std::unique_ptr<NativeWindow> native_;
    const uint32_t id_;
    const WindowSettings settings_;
    TrustedOrigin trust_;
    MessageSeal seal_;                // tells the top document's control messages from the rest (GUI thread)
    OncePerPage refusalLogged_;       // the foreign page whose messages were last logged as ignored
    OncePerPage frameRefusalLogged_;  // the page whose frames' messages were last logged as ignored
    WindowEventHub hub_;
    PendingScripts pending_;
    MessagesOnTheirWay onTheirWay_;

    mutable std::shared_mutex destroyedMutex_;  // guards destroyed_
    bool destroyed_ = false;
    std::atomic<bool> built_{false};

    // GUI-thread state.
    bool nativeBuilt_ = false;
    std::unique_ptr<Debouncer> resizeDebouncer_;
    std::unique_ptr<Debouncer> moveDebouncer_;  // created for parity; Linux posts no moves
    SurfaceTracker surfaceTracker_;
    // Where the surface reports no minimise (Wayland), the window counts itself minimised from
    // the page's Minimise until it has the keyboard focus again, which a minimised window never
    // gets. A minimise from the compositor's own keys or menus is not seen at all there.
    bool minimiseRequested_ = false;
    // A move or resize has been asked for since the last press in the page: one press moves or
    // resizes the window once, however many times the page asks.
    bool pressUsed_ = false;
    WebProcessRecovery recovery_;
    // The failed-load state.
    std::string serverUrl_;  // the server address loadUrl loads
    std::string serverUri_;  // the same as the engine writes it
    ServerRetry retry_;
    bool loadFailed_ = false;  // the load under way failed
    bool failurePageLoading_ = false;
    bool showingFailurePage_ = false;
    SizeConstraints constraints_;
    // What the page may change after creation (GUI thread, except the two flags that the
    // bridge script hook reads on a task).
    std::string title_;
    std::atomic<bool> frameless_;
    std::atomic<bool> resizable_;
    bool alwaysOnTop_ = false;
    bool hidden_ = false;
    std::optional<Point> lastPosition_;  // remembered by hide, used again by show
};

// The one round trip every operation takes to the GUI thread.
template <class Fn>
void ShellWindow::onGui(Fn&& fn) {
    if (!usable()) return;
    auto self = shared_from_this();
    (void)runOnGuiThread([&self, &fn] {
        if (self->usable()) fn();
    });
}

template <class T, class Fn>
T ShellWindow::queryGui(Fn&& fn) {
    T out{};
    onGui([&] { out = fn(); });
    return out;
}

}  // namespace ruvo
