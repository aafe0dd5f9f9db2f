/*
 * Turns GDK's monitors into plain records that hold no toolkit pointers and so can leave the GUI
 * thread. The list of a display and the lookup for a window both build their records in
 * monitorInfo, so the two describe a monitor by the same rules.
 */
#include "ui/desktop/monitors.h"

#ifdef GDK_WINDOWING_X11
#include <gdk/x11/gdkx.h>
#endif

#include "core/base/glib_ptr.h"

namespace ruvo::ui {

namespace {

Rect rectOf(const GdkRectangle& r) {
    return {r.x, r.y, r.width, r.height};
}

}  // namespace

MonitorInfo monitorInfo(GdkMonitor* monitor) {
    MonitorInfo info;
    const char* model = gdk_monitor_get_model(monitor);
    // The model may be null, and a std::string must not be built from a null pointer.
    info.model = model == nullptr ? "" : model;
    info.scaleFactor = gdk_monitor_get_scale_factor(monitor);
    GdkRectangle g;
    gdk_monitor_get_geometry(monitor, &g);
    info.geometry = rectOf(g);
    info.workArea = info.geometry;
#ifdef GDK_WINDOWING_X11
    // GTK 4 reports a work area only on X11 (from the window manager's _NET_WORKAREA).
    if (GDK_IS_X11_MONITOR(monitor)) {
        GdkRectangle w;
        gdk_x11_monitor_get_workarea(monitor, &w);
        info.workArea = rectOf(w);
    }
#endif
    return info;
}

std::vector<MonitorInfo> displayMonitors() {
    std::vector<MonitorInfo> found;
    GdkDisplay* display = gdk_display_get_default();
    if (display == nullptr) return found;
    GListModel* monitors = gdk_display_get_monitors(display);
    const guint n = g_list_model_get_n_items(monitors);
    for (guint i = 0; i < n; ++i) {
        // The list hands out a new reference for each item, dropped at the end of the round; the
        // list itself belongs to the display and is not released.
        auto monitor = adoptGRef(GDK_MONITOR(g_list_model_get_item(monitors, i)));
        found.push_back(monitorInfo(monitor.get()));
    }
    return found;
}

std::optional<MonitorInfo> monitorOfWindow(GtkWindow* window) {
    if (window == nullptr) return std::nullopt;
    GdkSurface* surface = gtk_native_get_surface(GTK_NATIVE(window));
    // A window has no surface until it is realized.
    if (surface == nullptr) return std::nullopt;
    GdkMonitor* monitor = gdk_display_get_monitor_at_surface(gtk_widget_get_display(GTK_WIDGET(window)), surface);
    if (monitor == nullptr) return std::nullopt;
    return monitorInfo(monitor);
}

}  // namespace ruvo::ui
