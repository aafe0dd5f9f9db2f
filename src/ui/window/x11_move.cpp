#include "ui/window/x11_move.h"

#include <dlfcn.h>

#ifdef GDK_WINDOWING_X11
#include <gdk/x11/gdkx.h>
#endif

namespace ruvo::ui {

bool moveX11Window(GtkWindow* window, int x, int y) {
#ifdef GDK_WINDOWING_X11
    GdkDisplay* display = gtk_widget_get_display(GTK_WIDGET(window));
    if (display == nullptr || !GDK_IS_X11_DISPLAY(display)) return false;
    GdkSurface* surface = gtk_native_get_surface(GTK_NATIVE(window));
    if (surface == nullptr) return false;

    // Xlib is already in the process (GDK's X11 backend loaded it); looking the two calls up
    // there keeps the shell free of a hard dependency on Xlib for Wayland-only sessions.
    using MoveFn = int (*)(Display*, Window, int, int);
    using FlushFn = int (*)(Display*);
    static auto move = reinterpret_cast<MoveFn>(dlsym(RTLD_DEFAULT, "XMoveWindow"));
    static auto flush = reinterpret_cast<FlushFn>(dlsym(RTLD_DEFAULT, "XFlush"));
    if (move == nullptr || flush == nullptr) return false;

    Display* xdisplay = gdk_x11_display_get_xdisplay(display);
    move(xdisplay, gdk_x11_surface_get_xid(surface), x, y);
    flush(xdisplay);
    return true;
#else
    (void)window;
    (void)x;
    (void)y;
    return false;
#endif
}

}  // namespace ruvo::ui
