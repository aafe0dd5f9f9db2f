#include "core/tasks/gui_thread.h"

#include <glib.h>
#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <memory>
#include <stdexcept>
#include <string>
#include <thread>
#include <vector>

namespace ruvo {
namespace {

// The test's main thread plays the GUI thread and iterates the default main context.
// Both cases share one process-wide state (the GUI thread id and the loop-ended flag), so they
// run in order within one test.
TEST(GuiThread, ManyWaitingCallersAreServedInOrderAndLoopEndReleasesLateOnes) {
    markGuiThread();
    ASSERT_TRUE(onGuiThread());

    // Inline on the GUI thread.
    int inlineRuns = 0;
    EXPECT_EQ(runOnGuiThread([&] { ++inlineRuns; }), GuiRun::Ran);
    EXPECT_EQ(inlineRuns, 1);

    // 200 threads wait at once; each function runs on the GUI thread, and each caller returns
    // only after its own function has run.
    constexpr int kCallers = 200;
    std::atomic<int> ranOnGui{0};
    std::atomic<int> returned{0};
    std::atomic<bool> wrongThread{false};
    std::vector<std::thread> callers;
    for (int i = 0; i < kCallers; ++i) {
        callers.emplace_back([&] {
            bool mine = false;
            const GuiRun outcome = runOnGuiThread([&] {
                if (!onGuiThread()) wrongThread = true;
                mine = true;
                ++ranOnGui;
            });
            if (!mine || outcome != GuiRun::Ran) wrongThread = true;
            ++returned;
        });
    }
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(20);
    while (returned.load() < kCallers && std::chrono::steady_clock::now() < deadline) {
        g_main_context_iteration(nullptr, FALSE);
    }
    for (auto& t : callers) t.join();
    EXPECT_EQ(ranOnGui.load(), kCallers);
    EXPECT_FALSE(wrongThread.load());

    // Posted functions run in the order queued.
    std::vector<int> order;
    std::thread poster([&] {
        for (int i = 0; i < 5; ++i) postToGuiThread([&order, i] { order.push_back(i); });
    });
    poster.join();
    while (g_main_context_iteration(nullptr, FALSE)) {
    }
    EXPECT_EQ(order, (std::vector<int>{0, 1, 2, 3, 4}));

    // After the loop has ended nobody iterates the context: a waiting caller must not block for
    // ever, and must not run toolkit work itself either. It is told the function did not run.
    std::atomic<bool> ranLate{false};
    std::atomic<bool> ranOnCaller{false};
    GuiRun lateOutcome = GuiRun::Ran;
    std::thread late([&] {
        lateOutcome = runOnGuiThread([&] {
            ranLate = true;
            if (!onGuiThread()) ranOnCaller = true;
        });
    });
    std::this_thread::sleep_for(std::chrono::milliseconds(50));
    markLoopEnded();
    late.join();
    EXPECT_EQ(lateOutcome, GuiRun::NotRun);
    EXPECT_FALSE(ranLate.load());
    EXPECT_FALSE(ranOnCaller.load());
    EXPECT_TRUE(loopEnded());

    // A call made once the loop is gone is answered at once.
    std::thread after([&] { lateOutcome = runOnGuiThread([&] { ranLate = true; }); });
    after.join();
    EXPECT_EQ(lateOutcome, GuiRun::NotRun);
    EXPECT_FALSE(ranLate.load());

    // Work posted after the end is not run, and what it holds is released by the GUI thread (an
    // engine object's last reference must not be dropped anywhere else), at the next loop's start.
    struct Held {
        std::atomic<bool>* released = nullptr;
        std::atomic<bool>* releasedOffGui = nullptr;
        ~Held() {
            if (released == nullptr) return;
            *released = true;
            if (!onGuiThread()) *releasedOffGui = true;
        }
    };
    std::atomic<bool> released{false};
    std::atomic<bool> releasedOffGui{false};
    std::atomic<bool> postedRan{false};
    std::thread poster2([&] {
        auto held = std::make_shared<Held>();
        held->released = &released;
        held->releasedOffGui = &releasedOffGui;
        postToGuiThread([held, &postedRan] { postedRan = true; });
    });
    poster2.join();
    EXPECT_FALSE(released.load());
    markLoopStarting();
    EXPECT_TRUE(released.load());
    EXPECT_FALSE(releasedOffGui.load());
    EXPECT_FALSE(postedRan.load());
    EXPECT_FALSE(loopEnded());

    // The old loop's queued sources, if a new loop dispatches them, find their callers answered.
    while (g_main_context_iteration(nullptr, FALSE)) {
    }
    EXPECT_FALSE(ranLate.load());
}

TEST(GuiThread, SourcesRunOnceAtTheirPriority) {
    markGuiThread();
    markLoopStarting();
    std::vector<std::string> order;
    addTimeoutSource(gui_priority::kTimer, std::chrono::milliseconds(30), [&] { order.emplace_back("timeout"); });
    addIdleSource(gui_priority::kDispatch, [&] { order.emplace_back("idle"); });
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(5);
    while (order.size() < 2 && std::chrono::steady_clock::now() < deadline) g_main_context_iteration(nullptr, FALSE);
    while (g_main_context_iteration(nullptr, FALSE)) {
    }
    EXPECT_EQ(order, (std::vector<std::string>{"idle", "timeout"}));
}

TEST(GuiThreadDeathTest, ACallbackFailureIsAPanicNotAnUnwindThroughC) {
    EXPECT_EQ(inCallback([] { return 7; }), 7);
    EXPECT_EXIT(inCallback([]() -> int { throw std::runtime_error("in a signal handler"); }),
                ::testing::ExitedWithCode(1), "panic error: in a signal handler");
}

#ifndef NDEBUG
TEST(GuiThreadDeathTest, DebugBuildsCatchGuiOnlyCallsFromOtherThreads) {
    markGuiThread();
    assertGuiThread();  // fine here
    EXPECT_EXIT(
        {
            std::thread other([] { assertGuiThread(); });
            other.join();
        },
        ::testing::ExitedWithCode(1), "called off the GUI thread");
}
#endif

}  // namespace
}  // namespace ruvo
