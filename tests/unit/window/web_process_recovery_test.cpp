#include "core/window/web_process_recovery.h"

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "support/captured_lines.h"

namespace ruvo {
namespace {

using namespace std::chrono_literals;
using Action = WebProcessRecovery::Action;
using ::testing::HasSubstr;

TEST(WebProcessRecovery, QuickDeathsEscalateAndACalmSpellStartsOver) {
    struct Step {
        std::chrono::seconds at;  // since the start
        Action expected;
    };
    // Deaths at these times with a 30 s window.
    const std::vector<Step> steps = {
        {0s, Action::ReloadServerPage},    // first death: reload
        {5s, Action::ShowHelpPage},        // again within 30 s: no second reload
        {10s, Action::Nothing},            // the help page died too
        {20s, Action::Nothing},            // still in quick succession
        {51s, Action::ReloadServerPage},   // 31 s of calm: start over
        {80s, Action::ShowHelpPage},       // 29 s later counts as quick
        {110s, Action::ReloadServerPage},  // exactly the window apart is calm again
    };
    WebProcessRecovery recovery(30s);
    const auto start = WebProcessRecovery::Clock::time_point{} + 1000s;
    for (const Step& step : steps) {
        EXPECT_EQ(recovery.terminated(start + step.at), step.expected) << "death at " << step.at.count() << "s";
    }
}

// After the built-in page, a load of the server's page that the user asked for and that worked
// starts the count afresh; the reload that answered a death does not, or a page that kills its
// process soon after each load would be reloaded for ever.
TEST(WebProcessRecovery, ASuccessfulLoadStartsAfreshButNotTheReloadAfterADeath) {
    WebProcessRecovery recovery(30s);
    const auto t = WebProcessRecovery::Clock::time_point{} + 1000s;
    EXPECT_EQ(recovery.terminated(t), Action::ReloadServerPage);
    recovery.loadSucceeded();  // that reload
    EXPECT_EQ(recovery.terminated(t + 2s), Action::ShowHelpPage);
    recovery.loadSucceeded();  // the page's button, and the server's page is back
    EXPECT_EQ(recovery.terminated(t + 4s), Action::ReloadServerPage);
    recovery.loadSucceeded();
    EXPECT_EQ(recovery.terminated(t + 6s), Action::ShowHelpPage);
    EXPECT_EQ(recovery.terminated(t + 7s), Action::Nothing) << "no load in between";
}

TEST(WebProcessRecovery, TheLogLineNamesTheWindowTheReasonAndTheNextStep) {
    testing::CapturedLines lines;
    log::Logger log(log::Format::Layer, lines.sink());
    logWebProcessTerminated(log, "window-1", "crashed", Action::ReloadServerPage);
    logWebProcessTerminated(log, "window-1", "crashed", Action::ShowHelpPage);
    logWebProcessTerminated(log, "window-1", "exceeded memory limit", Action::Nothing);
    ASSERT_EQ(lines.lines.size(), 3u);
    EXPECT_THAT(
        lines.lines[0],
        HasSubstr("ERR in window 'window-1': the web process ended; reloading the server page reason=crashed\n"));
    EXPECT_THAT(lines.lines[1], HasSubstr("showing the help page instead of reloading reason=crashed"));
    EXPECT_THAT(lines.lines[2], HasSubstr("leaving the window as it is reason=exceeded memory limit"));
}

}  // namespace
}  // namespace ruvo
