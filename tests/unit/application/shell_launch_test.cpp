/*
 * Checks the decisions taken before the shell's window exists: answering --help and --version,
 * planning the launch from arguments and environment, and wording the display error. The functions
 * get their environment as a lookup and their output as a stream, so fixed maps and temporary
 * files stand in for the real process. planShellLaunch yields the server, the window URL and the
 * application settings, whose single-instance part says what a second launch hands over and which
 * callback receives it.
 */
#include "core/application/shell_launch.h"

#include <gtest/gtest.h>

#include <cstdio>
#include <memory>
#include <vector>

#include "core/services/services_registration.h"
#include "core/startup/info_request.h"

namespace ruvo::application {
namespace {

using startup::fixedEnv;

// unique_ptr skips its deleter for a null pointer, so fclose is not reached when opening the file
// failed.
struct FileCloser {
    void operator()(std::FILE* f) const { std::fclose(f); }
};
using File = std::unique_ptr<std::FILE, FileCloser>;

// Reads the whole stream back from its start. The rewind is also what C requires between writing
// to an update stream and reading from it.
std::string contents(std::FILE* f) {
    std::rewind(f);
    std::string text;
    // The character stays an int until it has been compared with EOF. In a signed char, the byte
    // 0xFF would become -1 and could end the loop early.
    for (int c = std::fgetc(f); c != EOF; c = std::fgetc(f)) text.push_back(static_cast<char>(c));
    return text;
}

// Both lookups default to empty ones, so variables set on the test machine cannot leak into a
// plan. The argument array has no closing null pointer as main's has, so its length is given by
// the count alone.
ShellLaunch plan(std::vector<const char*> argv, const startup::EnvLookup& env = fixedEnv({}),
                 const startup::EnvLookup& initialEnv = fixedEnv({})) {
    return planShellLaunch(static_cast<int>(argv.size()), argv.data(), env, initialEnv);
}

TEST(AnswerInfoRequest, WritesTheAskedTextOrLeavesTheLaunchAlone) {
    struct Case {
        std::vector<const char*> argv;
        std::optional<std::string> written;  // none: not answered
    };
    const std::vector<Case> cases = {
        {{"ruvo", "--help"}, startup::helpText()},
        {{"ruvo", "--capture", "--version"}, startup::versionText()},
        {{"ruvo"}, std::nullopt},
        {{"ruvo", "--capture"}, std::nullopt},
    };
    for (const auto& c : cases) {
        const File out(std::tmpfile());
        ASSERT_NE(out, nullptr);
        const std::optional<int> status = answerInfoRequest(static_cast<int>(c.argv.size()), c.argv.data(), out.get());
        EXPECT_EQ(status.has_value(), c.written.has_value()) << c.argv.back();
        if (status) {
            EXPECT_EQ(*status, 0) << c.argv.back();
        }
        // An unanswered request must also leave the stream empty, which is why a missing text is
        // compared as an empty string.
        EXPECT_EQ(contents(out.get()), c.written.value_or("")) << c.argv.back();
    }
}

TEST(AnswerInfoRequest, FailsWhenTheTextCannotBeWritten) {
    // On Linux, writes to this device fail with a full-disk error. Stdio may hold a short text in
    // its buffer until a flush, so the returned 1 shows that the failure is noticed before the
    // function returns.
    const File full(std::fopen("/dev/full", "w"));
    ASSERT_NE(full, nullptr);
    const std::vector<const char*> argv = {"ruvo", "--version"};
    EXPECT_EQ(answerInfoRequest(2, argv.data(), full.get()), 1);
}

TEST(PlanShellLaunch, WindowOpensTheCaptureViewOnlyForTheFlagAfterTheProgram) {
    struct Case {
        std::vector<const char*> argv;
        std::string windowUrl;
    };
    // The server URL already has a fragment, which shows that the capture suffix is simply
    // appended: app#x turns into app#x#capture, and the existing fragment is neither replaced nor
    // merged.
    const std::vector<Case> cases = {
        {{"ruvo"}, "https://srv.example/app#x"},
        {{"ruvo", "--capture"}, "https://srv.example/app#x#capture"},
        {{"ruvo", "other", "-capture"}, "https://srv.example/app#x#capture"},
        {{"ruvo", "--capture=1", "-Capture"}, "https://srv.example/app#x"},
        // A first launch reads the arguments after the program path only.
        {{"--capture"}, "https://srv.example/app#x"},
    };
    for (const auto& c : cases) {
        const ShellLaunch launch = plan(c.argv, fixedEnv({{"RUVO_SERVER", "https://srv.example/app#x"}}));
        EXPECT_EQ(launch.windowUrl, c.windowUrl)
            << ::testing::PrintToString(std::vector<std::string>(c.argv.begin(), c.argv.end()));
        // The suffix belongs to windowUrl alone; the server entry keeps the address as configured,
        // also when the flag is given.
        EXPECT_EQ(launch.server.url, "https://srv.example/app#x");
        EXPECT_EQ(launch.server.from, "RUVO_SERVER");
    }
}

TEST(PlanShellLaunch, FallsBackToTheBuiltInServerFromTheGivenEnvironmentOnly) {
    // An invalid RUVO_SERVER and no configuration home: the server fixed at build time.
    ::testing::internal::CaptureStderr();
    const ShellLaunch launch = plan({"ruvo", "--capture"}, fixedEnv({{"RUVO_SERVER", "not a url"}}));
    ::testing::internal::GetCapturedStderr();
    EXPECT_EQ(launch.server.url, RUVO_DEFAULT_SERVER);
    EXPECT_EQ(launch.server.from, startup::kBuiltInLabel);
    // The two literals are joined by the compiler, so RUVO_DEFAULT_SERVER has to expand to a
    // string literal.
    EXPECT_EQ(launch.windowUrl, RUVO_DEFAULT_SERVER "#capture");
}

TEST(PlanShellLaunch, SettingsCarryTheShellsIdentityCommandLineServicesAndLock) {
    const ShellLaunch launch = plan({"/usr/bin/ruvo", "--capture", "x"});
    const AppSettings& s = launch.settings;
    EXPECT_EQ(s.name, "ruvo");
    EXPECT_EQ(s.description, "A personal operating system");
    // The whole command line, program path included: a second launch hands it over as it is.
    EXPECT_EQ(s.argv, (std::vector<std::string>{"/usr/bin/ruvo", "--capture", "x"}));
    using BindFn = Status (*)(bridge::BoundMethodTable&);
    // target gives a pointer only if the stored callable has exactly this type. A lambda that
    // forwards to bindShellServices would therefore fail here, although it would bind the same
    // services.
    ASSERT_NE(s.bindServices.target<BindFn>(), nullptr);
    EXPECT_EQ(*s.bindServices.target<BindFn>(), &services::bindShellServices);
    ASSERT_TRUE(s.singleInstance.has_value());
    EXPECT_EQ(s.singleInstance->uniqueId, RUVO_UNIQUE_ID);
    EXPECT_EQ(s.singleInstance->exitCode, 0);
    // Empty because plan was given no initial environment, so there is no activation token to pass
    // on.
    EXPECT_TRUE(s.singleInstance->additionalData.empty());
}

TEST(PlanShellLaunch, HandsOverTheTokenOfTheEnvironmentTheProcessStartedWith) {
    // By main() the toolkit has taken the token out of the live environment.
    const ShellLaunch launch =
        plan({"ruvo"}, fixedEnv({{"XDG_ACTIVATION_TOKEN", "live"}}), fixedEnv({{"XDG_ACTIVATION_TOKEN", "at-start"}}));
    ASSERT_TRUE(launch.settings.singleInstance.has_value());
    // The two lookups hold different values, so the result tells which one was read. The key is
    // the one quickCapture looks for in its data, which links the first launch's handler to the
    // second launch's token.
    EXPECT_EQ(launch.settings.singleInstance->additionalData,
              (std::map<std::string, std::string>{{"activationToken", "at-start"}}));
}

TEST(PlanShellLaunch, SecondLaunchIsHandledAsAQuickCaptureEvenBeforeTheApplicationExists) {
    const ShellLaunch launch = plan({"ruvo"});
    ASSERT_TRUE(launch.settings.singleInstance.has_value());
    // Calling an empty std::function would throw, so its presence is settled first.
    ASSERT_TRUE(launch.settings.singleInstance->onSecondLaunch);
    // No application object in this process: the hand-off is logged and otherwise dropped.
    ::testing::internal::CaptureStderr();
    launch.settings.singleInstance->onSecondLaunch({"/usr/bin/ruvo", "--capture"}, "/", {});
    const std::string logged = ::testing::internal::GetCapturedStderr();
    // This is the same line that quickCapture logs, so finding it shows that the callback leads
    // there.
    EXPECT_NE(logged.find("INFO second instance args="), std::string::npos) << logged;
}

TEST(DisplayErrorText, NamesTheDisplayThatFailedOrThatNoneIsSet) {
    struct Case {
        std::map<std::string, std::string> env;
        std::string text;
    };
    const std::vector<Case> cases = {
        {{}, "cannot open display: neither DISPLAY nor WAYLAND_DISPLAY is set"},
        {{{"DISPLAY", ""}, {"WAYLAND_DISPLAY", ""}}, "cannot open display: neither DISPLAY nor WAYLAND_DISPLAY is set"},
        {{{"DISPLAY", ":7"}}, "cannot open display: :7"},
        {{{"WAYLAND_DISPLAY", "wayland-1"}}, "cannot open display: wayland-1"},
        // X11 first when both are set; an empty value counts as unset.
        {{{"DISPLAY", ":7"}, {"WAYLAND_DISPLAY", "wayland-1"}}, "cannot open display: :7"},
        {{{"DISPLAY", ""}, {"WAYLAND_DISPLAY", "wayland-1"}}, "cannot open display: wayland-1"},
    };
    // Only a lookup is passed in, so the wording can be checked on a machine without any display.
    for (const auto& c : cases) EXPECT_EQ(displayErrorText(fixedEnv(c.env)), c.text) << ::testing::PrintToString(c.env);
}

}  // namespace
}  // namespace ruvo::application
