// The desktop's file chooser for opening and saving.
//
// GTK 4.8 offers GtkFileChooserNative: inside a sandbox it asks the desktop portal, everywhere
// else it shows GTK's own chooser dialog in the process, so it works with no portal running.
#pragma once

#include <gtk/gtk.h>

#include <functional>
#include <string>
#include <vector>

#include "core/page_objects/dialog_plan.h"

namespace ruvo::ui {

// GUI thread. Shows the chooser, transient for `parent` when there is one, and returns. `done`
// runs once with the chosen paths, empty when the chooser was cancelled or closed.
void showFileChooser(GtkWindow* parent, const page_objects::FileChooserRequest& request,
                     std::function<void(std::vector<std::string>)> done);

}  // namespace ruvo::ui
