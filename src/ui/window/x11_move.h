// Placement and stacking of a top-level window on X11. Other display servers (Wayland) place
// windows themselves; there every call here does nothing, without an error.
#pragma once

#include <gtk/gtk.h>

#include <optional>

#include "core/window/placement.h"

namespace ruvo::ui {

// Moves the window's X window to (x, y) in root coordinates and flushes. False when the display
// is not X11, the window has no surface yet, or Xlib is not loaded.
bool moveX11Window(GtkWindow* window, int x, int y);

// Resizes the window's X window to width x height and flushes; false as for moveX11Window.
bool resizeX11Window(GtkWindow* window, int width, int height);

// The root position of the window's outer frame (the window manager's decoration, else the
// window itself): the same point that moveX11Window places under a reparenting window manager.
// Nothing when the display is not X11 or the window has no surface yet.
std::optional<Point> x11WindowPosition(GtkWindow* window);

// Asks the window manager to add or remove the "above" state (_NET_WM_STATE_ABOVE). False when
// the display is not X11 or the window has no surface yet.
bool setX11Above(GtkWindow* window, bool above);

}  // namespace ruvo::ui
