/*
 * Tests what a second launch sends and how its start fails early. buildPayload packs arguments,
 * working directory and additional data into JSON and seals the result when a key is set, which
 * the tests confirm by reversing it with open and decode. acquireOrHandOff is run only into two
 * early errors, so no working bus is needed.
 */
#include "core/instance/single_instance.h"

#include <gtest/gtest.h>
#include <unistd.h>

#include <cstdlib>

#include "core/instance/handoff_message.h"

using namespace ruvo::instance;

TEST(BuildPayload, PlainJsonWithoutAKey) {
    SingleInstanceSettings s;
    s.uniqueId = "a.b";
    auto payload = buildPayload(s, {"/usr/bin/ruvo", "--capture"}, "/home/u");
    ASSERT_TRUE(payload.ok());
    EXPECT_EQ(*payload, R"({"args":["/usr/bin/ruvo","--capture"],"workingDir":"/home/u"})");
}

TEST(BuildPayload, SealedWithAKeyAndCarriesAdditionalData) {
    SingleInstanceSettings s;
    s.uniqueId = "a.b";
    // A single non-zero byte is enough to turn sealing on.
    s.key[7] = 1;
    s.additionalData = {{"from", "test"}};
    auto payload = buildPayload(s, {"/usr/bin/ruvo"}, "/w");
    ASSERT_TRUE(payload.ok());
    EXPECT_EQ(payload->find("args"), std::string::npos);
    auto opened = open(s.key, *payload);
    ASSERT_TRUE(opened.ok());
    auto message = decode(*opened);
    ASSERT_TRUE(message.ok());
    EXPECT_EQ(message->args, std::vector<std::string>{"/usr/bin/ruvo"});
    EXPECT_EQ(message->workingDir, "/w");
    EXPECT_EQ(message->additionalData, s.additionalData);
}

TEST(CurrentWorkingDir, MatchesTheProcessDirectory) {
    char buf[4096];
    ASSERT_NE(getcwd(buf, sizeof buf), nullptr);
    EXPECT_EQ(currentWorkingDir(), buf);
}

// These fail before any bus is reached, so they run without one.
TEST(AcquireOrHandOff, EmptyIdentifierIsRefused) {
    auto status = acquireOrHandOff(SingleInstanceSettings{}, {"/usr/bin/ruvo"});
    ASSERT_FALSE(status.ok());
    EXPECT_EQ(status.error().text(), "UniqueID is required for single instance lock");
}

TEST(AcquireOrHandOff, UnreachableSessionBusIsAnError) {
    // The final 1 replaces an existing address, and the change lasts for the rest of the test
    // process.
    setenv("DBUS_SESSION_BUS_ADDRESS", "unix:path=/nonexistent/ruvo-test-bus", 1);
    SingleInstanceSettings s;
    // Must be set, or the identifier check would fail first with its own message.
    s.uniqueId = "org.quarn.ruvo.test";
    auto status = acquireOrHandOff(s, {"/usr/bin/ruvo"});
    ASSERT_FALSE(status.ok());
    EXPECT_NE(status.error().text().find("session bus: "), std::string::npos) << status.error().text();
}
