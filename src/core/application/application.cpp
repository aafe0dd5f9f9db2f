#include "core/application/application.h"

#include <unistd.h>

#include <utility>

#include "core/bridge/protocol.h"
#include "core/bridge/scheme_chain.h"
#include "core/log/build_info.h"
#include "core/log/log.h"
#include "core/page_objects/registration.h"
#include "core/startup/app_identity.h"
#include "core/startup/devserver_wait.h"
#include "core/startup/env_lookup.h"
#include "core/startup/update_swap.h"
#include "core/tasks/gui_thread.h"
#include "core/tasks/tasks.h"
#include "core/window/window_events.h"

namespace ruvo::application {

namespace {

Application* g_application = nullptr;
std::mutex g_applicationMutex;  // guards g_application during create()

log::Logger& logger() {
    return log::layer();
}

std::string devServerUrl() {
    return startup::processEnv()("FRONTEND_DEVSERVER_URL");
}

}  // namespace

// ---- Construction ----

Application& Application::create(AppSettings settings, Platform& platform) {
    std::lock_guard<std::mutex> lock(g_applicationMutex);
    if (g_application != nullptr) return *g_application;
    // Update-swap mode takes the process over before anything is built.
    if (auto outcome = startup::runIfRequested()) _exit(outcome->exitCode);
    // The object lives until the process ends: worker tasks and queued GUI work may still reach
    // it while the process exits, so it is never destroyed.
    g_application = new Application(std::move(settings), platform);  // NOLINT(cppcoreguidelines-owning-memory)
    return *g_application;
}

Application* Application::instance() {
    std::lock_guard<std::mutex> lock(g_applicationMutex);
    return g_application;
}

Application::Application(AppSettings settings, Platform& platform)
    : settings_(std::move(settings)), platform_(platform) {
    construct();
}

Application::~Application() {
    if (Status s = transport_.stop(); !s.ok()) logger().error(s.error().text());
    if (powerMonitor_) powerMonitor_->stop();
    stopDispatchers();
    std::unique_lock<std::mutex> lock(tasksMutex_);
    tasksDone_.wait(lock, [this] { return tasksInFlight_ == 0; });
}

void Application::spawnTracked(std::function<void()> fn) {
    {
        std::lock_guard<std::mutex> lock(tasksMutex_);
        ++tasksInFlight_;
    }
    spawnTask([this, fn = std::move(fn)] {
        // A failure escaping fn ends the process (the task's panic report), so there is no
        // unwinding path that would need to count down too.
        fn();
        std::lock_guard<std::mutex> lock(tasksMutex_);
        if (--tasksInFlight_ == 0) tasksDone_.notify_all();
    });
}

void Application::construct() {
    // The logger is the process-wide one; touching it here fixes its colour choice while
    // standard error is still the one the shell was started with.
    log::Logger& log = logger();
    // Shorthand log lines are written on the pool (whose tasks carry the panic guard) rather than
    // on a thread of their own each.
    log::setBackgroundRunner(spawnTask);
    platform_.attach(*this);

    spawnTask([&log] { log::logBuildInfo(log); });
    spawnTask([&log, versions = platform_.compiledVersions()] { log::logPlatformInfo(log, versions); });

    page_objects::Desktop& desktop = platform_.desktop();
    page_objects::SystemObjectSources system;
    system.compiled = platform_.compiledVersions();
    system.runtime = platform_.runtimeVersions();
    system.applicationExists = [this] { return platform_.applicationExists(); };
    system.capabilities = [this] {
        std::lock_guard<std::mutex> lock(capabilitiesMutex_);
        return capabilities_;
    };
    page_objects::WindowObjectSources windowSources;
    windowSources.postFileDrop = [this](page_objects::FileDrop drop) {
        (void)postFileDrop({drop.windowId, std::move(drop.files), std::move(drop.dropTargetDetails)});
    };
    // SetScreen looks screens up as Screens.GetByID does.
    windowSources.screenById = [&desktop](const std::string& id) { return desktop.screenList().byId(id); };
    page_objects::registerPageObjects(
        dispatcher_, {boundMethods_, callRegistry_, eventBus_, desktop, std::move(system), std::move(windowSources)});
    if (Status s = transport_.start(); !s.ok()) {
        log.fatal(Error::wrap("failed to start custom transport: ", s.error()));
    }
    addShutdownTask([this] {
        if (Status s = transport_.stop(); !s.ok()) {
            logger().error(Error::wrap("failed to stop custom transport: ", s.error()).text());
        }
    });

    // The scheme's handler chain: origin guard, script routes, runtime transport, assets.
    // A request that names no window (id 0) or one that is not open has no origin at all, so
    // the guard refuses it: "" would still let every "quarn:" page through.
    const bridge::WindowOriginLookup originOf = [this](uint32_t id) -> std::optional<std::string> {
        auto w = windows_.byId(id);
        if (!w) return std::nullopt;
        return w->bridgeOrigin();
    };
    platform_.serveScheme(
        SchemeSetup{bridge::buildSchemeChain(transport_, originOf), bridge::originGuard(originOf),
                    [this](uint32_t id) {
                        auto w = windows_.byId(id);
                        return w ? w->name() : std::string();
                    },
                    originOf, [this](const bridge::DirectCall& call) { return transport_.answerDirect(call); }});
    log::Attrs assetAttrs{{"middleware", true}, {"handler", false}};
    if (std::string dev = devServerUrl(); !dev.empty()) assetAttrs.push_back({"devServerURL", dev});
    log.info("AssetServer Info:", assetAttrs);

    if (settings_.singleInstance) {
        if (Status s = instance::acquireOrHandOff(*settings_.singleInstance, settings_.argv); !s.ok()) {
            log.fatal(Error::wrap("failed to initialize single instance manager: ", s.error()));
        }
    }
}

// ---- Windows ----

std::shared_ptr<Window> Application::newWindow(WindowSettings settings) {
    std::shared_ptr<Window> window = platform_.makeWindow(nextWindowId(), std::move(settings));
    windows_.add(window);
    {
        std::lock_guard<std::mutex> lock(runStateMutex_);
        if (!running_) {
            pendingWindows_.push_back(window);
            return window;
        }
    }
    spawnTracked([window] { window->create(); });
    return window;
}

std::shared_ptr<Window> Application::webviewWindow(uint32_t id) const {
    auto window = windows_.byId(id);
    if (!window) logger().warn("WebviewWindow #" + std::to_string(id) + " not found");
    return window;
}

void Application::nativeWindowBuilt(uint32_t windowId) {
    assertGuiThread();
    nativeWindows_.insert(windowId);
}

void Application::nativeWindowDestroyed(uint32_t windowId) {
    assertGuiThread();
    if (nativeWindows_.erase(windowId) == 0) return;
    // The shell quits when its last window closes; there is no hide-instead-of-close.
    if (nativeWindows_.empty()) shutdownSequence();
}

void Application::forgetWindow(uint32_t windowId) {
    windows_.remove(windowId);
    callRegistry_.cancelWindow(windowId);
}

std::shared_ptr<Window> Application::currentWindow() {
    if (!loopRunning_.load()) return nullptr;
    std::optional<uint32_t> active;
    // Once the loop has ended there is no active window to ask for, and no current window.
    if (runOnGuiThread([&] { active = platform_.activeWindowId(); }) == GuiRun::NotRun) return nullptr;
    return windows_.current([&] { return active; });
}

void Application::waitForActivation() {
    activated_.wait();
}

// ---- Queues ----

void Application::postWindowEvent(uint32_t windowId, uint32_t eventId) {
    windowEvents_.push({windowId, eventId});
}

namespace {

// Counted first, so that the queue never holds more than the limit and tryPush can only fail
// once the queue is closed.
template <class T>
bool postLimited(InFlightLimit& limit, BoundedQueue<T>& queue, T record) {
    if (!limit.tryAcquire()) return false;
    if (queue.tryPush(record)) return true;
    limit.release();
    return false;
}

}  // namespace

bool Application::postWindowMessage(uint32_t windowId, std::string message) {
    return postLimited(messagesOnTheirWay_, windowMessages_, WindowMessageRecord{windowId, std::move(message)});
}

bool Application::postKeyEvent(uint32_t windowId, std::string accelerator) {
    return postLimited(keysOnTheirWay_, keyEvents_, KeyEventRecord{windowId, std::move(accelerator)});
}

bool Application::postFileDrop(FileDropRecord record) {
    return postLimited(dropsOnTheirWay_, fileDrops_, std::move(record));
}

void Application::startDispatchers() {
    const auto spawn = [this](std::function<void()> fn) { spawnTracked(std::move(fn)); };
    dispatchers_.push_back(startDispatcher<uint32_t>(
        applicationEvents_, [this](uint32_t id) { handleApplicationEvent(id); }, spawn));
    dispatchers_.push_back(startDispatcher<WindowEventRecord>(
        windowEvents_, [this](WindowEventRecord r) { handleWindowEvent(r); }, spawn));
    // Scheme requests: the platform's scheme server queues and dispatches them itself.
    // A record of these three stays counted until its handler has returned (a failure escaping
    // a handler ends the process, so there is no other way out).
    dispatchers_.push_back(startDispatcher<WindowMessageRecord>(
        windowMessages_,
        [this](WindowMessageRecord r) {
            handleWindowMessage(r);
            messagesOnTheirWay_.release();
        },
        spawn));
    dispatchers_.push_back(startDispatcher<KeyEventRecord>(
        keyEvents_,
        [this](KeyEventRecord r) {
            handleKeyEvent(r);
            keysOnTheirWay_.release();
        },
        spawn));
    dispatchers_.push_back(startDispatcher<FileDropRecord>(
        fileDrops_,
        [this](FileDropRecord r) {
            handleFileDrop(r);
            dropsOnTheirWay_.release();
        },
        spawn));
    // The shell builds no menus, so nothing is ever clicked; the queue exists so that a menu can
    // be added without touching the dispatch.
    dispatchers_.push_back(startDispatcher<MenuClickRecord>(
        menuClicks_, [](MenuClickRecord) {}, spawn));
}

void Application::stopDispatchers() {
    applicationEvents_.close();
    windowEvents_.close();
    windowMessages_.close();
    keyEvents_.close();
    fileDrops_.close();
    menuClicks_.close();
    for (auto& t : dispatchers_) t.join();
    dispatchers_.clear();
}

void Application::handleApplicationEvent(uint32_t eventId) {
    std::vector<std::function<void()>> listeners;
    {
        std::lock_guard<std::mutex> lock(applicationListenersMutex_);
        auto it = applicationListeners_.find(eventId);
        if (it != applicationListeners_.end()) listeners = it->second;
    }
    for (auto& listener : listeners) spawnTracked(listener);
    // Application events stay inside the shell: they are mapped to their common event and never
    // reach the page.
    if (auto common = events::commonForLinuxApplicationEvent(eventId)) applicationEvents_.push(*common);
}

void Application::handleWindowEvent(const WindowEventRecord& record) {
    auto window = windows_.byId(record.windowId);
    if (!window) {
        logger().warn("Window #" + std::to_string(record.windowId) + " not found");
        return;
    }
    window->handleEvent(record.eventId);
}

void Application::handleWindowMessage(const WindowMessageRecord& record) {
    // Built only when debug lines are written: a page can post thousands of messages a second.
    if constexpr (log::kThreshold <= log::Level::Debug) {
        std::vector<std::string> ids;
        for (uint32_t id : windows_.ids()) ids.push_back(std::to_string(id));
        logger().debug("Window message received", {{"windowId", uint64_t{record.windowId}}, {"availableIDs", ids}});
    }
    auto window = webviewWindow(record.windowId);
    if (!window) return;
    window->handleMessage(record.message);
}

void Application::handleKeyEvent(const KeyEventRecord& record) {
    auto window = webviewWindow(record.windowId);
    if (!window) return;
    // A key that arrives after the loop has ended has no window left to act on.
    (void)runOnGuiThread([&] { window->processKeyBinding(record.accelerator); });
}

void Application::handleFileDrop(const FileDropRecord& record) {
    auto window = webviewWindow(record.windowId);
    if (!window) return;
    window->filesDropped(record.files, record.dropTargetDetails);
}

void Application::setCapabilities(page_objects::Capabilities capabilities) {
    std::lock_guard<std::mutex> lock(capabilitiesMutex_);
    capabilities_ = std::move(capabilities);
}

void Application::openInBrowser(std::string url) {
    // The opener forks and execs: not on the GUI thread, which the request came from.
    spawnTracked([this, url = std::move(url)] {
        if (Status opened = browser_.Open(url); !opened.ok()) {
            // Both name what the page asked for: quoted and cut, as every page text in the log.
            logger().warn("Refused to open a new window",
                          {{"url", log::PageText{url}}, {"error", log::PageText{opened.error().text()}}});
        }
    });
}

// ---- Run ----

void Application::onActivate() {
    std::call_once(activatedOnce_, [this] { activated_.count_down(); });
    applicationEvents_.push(events::kLinuxApplicationStartup);
}

Status Application::run() {
    assertGuiThread();
    {
        std::lock_guard<std::mutex> lock(runStateMutex_);
        if (starting_ || running_) return Error("application is running or a previous run has failed");
        starting_ = true;
    }

    if (std::string dev = devServerUrl(); !dev.empty()) {
        devWatcherUsed_ = true;
        if (Status s = startup::waitForDevServer(dev, logger()); !s.ok()) logger().fatal(s.error());
    }

    if (settings_.bindServices) {
        if (Status s = settings_.bindServices(boundMethods_); !s.ok()) return s.error();
    }

    startDispatchers();

    std::vector<std::shared_ptr<Window>> pending;
    {
        std::lock_guard<std::mutex> lock(runStateMutex_);
        running_ = true;
        pending.swap(pendingWindows_);
    }
    for (auto& window : pending) spawnTracked([window] { window->create(); });

    {
        std::lock_guard<std::mutex> lock(applicationListenersMutex_);
        applicationListeners_[events::kLinuxApplicationStartup].push_back(
            [this] { (void)runOnGuiThread([this] { platform_.refreshScreens(); }); });
    }

    if (settings_.watchPower) {
        powerMonitor_ = std::make_unique<PowerMonitor>(logger(), [this](bool sleeping) {
            applicationEvents_.push(sleeping ? events::kLinuxSystemWillSleep : events::kLinuxSystemDidWake);
        });
        powerMonitor_->start();
    }

    markLoopStarting();
    loopRunning_ = true;
    const int status = platform_.runLoop(startup::applicationId(settings_.name), [this] { onActivate(); });
    loopRunning_ = false;
    // Anything still asking for the GUI thread from now on is told it did not run.
    markLoopEnded();

    cancelContext();
    // No service here has a shutdown operation, so none is left to shut down.
    if (status != 0) return Error("exit code: " + std::to_string(status));
    return {};
}

// ---- Quit ----

void Application::quit() {
    (void)runOnGuiThread([this] { shutdownSequence(); });
}

void Application::addShutdownTask(std::function<void()> task) {
    {
        std::lock_guard<std::mutex> lock(shutdownMutex_);
        if (!shuttingDown_) {
            shutdownTasks_.push_back(std::move(task));
            return;
        }
    }
    postToGuiThread(std::move(task));
}

void Application::cancelContext() {
    if (powerMonitor_) powerMonitor_->stop();
}

void Application::shutdownSequence() {
    assertGuiThread();
    if (settings_.shouldQuit && !settings_.shouldQuit()) return;

    std::vector<std::function<void()>> tasks;
    bool first = false;
    {
        std::lock_guard<std::mutex> lock(shutdownMutex_);
        if (!shuttingDown_) {
            shuttingDown_ = true;
            first = true;
            tasks = shutdownTasks_;
        }
    }
    if (first) {
        cancelContext();
        for (auto& task : tasks) runTaskBody(task);
        // No global shortcuts, no service shutdown operations and no tray icons exist here.
        for (const auto& window : windows_.all()) window->destroyNow();
        windows_.clear();
        // The single-instance name is given up when the process's bus connection closes.
        if (devWatcherUsed_.load()) {
            logger().info("The application has terminated, but the watcher is still running.");
            logger().info("To terminate the watcher, press CTRL+C");
        }
        if (settings_.postShutdown) settings_.postShutdown();
    }
    platform_.quitLoop();
    // Requests in flight on the shell's scheme are answered here, on the GUI thread, while the
    // engine still runs: after the loop nobody could.
    platform_.finishSchemeRequests();
}

}  // namespace ruvo::application
