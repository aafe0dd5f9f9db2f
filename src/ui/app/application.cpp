/*
 * Builds the process's single application object, runs the GTK main loop and winds it down.
 * create() wires the runtime objects, transport and scheme server; run() starts the queue
 * dispatchers, releases window builds recorded earlier and then blocks in the loop. Events travel
 * as small records through queues to handlers that look the window up again by id, since it may
 * have closed meanwhile. quit() and the removal of the last native window both lead to
 * shutdownSequence(), which stops the loop so that run() can finish the teardown.
 */
#include "ui/app/application.h"

#include <unistd.h>

#include <utility>

#include "core/app/app_identity.h"
#include "core/app/devserver_wait.h"
#include "core/app/gui_thread.h"
#include "core/app/update_swap.h"
#include "core/base/tasks.h"
#include "core/bridge/application_object.h"
#include "core/bridge/call_handler.h"
#include "core/bridge/clipboard_object.h"
#include "core/bridge/context_menu_object.h"
#include "core/bridge/dialog_object.h"
#include "core/bridge/events_object.h"
#include "core/bridge/protocol.h"
#include "core/bridge/scheme_chain.h"
#include "core/bridge/screens_object.h"
#include "core/bridge/window_object.h"
#include "core/log/build_info.h"
#include "core/log/log.h"
#include "core/services/browser_object.h"
#include "core/window/window_events.h"
#include "ui/app/toolkit_versions.h"
#include "ui/window/main_window.h"

