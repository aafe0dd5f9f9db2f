// The seam between the shell's window and the toolkit: the native window (a top-level window
// whose only content is the page's web view) as a handful of primitives, and what the native
// side reports back.
//
// Everything here runs on the GUI thread only. The primitives do what they say and nothing
// more: whether a call is allowed now (built, not destroyed), the size limits, the start state,
// which origin is trusted and what happens after a failed load all belong to ShellWindow, which
// the toolkit never sees. The GTK window implements NativeWindow; unit tests use a fake that
// records the calls and plays the window manager.
#pragma once

#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "core/window/control_messages.h"
#include "core/window/permission_policy.h"
#include "core/window/placement.h"
#include "core/window/surface_tracker.h"
#include "core/window/window_settings.h"

namespace ruvo {

// The main frame's load steps, in the order the engine reports them.
enum class LoadStep { Started, Redirected, Committed, Finished };

// A main-frame load that the engine gave up on.
struct FailedLoad {
    std::string uri;
    std::string domain;  // the error domain's name; "" for a refused certificate
    int code = 0;
    std::string message;
    bool certificate = false;  // the engine refused the server's certificate
};

// What the native window reports (GUI thread). The native side only translates the toolkit's
// signals; what they mean for the window is decided by the receiver.
class NativeWindowEvents {
public:
    virtual ~NativeWindowEvents() = default;

    // The user or the desktop asked to close the window (the native window stays).
    virtual void closeRequested() = 0;
    virtual void focusChanged(bool focused) = 0;
    // The surface reported its size or its state (also once each when it first appears).
    virtual void surfaceResized(Size size) = 0;
    virtual void surfaceStateChanged(SurfaceState state) = 0;
    // The toolkit changed the window's default size. Only where the surface's size is not the
    // window's (see surfaceIncludesDecorations) is this the newest size the window has.
    virtual void defaultSizeChanged() = 0;
    // A pointer button went down in the page, by the toolkit's number (1 the primary button): the
    // press a move or resize the page asks for begins with, or a side button of the mouse.
    virtual void pointerPressed(unsigned button) = 0;
    // One key press the page may not have handled, as an accelerator ("ctrl+q").
    virtual void keyPressed(std::string accelerator) = 0;
    // A message the page posted, as posted (sealed when it came from the top frame).
    virtual void scriptMessage(const std::string& posted) = 0;
    virtual void loadStep(LoadStep step) = 0;
    // The engine's process behind the page ended; `reason` in the words the log uses.
    virtual void webProcessTerminated(const std::string& reason) = 0;
    // Answers whether the window shows a page of its own for the failure (else the engine's
    // default stays).
    virtual bool loadFailed(const FailedLoad& failure) = 0;
    // The network the process sees came or went.
    virtual void networkChanged() = 0;
    virtual PermissionAnswer permissionRequested(const PermissionQuery& query) = 0;
    // A key press the page did not take (no listener of the top page prevented its default), as
    // an accelerator ("Alt+LEFT"); only the keys that step through the history are reported.
    // keyPressed has reported the press already, before the page saw it.
    virtual void keyLeftByPage(const std::string& accelerator) = 0;
    // The page asked for a new window (a link with a target of its own, window.open) to show
    // `uri`. The native side never opens one: the shell has one window.
    virtual void newWindowRequested(const std::string& uri) = 0;
};

// The native window's primitives (GUI thread). None is called before build or after destroy.
class NativeWindow {
public:
    virtual ~NativeWindow() = default;

    // Builds the toolkit window and its web view and starts reporting to `events`. The page's
    // top frame gets `topFrameScript` before any of the page's own scripts.
    virtual void build(std::weak_ptr<NativeWindowEvents> events, const std::string& topFrameScript) = 0;
    // Replaces that script for the top-level documents made from now on (each load gets its own
    // seal); documents already made keep the one they ran.
    virtual void setTopFrameScript(const std::string& topFrameScript) = 0;
    // Stops all reports and destroys the toolkit window, releasing every toolkit object.
    virtual void destroy() = 0;

    // Shows and raises the window and gives it the keyboard focus. A non-empty token is the
    // launch's activation token, which the desktop wants before it lets a window take the focus.
    virtual void present(const std::string& activationToken) = 0;
    virtual void hide() = 0;
    virtual void minimise() = 0;
    virtual void maximise() = 0;
    virtual void unmaximise() = 0;
    virtual void fullscreen() = 0;
    virtual void unfullscreen() = 0;
    // The state as the toolkit knows it now (it may lag the surface's reports).
    [[nodiscard]] virtual SurfaceState state() = 0;
    [[nodiscard]] virtual bool active() = 0;
    [[nodiscard]] virtual bool mapped() = 0;
    // Whether the surface's state says when the window is minimised. A Wayland compositor tells
    // a client nothing of it, so state() never has the window minimised there.
    [[nodiscard]] virtual bool reportsMinimise() = 0;

    // The widget's size when laid out, else the default size.
    [[nodiscard]] virtual Size size() = 0;
    // The size the toolkit gives the window at its next layout.
    [[nodiscard]] virtual Size defaultSize() = 0;
    virtual void setDefaultSize(Size size) = 0;
    // The surface's size, the newest there is; none before the window is realised.
    [[nodiscard]] virtual std::optional<Size> surfaceSize() = 0;
    // Whether the surface's size holds more than the window: on Wayland it also holds the shadow
    // the toolkit draws around the title bar it draws itself. The window's own size is then the
    // default size, which the toolkit keeps up with the compositor's resizes there.
    [[nodiscard]] virtual bool surfaceIncludesDecorations() = 0;
    // Resizes the realised surface now, where the display server lets a client do that.
    virtual void resizeSurface(Size size) = 0;
    virtual void setMinimumSize(Size size) = 0;
    [[nodiscard]] virtual bool resizable() = 0;
    virtual void setResizable(bool resizable) = 0;

    // The window's position where the display server tells it (none elsewhere), and a move
    // (nothing where the display server does not let a client move its window).
    [[nodiscard]] virtual std::optional<Point> position() = 0;
    virtual void move(Point at) = 0;
    // The monitor that shows the window, and every monitor's geometry.
    [[nodiscard]] virtual std::optional<MonitorInfo> monitor() = 0;
    [[nodiscard]] virtual std::vector<Rect> screens() = 0;
    // Asks the window manager to keep the window above the others, or to stop.
    virtual void setKeepAbove(bool above) = 0;

    virtual void setTitle(const std::string& title) = 0;
    // Without the toolkit's title bar and frame, or with them again.
    virtual void setFrameless(bool frameless) = 0;

    // Begin an interactive move or resize from the last press in the page.
    virtual void beginMove() = 0;
    virtual void beginResize(ResizeEdge edge) = 0;

    // ---- The web view ----
    virtual void setBackground(Rgba colour) = 0;
    [[nodiscard]] virtual double zoom() = 0;
    virtual void setZoom(double factor) = 0;
    virtual void reload(bool bypassCache) = 0;
    // Starts loading `url`; answers the address as the engine writes it ("" when none).
    virtual std::string loadUri(const std::string& url) = 0;
    // Loads `html` as the page; without a base address it has no origin at all.
    virtual void loadHtml(const std::string& html, const std::optional<std::string>& baseUri) = 0;
    // The web view's current address ("" when none).
    [[nodiscard]] virtual std::string uri() = 0;
    virtual void evaluate(const std::string& script) = 0;
    virtual void showInspector() = 0;
    // One step back or forward in the web view's history, when there is one.
    virtual void goBack() = 0;
    virtual void goForward() = 0;
};

}  // namespace ruvo
