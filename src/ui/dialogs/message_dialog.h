// A message dialog drawn from its plan: a modal window of its own with the icon, the title, the
// message and a row of buttons.
#pragma once

#include <gtk/gtk.h>

#include <functional>
#include <optional>

#include "core/page_objects/dialog_plan.h"

namespace ruvo::ui {

// GUI thread. Shows the dialog, transient for `parent` when there is one, and returns. `done`
// runs exactly once: with the button clicked, the cancel button for Escape or for closing the
// window, or nothing when the window closes without a cancel button (also when the dialog is
// destroyed by other means, such as the application shutting down).
void showMessageDialog(GtkWindow* parent, const page_objects::MessageDialogPlan& plan,
                       std::function<void(std::optional<size_t>)> done);

}  // namespace ruvo::ui