namespace ruvo::ui {

namespace {

Application* g_application = nullptr;
std::mutex g_applicationMutex;  // guards g_application during create()

log::LayerLog& logger() {
    return log::layer();
}

// g_getenv returns null for an unset variable, and a std::string must not be built from null.
// Unset and set-but-empty therefore look alike to the callers: no dev server.
std::string devServerUrl() {
    const char* v = g_getenv("FRONTEND_DEVSERVER_URL");
    return v == nullptr ? std::string() : std::string(v);
}

}  // namespace

// ---- Construction ----

Application& Application::create(AppSettings settings) {
    std::lock_guard<std::mutex> lock(g_applicationMutex);
    if (g_application != nullptr) return *g_application;
    // Update-swap mode takes the process over before anything is built.
    if (auto outcome = update::runIfRequested()) _exit(outcome->exitCode);
    // The object lives until the process ends: worker tasks and queued GUI work may still reach
    // it while the process exits, so it is never destroyed.
    g_application = new Application(std::move(settings));
    // Runs while the mutex is still held, so instance() on another thread waits instead of seeing
    // a half-wired object. Nothing called from here on this thread may use create() or instance(),
    // as the mutex is not recursive.
    g_application->construct();
    return *g_application;
}

Application* Application::instance() {
    std::lock_guard<std::mutex> lock(g_applicationMutex);
    return g_application;
}

// The hooks read gtkApp_ when they are called, not now: it is declared after desktop_, so it is
// not even constructed at this point, and it stays empty until run().
Application::Application(AppSettings settings)
    : settings_(std::move(settings)),
      pid_(static_cast<int>(getpid())),
      desktop_(GtkDesktopHooks{[this] { return gtkApp_.get(); }, [this](uint32_t id) { return nativeWindow(id); },
                               [this] { return currentWindow(); }, [this] { quit(); }}) {}

void Application::construct() {
    // The logger is the process-wide format B logger; touching it here fixes its colour choice
    // while standard error is still the one the shell was started with.
    log::LayerLog& log = logger();

    // Capturing a reference by reference binds to the logger itself, not to the local name, so
    // these tasks may outlast construct().
    spawnTask([&log] { log::logBuildInfo(log); });
    spawnTask([&log] { log::logPlatformInfo(log, toolkitVersions()); });

    namespace object = bridge::protocol::object;
    // Every handler is registered before the transport starts, so a request arriving through it
    // finds its object.
    dispatcher_.setHandler(object::kCall, bridge::makeCallHandler(boundMethods_, callRegistry_));
    dispatcher_.setHandler(object::kCancelCall, bridge::makeCancelHandler(callRegistry_));
    dispatcher_.setHandler(object::kEvents, bridge::makeEventsHandler(eventBus_));
    dispatcher_.setHandler(object::kBrowser, services::makeBrowserHandler());
    bridge::SystemObjectSources system;
    system.compiled = toolkitVersions();
    system.runtime = runtimeToolkitVersions();
    // The atomic flag stands in for gtkApp_, a plain pointer that run() sets and resets and that
    // other threads must not read meanwhile.
    system.applicationExists = [this] { return toolkitAppExists_.load(); };
    // Returns a copy taken under the lock; it is empty until setCapabilities() has been called.
    system.capabilities = [this] {
        std::lock_guard<std::mutex> lock(capabilitiesMutex_);
        return capabilities_;
    };
    dispatcher_.setHandler(object::kSystem, bridge::makeSystemHandler(std::move(system)));
    dispatcher_.setHandler(object::kClipboard, bridge::makeClipboardHandler(desktop_));
    dispatcher_.setHandler(object::kApplication, bridge::makeApplicationHandler(desktop_));
    dispatcher_.setHandler(object::kContextMenu, bridge::makeContextMenuHandler());
    dispatcher_.setHandler(object::kDialog, bridge::makeDialogHandler(desktop_));
    dispatcher_.setHandler(object::kScreens, bridge::makeScreensHandler(desktop_));
    bridge::WindowObjectSources windowSources;
    windowSources.postFileDrop = [this](bridge::FileDrop drop) {
        postFileDrop({drop.windowId, std::move(drop.files), std::move(drop.dropTargetDetails)});
    };
    // SetScreen looks screens up as Screens.GetByID does.
    windowSources.screenById = [this](const std::string& id) { return screens().byId(id); };
    dispatcher_.setHandler(object::kWindow, bridge::makeWindowHandler(std::move(windowSources)));
    if (Status s = transport_.start(); !s.ok()) {
        log.fatal(Error::wrap("failed to start custom transport: ", s.error()));
    }
    // As the first task registered, this one runs first at shutdown, before the windows are
    // destroyed. A failure is only logged, so the rest of the sequence still runs.
    addShutdownTask([this] {
        if (Status s = transport_.stop(); !s.ok()) {
            logger().error(Error::wrap("failed to stop custom transport: ", s.error()).text());
        }
    });

    // The scheme's handler chain: origin guard, script routes, runtime transport, assets.
    const bridge::WindowOriginLookup originOf = [this](uint32_t id) {
        // Looked up on each call, because windows come and go. The shared pointer keeps the window
        // alive while its origin is read, and an unknown id gives an empty origin.
        auto w = windows_.byId(id);
        return w ? w->origin() : std::string();
    };
    schemeServer_ = std::make_unique<webview::SchemeServer>(
        bridge::buildSchemeChain(transport_, originOf), bridge::originGuard(originOf),
        [this](uint32_t id) {
            auto w = windows_.byId(id);
            return w ? w->name() : std::string();
        },
        originOf);
    log::Attrs assetAttrs{{"middleware", true}, {"handler", false}};
    if (std::string dev = devServerUrl(); !dev.empty()) assetAttrs.push_back({"devServerURL", dev});
    log.info("AssetServer Info:", assetAttrs);

    // Without these settings several shells can run side by side. With them, a second launch
    // passes argv to the running shell and ends here.
    if (settings_.singleInstance) {
        if (Status s = instance::acquireOrHandOff(*settings_.singleInstance, settings_.argv); !s.ok()) {
            log.fatal(Error::wrap("failed to initialize single instance manager: ", s.error()));
        }
    }
}

// ---- Windows ----

std::shared_ptr<MainWindow> Application::newWindow(WindowSettings settings) {
    auto window = std::make_shared<MainWindow>(*this, nextWindowId(), std::move(settings));
    window->init();
    // Listed only after init(), so a task that finds the window by id never gets an uninitialised
    // one.
    windows_.add(window);
    // The closure holds a shared pointer, so the window survives until its build has run even if
    // the caller drops the result.
    std::function<void()> build = [window] { window->create(); };
    {
        // run() sets running_ and takes the pending list under this same lock. A build therefore
        // lands either in the list before it is taken or in a task of its own, and none is left
        // behind. Both places lock the run state first and the pending list second; reversing one
        // of them could deadlock.
        std::lock_guard<std::mutex> lock(runStateMutex_);
        if (!running_) {
            std::lock_guard<std::mutex> pending(pendingMutex_);
            pendingWork_.push_back(std::move(build));
            return window;
        }
    }
    spawnTask(std::move(build));
    return window;
}

// Null for an unknown id and also for a listed window that is not a MainWindow.
std::shared_ptr<MainWindow> Application::mainWindowById(uint32_t id) const {
    return std::dynamic_pointer_cast<MainWindow>(windows_.byId(id));
}

// A record can wait in its queue longer than its window lives, so a miss is a warning and the
// callers drop the record.
std::shared_ptr<MainWindow> Application::webviewWindow(uint32_t id) const {
    auto window = mainWindowById(id);
    if (!window) logger().warn("WebviewWindow #" + std::to_string(id) + " not found");
    return window;
}

void Application::nativeWindowAdded(GtkWindow* native, uint32_t windowId) {
    std::lock_guard<std::mutex> lock(nativeWindowsMutex_);
    nativeWindows_[native] = windowId;
}

void Application::nativeWindowRemoved(GtkWindow* native) {
    // With two windows open, the first removal leaves one entry and last stays false; the second
    // empties the map and starts the shutdown. A pointer that is not in the map returns early, so
    // a repeated removal cannot start it again. The lock is released first because the sequence
    // runs callbacks and destroys windows, which may need this mutex.
    bool last = false;
    {
        std::lock_guard<std::mutex> lock(nativeWindowsMutex_);
        if (nativeWindows_.erase(native) == 0) return;
        last = nativeWindows_.empty();
    }
    // The shell quits when its last window closes; there is no hide-instead-of-close.
    if (last) shutdownSequence();
}

void Application::forgetWindow(uint32_t windowId) {
    // Leaves the list before its calls are cancelled, so records still queued for it no longer
    // find it.
    windows_.remove(windowId);
    callRegistry_.cancelWindow(windowId);
}

std::optional<uint32_t> Application::activeWindowId() {
    std::optional<uint32_t> id;
    // Waits for the GUI thread, which is why the lambda may capture locals by reference. GTK may
    // report null or a window that was never registered here; neither is in the map, so the result
    // stays empty.
    runOnGuiThread([&] {
        if (!gtkApp_) return;
        GtkWindow* active = gtk_application_get_active_window(gtkApp_.get());
        std::lock_guard<std::mutex> lock(nativeWindowsMutex_);
        auto it = nativeWindows_.find(active);
        if (it != nativeWindows_.end()) id = it->second;
    });
    return id;
}

GtkWindow* Application::nativeWindow(uint32_t windowId) {
    std::lock_guard<std::mutex> lock(nativeWindowsMutex_);
    // The map is keyed by native pointer, so finding one by id takes a scan.
    for (const auto& [native, id] : nativeWindows_) {
        if (id == windowId) return native;
    }
    return nullptr;
}

std::shared_ptr<Window> Application::currentWindow() {
    // Checked first because activeWindowId() hops to the GUI thread, which serves such requests
    // only while its loop turns.
    if (!loopRunning_.load()) return nullptr;
    return windows_.current([this] { return activeWindowId(); });
}

void Application::waitForActivation() {
    // The latch opens once and stays open, so later calls return at once. The GUI thread must not
    // wait here before activation, since it has to run the loop for the activation to arrive.
    activated_.wait();
}

// ---- Queues ----

void Application::postWindowEvent(uint32_t windowId, uint32_t eventId) {
    // With a capacity of 5, a sixth record waits here until the dispatcher has taken one.
    windowEvents_.push({windowId, eventId});
}

void Application::postWindowMessage(uint32_t windowId, std::string message) {
    windowMessages_.push({windowId, std::move(message)});
}

void Application::postKeyEvent(uint32_t windowId, std::string accelerator) {
    keyEvents_.push({windowId, std::move(accelerator)});
}

void Application::postFileDrop(FileDropRecord record) {
    fileDrops_.push(std::move(record));
}

void Application::startDispatchers() {
    // Each record gets its own worker task, so two records for the same window can overlap or
    // finish out of order; the handlers must not count on arrival order.
    startDispatcher<uint32_t>(applicationEvents_, [this](uint32_t id) { handleApplicationEvent(id); });
    startDispatcher<WindowEventRecord>(windowEvents_, [this](WindowEventRecord r) { handleWindowEvent(r); });
    // Scheme requests: the scheme server queues and dispatches them itself (capacity 256).
    startDispatcher<WindowMessageRecord>(windowMessages_, [this](WindowMessageRecord r) { handleWindowMessage(r); });
    startDispatcher<KeyEventRecord>(keyEvents_, [this](KeyEventRecord r) { handleKeyEvent(r); });
    startDispatcher<FileDropRecord>(fileDrops_, [this](FileDropRecord r) { handleFileDrop(r); });
    // The shell builds no menus, so nothing is ever clicked; the queue exists so that a menu can
    // be added without touching the dispatch.
    startDispatcher<MenuClickRecord>(menuClicks_, [](MenuClickRecord) {});
}

void Application::handleApplicationEvent(uint32_t eventId) {
    std::vector<std::function<void()>> listeners;
    {
        // The list is copied so that no listener runs under the lock.
        std::lock_guard<std::mutex> lock(applicationListenersMutex_);
        auto it = applicationListeners_.find(eventId);
        if (it != applicationListeners_.end()) listeners = it->second;
    }
    // Listeners run as separate tasks, so a slow one holds up neither the others nor the common
    // event. That event goes back into the same queue and passes through this handler again,
    // reaching listeners registered under its own id.
    for (auto& listener : listeners) spawnTask(listener);
    // Application events stay inside the shell: they are mapped to their common event and never
    // reach the page.
    if (auto common = events::commonForLinuxApplicationEvent(eventId)) applicationEvents_.push(*common);
}

void Application::handleWindowEvent(const WindowEventRecord& record) {
    auto window = mainWindowById(record.windowId);
    if (!window) {
        logger().warn("Window #" + std::to_string(record.windowId) + " not found");
        return;
    }
    window->handleEvent(record.eventId);
}

void Application::handleWindowMessage(const WindowMessageRecord& record) {
    std::vector<std::string> ids;
    // Logged before the lookup, so a message for a missing window still shows which ids were
    // present.
    for (uint32_t id : windows_.ids()) ids.push_back(std::to_string(id));
    logger().debug("Window message received", {{"windowId", uint64_t{record.windowId}}, {"availableIDs", ids}});
    auto window = webviewWindow(record.windowId);
    if (!window) return;
    window->handleMessage(record.message);
}

void Application::handleKeyEvent(const KeyEventRecord& record) {
    auto window = webviewWindow(record.windowId);
    if (!window) return;
    // The captured references stay valid because the call returns only after the binding has been
    // processed.
    runOnGuiThread([&] { window->processKeyBinding(record.accelerator); });
}

void Application::handleFileDrop(const FileDropRecord& record) {
    auto window = webviewWindow(record.windowId);
    if (!window) return;
    window->filesDropped(record.files, record.dropTargetDetails);
}

GActionGroup* Application::menuActions() {
    // Created on first use and then kept, so every caller gets the same group. The returned
    // pointer is borrowed.
    if (!menuActions_) menuActions_ = adoptGRef(g_simple_action_group_new());
    return G_ACTION_GROUP(menuActions_.get());
}

void Application::setCapabilities(bridge::Capabilities capabilities) {
    std::lock_guard<std::mutex> lock(capabilitiesMutex_);
    capabilities_ = std::move(capabilities);
}

// ---- Run ----

void Application::onActivate() {
    // GTK can emit "activate" more than once, and counting a latch below zero is undefined
    // behaviour. The startup event, in contrast, is pushed on every activation.
    std::call_once(activatedOnce_, [this] { activated_.count_down(); });
    applicationEvents_.push(events::kLinuxApplicationStartup);
}

Status Application::run() {
    {
        std::lock_guard<std::mutex> lock(runStateMutex_);
        // Neither flag is ever reset, so a run that failed or has ended also blocks another one.
        if (starting_ || running_) return Error("application is running or a previous run has failed");
        starting_ = true;
    }

    if (std::string dev = devServerUrl(); !dev.empty()) {
        // Remembered for the closing message in shutdownSequence().
        devWatcherUsed_ = true;
        if (Status s = startup::waitForDevServer(dev, logger()); !s.ok()) logger().fatal(s.error());
    }

    const std::string appId = startup::applicationId(settings_.name);
    gtkApp_ = adoptGRef(gtk_application_new(appId.c_str(), G_APPLICATION_DEFAULT_FLAGS));
    toolkitAppExists_ = true;

    // Methods are bound before any pending window is built, so no page calls into a table that is
    // still being filled.
    if (settings_.bindServices) {
        if (Status s = settings_.bindServices(boundMethods_); !s.ok()) return s.error();
    }

    startDispatchers();

    std::vector<std::function<void()>> pending;
    {
        std::lock_guard<std::mutex> lock(runStateMutex_);
        running_ = true;
        std::lock_guard<std::mutex> pendingLock(pendingMutex_);
        pending.swap(pendingWork_);
    }
    // These tasks start before the loop does, so a build has to wait for activation before it
    // touches GTK.
    for (auto& work : pending) spawnTask(std::move(work));

    {
        // Registered before the loop starts, because onActivate() pushes this event and a later
        // listener could miss it. It runs on a worker task, hence the hop back to read the
        // monitors.
        std::lock_guard<std::mutex> lock(applicationListenersMutex_);
        applicationListeners_[events::kLinuxApplicationStartup].push_back(
            [this] { runOnGuiThread([this] { desktop_.refreshScreens(); }); });
    }

    powerMonitor_ = std::make_unique<PowerMonitor>(logger(), [this](bool sleeping) {
        applicationEvents_.push(sleeping ? events::kLinuxSystemWillSleep : events::kLinuxSystemDidWake);
    });
    powerMonitor_->start();

    // Held, so the application does not quit by itself while it has no window (before the first
    // window is built, and between the last window closing and quit).
    g_application_hold(G_APPLICATION(gtkApp_.get()));
    // The unary plus turns the captureless lambda into a plain function pointer, which G_CALLBACK
    // can cast. Passing this unowned works because the application object is never destroyed.
    g_signal_connect(gtkApp_.get(), "activate",
                     G_CALLBACK(+[](GApplication*, gpointer self) { static_cast<Application*>(self)->onActivate(); }),
                     this);
    // Set before the blocking call, so that currentWindow() already works during activation.
    loopRunning_ = true;
    const int status = g_application_run(G_APPLICATION(gtkApp_.get()), 0, nullptr);
    loopRunning_ = false;

    // Anything still asking for the GUI thread now runs on its own thread instead of waiting
    // for a loop that is gone (scheme requests in flight among them).
    markLoopEnded();
    schemeServer_->stopMainThreadDispatch();
    g_application_release(G_APPLICATION(gtkApp_.get()));
    // Cleared before the pointer goes, so other threads stop reporting a toolkit application
    // first.
    toolkitAppExists_ = false;
    gtkApp_.reset();

    cancelContext();
    // No service here has a shutdown operation, so none is left to shut down.
    if (status != 0) return Error("exit code: " + std::to_string(status));
    return {};
}

// ---- Quit ----

void Application::quit() {
    // Returns after the sequence has run; if shouldQuit refused, the application is still running
    // by then.
    runOnGuiThread([this] { shutdownSequence(); });
}

void Application::addShutdownTask(std::function<void()> task) {
    {
        // The flag and the list are read under one lock, so a task is either in the copy that
        // shutdown takes or posted below. Posting does not wait for the task to run.
        std::lock_guard<std::mutex> lock(shutdownMutex_);
        if (!shuttingDown_) {
            shutdownTasks_.push_back(std::move(task));
            return;
        }
    }
    postToGuiThread(std::move(task));
}

void Application::cancelContext() {
    // Called from shutdownSequence() and again at the end of run(), so stop() has to accept a
    // second call. Before run() there is no monitor.
    if (powerMonitor_) powerMonitor_->stop();
}

void Application::shutdownSequence() {
    // Asked before anything changes, so a refusal leaves everything in place and a later attempt
    // asks again. An unset function counts as consent.
    if (settings_.shouldQuit && !settings_.shouldQuit()) return;

    std::vector<std::function<void()>> tasks;
    bool first = false;
    {
        // Only the first caller gets the tasks. Destroying windows can lead back here through
        // nativeWindowRemoved(); such a nested call finds first false and goes straight to
        // quitting the loop.
        std::lock_guard<std::mutex> lock(shutdownMutex_);
        if (!shuttingDown_) {
            cancelContext();
            shuttingDown_ = true;
            first = true;
            tasks = shutdownTasks_;
        }
    }
    if (first) {
        // Run in order of registration and outside the lock, so a task may itself call
        // addShutdownTask().
        for (auto& task : tasks) runOnGuiThread(task);
        // No global shortcuts, no service shutdown operations and no tray icons exist here.
        runOnGuiThread([this] {
            for (const auto& w : windows_.all()) {
                if (auto window = std::dynamic_pointer_cast<MainWindow>(w)) window->destroyNow();
            }
            windows_.clear();
            // The single-instance name is given up when the process's bus connection closes.
            if (devWatcherUsed_.load()) {
                logger().info("The application has terminated, but the watcher is still running.");
                logger().info("To terminate the watcher, press CTRL+C");
            }
            if (settings_.postShutdown) settings_.postShutdown();
        });
    }
    // Reached by later callers too. Quitting only makes g_application_run() return; run() then
    // releases the GTK application. Outside a run there is none, and nothing happens.
    runOnGuiThread([this] {
        if (gtkApp_) g_application_quit(G_APPLICATION(gtkApp_.get()));
    });
}

}  // namespace ruvo::ui
