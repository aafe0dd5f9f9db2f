// Going back and forward in the window's history as a browser does, from the keys and mouse
// buttons people use for it in every browser. After a plain link has taken the window to
// another site, this is the person's way back to the server's page.
#pragma once

#include <optional>
#include <string>

namespace ruvo {

enum class HistoryStep { Back, Forward };

// The step for a key press the page left to the shell, as an accelerator string ("Alt+LEFT"):
// Alt+Left goes back and Alt+Right forward. Only keys the page did not take are asked about, so
// a page that prevents the default of such a key keeps it.
std::optional<HistoryStep> historyStepForKey(const std::string& accelerator);

// The step for a mouse button: the side buttons (8, "back"; 9, "forward").
std::optional<HistoryStep> historyStepForButton(unsigned button);

}  // namespace ruvo
