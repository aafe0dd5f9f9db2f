#include "ui/window/x11_move.h"

#include <dlfcn.h>

#ifdef GDK_WINDOWING_X11
#include <gdk/x11/gdkx.h>
#endif

namespace ruvo::ui {

#ifdef GDK_WINDOWING_X11
namespace {

// Xlib is already in the process (GDK's X11 backend loaded it); looking the calls up there
// keeps the shell free of a hard dependency on Xlib for Wayland-only sessions.
template <class Fn>
Fn xlib(const char* name) {
    return reinterpret_cast<Fn>(dlsym(RTLD_DEFAULT, name));
}

struct X11Target {
    GdkDisplay* display;
    Display* xdisplay;
    ::Window xid;
};

std::optional<X11Target> x11Target(GtkWindow* window) {
    GdkDisplay* display = gtk_widget_get_display(GTK_WIDGET(window));
    if (display == nullptr || !GDK_IS_X11_DISPLAY(display)) return std::nullopt;
    GdkSurface* surface = gtk_native_get_surface(GTK_NATIVE(window));
    if (surface == nullptr) return std::nullopt;
    return X11Target{display, gdk_x11_display_get_xdisplay(display), gdk_x11_surface_get_xid(surface)};
}

}  // namespace
#endif

bool moveX11Window(GtkWindow* window, int x, int y) {
#ifdef GDK_WINDOWING_X11
    using MoveFn = int (*)(Display*, ::Window, int, int);
    using FlushFn = int (*)(Display*);
    static auto move = xlib<MoveFn>("XMoveWindow");
    static auto flush = xlib<FlushFn>("XFlush");
    auto target = x11Target(window);
    if (!target || move == nullptr || flush == nullptr) return false;
    move(target->xdisplay, target->xid, x, y);
    flush(target->xdisplay);
    return true;
#else
    (void)window;
    (void)x;
    (void)y;
    return false;
#endif
}

bool resizeX11Window(GtkWindow* window, int width, int height) {
#ifdef GDK_WINDOWING_X11
    using ResizeFn = int (*)(Display*, ::Window, unsigned int, unsigned int);
    using FlushFn = int (*)(Display*);
    static auto resize = xlib<ResizeFn>("XResizeWindow");
    static auto flush = xlib<FlushFn>("XFlush");
    auto target = x11Target(window);
    if (!target || resize == nullptr || flush == nullptr || width < 1 || height < 1) return false;
    resize(target->xdisplay, target->xid, static_cast<unsigned int>(width), static_cast<unsigned int>(height));
    flush(target->xdisplay);
    return true;
#else
    (void)window;
    (void)width;
    (void)height;
    return false;
#endif
}

std::optional<Point> x11WindowPosition(GtkWindow* window) {
#ifdef GDK_WINDOWING_X11
    using QueryTreeFn = int (*)(Display*, ::Window, ::Window*, ::Window*, ::Window**, unsigned int*);
    using GetGeometryFn =
        int (*)(Display*, ::Window, Window*, int*, int*, unsigned int*, unsigned int*, unsigned int*, unsigned int*);
    using FreeFn = int (*)(void*);
    static auto queryTree = xlib<QueryTreeFn>("XQueryTree");
    static auto getGeometry = xlib<GetGeometryFn>("XGetGeometry");
    static auto xfree = xlib<FreeFn>("XFree");
    auto target = x11Target(window);
    if (!target || queryTree == nullptr || getGeometry == nullptr || xfree == nullptr) return std::nullopt;

    // Walk up to the child of the root: the frame a reparenting window manager put around the
    // window, or the window itself without one.
    ::Window current = target->xid;
    for (int depth = 0; depth < 16; ++depth) {
        ::Window root = 0, parent = 0;
        ::Window* children = nullptr;
        unsigned int count = 0;
        if (queryTree(target->xdisplay, current, &root, &parent, &children, &count) == 0) return std::nullopt;
        if (children != nullptr) xfree(children);
        if (parent == 0 || parent == root) break;
        current = parent;
    }
    ::Window root = 0;
    int x = 0, y = 0;
    unsigned int width = 0, height = 0, border = 0, depth = 0;
    if (getGeometry(target->xdisplay, current, &root, &x, &y, &width, &height, &border, &depth) == 0) {
        return std::nullopt;
    }
    return Point{x, y};
#else
    (void)window;
    return std::nullopt;
#endif
}

bool setX11Above(GtkWindow* window, bool above) {
#ifdef GDK_WINDOWING_X11
    using SendEventFn = int (*)(Display*, ::Window, int, long, XEvent*);
    using FlushFn = int (*)(Display*);
    static auto sendEvent = xlib<SendEventFn>("XSendEvent");
    static auto flush = xlib<FlushFn>("XFlush");
    auto target = x11Target(window);
    if (!target || sendEvent == nullptr || flush == nullptr) return false;

    // The EWMH request: a _NET_WM_STATE client message to the root window, which the window
    // manager answers by restacking (action 1 adds the state, 0 removes it; source 1 is an
    // application).
    // Xlib's events are unions; this one is a client message throughout.
    // NOLINTBEGIN(cppcoreguidelines-pro-type-union-access)
    XEvent event{};
    event.xclient.type = ClientMessage;
    event.xclient.window = target->xid;
    event.xclient.message_type = gdk_x11_get_xatom_by_name_for_display(target->display, "_NET_WM_STATE");
    event.xclient.format = 32;
    event.xclient.data.l[0] = above ? 1 : 0;
    event.xclient.data.l[1] =
        static_cast<long>(gdk_x11_get_xatom_by_name_for_display(target->display, "_NET_WM_STATE_ABOVE"));
    event.xclient.data.l[2] = 0;
    event.xclient.data.l[3] = 1;
    // NOLINTEND(cppcoreguidelines-pro-type-union-access)
    sendEvent(target->xdisplay, gdk_x11_display_get_xrootwindow(target->display), False,
              SubstructureRedirectMask | SubstructureNotifyMask, &event);
    flush(target->xdisplay);
    return true;
#else
    (void)window;
    (void)above;
    return false;
#endif
}

}  // namespace ruvo::ui
