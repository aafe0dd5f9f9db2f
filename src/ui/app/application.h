// The application object of the window layer: one per process. It owns the bridge (dispatcher,
// transport, bound methods), the windows, the GTK application and its main loop, the queues
// that carry native events to worker tasks, and the shutdown sequence.
//
// Threads: construction, run and the main loop are on the GUI thread (the process's initial
// thread). Native handlers post records to bounded queues; one dispatcher task per queue
// starts a worker task per record.
#pragma once

#include <gtk/gtk.h>

#include <atomic>
#include <cstdint>
#include <functional>
#include <latch>
#include <map>
#include <memory>
#include <mutex>
#include <optional>
#include <shared_mutex>
#include <string>
#include <vector>

#include "core/app/power_monitor.h"
#include "core/base/bounded_queue.h"
#include "core/base/glib_ptr.h"
#include "core/base/result.h"
#include "core/bridge/bound_methods.h"
#include "core/bridge/call_registry.h"
#include "core/bridge/event_bus.h"
#include "core/bridge/runtime_dispatcher.h"
#include "core/bridge/runtime_transport.h"
#include "core/bridge/system_object.h"
#include "core/instance/single_instance.h"
#include "core/window/key_bindings.h"
#include "core/window/placement.h"
#include "core/window/window.h"
#include "core/window/window_settings.h"
#include "ui/desktop/gtk_desktop.h"
#include "ui/webview/scheme_handler.h"

namespace ruvo::ui {

class MainWindow;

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

// Queue capacities. Scheme requests are queued by the scheme server itself.
inline constexpr size_t kApplicationEventQueue = 5;
inline constexpr size_t kWindowEventQueue = 5;
inline constexpr size_t kWindowMessageQueue = 64;
inline constexpr size_t kKeyEventQueue = 5;
inline constexpr size_t kFileDropQueue = 5;
inline constexpr size_t kMenuClickQueue = 5;

class Application {
public:
    // Builds the process's application object; a later call returns the first object and
    // ignores its settings. May end the process: a second launch hands over its command line
    // and exits; construction failures are fatal.
    static Application& create(AppSettings settings);
    // The object built by create(), or null.
    static Application* instance();

    Application(const Application&) = delete;
    Application& operator=(const Application&) = delete;

    // Creates a window. Before the run it is only recorded; its native window is built once the
    // GTK application has been activated.
    std::shared_ptr<MainWindow> newWindow(WindowSettings settings);

    // Runs until the application quits. Errors: "application is running or a previous run has
    // failed", "error starting service '%s': %w", "exit code: %d".
    Status run();

    // Runs the shutdown sequence on the GUI thread and waits for it.
    void quit();

    // Appends a task for the shutdown sequence; once shutdown has begun it is queued to the GUI
    // thread at once instead.
    void addShutdownTask(std::function<void()> task);

    // The active window of the GTK application, else window 1, else none; none before the run
    // has created the GTK application and after its main loop has ended.
    std::shared_ptr<Window> currentWindow();

    [[nodiscard]] WindowRegistry& windows() { return windows_; }
    [[nodiscard]] bridge::RuntimeDispatcher& dispatcher() { return dispatcher_; }
    [[nodiscard]] bridge::EventBus& eventBus() { return eventBus_; }
    [[nodiscard]] GtkApplication* gtkApplication() const { return gtkApp_.get(); }
    [[nodiscard]] webview::SchemeServer& schemeServer() { return *schemeServer_; }
    // The actions that menu items activate, attached to every window under the prefix "menu"
    // (GUI thread). The shell has no menus, so the group stays empty.
    [[nodiscard]] GActionGroup* menuActions();

    // Used by the windows (GUI thread or tasks); each waits while its queue is full.
    void postWindowEvent(uint32_t windowId, uint32_t eventId);
    void postWindowMessage(uint32_t windowId, std::string message);
    void postKeyEvent(uint32_t windowId, std::string accelerator);
    void postFileDrop(FileDropRecord record);

