// What a window does when the engine's web process behind its page dies.
//
// The shell must outlive its page's process: a renderer crash, the kernel's out-of-memory
// killer or a stray kill leave the window blank but everything else intact. The first death is
// answered by loading the server's page again. A page that takes its process down every time it
// loads would turn that into an endless crash-and-reload loop, so a death soon after the
// previous one shows the shell's built-in page instead (light, and made by the shell itself),
// which says so and has a button that loads the server's page again. Should even that die at
// once, the window is left alone. Once the page has stayed up for a whole window of time, or a
// load of the server's page succeeds (other than the reload that answered a death, which a page
// that kills its process on every load would turn into a loop), the count starts again.
//
// Not thread-safe: the window calls it on the GUI thread only.
#pragma once

#include <chrono>
#include <optional>
#include <string_view>

#include "core/log/log.h"

namespace ruvo {

class WebProcessRecovery {
public:
    using Clock = std::chrono::steady_clock;

    enum class Action {
        ReloadServerPage,
        ShowHelpPage,
        Nothing,
    };

    // Two deaths less than this apart count as one crash loop.
    static constexpr Clock::duration kDefaultWindow = std::chrono::seconds(30);

    explicit WebProcessRecovery(Clock::duration window = kDefaultWindow) : window_(window) {}

    // Records a death at `now` and answers what to do about it.
    Action terminated(Clock::time_point now);
    // A load of the server's page finished without failing.
    void loadSucceeded();

private:
    Clock::duration window_;
    std::optional<Clock::time_point> last_;
    int streak_ = 0;              // deaths in the current run of quick successions
    bool reloadPending_ = false;  // the next success is the reload after a death
};

// Logs one death (error level): its reason as the engine gave it and what the window does next.
void logWebProcessTerminated(log::Logger& log, std::string_view windowName, std::string_view reason,
                             WebProcessRecovery::Action action);

}  // namespace ruvo
