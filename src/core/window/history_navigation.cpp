#include "core/window/history_navigation.h"

namespace ruvo {

namespace {

// The buttons the toolkit numbers 8 and 9: the "back" and "forward" buttons on the side of a
// mouse.
constexpr unsigned kBackButton = 8;
constexpr unsigned kForwardButton = 9;

}  // namespace

std::optional<HistoryStep> historyStepForKey(const std::string& accelerator) {
    if (accelerator == "Alt+LEFT") return HistoryStep::Back;
    if (accelerator == "Alt+RIGHT") return HistoryStep::Forward;
    return std::nullopt;
}

std::optional<HistoryStep> historyStepForButton(unsigned button) {
    if (button == kBackButton) return HistoryStep::Back;
    if (button == kForwardButton) return HistoryStep::Forward;
    return std::nullopt;
}

}  // namespace ruvo
