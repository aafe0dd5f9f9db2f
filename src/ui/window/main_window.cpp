#include "ui/window/main_window.h"

#include <gdk/wayland/gdkwayland.h>

#include <algorithm>
#include <utility>

#include "core/app/env_lookup.h"
#include "core/app/gui_thread.h"
#include "core/application/application.h"
#include "core/bridge/core_script.h"
#include "core/log/log.h"
#include "core/log/quote.h"
#include "core/tasks/tasks.h"
#include "core/window/accelerator.h"
#include "core/window/key_bindings.h"
#include "core/window/load_failure.h"
#include "core/window/origin.h"
#include "core/window/window_events.h"
#include "core/window/window_url.h"
#include "core/window/zoom.h"
#include "ui/app/gtk_platform.h"
#include "ui/desktop/monitors.h"
#include "ui/webview/permission_handler.h"
#include "ui/webview/web_view_set.h"
#include "ui/window/x11_move.h"

namespace ruvo::ui {

namespace {

constexpr const char* kFramelessClass = "quarn-frameless";

// GDK's toplevel state bits that the window reports as events.
SurfaceState surfaceStateOf(GdkToplevelState s) {
    return {(s & GDK_TOPLEVEL_STATE_MINIMIZED) != 0, (s & GDK_TOPLEVEL_STATE_MAXIMIZED) != 0,
            (s & GDK_TOPLEVEL_STATE_FULLSCREEN) != 0};
}

std::optional<uint32_t> loadEventId(int loadEvent) {
    switch (loadEvent) {
        case WEBKIT_LOAD_STARTED:
            return events::kLinuxWindowLoadStarted;
        case WEBKIT_LOAD_REDIRECTED:
            return events::kLinuxWindowLoadRedirected;
        case WEBKIT_LOAD_COMMITTED:
            return events::kLinuxWindowLoadCommitted;
        case WEBKIT_LOAD_FINISHED:
            return events::kLinuxWindowLoadFinished;
        default:
            return std::nullopt;
    }
}

GdkSurfaceEdge surfaceEdge(ResizeEdge edge) {
    switch (edge) {
        case ResizeEdge::NorthWest:
            return GDK_SURFACE_EDGE_NORTH_WEST;
        case ResizeEdge::North:
            return GDK_SURFACE_EDGE_NORTH;
        case ResizeEdge::NorthEast:
            return GDK_SURFACE_EDGE_NORTH_EAST;
        case ResizeEdge::West:
            return GDK_SURFACE_EDGE_WEST;
        case ResizeEdge::East:
            return GDK_SURFACE_EDGE_EAST;
        case ResizeEdge::SouthWest:
            return GDK_SURFACE_EDGE_SOUTH_WEST;
        case ResizeEdge::South:
            return GDK_SURFACE_EDGE_SOUTH;
        case ResizeEdge::SouthEast:
            return GDK_SURFACE_EDGE_SOUTH_EAST;
    }
    return GDK_SURFACE_EDGE_SOUTH_EAST;
}

// The debouncers fire on the GUI thread, where the resize handlers that trigger them run.
Debouncer::Timer mainLoopTimer() {
    return [](std::chrono::milliseconds delay, std::function<void()> fire) {
        addTimeoutSource(gui_priority::kTimer, delay, std::move(fire));
    };
}

}  // namespace

MainWindow::MainWindow(app::Application& app, GtkPlatform& platform, uint32_t id, WindowSettings settings)
    : app_(app),
      platform_(platform),
      id_(id),
      settings_(withDefaults(std::move(settings), id)),
      trust_(settings_.url),
      pending_([this](const std::string& script) { (void)runOnGuiThread([this, &script] { evaluate(script); }); }),
      constraints_({settings_.minWidth, settings_.minHeight}, {settings_.maxWidth, settings_.maxHeight}),
      title_(settings_.title),
      frameless_(settings_.frameless),
      resizable_(settings_.resizable),
      alwaysOnTop_(settings_.alwaysOnTop),
      hidden_(settings_.hidden) {}

// GTK references are released by destroyNow on the GUI thread; a window that was built is
// always destroyed before its last owner lets go (closing, or the shutdown sequence).
MainWindow::~MainWindow() = default;

void MainWindow::init() {
    std::weak_ptr<MainWindow> weak = weak_from_this();
    // Every Linux window event also raises its common counterpart for the same window.
    for (uint32_t linux :
         {events::kLinuxWindowDeleteEvent, events::kLinuxWindowFocusIn, events::kLinuxWindowFocusOut,
          events::kLinuxWindowDidMove, events::kLinuxWindowDidResize, events::kLinuxWindowLoadFinished}) {
        const uint32_t common = *events::commonForLinuxWindowEvent(linux);
        hub_.on(linux, [weak, common](WindowEvent&) {
            if (auto self = weak.lock()) self->app_.postWindowEvent(self->id_, common);
        });
    }
    // Closing: nothing registers a hook for it, so it always goes ahead.
    hub_.on(events::kWindowClosing, [weak](WindowEvent&) {
        auto self = weak.lock();
        if (!self) return;
        (void)runOnGuiThread([&self] { self->destroyNow(); });
        self->app_.forgetWindow(self->id_);
    });
}

bool MainWindow::usable() const {
    if (!built_.load()) return false;
    std::shared_lock lock(destroyedMutex_);
    return !destroyed_;
}

// ---- Creation ----

void MainWindow::create() {
    app_.waitForActivation();
    auto self = shared_from_this();
    // A window whose build comes after the loop has ended is never built.
    (void)runOnGuiThread([&self] { self->build(); });
}

void MainWindow::build() {
    assertGuiThread();
    {
        std::shared_lock lock(destroyedMutex_);
        if (destroyed_ || window_) return;
    }
    resizeDebouncer_ = std::make_unique<Debouncer>(debounceDelay(settings_), mainLoopTimer());
    moveDebouncer_ = std::make_unique<Debouncer>(debounceDelay(settings_), mainLoopTimer());

    window_ = GRef<GtkWindow>::refSink(GTK_WINDOW(gtk_application_window_new(platform_.gtkApplication())));
    gtk_widget_insert_action_group(GTK_WIDGET(window_.get()), "menu", platform_.menuActions());
    app::Application* app = &app_;
    std::weak_ptr<MainWindow> self = weak_from_this();
    // The callbacks run on the GUI thread, so the page they look at is the one shown when the
    // engine reported the step or the message, not whatever is shown once a task gets to it.
    webView_ =
        webview::buildWebView(id_, settings_.gpuPolicy,
                              webview::WebViewCallbacks{[app, self](uint32_t windowId, std::string message) {
                                                            auto window = self.lock();
                                                            if (!window) return;
                                                            auto accepted = window->acceptedMessage(message);
                                                            if (accepted)
                                                                app->postWindowMessage(windowId, std::move(*accepted));
                                                        },
                                                        [app, self](uint32_t windowId, int loadEvent) {
                                                            if (auto window = self.lock())
                                                                window->followLoad(loadEvent);
                                                            if (auto id = loadEventId(loadEvent))
                                                                app->postWindowEvent(windowId, *id);
                                                        },
                                                        [self](uint32_t, WebKitWebProcessTerminationReason reason) {
                                                            if (auto window = self.lock())
                                                                window->webProcessTerminated(reason);
                                                        },
                                                        [self](uint32_t, const webview::EngineLoadFailure& failure) {
                                                            auto window = self.lock();
                                                            return window && window->loadFailed(failure);
                                                        }},
                              platform_.schemeServer(), seal_.topFrameScript());
    webview::connectPermissionHandler(webView_.get(), [weak = weak_from_this()](const PermissionQuery& query) {
        auto self = weak.lock();
        if (!self) return PermissionAnswer::NotHandled;
        return decidePermission(query, self->trust_, self->settings_.permissions);
    });

    GtkWidget* box = gtk_box_new(GTK_ORIENTATION_VERTICAL, 0);
    gtk_widget_set_name(box, "webview-box");
    gtk_window_set_child(window_.get(), box);
    GtkWidget* view = GTK_WIDGET(webView_.get());
    gtk_widget_set_hexpand(view, TRUE);
    gtk_widget_set_vexpand(view, TRUE);
    gtk_box_append(GTK_BOX(box), view);

    platform_.nativeWindowAdded(window_.get(), id_);
    app_.nativeWindowBuilt(id_);
    // What the page learns through System.Capabilities once a window exists.
    app_.setCapabilities({true, 4, "6.0"});
    connectNativeSignals();
    // File drop is off: no drop controllers.

    if (!frameless_) gtk_window_set_title(window_.get(), title_.c_str());
    applyAlwaysOnTop();
    built_ = true;  // from here the page operations below may post scripts
    applyResizable();
    applySizeHints();
    gtk_window_set_default_size(window_.get(), settings_.width, settings_.height);
    webkit_web_view_set_zoom_level(webView_.get(), zoom::initial(settings_.zoom));

    if (settings_.backgroundType != BackgroundType::Solid) {
        const GdkRGBA rgba{static_cast<float>(settings_.background.red) / 255.0f,
                           static_cast<float>(settings_.background.green) / 255.0f,
                           static_cast<float>(settings_.background.blue) / 255.0f,
                           static_cast<float>(settings_.background.alpha) / 255.0f};
        webkit_web_view_set_background_color(webView_.get(), &rgba);
    }
    applyFrameless();

    place();
    applyStartState();
    loadUrl();

    std::weak_ptr<MainWindow> weak = weak_from_this();
    hub_.registerHook(events::kLinuxWindowLoadFinished, [weak](WindowEvent&) {
        // Built anew for every load: the page's half of the bridge must match the window's
        // settings as they are now.
        if (auto self = weak.lock()) {
            self->directScript(bridge::buildCoreScript({json::Json::object(), self->settings_.enableFileDrop,
                                                        self->frameless_.load(), self->resizable_.load()}));
        }
    });
    hub_.on(events::kLinuxWindowLoadFinished, [weak](WindowEvent&) {
        auto self = weak.lock();
        if (!self) return;
        if (!self->settings_.js.empty()) self->directScript(self->settings_.js);
        if (!self->settings_.css.empty()) {
            self->directScript(
                "(function() { var style = document.createElement('style'); "
                "style.appendChild(document.createTextNode('" +
                self->settings_.css + "')); document.head.appendChild(style); })();");
        }
    });

    if (!settings_.html.empty()) {
        webkit_web_view_load_html(webView_.get(), settings_.html.c_str(), "quarn://");
    }
    if (!hidden_) {
        gtk_window_present(window_.get());
        applyAlwaysOnTop();
        place();
    }
    // This build carries the debug profile, which turns developer tools on for every window.
    webkit_settings_set_enable_developer_extras(webkit_web_view_get_settings(webView_.get()), TRUE);
    if (settings_.openInspectorOnStart) webkit_web_inspector_show(webkit_web_view_get_inspector(webView_.get()));
}

void MainWindow::loadUrl() {
    auto resolved = resolveWindowUrl(settings_.url, startup::processEnv()("FRONTEND_DEVSERVER_URL"));
    if (!resolved.ok()) log::layer().fatal(resolved.error());
    serverUrl_ = *resolved;
    retry_.cancel();  // this load replaces any retry still waiting
    trust_.serverLoadStarted();
    webkit_web_view_load_uri(webView_.get(), resolved->c_str());
    // The address as the engine writes it (a path "/" added, say), to know the failure page's
    // link when it is followed.
    const char* pending = webkit_web_view_get_uri(webView_.get());
    serverUri_ = pending != nullptr ? pending : serverUrl_;
}

bool MainWindow::loadFailed(const webview::EngineLoadFailure& failure) {
    const std::optional<LoadFailure> cause =
        failure.certificate ? LoadFailure::UntrustedCertificate : classifyLoadError(failure.domain, failure.code);
    if (!cause) return false;  // replaced or stopped: nothing failed
    loadFailed_ = true;
    // Only the server's own pages get the shell's page; a foreign page's failure stays the
    // engine's to show.
    const bool servers = failure.uri == serverUrl_ || sameOrigin(failure.uri, originOf(serverUrl_)) ||
                         sameOrigin(failure.uri, trust_.current());
    if (!servers) return false;
    const std::optional<ServerRetry::Plan> retry = retry_.failed(*cause);
    logLoadFailure(log::layer(), settings_.name, failure.uri, *cause, failure.message,
                   retry ? std::optional(retry->pause) : std::nullopt);
    // Shown once the engine has finished with the failed load, not from inside its signal.
    postToGuiThread([self = shared_from_this(), cause = *cause] {
        if (self->usable()) self->showFailurePage(cause);
    });
    if (retry) {
        addTimeoutSource(gui_priority::kTimer, retry->pause, [weak = weak_from_this(), ticket = retry->ticket] {
            auto self = weak.lock();
            if (self && self->usable() && self->retry_.due(ticket)) self->loadUrl();
        });
    }
    return true;
}

void MainWindow::showFailurePage(LoadFailure cause) {
    failurePageLoading_ = true;
    // Plain HTML without a base address: the page has no origin the window trusts, so it gets
    // no bridge, and its button is an ordinary link to the server's address.
    webkit_web_view_load_html(webView_.get(), loadFailurePage(serverUrl_, cause).c_str(), nullptr);
}

void MainWindow::networkChanged() {
    // A network that came or went may be the one the server is on: try now rather than at the
    // end of the pause.
    if (retry_.retryOnNetworkChange()) loadUrl();
}

void MainWindow::followLoad(int loadEvent) {
    if (!webView_) return;
    switch (loadEvent) {
        case WEBKIT_LOAD_STARTED: {
            loadFailed_ = false;
            // The failure page's button: a load of the server's address like the first one, so
            // that a redirect of it is followed as then.
            const char* uri = webkit_web_view_get_uri(webView_.get());
            if (showingFailurePage_ && uri != nullptr && (uri == serverUri_ || uri == serverUrl_)) {
                retry_.cancel();
                trust_.serverLoadStarted();
            }
            break;
        }
        case WEBKIT_LOAD_REDIRECTED:
            trust_.redirected();
            break;
        case WEBKIT_LOAD_COMMITTED: {
            // Reported before the page's scripts can reach the scheme handler, so the origin is
            // settled before the page's first bridge request is checked against it.
            const char* uri = webkit_web_view_get_uri(webView_.get());
            trust_.committed(uri == nullptr ? "" : uri, log::layer());
            showingFailurePage_ = failurePageLoading_;
            failurePageLoading_ = false;
            break;
        }
        case WEBKIT_LOAD_FINISHED:
            trust_.finished();
            // The server's page is back: the next failure or death starts from the beginning.
            if (!loadFailed_ && trust_.bridgeOrigin() && !trust_.current().empty() &&
                sameOrigin(trust_.shownPage(), trust_.current())) {
                retry_.succeeded();
                recovery_.loadSucceeded();
            }
            break;
        default:
            break;
    }
}

void MainWindow::webProcessTerminated(WebKitWebProcessTerminationReason reason) {
    const char* why = "crashed";
    if (reason == WEBKIT_WEB_PROCESS_EXCEEDED_MEMORY_LIMIT) why = "exceeded memory limit";
    if (reason == WEBKIT_WEB_PROCESS_TERMINATED_BY_API) why = "terminated by API";
    const WebProcessRecovery::Action action = recovery_.terminated(WebProcessRecovery::Clock::now());
    logWebProcessTerminated(log::layer(), settings_.name, why, action);
    if (action == WebProcessRecovery::Action::Nothing) return;
    // Loaded once the engine has finished telling everyone about the dead process, not from
    // inside its signal.
    postToGuiThread([self = shared_from_this(), action] {
        if (!self->usable()) return;
        if (action == WebProcessRecovery::Action::ReloadServerPage) {
            self->loadUrl();
        } else {
            self->showFailurePage(LoadFailure::Crashed);
        }
    });
}

std::optional<std::string> MainWindow::acceptedMessage(const std::string& posted) {
    // Only the top frame seals what it posts: the rest came from a frame inside the page.
    std::optional<std::string> message = seal_.open(posted);
    if (!message) {
        if (posted.starts_with("quarn:") && frameRefusalLogged_.first(trust_.shownPage())) {
            log::layer().warn("Ignored control message from a frame inside the page", {{"message", posted}});
        }
        return std::nullopt;
    }
    // The committed page, not the web view's current address: that one already names the
    // target of a navigation that has only started, while the old page still runs and posts.
    if (trust_.trustsShownPage()) return message;
    // Anything else goes to a raw-message handler, which this program does not have.
    if (message->starts_with("quarn:")) {
        const std::string page = trust_.shownPage();
        if (!refusalLogged_.first(page)) return std::nullopt;
        const std::string origin = originOf(page);
        log::layer().warn("Ignored control message from a page on another origin",
                          {{"origin", origin.empty() ? page : origin}, {"message", *message}});
    }
    return std::nullopt;
}

void MainWindow::loadAddress(const std::string& url) {
    // A page's bad address is the page's error, not a reason to end the shell: it is logged and
    // nothing is loaded.
    auto resolved = resolveWindowUrl(url, startup::processEnv()("FRONTEND_DEVSERVER_URL"));
    if (!resolved.ok()) {
        log::layer().error("in window '" + settings_.name + "': " + resolved.error().text());
        return;
    }
    webkit_web_view_load_uri(webView_.get(), resolved->c_str());
}

void MainWindow::connectNativeSignals() {
    // Every callback body below runs through inCallback: an exception must not unwind into GTK.
    g_signal_connect(window_.get(), "close-request", G_CALLBACK((+[](GtkWindow*, gpointer self) -> gboolean {
                         auto* w = static_cast<MainWindow*>(self);
                         inCallback([w] { w->app_.postWindowEvent(w->id_, events::kLinuxWindowDeleteEvent); });
                         return TRUE;  // the closing sequence decides, not GTK
                     })),
                     this);

    GtkEventController* focus = gtk_event_controller_focus_new();
    g_signal_connect(focus, "enter", G_CALLBACK((+[](GtkEventControllerFocus*, gpointer self) {
                         auto* w = static_cast<MainWindow*>(self);
                         inCallback([w] { w->focusEntered(); });
                     })),
                     this);
    g_signal_connect(focus, "leave", G_CALLBACK((+[](GtkEventControllerFocus*, gpointer self) {
                         auto* w = static_cast<MainWindow*>(self);
                         inCallback([w] { w->app_.postWindowEvent(w->id_, events::kLinuxWindowFocusOut); });
                     })),
                     this);
    gtk_widget_add_controller(GTK_WIDGET(window_.get()), focus);
    eventSources_.push_back(G_OBJECT(focus));

    if (gtk_widget_get_realized(GTK_WIDGET(window_.get()))) {
        connectSurface();
    } else {
        g_signal_connect(window_.get(), "realize", G_CALLBACK((+[](GtkWidget*, gpointer self) {
                             inCallback([self] { static_cast<MainWindow*>(self)->connectSurface(); });
                         })),
                         this);
    }

    // The last press in the page is where a page-started move or resize begins. Capture phase,
    // so the web view's own handling cannot hide the press; the gesture never claims it.
    GtkGesture* click = gtk_gesture_click_new();
    gtk_gesture_single_set_button(GTK_GESTURE_SINGLE(click), 0);
    gtk_event_controller_set_propagation_phase(GTK_EVENT_CONTROLLER(click), GTK_PHASE_CAPTURE);
    g_signal_connect(click, "pressed", G_CALLBACK((+[](GtkGestureClick* g, int, double x, double y, gpointer self) {
                         auto* w = static_cast<MainWindow*>(self);
                         // Plain stores: nothing here can throw.
                         w->drag_ = {gtk_gesture_single_get_current_button(GTK_GESTURE_SINGLE(g)), x, y, 0};
                     })),
                     this);
    g_signal_connect(click, "released", G_CALLBACK((+[](GtkGestureClick*, int, double, double, gpointer self) {
                         auto* w = static_cast<MainWindow*>(self);
                         w->drag_.x = 0;
                         w->drag_.y = 0;
                         w->drag_.time = 0;
                     })),
                     this);
    gtk_widget_add_controller(GTK_WIDGET(webView_.get()), GTK_EVENT_CONTROLLER(click));
    eventSources_.push_back(G_OBJECT(click));

    GtkEventController* keys = gtk_event_controller_key_new();
    g_signal_connect(keys, "key-pressed",
                     G_CALLBACK((+[](GtkEventControllerKey* controller, guint keyval, guint, GdkModifierType state,
                                     gpointer self) -> gboolean {
                         auto* w = static_cast<MainWindow*>(self);
                         // The web view hands a key the page left unhandled back to GTK, which runs this
                         // handler a second time for the same event, possibly after later presses;
                         // one press must post one accelerator.
                         const KeySeen seen{
                             gtk_event_controller_get_current_event(GTK_EVENT_CONTROLLER(controller)),
                             gtk_event_controller_get_current_event_time(GTK_EVENT_CONTROLLER(controller)), keyval};
                         inCallback([&] {
                             if (!w->firstSightOfKey(seen)) return;
                             if (auto accel = keys::accelerator(keyval, static_cast<uint32_t>(state))) {
                                 w->app_.postKeyEvent(w->id_, std::move(*accel));
                             }
                         });
                         return FALSE;  // the page and the engine get every key too
                     })),
                     this);
    gtk_widget_add_controller(GTK_WIDGET(webView_.get()), keys);
    eventSources_.push_back(G_OBJECT(keys));

    // The process's network monitor: a server that could not be reached is tried again as soon as
    // the network changes.
    GNetworkMonitor* network = g_network_monitor_get_default();
    g_signal_connect(network, "network-changed", G_CALLBACK((+[](GNetworkMonitor*, gboolean, gpointer self) {
                         inCallback([self] { static_cast<MainWindow*>(self)->networkChanged(); });
                     })),
                     this);
    eventSources_.push_back(G_OBJECT(network));
}

bool MainWindow::firstSightOfKey(const KeySeen& key) {
    if (std::find(recentKeys_.begin(), recentKeys_.end(), key) != recentKeys_.end()) return false;
    recentKeys_[nextRecentKey_] = key;
    nextRecentKey_ = (nextRecentKey_ + 1) % recentKeys_.size();
    return true;
}

void MainWindow::connectSurface() {
    GdkSurface* surface = gtk_native_get_surface(GTK_NATIVE(window_.get()));
    if (surface == nullptr || surface == surface_) return;
    surface_ = surface;
    auto onSize = G_CALLBACK((+[](GObject*, GParamSpec*, gpointer self) {
        inCallback([self] { static_cast<MainWindow*>(self)->onSurfaceSize(); });
    }));
    g_signal_connect(surface, "notify::width", onSize, this);
    g_signal_connect(surface, "notify::height", onSize, this);
    g_signal_connect(surface, "notify::state", G_CALLBACK((+[](GObject*, GParamSpec*, gpointer self) {
                         inCallback([self] { static_cast<MainWindow*>(self)->onSurfaceState(); });
                     })),
                     this);
    if (GDK_IS_WAYLAND_SURFACE(surface)) {
        // The size without the shadow comes after the surface's (see enforceMaxSize).
        auto onDefaultSize = G_CALLBACK((+[](GObject*, GParamSpec*, gpointer self) {
            inCallback([self] { static_cast<MainWindow*>(self)->enforceMaxSize(); });
        }));
        g_signal_connect(window_.get(), "notify::default-width", onDefaultSize, this);
        g_signal_connect(window_.get(), "notify::default-height", onDefaultSize, this);
    }
    onSurfaceSize();
    onSurfaceState();
}

void MainWindow::onSurfaceSize() {
    if (surface_ == nullptr) return;
    if (!surfaceTracker_.sizeChanged(gdk_surface_get_width(surface_), gdk_surface_get_height(surface_))) return;
    enforceMaxSize();
    app::Application* app = &app_;
    const uint32_t id = id_;
    resizeDebouncer_->trigger([app, id] { app->postWindowEvent(id, events::kLinuxWindowDidResize); });
}

void MainWindow::onSurfaceState() {
    if (surface_ == nullptr || !GDK_IS_TOPLEVEL(surface_)) return;
    const SurfaceState state = surfaceState();
    const bool restored = surfaceTracker_.leavesEnlargedState(state);
    for (uint32_t event : surfaceTracker_.stateReported(state)) app_.postWindowEvent(id_, event);
    // The title bar, a double click or the window manager's keys restore a window without the
    // page's calls, which bring the limits set aside for maximise and full screen back.
    if (restored && constraints_.saved()) reapplyConstraints();
}

// ---- Size, state and placement (GUI thread) ----

void MainWindow::applySizeHints() {
    const Size min = constraints_.min();
    if (SizeConstraints::appliesAsMinimum(min))
        gtk_widget_set_size_request(GTK_WIDGET(window_.get()), min.width, min.height);
    // GTK 4 has no maximum size for a window: enforceMaxSize holds it whenever the size changes.
    enforceMaxSize();
}

void MainWindow::enforceMaxSize() {
    // GTK 4 dropped size hints from its API, so nothing tells the window manager or the toolkit
    // about a maximum. Instead every size change is checked here (the surface reports each one,
    // whoever caused it: the user, the window manager, a page call) and a window that has grown
    // past its maximum is given the capped size back: as its default size, which GTK applies on
    // its next layout, and on X11 straight away, because a size the window manager chose (an
    // interactive resize, a client's resize request) stays until someone sets another.
    // Maximised and full-screen windows are left as the window manager made them.
    if (!SizeConstraints::appliesAsMaximum(constraints_.max())) return;
    if (gtk_window_is_maximized(window_.get()) || gtk_window_is_fullscreen(window_.get())) return;
    // On X11 the surface has the newest size; the widget learns it only at its next allocation.
    // On Wayland the surface also holds the shadow GTK draws around the title bar it draws
    // itself, which is no part of the window's size; GTK keeps the size without it as the
    // default size there, which it updates as the compositor resizes the window.
    Size now;
    gtk_window_get_default_size(window_.get(), &now.width, &now.height);
    if (surface_ != nullptr && !GDK_IS_WAYLAND_SURFACE(surface_))
        now = {gdk_surface_get_width(surface_), gdk_surface_get_height(surface_)};
    const Size capped = constraints_.capped(now);
    if (capped == now) return;
    gtk_window_set_default_size(window_.get(), capped.width, capped.height);
    if (surface_ != nullptr) resizeX11Window(window_.get(), capped.width, capped.height);
}

void MainWindow::applyResizable() {
    const bool on = resizable_.load();
    gtk_window_set_resizable(window_.get(), on ? TRUE : FALSE);
    // The page is told through the resizable segment of the CoreScript.
    directScript(std::string("if(window._quarn&&window._quarn.setResizable)window._quarn.setResizable(") +
                 (on ? "true" : "false") + ");");
}

void MainWindow::applyFrameless() {
    const bool on = frameless_.load();
    gtk_window_set_decorated(window_.get(), on ? FALSE : TRUE);
    if (on) {
        // One style sheet for the whole process: windows only switch the class on and off.
        static bool styleAdded = false;  // GUI thread only
        GdkDisplay* display = gdk_display_get_default();
        if (!styleAdded && display != nullptr) {
            auto provider = adoptGRef(gtk_css_provider_new());
            gtk_css_provider_load_from_data(provider.get(), ".quarn-frameless { border-radius: 0; }", -1);
            gtk_style_context_add_provider_for_display(display, GTK_STYLE_PROVIDER(provider.get()), 600);
            styleAdded = true;
        }
        gtk_widget_add_css_class(GTK_WIDGET(window_.get()), kFramelessClass);
    } else {
        gtk_widget_remove_css_class(GTK_WIDGET(window_.get()), kFramelessClass);
    }
    directScript(std::string("if(window._quarn&&window._quarn.flags)window._quarn.flags.frameless=") +
                 (on ? "true" : "false") + ";");
}

void MainWindow::applyAlwaysOnTop() {
    // GTK 4 has no keep-above call; on X11 the window manager is asked directly. A window that
    // is not mapped yet has nothing to ask about: show() applies it again.
    if (alwaysOnTop_ || gtk_widget_get_mapped(GTK_WIDGET(window_.get()))) setX11Above(window_.get(), alwaysOnTop_);
}

void MainWindow::applyStartState() {
    switch (settings_.startState) {
        case StartState::Normal:
            break;
        case StartState::Minimised:
            gtk_window_minimize(window_.get());
            break;
        case StartState::Maximised:
            setConstraintsAside();
            gtk_window_maximize(window_.get());
            break;
        case StartState::Fullscreen:
            setConstraintsAside();
            gtk_window_fullscreen(window_.get());
            break;
    }
}

void MainWindow::setConstraintsAside() {
    // A 0 x 0 minimum makes no size request, so the existing request stays; the maximum is held
    // by enforceMaxSize, which now finds none.
    constraints_.setAside();
}

void MainWindow::reapplyConstraints() {
    auto [min, max] = constraints_.reapply();
    if (SizeConstraints::appliesAsMinimum(min)) {
        gtk_widget_set_size_request(GTK_WIDGET(window_.get()), min.width, min.height);
        // Grow the window to the minimum when it is smaller.
        int w = 0, h = 0;
        gtk_window_get_default_size(window_.get(), &w, &h);
        if (w < min.width || h < min.height) {
            gtk_window_set_default_size(window_.get(), std::max(w, min.width), std::max(h, min.height));
        }
    }
    if (SizeConstraints::appliesAsMaximum(max)) enforceMaxSize();
}

Size MainWindow::currentSize() const {
    GtkWidget* w = GTK_WIDGET(window_.get());
    const int width = gtk_widget_get_width(w);
    const int height = gtk_widget_get_height(w);
    if (width > 0 && height > 0) return {width, height};
    Size s;
    gtk_window_get_default_size(window_.get(), &s.width, &s.height);
    return s;
}

void MainWindow::place() {
    const auto monitor = monitorGeometry();  // none before the window has a surface
    if (!monitor) return;
    const Rect area = *monitor;
    // Windows on a named screen are not supported here: every window is placed on its own monitor.
    const Point at = settings_.initialPosition == InitialPosition::Centred ? centredIn(area, currentSize())
                                                                           : offsetIn(area, {settings_.x, settings_.y});
    moveX11Window(window_.get(), at.x, at.y);
}

// ---- Operations ----

template <class Fn>
void MainWindow::onGui(Fn&& fn) {
    if (!usable()) return;
    auto self = shared_from_this();
    // Once the loop has ended nothing runs: the operation does nothing, the query answers the
    // zero value, and the bridge call that asked answers an error (see the dispatcher).
    (void)runOnGuiThread([&self, &fn] {
        if (self->usable()) fn();
    });
}

template <class T, class Fn>
T MainWindow::queryGui(Fn&& fn) {
    T out{};
    onGui([&] { out = fn(); });
    return out;
}

bool MainWindow::minimisedNow() const {
    return surfaceState().minimised;
}

SurfaceState MainWindow::surfaceState() const {
    if (surface_ == nullptr || !GDK_IS_TOPLEVEL(surface_)) return {};
    SurfaceState state = surfaceStateOf(gdk_toplevel_get_state(GDK_TOPLEVEL(surface_)));
    state.minimised = state.minimised || minimiseRequested_;
    return state;
}

void MainWindow::focusEntered() {
    app_.postWindowEvent(id_, events::kLinuxWindowFocusIn);
    if (!minimiseRequested_) return;
    minimiseRequested_ = false;
    onSurfaceState();
}

GdkMonitor* MainWindow::currentMonitor() const {
    GdkSurface* surface = gtk_native_get_surface(GTK_NATIVE(window_.get()));
    if (surface == nullptr) return nullptr;
    return gdk_display_get_monitor_at_surface(gtk_widget_get_display(GTK_WIDGET(window_.get())), surface);
}

std::optional<Rect> MainWindow::monitorGeometry() const {
    GdkMonitor* monitor = currentMonitor();
    if (monitor == nullptr) return std::nullopt;
    GdkRectangle g;
    gdk_monitor_get_geometry(monitor, &g);
    return Rect{g.x, g.y, g.width, g.height};
}

Point MainWindow::currentPosition() const {
    return x11WindowPosition(window_.get()).value_or(Point{});
}

void MainWindow::show() {
    // Only a built window has a page that can ask for this; before, the build shows it anyway.
    onGui([this] {
        hidden_ = false;
        gtk_window_present(window_.get());
        applyAlwaysOnTop();
        if (lastPosition_) moveX11Window(window_.get(), lastPosition_->x, lastPosition_->y);
    });
}

void MainWindow::hide() {
    onGui([this] {
        hidden_ = true;
        if (auto at = x11WindowPosition(window_.get())) lastPosition_ = at;
        gtk_widget_set_visible(GTK_WIDGET(window_.get()), FALSE);
    });
}

void MainWindow::minimise() {
    onGui([this] {
        if (minimisedNow()) return;
        gtk_window_minimize(window_.get());
        // GNOME's compositor minimises every window that asks; as no state change will ever say
        // so on Wayland, the request stands for it.
        if (GDK_IS_WAYLAND_DISPLAY(gtk_widget_get_display(GTK_WIDGET(window_.get())))) {
            minimiseRequested_ = true;
            onSurfaceState();
        }
    });
}

void MainWindow::unMinimise() {
    // On Wayland the compositor brings a minimised window back only for a request carrying a
    // token from the person's own input (a launcher's, see focus()): this present is refused
    // there, the window stays minimised and says so, and comes back when the person picks it.
    onGui([this] { gtk_window_present(window_.get()); });
}

void MainWindow::maximise() {
    onGui([this] {
        if (gtk_window_is_maximized(window_.get())) return;
        setConstraintsAside();
        gtk_window_maximize(window_.get());
    });
}

void MainWindow::unMaximise() {
    onGui([this] {
        if (!gtk_window_is_maximized(window_.get())) return;
        reapplyConstraints();
        gtk_window_unmaximize(window_.get());
    });
}

void MainWindow::fullscreen() {
    onGui([this] {
        if (gtk_window_is_fullscreen(window_.get())) return;
        setConstraintsAside();
        gtk_window_fullscreen(window_.get());
    });
}

void MainWindow::unFullscreen() {
    onGui([this] {
        if (!gtk_window_is_fullscreen(window_.get())) return;
        reapplyConstraints();
        gtk_window_unfullscreen(window_.get());
        gtk_window_unmaximize(window_.get());
    });
}

bool MainWindow::isMinimised() {
    return queryGui<bool>([this] { return minimisedNow(); });
}

bool MainWindow::isMaximised() {
    return queryGui<bool>(
        [this] { return gtk_window_is_maximized(window_.get()) && !gtk_window_is_fullscreen(window_.get()); });
}

bool MainWindow::isFocused() {
    return queryGui<bool>([this] { return gtk_window_is_active(window_.get()) != FALSE; });
}

void MainWindow::setTitle(const std::string& title) {
    onGui([this, &title] {
        title_ = title;
        if (!frameless_) gtk_window_set_title(window_.get(), title.c_str());
    });
}

Size MainWindow::size() {
    return queryGui<Size>([this] { return currentSize(); });
}

void MainWindow::setSize(Size s) {
    onGui([this, s] {
        // Never past the maximum; while maximised the constraints are set aside and the size is
        // the one to return to.
        const Size capped = constraints_.capped(s);
        gtk_window_set_default_size(window_.get(), capped.width, capped.height);
    });
}

void MainWindow::setMinSize(Size s) {
    onGui([this, s] {
        constraints_.setMin(s);
        if (!constraints_.saved()) applySizeHints();
    });
}

void MainWindow::setMaxSize(Size s) {
    onGui([this, s] {
        constraints_.setMax(s);
        enforceMaxSize();
    });
}

void MainWindow::disableSizeConstraints() {
    onGui([this] { setConstraintsAside(); });
}

void MainWindow::enableSizeConstraints() {
    onGui([this] { reapplyConstraints(); });
}

bool MainWindow::resizable() {
    return queryGui<bool>([this] { return gtk_window_get_resizable(window_.get()) != FALSE; });
}

void MainWindow::setResizable(bool on) {
    onGui([this, on] {
        resizable_ = on;
        applyResizable();
    });
}

Point MainWindow::position() {
    return queryGui<Point>([this] { return currentPosition(); });
}

Point MainWindow::relativePosition() {
    return queryGui<Point>([this] {
        const auto at = x11WindowPosition(window_.get());
        const auto area = monitorGeometry();
        if (!at || !area) return Point{};
        return Point{at->x - area->x, at->y - area->y};
    });
}

void MainWindow::setPosition(Point p) {
    onGui([this, p] { moveReachably(p); });
}

void MainWindow::setRelativePosition(Point p) {
    onGui([this, p] {
        const auto area = monitorGeometry();
        if (!area) return;
        moveReachably(offsetIn(*area, p));
    });
}

void MainWindow::moveReachably(Point p) {
    // A page can ask for any position; one off every screen would leave a window nobody can
    // see or grab.
    std::vector<Rect> screens;
    for (const MonitorInfo& m : displayMonitors()) screens.push_back(m.geometry);
    const Point at = keptReachable(p, currentSize(), screens);
    moveX11Window(window_.get(), at.x, at.y);
}

void MainWindow::centre() {
    onGui([this] {
        const auto area = monitorGeometry();
        if (!area) return;
        const Point at = centredIn(*area, currentSize());
        moveX11Window(window_.get(), at.x, at.y);
    });
}

void MainWindow::moveToArea(Rect area) {
    onGui([this, area] {
        const Point at = centredIn(area, currentSize());
        moveX11Window(window_.get(), at.x, at.y);
    });
}

std::optional<MonitorInfo> MainWindow::monitor() {
    return queryGui<std::optional<MonitorInfo>>([this]() -> std::optional<MonitorInfo> {
        GdkMonitor* monitor = currentMonitor();
        if (monitor == nullptr) return std::nullopt;
        return monitorInfo(monitor);
    });
}

void MainWindow::setAlwaysOnTop(bool on) {
    onGui([this, on] {
        alwaysOnTop_ = on;
        setX11Above(window_.get(), on);
    });
}

void MainWindow::setFrameless(bool on) {
    onGui([this, on] {
        frameless_ = on;
        applyFrameless();
        // The title was not set while frameless.
        if (!on) gtk_window_set_title(window_.get(), title_.c_str());
    });
}

bool MainWindow::frameless() {
    return frameless_.load();
}

void MainWindow::setBackgroundColour(Rgba c) {
    onGui([this, c] {
        const GdkRGBA rgba{static_cast<float>(c.red) / 255.0f, static_cast<float>(c.green) / 255.0f,
                           static_cast<float>(c.blue) / 255.0f, static_cast<float>(c.alpha) / 255.0f};
        webkit_web_view_set_background_color(webView_.get(), &rgba);
    });
}

double MainWindow::zoom() {
    return queryGui<double>([this] { return webkit_web_view_get_zoom_level(webView_.get()); });
}

void MainWindow::setZoom(double factor) {
    onGui([this, factor] { webkit_web_view_set_zoom_level(webView_.get(), factor); });
}

void MainWindow::reload(bool bypassCache) {
    onGui([this, bypassCache] {
        if (bypassCache) {
            webkit_web_view_reload_bypass_cache(webView_.get());
        } else {
            webkit_web_view_reload(webView_.get());
        }
    });
}

void MainWindow::setUrl(const std::string& url) {
    onGui([this, &url] { loadAddress(url); });
}

void MainWindow::setHtml(const std::string& html) {
    onGui([this, &html] { webkit_web_view_load_html(webView_.get(), html.c_str(), "quarn://"); });
}

void MainWindow::openDevTools() {
    onGui([this] { webkit_web_inspector_show(webkit_web_view_get_inspector(webView_.get())); });
}

void MainWindow::restore() {
    if (!usable()) return;
    auto self = shared_from_this();
    (void)runOnGuiThread([&self] {
        if (!self->usable()) return;
        GtkWindow* w = self->window_.get();
        if (self->minimisedNow()) {
            gtk_window_present(w);
        } else if (gtk_window_is_fullscreen(w)) {
            self->reapplyConstraints();
            gtk_window_unfullscreen(w);
            gtk_window_unmaximize(w);
        } else if (gtk_window_is_maximized(w)) {
            self->reapplyConstraints();
            gtk_window_unmaximize(w);
        }
    });
}

void MainWindow::focus(const std::string& activationToken) {
    if (!usable()) return;
    auto self = shared_from_this();
    (void)runOnGuiThread([&self, &activationToken] {
        if (!self->usable()) return;
        // The token must reach the toolkit before the present: on Wayland the compositor grants
        // the focus only to a request carrying a token from a launch, and on X11 it ends the
        // launcher's startup sequence and carries the user's launch time.
        if (!activationToken.empty()) {
            GtkWindow* w = self->window_.get();
            gtk_window_set_startup_id(w, activationToken.c_str());
#if !GTK_CHECK_VERSION(4, 10, 0)
            // GTK before 4.10 activates a shown window on Wayland with the display's startup id,
            // never the window's: without this it asks the compositor for a token of its own,
            // which carries no input of the person and is refused.
            GdkDisplay* display = gtk_widget_get_display(GTK_WIDGET(w));
            if (GDK_IS_WAYLAND_DISPLAY(display))
                gdk_wayland_display_set_startup_notification_id(display, activationToken.c_str());
#endif
        }
        gtk_window_present(self->window_.get());
    });
}

bool MainWindow::isFullscreen() {
    if (!usable()) return false;
    bool full = false;
    auto self = shared_from_this();
    (void)runOnGuiThread([&] {
        if (self->usable()) full = gtk_window_is_fullscreen(self->window_.get()) != FALSE;
    });
    return full;
}

void MainWindow::executeScript(const std::string& script) {
    if (!usable()) return;
    pending_.submit(script);
}

void MainWindow::directScript(const std::string& script) {
    if (!usable()) return;
    postToGuiThread([self = shared_from_this(), script] { self->evaluate(script); });
}

void MainWindow::evaluate(const std::string& script) {
    if (!usable() || !webView_) return;
    webkit_web_view_evaluate_javascript(webView_.get(), script.c_str(), static_cast<gssize>(script.size()), nullptr,
                                        nullptr, nullptr, nullptr, nullptr);
}

void MainWindow::close() {
    if (!usable()) return;
    app_.postWindowEvent(id_, events::kWindowClosing);
}

void MainWindow::destroyNow() {
    assertGuiThread();
    {
        std::unique_lock lock(destroyedMutex_);
        if (destroyed_) return;
        destroyed_ = true;
    }
    if (!window_) return;  // never built
    // A closing window reports nothing more: without this, the focus leaving the destroyed
    // window and a resize still in its debounce would be posted for a window that is gone.
    if (surface_ != nullptr) g_signal_handlers_disconnect_by_data(surface_, this);
    surface_ = nullptr;
    for (GObject* source : eventSources_) g_signal_handlers_disconnect_by_data(source, this);
    eventSources_.clear();
    resizeDebouncer_.reset();
    moveDebouncer_.reset();
    GtkWindow* native = window_.get();
    g_signal_handlers_disconnect_by_data(native, this);
    gtk_window_destroy(native);
    // The last reference to this object may be dropped on any task; GTK objects must only be
    // released here, on the GUI thread.
    webView_.reset();
    window_.reset();
    platform_.nativeWindowRemoved(native);
    app_.nativeWindowDestroyed(id_);
}

void MainWindow::runtimeReady() {
    app_.postWindowEvent(id_, events::kWindowRuntimeReady);
    std::vector<std::string> queued = pending_.markReady();
    auto self = shared_from_this();
    (void)runOnGuiThread([&self] {
        if (self->usable()) self->applyResizable();
    });
    for (const std::string& script : queued) {
        (void)runOnGuiThread([&self, &script] { self->evaluate(script); });
    }
}

Status MainWindow::startDrag() {
    auto self = shared_from_this();
    (void)runOnGuiThread([&self] {
        if (!self->usable()) return;
        GdkSurface* surface = gtk_native_get_surface(GTK_NATIVE(self->window_.get()));
        if (surface == nullptr || !GDK_IS_TOPLEVEL(surface)) return;
        GdkDevice* pointer = gdk_seat_get_pointer(gdk_display_get_default_seat(gdk_surface_get_display(surface)));
        gdk_toplevel_begin_move(GDK_TOPLEVEL(surface), pointer, static_cast<int>(self->drag_.button), self->drag_.x,
                                self->drag_.y, self->drag_.time);
    });
    return {};
}

Status MainWindow::startResize(std::string_view edgeName) {
    auto edge = resizeEdgeByName(edgeName);
    if (!edge) return Error("unknown resize border: " + log::quote(edgeName));
    auto self = shared_from_this();
    const GdkSurfaceEdge gdkEdge = surfaceEdge(*edge);
    (void)runOnGuiThread([&self, gdkEdge] {
        if (!self->usable()) return;
        GdkSurface* surface = gtk_native_get_surface(GTK_NATIVE(self->window_.get()));
        if (surface == nullptr || !GDK_IS_TOPLEVEL(surface)) return;
        GdkDevice* pointer = gdk_seat_get_pointer(gdk_display_get_default_seat(gdk_surface_get_display(surface)));
        gdk_toplevel_begin_resize(GDK_TOPLEVEL(surface), gdkEdge, pointer, static_cast<int>(self->drag_.button),
                                  self->drag_.x, self->drag_.y, self->drag_.time);
    });
    return {};
}

void MainWindow::setNonClientRegions(std::vector<NonClientRegion> regions) {
    // Linux has no non-client hit testing to feed: the regions are accepted and ignored.
    (void)regions;
}

void MainWindow::emitEvent(std::string name) {
    auto event = std::make_shared<bridge::BridgeEvent>();
    event->name = std::move(name);
    event->sender = settings_.name;
    app_.eventBus().emit(event);
}

void MainWindow::handleEvent(uint32_t eventId) {
    std::weak_ptr<MainWindow> weak = weak_from_this();
    hub_.handle(
        eventId, [](std::function<void()> fn) { spawnTask(std::move(fn)); },
        [weak](std::string_view name) {
            if (auto self = weak.lock()) self->executeScript(events::windowEventScript(name));
        });
}

void MainWindow::handleMessage(const std::string& message) {
    handleControlMessage(*this, message);
}

void MainWindow::processKeyBinding(const std::string& accelerator) {
    assertGuiThread();
    // Windows of this shell carry no menu, so the menu level never matches.
    static const KeyBindingMap kNoMenu;
    const KeyBindingMatch match = lookupKeyBinding(kNoMenu, settings_.keyBindings, app_.keyBindings(), accelerator);
    switch (match.level) {
        case KeyBindingLevel::Menu:
        case KeyBindingLevel::Application:
            (*match.action)(*this);
            break;
        case KeyBindingLevel::Window:
            spawnTask([self = shared_from_this(), action = *match.action] { action(*self); });
            break;
        case KeyBindingLevel::BuiltIn:
            directScript(match.script);
            break;
        case KeyBindingLevel::None:
            break;
    }
}

void MainWindow::filesDropped(const std::vector<std::string>& files, const std::string& details) {
    WindowEvent event(events::kWindowFilesDropped);
    event.droppedFiles = files;
    event.dropTargetDetails = details;
    hub_.callListeners(event);
}

}  // namespace ruvo::ui
