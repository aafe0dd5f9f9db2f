// Moving a top-level window on X11. Other display servers (Wayland) place windows themselves;
// there the move is skipped without an error.
#pragma once

#include <gtk/gtk.h>

namespace ruvo::ui {

// Moves the window's X window to (x, y) in root coordinates and flushes. False when the display
// is not X11, the window has no surface yet, or Xlib is not loaded.
bool moveX11Window(GtkWindow* window, int x, int y);

}  // namespace ruvo::ui
