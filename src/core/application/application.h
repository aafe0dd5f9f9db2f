// The application: one per process. It owns the bridge (dispatcher, transport, bound methods),
// the window registry, the queues that carry native events to worker tasks, and the start-up
// and shutdown order. Everything that needs the toolkit goes through the Platform.
//
// Threads: construction, run and the main loop are on the GUI thread (the process's initial
// thread). Native handlers post records to bounded queues; one dispatcher per queue hands each
// record to a worker task.
#pragma once

#include <atomic>
#include <condition_variable>
#include <cstdint>
#include <functional>
#include <latch>
#include <map>
#include <memory>
#include <mutex>
#include <optional>
#include <set>
#include <string>
#include <thread>
#include <vector>

#include "core/application/platform.h"
#include "core/application/power_monitor.h"
#include "core/base/result.h"
#include "core/bridge/bound_methods.h"
#include "core/bridge/call_registry.h"
#include "core/bridge/event_bus.h"
#include "core/bridge/runtime_dispatcher.h"
#include "core/bridge/runtime_transport.h"
#include "core/instance/single_instance.h"
#include "core/page_objects/system_object.h"
#include "core/services/browser_service.h"
#include "core/tasks/bounded_queue.h"
#include "core/tasks/in_flight_limit.h"
#include "core/window/key_bindings.h"
#include "core/window/window.h"
#include "core/window/window_settings.h"

namespace ruvo::application {

struct AppSettings {
    std::string name = "ruvo";
    std::string description;
    // Binds the services' methods to the bridge, in list order; the first failure is the run's
    // error ("error starting service '%s': %w").
    std::function<Status(bridge::BoundMethodTable&)> bindServices;
    // Absent: no single-instance lock.
    std::optional<instance::SingleInstanceSettings> singleInstance;
    // The full command line, handed to the running shell by a second launch.
    std::vector<std::string> argv;
    // Asked first when shutdown begins; answering false keeps the application running.
    std::function<bool()> shouldQuit;
    // Runs last in the shutdown sequence, on the GUI thread.
    std::function<void()> postShutdown;
    // Accelerator -> action, looked up after a window's own bindings; run on the GUI thread.
    KeyBindingMap keyBindings;
    // Watches the system bus for sleep and wake-up.
    bool watchPower = true;
};

// Records carried by the queues from the GUI thread to the worker tasks.
struct WindowEventRecord {
    uint32_t windowId;
    uint32_t eventId;
};
struct WindowMessageRecord {
    uint32_t windowId;
    std::string message;
};
struct KeyEventRecord {
    uint32_t windowId;
    std::string accelerator;
};
struct FileDropRecord {
    uint32_t windowId;
    std::vector<std::string> files;
    std::string dropTargetDetails;
};
struct MenuClickRecord {
    uint32_t itemId;
};

// Queue capacities. Scheme requests are queued by the scheme server itself. For window
// messages, key events and file drops the capacity bounds the records on their way, queued or
// being handled (InFlightLimit): those are what a page can post in a loop.
inline constexpr size_t kApplicationEventQueue = 5;
inline constexpr size_t kWindowEventQueue = 5;
inline constexpr size_t kWindowMessageQueue = 64;
inline constexpr size_t kKeyEventQueue = 5;
inline constexpr size_t kFileDropQueue = 5;
inline constexpr size_t kMenuClickQueue = 5;

class Application {
public:
    // Builds the process's application object on `platform`, which must live as long as the
    // process; a later call returns the first object and ignores its arguments. May end the
    // process: update-swap mode, a second launch handing over its command line, and fatal
    // construction failures.
    static Application& create(AppSettings settings, Platform& platform);
    // The object built by create(), or null.
    static Application* instance();

    // For tests: an application of its own, not the process's. Construction failures are
    // fatal as for create().
    Application(AppSettings settings, Platform& platform);
    // Only for an application that has not run or whose run has returned.
    ~Application();
    Application(const Application&) = delete;
    Application& operator=(const Application&) = delete;

    // Creates a window. Before the run it is only recorded; its native window is built once the
    // toolkit's application has been activated.
    std::shared_ptr<Window> newWindow(WindowSettings settings);

    // GUI thread. Runs until the application quits. Errors: "application is running or a
    // previous run has failed", "error starting service '%s': %w", "exit code: %d".
    Status run();

    // Runs the shutdown sequence on the GUI thread and waits for it; nothing once the main loop
    // has ended.
    void quit();

    // Appends a task for the shutdown sequence; once shutdown has begun it is queued to the GUI
    // thread at once instead.
    void addShutdownTask(std::function<void()> task);

    // The toolkit's active window, else window 1, else none; none before the run has built the
    // toolkit's application and once its main loop has ended.
    std::shared_ptr<Window> currentWindow();

