// The window operations that the toolkit-free core calls. The GTK window implements them (each
// marshals to the GUI thread itself and does nothing once the window is destroyed); unit tests
// implement them with a fake that records what was asked.
#pragma once

#include <cstdint>
#include <functional>
#include <map>
#include <memory>
#include <optional>
#include <shared_mutex>
#include <string>
#include <vector>

#include "core/window/placement.h"
#include "core/window/window_settings.h"

namespace ruvo {

class Window {
public:
    virtual ~Window() = default;

    [[nodiscard]] virtual uint32_t id() const = 0;
    [[nodiscard]] virtual std::string name() const = 0;
    // scheme://host[:port] of the URL the window was created with ("" when it has none that
    // is http or https). Only requests from this origin may use the bridge.
    [[nodiscard]] virtual std::string origin() const = 0;
    // The origin whose requests the bridge serves now: none at all (not even the shell's own
    // scheme) while the page the window shows at top level is not one it trusts, so that a
    // foreign page cannot frame the server's page and use the bridge through it.
    [[nodiscard]] virtual std::optional<std::string> bridgeOrigin() const { return origin(); }

    // Un-minimise, else leave full screen, else un-maximise; waits for the GUI thread.
    virtual void restore() = 0;
    // Presents the window (raise and keyboard focus); waits for the GUI thread. A non-empty
    // `activationToken` is the launch's token (Wayland activation token or X11 startup id),
    // given to the toolkit first so that the desktop lets the window take the focus.
    virtual void focus(const std::string& activationToken) = 0;
    // Runs a script in the page once the page's runtime has reported ready; queued before.
    virtual void executeScript(const std::string& script) = 0;
    // Hands a script to the engine without the ready rule and without waiting.
    virtual void directScript(const std::string& script) = 0;
    // Starts the closing sequence.
    virtual void close() = 0;

    // ---- What the page's runtime can ask of its window ----
    // Each waits for the GUI thread and does nothing (answering zero values) before the native
    // window is built and once it is destroyed.

    // Show clears the start-hidden setting, presents the window and re-applies always-on-top;
    // a window never built is built instead. Hide remembers the position, then hides.
    virtual void show() = 0;
    virtual void hide() = 0;

    // Maximise and full screen set the size constraints aside first; leaving them re-applies
    // the constraints. Un-minimise presents the window. None acts when already in that state.
    virtual void minimise() = 0;
    virtual void unMinimise() = 0;
    virtual void maximise() = 0;
    virtual void unMaximise() = 0;
    virtual void fullscreen() = 0;
    // Also un-maximises.
    virtual void unFullscreen() = 0;
    [[nodiscard]] virtual bool isMinimised() = 0;
    // Maximised and not full screen.
    [[nodiscard]] virtual bool isMaximised() = 0;
    [[nodiscard]] virtual bool isFullscreen() = 0;
    [[nodiscard]] virtual bool isFocused() = 0;

    // Ignored while the window is frameless.
    virtual void setTitle(const std::string& title) = 0;

    // The widget's size when it has one, else the default size.
    [[nodiscard]] virtual Size size() = 0;
    virtual void setSize(Size size) = 0;
    // A minimum applies only when both values are positive, a maximum when either is; the
    // maximum holds against any resize except while maximised or full screen.
    virtual void setMinSize(Size size) = 0;
    virtual void setMaxSize(Size size) = 0;
    // Sets the minimum and maximum aside / brings them back (as maximise and un-maximise do).
    virtual void disableSizeConstraints() = 0;
    virtual void enableSizeConstraints() = 0;
    [[nodiscard]] virtual bool resizable() = 0;
    virtual void setResizable(bool resizable) = 0;

    // Positions are real on X11 only; elsewhere moving does nothing and positions read 0, 0.
    [[nodiscard]] virtual Point position() = 0;
    // Relative to the top-left corner of the window's monitor.
    [[nodiscard]] virtual Point relativePosition() = 0;
    virtual void setPosition(Point position) = 0;
    virtual void setRelativePosition(Point position) = 0;
    // Centres the window on its monitor.
    virtual void centre() = 0;
    // Centres the window in a screen's work area.
    virtual void moveToArea(Rect workArea) = 0;
    // The monitor that shows the window; nullopt when none does.
    [[nodiscard]] virtual std::optional<MonitorInfo> monitor() = 0;

    virtual void setAlwaysOnTop(bool onTop) = 0;
    virtual void setFrameless(bool frameless) = 0;
    [[nodiscard]] virtual bool frameless() = 0;
    virtual void setBackgroundColour(Rgba colour) = 0;

    // The web view's zoom factor, set as given (the zoom rules are the caller's).
    [[nodiscard]] virtual double zoom() = 0;
    virtual void setZoom(double factor) = 0;

    // Reloads the page that is shown; `bypassCache` revalidates nothing from the cache.
    virtual void reload(bool bypassCache) = 0;
    // Resolves the address as at creation (relative to the shell's own scheme) and loads it.
    virtual void setUrl(const std::string& url) = 0;
    // Loads the text as the page, with "quarn://" as its address.
    virtual void setHtml(const std::string& html) = 0;
    virtual void openDevTools() = 0;

    // ---- What the application asks of its windows ----

    // Task: waits for the application's activation, then builds the native window on the GUI
    // thread.
    virtual void create() = 0;
    // GUI thread: the native half of closing (the native window destroyed, the application
    // told). Nothing for a window never built or already destroyed.
    virtual void destroyNow() = 0;
    // Task: hooks, listeners and page delivery of one window event.
    virtual void handleEvent(uint32_t eventId) = 0;
    // Task: one message the page posted.
    virtual void handleMessage(const std::string& message) = 0;
    // GUI thread: an accelerator from the key-event queue.
    virtual void processKeyBinding(const std::string& accelerator) = 0;
    // Task: files that the page reported dropped on the window.
    virtual void filesDropped(const std::vector<std::string>& files, const std::string& details) = 0;
};

// The application's windows by id, under a reader-writer lock.
class WindowRegistry {
public:
    void add(std::shared_ptr<Window> window);
    void remove(uint32_t id);
    void clear();
    [[nodiscard]] std::shared_ptr<Window> byId(uint32_t id) const;
    [[nodiscard]] std::shared_ptr<Window> byName(const std::string& name) const;
    // Any one open window, or null.
    [[nodiscard]] std::shared_ptr<Window> any() const;
    [[nodiscard]] std::vector<std::shared_ptr<Window>> all() const;
    [[nodiscard]] std::vector<uint32_t> ids() const;
    [[nodiscard]] bool empty() const;

    // The current window: the toolkit's active window (its id, from `activeId`), else the
    // window with id 1, else none.
    [[nodiscard]] std::shared_ptr<Window> current(const std::function<std::optional<uint32_t>()>& activeId) const;

private:
    mutable std::shared_mutex mu_;
    std::map<uint32_t, std::shared_ptr<Window>> windows_;
};

// Process-wide window ids, from 1.
uint32_t nextWindowId();

}  // namespace ruvo
