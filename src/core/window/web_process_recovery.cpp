/*
 * Keeps a streak of deaths and the time of the latest: terminated extends or restarts it and picks
 * the action, loadSucceeded clears it.
 */
#include "core/window/web_process_recovery.h"

#include <string>

namespace ruvo {

WebProcessRecovery::Action WebProcessRecovery::terminated(Clock::time_point now) {
    // The gap is measured from the previous death, not the first: with a 30 second window, deaths
    // at 0, 20 and 40 seconds give streaks 1, 2 and 3, while a gap of exactly 30 restarts at 1.
    const bool soonAfterLast = last_ && now - *last_ < window_;
    last_ = now;
    streak_ = soonAfterLast ? streak_ + 1 : 1;
    reloadPending_ = streak_ == 1;
    switch (streak_) {
        case 1:
            return Action::ReloadServerPage;
        case 2:
            return Action::ShowHelpPage;
        default:
            return Action::Nothing;
    }
}

void WebProcessRecovery::loadSucceeded() {
    // The first success after a reload leaves streak_ at 1, so another death within the window
    // still counts as the second.
    if (reloadPending_) {
        reloadPending_ = false;
        return;
    }
    streak_ = 0;
    last_.reset();
}

void logWebProcessTerminated(log::Logger& log, std::string_view windowName, std::string_view reason,
                             WebProcessRecovery::Action action) {
    std::string next;
    switch (action) {
        case WebProcessRecovery::Action::ReloadServerPage:
            next = "reloading the server page";
            break;
        case WebProcessRecovery::Action::ShowHelpPage:
            next = "it died again soon after the last time: showing the help page instead of reloading";
            break;
        case WebProcessRecovery::Action::Nothing:
            next = "even the help page did not stay up: leaving the window as it is";
            break;
    }
    log.error("in window '" + std::string(windowName) + "': the web process ended; " + next,
              {{"reason", std::string(reason)}});
}

}  // namespace ruvo
