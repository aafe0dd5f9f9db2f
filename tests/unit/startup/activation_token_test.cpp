/*
 * Checks how a desktop launch token is taken from the environment, carried to another instance and
 * read back. launchActivationData turns an environment lookup into a map, buildPayload writes that
 * map into the hand-off as JSON, and decode followed by activationToken recovers the token. The
 * last test changes the real process environment, and so puts it back at its end.
 */
#include "core/startup/activation_token.h"

#include <gtest/gtest.h>

#include <cstdlib>

#include "core/instance/handoff_message.h"
#include "core/instance/single_instance.h"

using namespace ruvo::startup;

TEST(LaunchActivationData, WaylandTokenFirstThenStartupIdThenNothing) {
    struct Case {
        std::map<std::string, std::string> env;
        std::map<std::string, std::string> expected;
    };
    const std::vector<Case> cases = {
        {{{"XDG_ACTIVATION_TOKEN", "wl-1"}, {"DESKTOP_STARTUP_ID", "x11-1_TIME9"}}, {{"activationToken", "wl-1"}}},
        {{{"DESKTOP_STARTUP_ID", "x11-1_TIME9"}}, {{"activationToken", "x11-1_TIME9"}}},
        // An empty variable counts as unset, so an empty Wayland token falls back to the X11 id.
        {{{"XDG_ACTIVATION_TOKEN", ""}, {"DESKTOP_STARTUP_ID", "x11-2"}}, {{"activationToken", "x11-2"}}},
        {{{"XDG_ACTIVATION_TOKEN", ""}, {"DESKTOP_STARTUP_ID", ""}}, {}},
        {{}, {}},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(launchActivationData(fixedEnv(c.env)), c.expected) << testing::PrintToString(c.env);
    }
}

TEST(LaunchActivationData, TravelsInTheHandOffAndComesBackOut) {
    ruvo::instance::SingleInstanceSettings settings;
    settings.uniqueId = "a.b";
    settings.additionalData = launchActivationData(fixedEnv({{"XDG_ACTIVATION_TOKEN", "tok<&>"}}));
    auto payload = ruvo::instance::buildPayload(settings, {"/usr/bin/ruvo"}, "/w");
    ASSERT_TRUE(payload.ok());
    EXPECT_EQ(
        *payload,
        R"({"args":["/usr/bin/ruvo"],"workingDir":"/w","additionalData":{"activationToken":"tok\u003c\u0026\u003e"}})");
    auto message = ruvo::instance::decode(*payload);
    ASSERT_TRUE(message.ok());
    EXPECT_EQ(activationToken(message->additionalData), "tok<&>");
}

TEST(LaunchActivationData, WithoutATokenTheHandOffIsUnchanged) {
    ruvo::instance::SingleInstanceSettings settings;
    settings.uniqueId = "a.b";
    // With no variable set the map is empty, and the payload then leaves out the additionalData
    // key instead of writing an empty object.
    settings.additionalData = launchActivationData(fixedEnv({}));
    auto payload = ruvo::instance::buildPayload(settings, {"/usr/bin/ruvo"}, "/w");
    ASSERT_TRUE(payload.ok());
    EXPECT_EQ(*payload, R"({"args":["/usr/bin/ruvo"],"workingDir":"/w"})");
    EXPECT_EQ(activationToken({}), "");
}

TEST(InitialProcessEnv, SeesTheEnvironmentAsStartedNotAsChangedSince) {
    // GTK unsets the launch token before main(); the start-up environment still has it.
    const std::string path = processEnv()("PATH");
    ASSERT_FALSE(path.empty());
    // Removing one variable and adding another makes the live environment differ in both
    // directions, so a lookup that read the live one would fail both checks below.
    ASSERT_EQ(unsetenv("PATH"), 0);
    ASSERT_EQ(setenv("RUVO_TEST_SET_LATE", "1", 1), 0);
    const EnvLookup initial = initialProcessEnv();
    EXPECT_EQ(initial("PATH"), path);
    EXPECT_EQ(initial("RUVO_TEST_SET_LATE"), "");
    setenv("PATH", path.c_str(), 1);
    unsetenv("RUVO_TEST_SET_LATE");
}
