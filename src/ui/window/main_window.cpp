#include "ui/window/main_window.h"

#include <gdk/wayland/gdkwayland.h>

#include <algorithm>
#include <utility>

#include "core/application/application.h"
#include "core/tasks/gui_thread.h"
#include "core/window/accelerator.h"
#include "ui/app/gtk_platform.h"
#include "ui/desktop/monitors.h"
#include "ui/webview/permission_handler.h"
#include "ui/webview/top_frame_script.h"
#include "ui/webview/web_view_set.h"
#include "ui/window/x11_move.h"

namespace ruvo::ui {

namespace {

constexpr const char* kFramelessClass = "quarn-frameless";

std::optional<LoadStep> loadStepOf(int loadEvent) {
    switch (loadEvent) {
        case WEBKIT_LOAD_STARTED:
            return LoadStep::Started;
        case WEBKIT_LOAD_REDIRECTED:
            return LoadStep::Redirected;
        case WEBKIT_LOAD_COMMITTED:
            return LoadStep::Committed;
        case WEBKIT_LOAD_FINISHED:
            return LoadStep::Finished;
        default:
            return std::nullopt;
    }
}

const char* terminationReason(WebKitWebProcessTerminationReason reason) {
    if (reason == WEBKIT_WEB_PROCESS_EXCEEDED_MEMORY_LIMIT) return "exceeded memory limit";
    if (reason == WEBKIT_WEB_PROCESS_TERMINATED_BY_API) return "terminated by API";
    return "crashed";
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

GdkRGBA gdkColour(Rgba c) {
    return {static_cast<float>(c.red) / 255.0f, static_cast<float>(c.green) / 255.0f,
            static_cast<float>(c.blue) / 255.0f, static_cast<float>(c.alpha) / 255.0f};
}

}  // namespace

MainWindow::MainWindow(application::Application& app, GtkPlatform& platform, uint32_t id, int gpuPolicy)
    : app_(app), platform_(platform), id_(id), gpuPolicy_(gpuPolicy) {}

// GTK references are released by destroy on the GUI thread; a window that was built is always
// destroyed before its owner lets go.
MainWindow::~MainWindow() = default;

void MainWindow::build(std::weak_ptr<NativeWindowEvents> events, const std::string& topFrameScript) {
    assertGuiThread();
    events_ = std::move(events);
    window_ = GRef<GtkWindow>::refSink(GTK_WINDOW(gtk_application_window_new(platform_.gtkApplication())));
    gtk_widget_insert_action_group(GTK_WIDGET(window_.get()), "menu", platform_.menuActions());
    // The web view's reports run on the GUI thread, so the page they look at is the one shown
    // when the engine reported the step or the message.
    std::weak_ptr<NativeWindowEvents> weak = events_;
    webView_ = webview::buildWebView(
        id_, gpuPolicy_,
        webview::WebViewCallbacks{[weak](uint32_t, std::string message) {
                                      if (auto to = weak.lock()) to->scriptMessage(message);
                                  },
                                  [weak](uint32_t, int loadEvent) {
                                      auto step = loadStepOf(loadEvent);
                                      auto to = weak.lock();
                                      if (to && step) to->loadStep(*step);
                                  },
                                  [weak](uint32_t, WebKitWebProcessTerminationReason reason) {
                                      if (auto to = weak.lock()) to->webProcessTerminated(terminationReason(reason));
                                  },
                                  [weak](uint32_t, const webview::EngineLoadFailure& failure) {
                                      auto to = weak.lock();
                                      return to && to->loadFailed({failure.uri, failure.domain, failure.code,
                                                                   failure.message, failure.certificate});
                                  },
                                  [weak](uint32_t, const std::string& uri) {
                                      if (auto to = weak.lock()) to->newWindowRequested(uri);
                                  },
                                  [weak](uint32_t, const std::string& accelerator) {
                                      if (auto to = weak.lock()) to->keyLeftByPage(accelerator);
                                  }},
        platform_.schemeServer(), topFrameScript);
    webview::connectPermissionHandler(webView_.get(), [weak](const PermissionQuery& query) {
        auto to = weak.lock();
        return to ? to->permissionRequested(query) : PermissionAnswer::NotHandled;
    });

    GtkWidget* box = gtk_box_new(GTK_ORIENTATION_VERTICAL, 0);
    gtk_widget_set_name(box, "webview-box");
    gtk_window_set_child(window_.get(), box);
    GtkWidget* view = GTK_WIDGET(webView_.get());
    gtk_widget_set_hexpand(view, TRUE);
    gtk_widget_set_vexpand(view, TRUE);
    gtk_box_append(GTK_BOX(box), view);

    platform_.nativeWindowAdded(window_.get(), id_);
    // What the page learns through System.Capabilities once a window exists.
    app_.setCapabilities({true, 4, "6.0"});
    connectNativeSignals();
    // File drop is off: no drop controllers.

    // This build carries the debug profile, which turns developer tools on for every window.
    webkit_settings_set_enable_developer_extras(webkit_web_view_get_settings(webView_.get()), TRUE);
    // No back/forward cache: a document brought back from it would carry the seal of a load
    // long past, and its ready signal would not come again; going back loads the page anew.
    webkit_settings_set_enable_page_cache(webkit_web_view_get_settings(webView_.get()), FALSE);
}

void MainWindow::destroy() {
    assertGuiThread();
    if (!window_) return;
    // A closing window reports nothing more: without this, the focus leaving the destroyed
    // window would be posted for a window that is gone.
    if (surface_ != nullptr) g_signal_handlers_disconnect_by_data(surface_, this);
    surface_ = nullptr;
    for (GObject* source : eventSources_) g_signal_handlers_disconnect_by_data(source, this);
    eventSources_.clear();
    GtkWindow* native = window_.get();
    g_signal_handlers_disconnect_by_data(native, this);
    gtk_window_destroy(native);
    // The last reference to the window's owner may be dropped on any task; GTK objects must
    // only be released here, on the GUI thread.
    webView_.reset();
    window_.reset();
    platform_.nativeWindowRemoved(native);
}

// ---- Signals ----

void MainWindow::connectNativeSignals() {
    // Every callback body below runs through inCallback: an exception must not unwind into GTK.
    g_signal_connect(window_.get(), "close-request", G_CALLBACK((+[](GtkWindow*, gpointer self) -> gboolean {
                         auto* w = static_cast<MainWindow*>(self);
                         inCallback([w] {
                             if (auto to = w->events()) to->closeRequested();
                         });
                         return TRUE;  // the closing sequence decides, not GTK
                     })),
                     this);

    GtkEventController* focus = gtk_event_controller_focus_new();
    g_signal_connect(focus, "enter", G_CALLBACK((+[](GtkEventControllerFocus*, gpointer self) {
                         auto* w = static_cast<MainWindow*>(self);
                         inCallback([w] {
                             if (auto to = w->events()) to->focusChanged(true);
                         });
                     })),
                     this);
    g_signal_connect(focus, "leave", G_CALLBACK((+[](GtkEventControllerFocus*, gpointer self) {
                         auto* w = static_cast<MainWindow*>(self);
                         inCallback([w] {
                             if (auto to = w->events()) to->focusChanged(false);
                         });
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
                         const unsigned button = gtk_gesture_single_get_current_button(GTK_GESTURE_SINGLE(g));
                         w->drag_ = {button, x, y, 0};
                         inCallback([w, button] {
                             if (auto to = w->events_.lock()) to->pointerPressed(button);
                         });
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
                             auto accel = keys::accelerator(keyval, static_cast<uint32_t>(state));
                             auto to = w->events();
                             if (accel && to) to->keyPressed(std::move(*accel));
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
                         inCallback([self] {
                             if (auto to = static_cast<MainWindow*>(self)->events()) to->networkChanged();
                         });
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
        inCallback([self] { static_cast<MainWindow*>(self)->reportSurfaceSize(); });
    }));
    g_signal_connect(surface, "notify::width", onSize, this);
    g_signal_connect(surface, "notify::height", onSize, this);
    g_signal_connect(surface, "notify::state", G_CALLBACK((+[](GObject*, GParamSpec*, gpointer self) {
                         inCallback([self] { static_cast<MainWindow*>(self)->reportSurfaceState(); });
                     })),
                     this);
    if (GDK_IS_WAYLAND_SURFACE(surface)) {
        // The window's size without the shadow comes after the surface's (see
        // surfaceIncludesDecorations).
        auto onDefaultSize = G_CALLBACK((+[](GObject*, GParamSpec*, gpointer self) {
            inCallback([self] {
                if (auto to = static_cast<MainWindow*>(self)->events()) to->defaultSizeChanged();
            });
        }));
        g_signal_connect(window_.get(), "notify::default-width", onDefaultSize, this);
        g_signal_connect(window_.get(), "notify::default-height", onDefaultSize, this);
    }
    reportSurfaceSize();
    reportSurfaceState();
}

void MainWindow::reportSurfaceSize() {
    auto to = events();
    if (surface_ == nullptr || !to) return;
    to->surfaceResized({gdk_surface_get_width(surface_), gdk_surface_get_height(surface_)});
}

void MainWindow::reportSurfaceState() {
    auto to = events();
    if (surface_ == nullptr || !GDK_IS_TOPLEVEL(surface_) || !to) return;
    const GdkToplevelState s = gdk_toplevel_get_state(GDK_TOPLEVEL(surface_));
    to->surfaceStateChanged({(s & GDK_TOPLEVEL_STATE_MINIMIZED) != 0, (s & GDK_TOPLEVEL_STATE_MAXIMIZED) != 0,
                             (s & GDK_TOPLEVEL_STATE_FULLSCREEN) != 0});
}

// ---- State ----

void MainWindow::present(const std::string& activationToken) {
    // The token must reach the toolkit before the present: on Wayland the compositor grants the
    // focus only to a request carrying a token from a launch, and on X11 it ends the launcher's
    // startup sequence and carries the user's launch time.
    if (!activationToken.empty()) {
        gtk_window_set_startup_id(window_.get(), activationToken.c_str());
#if !GTK_CHECK_VERSION(4, 10, 0)
        // GTK before 4.10 activates a shown window on Wayland with the display's startup id, never
        // the window's: without this it asks the compositor for a token of its own, which carries
        // no input of the person and is refused.
        GdkDisplay* display = gtk_widget_get_display(GTK_WIDGET(window_.get()));
        if (GDK_IS_WAYLAND_DISPLAY(display))
            gdk_wayland_display_set_startup_notification_id(display, activationToken.c_str());
#endif
    }
    gtk_window_present(window_.get());
}

void MainWindow::hide() {
    gtk_widget_set_visible(GTK_WIDGET(window_.get()), FALSE);
}

void MainWindow::minimise() {
    gtk_window_minimize(window_.get());
}

void MainWindow::maximise() {
    gtk_window_maximize(window_.get());
}

void MainWindow::unmaximise() {
    gtk_window_unmaximize(window_.get());
}

void MainWindow::fullscreen() {
    gtk_window_fullscreen(window_.get());
}

void MainWindow::unfullscreen() {
    gtk_window_unfullscreen(window_.get());
}

SurfaceState MainWindow::state() {
    // Minimised is known to the surface only; the other two as the window last asked for them.
    const bool minimised = surface_ != nullptr && GDK_IS_TOPLEVEL(surface_) &&
                           (gdk_toplevel_get_state(GDK_TOPLEVEL(surface_)) & GDK_TOPLEVEL_STATE_MINIMIZED) != 0;
    return {minimised, gtk_window_is_maximized(window_.get()) != FALSE,
            gtk_window_is_fullscreen(window_.get()) != FALSE};
}

bool MainWindow::active() {
    return gtk_window_is_active(window_.get()) != FALSE;
}

bool MainWindow::mapped() {
    return gtk_widget_get_mapped(GTK_WIDGET(window_.get())) != FALSE;
}

bool MainWindow::reportsMinimise() {
    return !GDK_IS_WAYLAND_DISPLAY(gtk_widget_get_display(GTK_WIDGET(window_.get())));
}

// ---- Size ----

Size MainWindow::size() {
    GtkWidget* w = GTK_WIDGET(window_.get());
    const int width = gtk_widget_get_width(w);
    const int height = gtk_widget_get_height(w);
    if (width > 0 && height > 0) return {width, height};
    return defaultSize();
}

Size MainWindow::defaultSize() {
    Size s;
    gtk_window_get_default_size(window_.get(), &s.width, &s.height);
    return s;
}

void MainWindow::setDefaultSize(Size s) {
    gtk_window_set_default_size(window_.get(), s.width, s.height);
}

std::optional<Size> MainWindow::surfaceSize() {
    if (surface_ == nullptr) return std::nullopt;
    return Size{gdk_surface_get_width(surface_), gdk_surface_get_height(surface_)};
}

bool MainWindow::surfaceIncludesDecorations() {
    // GTK draws a shadow around the title bar it draws itself, inside the surface; on X11 that is
    // left to the window manager.
    return surface_ != nullptr && GDK_IS_WAYLAND_SURFACE(surface_);
}

void MainWindow::resizeSurface(Size s) {
    // GTK applies a default size only at its next layout; on X11 the window is resized now.
    resizeX11Window(window_.get(), s.width, s.height);
}

void MainWindow::setMinimumSize(Size s) {
    gtk_widget_set_size_request(GTK_WIDGET(window_.get()), s.width, s.height);
}

bool MainWindow::resizable() {
    return gtk_window_get_resizable(window_.get()) != FALSE;
}

void MainWindow::setResizable(bool on) {
    gtk_window_set_resizable(window_.get(), on ? TRUE : FALSE);
}

// ---- Placement ----

std::optional<Point> MainWindow::position() {
    return x11WindowPosition(window_.get());
}

void MainWindow::move(Point at) {
    moveX11Window(window_.get(), at.x, at.y);
}

std::optional<MonitorInfo> MainWindow::monitor() {
    return monitorOfWindow(window_.get());
}

std::vector<Rect> MainWindow::screens() {
    std::vector<Rect> found;
    for (const MonitorInfo& m : displayMonitors()) found.push_back(m.geometry);
    return found;
}

void MainWindow::setKeepAbove(bool above) {
    // GTK 4 has no keep-above call; on X11 the window manager is asked directly.
    setX11Above(window_.get(), above);
}

// ---- Decorations ----

void MainWindow::setTitle(const std::string& title) {
    gtk_window_set_title(window_.get(), title.c_str());
}

void MainWindow::setFrameless(bool on) {
    gtk_window_set_decorated(window_.get(), on ? FALSE : TRUE);
    if (!on) {
        gtk_widget_remove_css_class(GTK_WIDGET(window_.get()), kFramelessClass);
        return;
    }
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
}

void MainWindow::beginMove() {
    GdkSurface* surface = gtk_native_get_surface(GTK_NATIVE(window_.get()));
    if (surface == nullptr || !GDK_IS_TOPLEVEL(surface)) return;
    GdkDevice* pointer = gdk_seat_get_pointer(gdk_display_get_default_seat(gdk_surface_get_display(surface)));
    gdk_toplevel_begin_move(GDK_TOPLEVEL(surface), pointer, static_cast<int>(drag_.button), drag_.x, drag_.y,
                            drag_.time);
}

void MainWindow::beginResize(ResizeEdge edge) {
    GdkSurface* surface = gtk_native_get_surface(GTK_NATIVE(window_.get()));
    if (surface == nullptr || !GDK_IS_TOPLEVEL(surface)) return;
    GdkDevice* pointer = gdk_seat_get_pointer(gdk_display_get_default_seat(gdk_surface_get_display(surface)));
    gdk_toplevel_begin_resize(GDK_TOPLEVEL(surface), surfaceEdge(edge), pointer, static_cast<int>(drag_.button),
                              drag_.x, drag_.y, drag_.time);
}

// ---- The web view ----

void MainWindow::setBackground(Rgba colour) {
    const GdkRGBA rgba = gdkColour(colour);
    webkit_web_view_set_background_color(webView_.get(), &rgba);
}

double MainWindow::zoom() {
    return webkit_web_view_get_zoom_level(webView_.get());
}

void MainWindow::setZoom(double factor) {
    webkit_web_view_set_zoom_level(webView_.get(), factor);
}

void MainWindow::reload(bool bypassCache) {
    if (bypassCache) {
        webkit_web_view_reload_bypass_cache(webView_.get());
    } else {
        webkit_web_view_reload(webView_.get());
    }
}

std::string MainWindow::loadUri(const std::string& url) {
    webkit_web_view_load_uri(webView_.get(), url.c_str());
    return uri();
}

void MainWindow::loadHtml(const std::string& html, const std::optional<std::string>& baseUri) {
    webkit_web_view_load_html(webView_.get(), html.c_str(), baseUri ? baseUri->c_str() : nullptr);
}

std::string MainWindow::uri() {
    const char* current = webkit_web_view_get_uri(webView_.get());
    return current != nullptr ? current : "";
}

void MainWindow::setTopFrameScript(const std::string& topFrameScript) {
    webview::setTopFrameScript(webkit_web_view_get_user_content_manager(webView_.get()), topFrameScript);
}

void MainWindow::evaluate(const std::string& script) {
    webkit_web_view_evaluate_javascript(webView_.get(), script.c_str(), static_cast<gssize>(script.size()), nullptr,
                                        nullptr, nullptr, nullptr, nullptr);
}

void MainWindow::showInspector() {
    webkit_web_inspector_show(webkit_web_view_get_inspector(webView_.get()));
}

void MainWindow::goBack() {
    if (webkit_web_view_can_go_back(webView_.get()) != FALSE) webkit_web_view_go_back(webView_.get());
}

void MainWindow::goForward() {
    if (webkit_web_view_can_go_forward(webView_.get()) != FALSE) webkit_web_view_go_forward(webView_.get());
}

}  // namespace ruvo::ui
