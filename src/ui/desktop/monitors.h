// The display's monitors as the toolkit-free screen records need them.
#pragma once

#include <gtk/gtk.h>

#include <optional>
#include <vector>

#include "core/window/placement.h"

namespace ruvo::ui {

// GUI thread. Geometry in GDK's application pixels; the work area is X11's, else the geometry.
MonitorInfo monitorInfo(GdkMonitor* monitor);

// GUI thread. Every monitor of the default display, in the display's order.
std::vector<MonitorInfo> displayMonitors();

// GUI thread. The monitor that shows `window`, or nothing while it has no surface.
std::optional<MonitorInfo> monitorOfWindow(GtkWindow* window);

}  // namespace ruvo::ui
