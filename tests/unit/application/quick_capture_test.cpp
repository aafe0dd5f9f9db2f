/*
 * Checks how a second launch reaches the open window: quickCapture and focusWindow run against a
 * recording window, and its call list is compared whole with an expected one. The window comes
 * from a callback, so a test can supply none or swap it between calls. The table varies the
 * argument list, and the last test varies the key/value data that travels with it. quickCapture
 * also logs to stderr, so its tests capture stderr around the call.
 */
#include "core/application/quick_capture.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <mutex>

#include "core/log/log.h"
#include "support/test_window.h"

using ruvo::Window;
using ruvo::application::CurrentWindowFn;

namespace {

using RecordingWindow = ruvo::testing::TestWindow;

std::shared_ptr<RecordingWindow> recordingWindow() {
    return ruvo::testing::makeWindow(1, "window-1", "http://127.0.0.1");
}

const std::vector<std::string> kPlainFocus = {"restore", "focus"};
// Order counts, because the lists are compared whole: the script may run only after restore and
// focus. The text after the executeScript: prefix repeats kCaptureScript by hand, so a changed
// script fails here too.
const std::vector<std::string> kCaptureFocus = {"restore", "focus", "executeScript:location.hash = 'capture';"};

struct CaptureCase {
    // Becomes the suffix of the generated test name, so it must be unique in the table and free of
    // spaces and dashes.
    const char* name;
    std::vector<std::string> args;
    std::vector<std::string> expectedCalls;
};

class QuickCaptureTable : public testing::TestWithParam<CaptureCase> {};

}  // namespace

TEST(QuickCapture, ScriptIsExactlyAsThePageExpects) {
    EXPECT_STREQ(ruvo::application::kCaptureScript, "location.hash = 'capture';");
    // 8 characters for location, 5 for .hash, 3 for the spaced equals sign, 9 for the quoted word
    // and 1 for the semicolon make 26.
    EXPECT_EQ(std::string(ruvo::application::kCaptureScript).size(), 26U);
}

TEST_P(QuickCaptureTable, RestoresFocusesAndCapturesOnlyWithTheFlag) {
    auto window = recordingWindow();
    const CurrentWindowFn current = [&] { return window; };
    testing::internal::CaptureStderr();
    // The data holds no activationToken, so the focus call must stay plain whatever else is passed
    // along.
    ruvo::application::quickCapture(GetParam().args, "/some/dir", {{"k", "v"}}, current);
    const std::string logged = testing::internal::GetCapturedStderr();

    EXPECT_EQ(window->calls(), GetParam().expectedCalls);
    // One format A info line with the argument list as the args attribute.
    const std::string tail = "INFO second instance args=" + ruvo::log::Logger::formatValue(GetParam().args) + "\n";
    // Without this stop, a log shorter than the tail would make the subtraction below wrap around
    // and substr throw. Comparing only the tail leaves open what the logger writes before the
    // level.
    ASSERT_GE(logged.size(), tail.size()) << logged;
    EXPECT_EQ(logged.substr(logged.size() - tail.size()), tail);
    EXPECT_EQ(std::count(logged.begin(), logged.end(), '\n'), 1);
}

INSTANTIATE_TEST_SUITE_P(
    Args, QuickCaptureTable,
    testing::Values(CaptureCase{"ProgramOnly", {"/usr/bin/ruvo"}, kPlainFocus},
                    CaptureCase{"DoubleDash", {"/usr/bin/ruvo", "--capture"}, kCaptureFocus},
                    CaptureCase{"SingleDash", {"/usr/bin/ruvo", "-capture"}, kCaptureFocus},
                    CaptureCase{"AmongOthers", {"/usr/bin/ruvo", "x", "--capture", "y"}, kCaptureFocus},
                    // The program path is looked at like any other argument.
                    CaptureCase{"ProgramPathIsTheFlag", {"--capture"}, kCaptureFocus},
                    CaptureCase{"CaseMatters", {"/usr/bin/ruvo", "--Capture", "-CAPTURE"}, kPlainFocus},
                    CaptureCase{
                        "WholeArgumentOnly", {"/usr/bin/ruvo", "--capture=1", "---capture", "capture"}, kPlainFocus},
                    CaptureCase{"NoArgsAtAll", {}, kPlainFocus}),
    [](const auto& info) { return std::string(info.param.name); });

TEST(FocusWindow, DoesNothingWithoutAWindowOrApplication) {
    int asked = 0;
    ruvo::application::focusWindow(true, "", [&] {
        ++asked;
        return std::shared_ptr<Window>();
    });
    // The callback is asked once even though it returns null, and the null window is then left
    // alone.
    EXPECT_EQ(asked, 1);
    ruvo::application::focusWindow(true, "", CurrentWindowFn());  // no application object: must not crash
}

TEST(FocusWindow, AsksForTheCurrentWindowOnEveryHandOff) {
    // The current window can change between hand-offs (another window may become active), so it
    // must not be cached.
    auto first = recordingWindow();
    auto second = recordingWindow();
    std::shared_ptr<RecordingWindow> active = first;
    const CurrentWindowFn current = [&] { return active; };
    ruvo::application::focusWindow(false, "", current);
    // The lambda holds active by reference, so this assignment changes what the next hand-off
    // gets. A window remembered from the first call would collect both sets of calls.
    active = second;
    ruvo::application::focusWindow(true, "", current);
    EXPECT_EQ(first->calls(), kPlainFocus);
    EXPECT_EQ(second->calls(), kCaptureFocus);
}

TEST(QuickCapture, HandsTheLaunchTokenToTheWindowBeforeAnyScript) {
    struct TokenCase {
        std::map<std::string, std::string> data;
        std::vector<std::string> args;
        std::vector<std::string> expected;
    };
    const std::vector<TokenCase> cases = {
        {{{"activationToken", "tok-1"}}, {"/usr/bin/ruvo"}, {"restore", "focus with tok-1"}},
        {{{"activationToken", "x11-id_TIME42"}, {"other", "kept out"}},
         {"/usr/bin/ruvo", "--capture"},
         {"restore", "focus with x11-id_TIME42", "executeScript:location.hash = 'capture';"}},
        // Other keys are not tokens, and an empty token is no token.
        {{{"ActivationToken", "wrong case"}, {"token", "t"}}, {"/usr/bin/ruvo"}, kPlainFocus},
        {{{"activationToken", ""}}, {"/usr/bin/ruvo"}, kPlainFocus},
    };
    for (const auto& c : cases) {
        auto window = recordingWindow();
        testing::internal::CaptureStderr();
        ruvo::application::quickCapture(c.args, "/", c.data, [&] { return window; });
        // The log text is dropped, but the capture must still end in each round: GoogleTest allows
        // only one stderr capture at a time.
        testing::internal::GetCapturedStderr();
        EXPECT_EQ(window->calls(), c.expected) << testing::PrintToString(c.data);
    }
}
