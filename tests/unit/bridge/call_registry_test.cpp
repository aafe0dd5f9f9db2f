#include "core/bridge/call_registry.h"

#include <gtest/gtest.h>

namespace ruvo::bridge {
namespace {

TEST(CallRegistry, AnIdRunsOnceAtATime) {
    CallRegistry reg;
    int cancelled = 0;
    auto first = reg.add("a", 1, [&] { ++cancelled; });
    ASSERT_TRUE(first.has_value());
    EXPECT_FALSE(reg.add("a", 2, [&] { cancelled += 100; }).has_value());
    EXPECT_TRUE(reg.running("a"));

    // The refused duplicate did not replace the first entry's action or join window 2.
    EXPECT_TRUE(reg.cancel("a"));
    EXPECT_EQ(cancelled, 1);
    EXPECT_EQ(reg.windowCount(), 1u);

    // A cancelled call stays registered until it ends.
    EXPECT_TRUE(reg.running("a"));
    reg.remove("a", 1, *first);
    EXPECT_FALSE(reg.running("a"));
    EXPECT_EQ(reg.windowCount(), 0u);
    EXPECT_FALSE(reg.cancel("a"));
}

TEST(CallRegistry, ActionsRunOutsideTheLock) {
    // Each action asks the registry something; run under the lock, that would deadlock.
    CallRegistry reg;
    bool stillRunning = false;
    size_t leftAfterWindow = 99;
    ASSERT_TRUE(reg.add("a", std::nullopt, [&] { stillRunning = reg.running("a"); }).has_value());
    ASSERT_TRUE(reg.add("b", 1, [&] { leftAfterWindow = reg.runningCount(); }).has_value());
    EXPECT_TRUE(reg.cancel("a"));
    EXPECT_TRUE(stillRunning);
    reg.cancelWindow(1);
    EXPECT_EQ(leftAfterWindow, 1u);  // "b" is already forgotten, "a" still runs
}

TEST(CallRegistry, CancelWindowTouchesOnlyThatWindow) {
    CallRegistry reg;
    std::vector<std::string> cancelled;
    auto a = reg.add("a", 1, [&] { cancelled.push_back("a"); });
    auto b = reg.add("b", 1, [&] { cancelled.push_back("b"); });
    auto c = reg.add("c", 2, [&] { cancelled.push_back("c"); });
    auto d = reg.add("d", std::nullopt, [&] { cancelled.push_back("d"); });
    ASSERT_TRUE(a && b && c && d);

    reg.cancelWindow(1);
    std::sort(cancelled.begin(), cancelled.end());
    EXPECT_EQ(cancelled, std::vector<std::string>({"a", "b"}));
    EXPECT_FALSE(reg.running("a"));
    EXPECT_FALSE(reg.running("b"));
    EXPECT_TRUE(reg.running("c"));
    EXPECT_TRUE(reg.running("d"));
    EXPECT_EQ(reg.windowCount(), 1u);

    // The calls end afterwards; their removal finds nothing and harms nothing.
    reg.remove("a", 1, *a);
    reg.remove("b", 1, *b);
    EXPECT_EQ(reg.runningCount(), 2u);
    reg.cancelWindow(1);  // nothing left for it
    EXPECT_EQ(cancelled.size(), 2u);
}

TEST(CallRegistry, ALateEndDoesNotRemoveANewerCallWithTheSameId) {
    CallRegistry reg;
    auto old = reg.add("x", 1, [] {});
    reg.cancelWindow(1);
    auto fresh = reg.add("x", 1, [] {});
    ASSERT_TRUE(old && fresh);
    reg.remove("x", 1, *old);
    EXPECT_TRUE(reg.running("x"));
    EXPECT_EQ(reg.windowCount(), 1u);
    reg.remove("x", 1, *fresh);
    EXPECT_FALSE(reg.running("x"));
    EXPECT_EQ(reg.windowCount(), 0u);
}

}  // namespace
}  // namespace ruvo::bridge
