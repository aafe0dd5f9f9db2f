#include "core/app/gui_thread.h"

#include <glib.h>
#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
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
    runOnGuiThread([&] { ++inlineRuns; });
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
            runOnGuiThread([&] {
                if (!onGuiThread()) wrongThread = true;
                mine = true;
                ++ranOnGui;
            });
            if (!mine) wrongThread = true;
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
    // ever; it runs the function itself.
    std::atomic<bool> ranLate{false};
    std::thread late([&] { runOnGuiThread([&] { ranLate = true; }); });
    std::this_thread::sleep_for(std::chrono::milliseconds(50));
    markLoopEnded();
    late.join();
    EXPECT_TRUE(ranLate.load());
    EXPECT_TRUE(loopEnded());
}

}  // namespace
}  // namespace ruvo
