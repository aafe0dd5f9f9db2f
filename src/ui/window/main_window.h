// The shell's GTK window: an application window whose only content is the page's web view.
//
// Built on the GUI thread once the GTK application has been activated. Native handlers only
// post window events to the application's queue; each event is handled on a task of its own
// (hooks, listeners, then delivery of its name to the page). Every operation does nothing once
// the window is destroyed, and nothing before it is built.
#pragma once

#include <gtk/gtk.h>
#include <webkit/webkit.h>

#include <array>
#include <atomic>
#include <cstdint>
#include <memory>
#include <mutex>
#include <optional>
#include <shared_mutex>
#include <string>
#include <vector>

#include "core/base/glib_ptr.h"
#include "core/window/control_messages.h"
#include "core/window/debouncer.h"
#include "core/window/load_failure.h"
#include "core/window/message_seal.h"
#include "core/window/once_per_page.h"
#include "core/window/pending_scripts.h"
#include "core/window/placement.h"
#include "core/window/surface_tracker.h"
#include "core/window/trusted_origin.h"
#include "core/window/web_process_recovery.h"
#include "core/window/window.h"
#include "core/window/window_event_hub.h"
#include "core/window/window_settings.h"
#include "ui/webview/web_view_set.h"

namespace ruvo::app {
class Application;
}

namespace ruvo::ui {

class GtkPlatform;

class MainWindow final : public Window, public ControlTarget, public std::enable_shared_from_this<MainWindow> {
public:
    // Use Application::newWindow. The settings are copied with their defaults applied.
    MainWindow(app::Application& app, GtkPlatform& platform, uint32_t id, WindowSettings settings);
    ~MainWindow() override;
    MainWindow(const MainWindow&) = delete;
    MainWindow& operator=(const MainWindow&) = delete;

    // Registers the listeners every window has from the start (the Linux-to-common mapping and
    // the closing listener). Called once, right after construction.
    void init();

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

private:
    // Identifies one key press: the event object (compared, never dereferenced), its time and
    // key. Event objects are reused, so the pointer alone is not enough.
    struct KeySeen {
        const void* event = nullptr;
        guint32 time = 0;
        guint keyval = 0;
        bool operator==(const KeySeen&) const = default;
    };

    struct DragOrigin {
        guint button = 0;
        double x = 0, y = 0;
        guint32 time = 0;
    };

    // GUI thread.
    void build();
    void connectNativeSignals();
    void connectSurface();
    // False when this press was already handled once.
    bool firstSightOfKey(const KeySeen& key);
    void onSurfaceSize();
    void onSurfaceState();
    void applySizeHints();
    void applyResizable();
    void applyFrameless();
    void applyAlwaysOnTop();
    void applyStartState();
    void setConstraintsAside();
    void reapplyConstraints();
    // Shrinks the window back to its maximum size when it has grown past it.
    void enforceMaxSize();
    // Moves the window to `p`, or as near as keeps part of it on a screen.
    void moveReachably(Point p);
    void place();
    [[nodiscard]] Size currentSize() const;
    [[nodiscard]] GdkMonitor* currentMonitor() const;
    [[nodiscard]] std::optional<Rect> monitorGeometry() const;
    [[nodiscard]] Point currentPosition() const;
    [[nodiscard]] bool minimisedNow() const;
    // The toplevel's state as GDK reports it, with a minimise the page asked for on Wayland.
    [[nodiscard]] SurfaceState surfaceState() const;
    // GUI thread: the window has the keyboard focus, so it is not minimised (whatever it asked).
    void focusEntered();
    void evaluate(const std::string& script);
    void loadUrl();
    // GUI thread: a load step of the main frame, for the trusted origin.
    void followLoad(int loadEvent);
    // GUI thread: the page's web process ended; reload, or show the failure page when it keeps
    // dying.
    void webProcessTerminated(WebKitWebProcessTerminationReason reason);
    // GUI thread: a main-frame load failed. Answers whether the window shows its own page.
    bool loadFailed(const webview::EngineLoadFailure& failure);
    // GUI thread: the built-in page that says why the server's page is not shown.
    void showFailurePage(LoadFailure cause);
    // GUI thread: the network monitor saw a change.
    void networkChanged();
    // GUI thread: the control message to act on, when the top frame of a trusted page posted it
    // (the message without its seal); nothing otherwise.
    std::optional<std::string> acceptedMessage(const std::string& posted);
    void loadAddress(const std::string& url);

    // Runs `fn` on the GUI thread while the window is usable; waits for it.
    template <class Fn>
    void onGui(Fn&& fn);
    // The same for a query: the zero value when the window is not usable.
    template <class T, class Fn>
    T queryGui(Fn&& fn);

    // Built and not destroyed.
    [[nodiscard]] bool usable() const;

    app::Application& app_;
    GtkPlatform& platform_;
    const uint32_t id_;
    const WindowSettings settings_;
    TrustedOrigin trust_;
    const MessageSeal seal_;          // tells the top frame's control messages from its frames'
    OncePerPage refusalLogged_;       // the foreign page whose messages were last logged as ignored
    OncePerPage frameRefusalLogged_;  // the page whose frames' messages were last logged as ignored
    WindowEventHub hub_;
    PendingScripts pending_;

    mutable std::shared_mutex destroyedMutex_;  // guards destroyed_
    bool destroyed_ = false;
    std::atomic<bool> built_{false};

    // GUI-thread state.
    GRef<GtkWindow> window_;
    GRef<WebKitWebView> webView_;
    GdkSurface* surface_ = nullptr;  // owned by the window; watched while realised
    // Owned by the widgets they are attached to; kept to disconnect them before destroying.
    std::vector<GObject*> eventSources_;
    std::unique_ptr<Debouncer> resizeDebouncer_;
    std::unique_ptr<Debouncer> moveDebouncer_;  // created for parity; Linux posts no moves
    SurfaceTracker surfaceTracker_;
    // Wayland tells a client nothing of being minimised: the shell counts its window minimised
    // from the page's Minimise until the window has the keyboard focus again, which a minimised
    // window never gets. A minimise from the compositor's own keys or menus is not seen at all.
    bool minimiseRequested_ = false;
    WebProcessRecovery recovery_;
    // The failed-load state (GUI thread).
    std::string serverUrl_;  // the server address loadUrl loads
    std::string serverUri_;  // the same as the engine writes it
    ServerRetry retry_;
    bool loadFailed_ = false;  // the load under way failed
    bool failurePageLoading_ = false;
    bool showingFailurePage_ = false;
    SizeConstraints constraints_;
    // What the page may change after creation (GUI thread, except the two flags that the
    // CoreScript hook reads on a task).
    std::string title_;
    std::atomic<bool> frameless_;
    std::atomic<bool> resizable_;
    bool alwaysOnTop_ = false;
    bool hidden_ = false;
    std::optional<Point> lastPosition_;  // remembered by hide, used again by show
    DragOrigin drag_;
    // The last key presses seen (GUI thread); a few are enough because the engine gives an
    // unhandled key back within moments.
    std::array<KeySeen, 8> recentKeys_{};
    size_t nextRecentKey_ = 0;
};

}  // namespace ruvo::ui