    [[nodiscard]] WindowRegistry& windows() { return windows_; }
    [[nodiscard]] bridge::RuntimeDispatcher& dispatcher() { return dispatcher_; }
    [[nodiscard]] bridge::EventBus& eventBus() { return eventBus_; }

    // ---- Used by the windows ----

    // Waits while its queue is full (GUI thread or tasks).
    void postWindowEvent(uint32_t windowId, uint32_t eventId);
    // Never wait: past the bound of records on their way the record is dropped, with one
    // warning per burst. Answer whether it was taken.
    bool postWindowMessage(uint32_t windowId, std::string message);
    bool postKeyEvent(uint32_t windowId, std::string accelerator);
    bool postFileDrop(FileDropRecord record);

    // GUI thread: a window's native half was built / destroyed. Destroying the last one runs
    // the shutdown sequence: the shell quits when its last window closes.
    void nativeWindowBuilt(uint32_t windowId);
    void nativeWindowDestroyed(uint32_t windowId);
    // The end of a window's closing: out of the window list, its running calls cancelled.
    void forgetWindow(uint32_t windowId);

    // Blocks until the toolkit's application has been activated for the first time.
    void waitForActivation();

    // The capabilities record the page can ask for; filled when a window is built.
    void setCapabilities(page_objects::Capabilities capabilities);

    // Hands `url`, which a page wanted in a new window, to the desktop's browser on a task; an
    // address the browser opener refuses (not http or https) is logged as a warning.
    void openInBrowser(std::string url);

    // The application's own key bindings (the last level of the lookup).
    [[nodiscard]] const KeyBindingMap& keyBindings() const { return settings_.keyBindings; }

private:
    void construct();
    void startDispatchers();
    void stopDispatchers();
    void handleApplicationEvent(uint32_t eventId);
    void handleWindowEvent(const WindowEventRecord& record);
    void handleWindowMessage(const WindowMessageRecord& record);
    void handleKeyEvent(const KeyEventRecord& record);
    void handleFileDrop(const FileDropRecord& record);
    // The window for a message, key or drop record; logs "WebviewWindow #%d not found" if gone.
    std::shared_ptr<Window> webviewWindow(uint32_t id) const;
    void onActivate();
    // GUI thread.
    void shutdownSequence();
    // Stops the background work that lives as long as the application (the power monitor).
    void cancelContext();

    AppSettings settings_;
    Platform& platform_;

    WindowRegistry windows_;
    bridge::RuntimeDispatcher dispatcher_{windows_};
    bridge::EventBus eventBus_{windows_};
    bridge::RuntimeTransport transport_{dispatcher_};
    bridge::BoundMethodTable boundMethods_;
    bridge::CallRegistry callRegistry_;
    std::unique_ptr<PowerMonitor> powerMonitor_;
    services::BrowserService browser_;

    std::mutex runStateMutex_;  // guards starting_, running_, pendingWindows_
    bool starting_ = false;
    bool running_ = false;
    std::vector<std::shared_ptr<Window>> pendingWindows_;

    std::mutex shutdownMutex_;  // guards shutdownTasks_, shuttingDown_
    std::vector<std::function<void()>> shutdownTasks_;
    bool shuttingDown_ = false;

    std::set<uint32_t> nativeWindows_;  // GUI thread

    mutable std::mutex capabilitiesMutex_;  // guards capabilities_
    std::optional<page_objects::Capabilities> capabilities_;

    std::atomic<bool> devWatcherUsed_{false};
    std::atomic<bool> loopRunning_{false};
    std::latch activated_{1};
    std::once_flag activatedOnce_;

    BoundedQueue<uint32_t> applicationEvents_{kApplicationEventQueue};
    BoundedQueue<WindowEventRecord> windowEvents_{kWindowEventQueue};
    BoundedQueue<WindowMessageRecord> windowMessages_{kWindowMessageQueue};
    BoundedQueue<KeyEventRecord> keyEvents_{kKeyEventQueue};
    BoundedQueue<FileDropRecord> fileDrops_{kFileDropQueue};
    BoundedQueue<MenuClickRecord> menuClicks_{kMenuClickQueue};
    InFlightLimit messagesOnTheirWay_{"window messages", kWindowMessageQueue};
    InFlightLimit keysOnTheirWay_{"key events", kKeyEventQueue};
    InFlightLimit dropsOnTheirWay_{"file drops", kFileDropQueue};

    // One thread per queue, joined once the queues are closed.
    std::vector<std::thread> dispatchers_;

    // The tasks this application started (event handlers, listeners, window builds): an
    // application is destroyed only once none is left that could still reach it.
    void spawnTracked(std::function<void()> fn);
    std::mutex tasksMutex_;  // guards tasksInFlight_
    std::condition_variable tasksDone_;
    size_t tasksInFlight_ = 0;

    std::mutex applicationListenersMutex_;  // guards applicationListeners_
    std::map<uint32_t, std::vector<std::function<void()>>> applicationListeners_;
};

}  // namespace ruvo::application