    // The native-window map (GUI thread). Removing the last native window runs the shutdown
    // sequence.
    void nativeWindowAdded(GtkWindow* native, uint32_t windowId);
    void nativeWindowRemoved(GtkWindow* native);
    // The end of a window's closing: out of the window list, its running calls cancelled.
    void forgetWindow(uint32_t windowId);

    // Blocks until the GTK application has been activated for the first time.
    void waitForActivation();

    // The capabilities record the page can ask for; filled when a window is built.
    void setCapabilities(bridge::Capabilities capabilities);

    // The screen list, read from the monitors when the application started.
    [[nodiscard]] const bridge::ScreenList& screens() const { return desktop_.screenList(); }
    // The application's own key bindings (the last level of the lookup).
    [[nodiscard]] const KeyBindingMap& keyBindings() const { return settings_.keyBindings; }
    // GUI thread: the native window of a window id, or null.
    GtkWindow* nativeWindow(uint32_t windowId);

private:
    explicit Application(AppSettings settings);

    void construct();
    void startDispatchers();
    void handleApplicationEvent(uint32_t eventId);
    void handleWindowEvent(const WindowEventRecord& record);
    void handleWindowMessage(const WindowMessageRecord& record);
    void handleKeyEvent(const KeyEventRecord& record);
    void handleFileDrop(const FileDropRecord& record);
    std::shared_ptr<MainWindow> mainWindowById(uint32_t id) const;
    // The window for a message, key or drop record; logs "WebviewWindow #%d not found" if gone.
    std::shared_ptr<MainWindow> webviewWindow(uint32_t id) const;
    void onActivate();
    void shutdownSequence();
    // Stops the background work that lives as long as the application (the power monitor).
    void cancelContext();
    std::optional<uint32_t> activeWindowId();

    AppSettings settings_;
    const int pid_;

    WindowRegistry windows_;
    bridge::RuntimeDispatcher dispatcher_{windows_};
    bridge::EventBus eventBus_{windows_};
    bridge::RuntimeTransport transport_{dispatcher_};
    bridge::BoundMethodTable boundMethods_;
    bridge::CallRegistry callRegistry_;
    std::unique_ptr<webview::SchemeServer> schemeServer_;
    std::unique_ptr<PowerMonitor> powerMonitor_;

    std::mutex runStateMutex_;  // guards starting_, running_
    bool starting_ = false;
    bool running_ = false;

    std::mutex shutdownMutex_;  // guards shutdownTasks_, shuttingDown_
    std::vector<std::function<void()>> shutdownTasks_;
    bool shuttingDown_ = false;

    std::mutex pendingMutex_;  // guards pendingWork_
    std::vector<std::function<void()>> pendingWork_;

    std::mutex nativeWindowsMutex_;  // guards nativeWindows_
    std::map<GtkWindow*, uint32_t> nativeWindows_;

    mutable std::mutex capabilitiesMutex_;  // guards capabilities_
    std::optional<bridge::Capabilities> capabilities_;

    // Clipboard, every window at once, monitors and dialogs for the runtime objects.
    GtkDesktop desktop_;

    std::atomic<bool> devWatcherUsed_{false};
    GRef<GSimpleActionGroup> menuActions_;  // GUI thread
    GRef<GtkApplication> gtkApp_;           // from the start of the run until its loop has returned
    std::atomic<bool> loopRunning_{false};
    std::atomic<bool> toolkitAppExists_{false};
    std::latch activated_{1};
    std::once_flag activatedOnce_;

    BoundedQueue<uint32_t> applicationEvents_{kApplicationEventQueue};
    BoundedQueue<WindowEventRecord> windowEvents_{kWindowEventQueue};
    BoundedQueue<WindowMessageRecord> windowMessages_{kWindowMessageQueue};
    BoundedQueue<KeyEventRecord> keyEvents_{kKeyEventQueue};
    BoundedQueue<FileDropRecord> fileDrops_{kFileDropQueue};
    BoundedQueue<MenuClickRecord> menuClicks_{kMenuClickQueue};

    std::mutex applicationListenersMutex_;  // guards applicationListeners_
    std::map<uint32_t, std::vector<std::function<void()>>> applicationListeners_;
};

}  // namespace ruvo::ui
