// What the application core needs of the toolkit: the application object and its main loop, the
// native windows, the active window, the monitors, the desktop the runtime objects use, and the
// shell's URL scheme. The GTK layer implements it; unit tests drive the core with a fake.
//
// Threads: everything marked "GUI thread" is called there only; the rest may be called from any
// thread.
#pragma once

#include <cstdint>
#include <functional>
#include <memory>
#include <optional>
#include <string>

#include "core/bridge/direct_call.h"
#include "core/bridge/http.h"
#include "core/bridge/origin_guard.h"
#include "core/log/build_info.h"
#include "core/page_objects/desktop.h"
#include "core/window/window.h"
#include "core/window/window_settings.h"

namespace ruvo::application {

class Application;

// What the shell's URL scheme serves: the handler chain, the origin guard at its head, and the
// name and origin of a window id ("" for none). The lookups are called on the GUI thread.
struct SchemeSetup {
    http::Handler chain;
    http::Middleware guard;
    std::function<std::string(uint32_t)> windowName;
    bridge::WindowOriginLookup windowOrigin;
    // Answers the small calls that need no chain (bridge/direct_call.h).
    bridge::DirectCaller direct;
};

class Platform {
public:
    virtual ~Platform() = default;

    // Called once, while the application is built. `app` outlives the platform's use of it.
    virtual void attach(Application& app) = 0;

    // The versions of the toolkit libraries, built against and running with.
    [[nodiscard]] virtual log::ToolkitVersions compiledVersions() const = 0;
    [[nodiscard]] virtual log::ToolkitVersions runtimeVersions() const = 0;

    // Serves the shell's URL scheme with `setup` from the first window on. Called once.
    virtual void serveScheme(SchemeSetup setup) = 0;

    // GUI thread. Builds the toolkit's application under `appId` and runs its main loop until
    // quitLoop, calling `onActivate` on the GUI thread each time the application is activated.
    // The application is held, so it does not end by itself while it has no window. Returns the
    // loop's exit status once the toolkit's application is released again.
    virtual int runLoop(const std::string& appId, std::function<void()> onActivate) = 0;
    // GUI thread: ends the loop that runLoop runs; nothing when none runs.
    virtual void quitLoop() = 0;
    // GUI thread, after quitLoop and before the loop returns: every request on the shell's
    // scheme still open is answered (or failed) here, and no new one is taken. Once it returns,
    // what is still in flight on the workers is no longer the engine's.
    virtual void finishSchemeRequests() = 0;
    // Whether the toolkit's application exists (from the start of runLoop to its return).
    [[nodiscard]] virtual bool applicationExists() const = 0;

    // Builds the window object for an id; its native half is built by Window::create.
    virtual std::shared_ptr<Window> makeWindow(uint32_t id, WindowSettings settings) = 0;
    // GUI thread: the id of the toolkit's active window, if it is one of ours.
    [[nodiscard]] virtual std::optional<uint32_t> activeWindowId() = 0;
    // GUI thread: reads the monitors into the desktop's screen list.
    virtual void refreshScreens() = 0;
    // Clipboard, every window at once, monitors and dialogs.
    virtual page_objects::Desktop& desktop() = 0;
};

}  // namespace ruvo::application
