/*
 * Checks that a burst of triggers ends in one run, that of the last callback. Two tests record the
 * timers and fire them by hand, so they need no waiting; the third measures the delay with a real
 * timer.
 */
#include "core/window/debouncer.h"

#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <thread>
#include <vector>

#include "support/eventually.h"

using ruvo::testing::eventually;

using namespace std::chrono_literals;
using ruvo::Debouncer;

namespace {

// Records the timers so the test decides when each fires.
struct ManualTimer {
    std::vector<std::chrono::milliseconds> delays;
    std::vector<std::function<void()>> pending;
    Debouncer::Timer timer() {
        // The returned function holds a pointer to this object, which must therefore stay in place
        // while the Debouncer can still trigger.
        return [this](std::chrono::milliseconds d, std::function<void()> fire) {
            delays.push_back(d);
            pending.push_back(std::move(fire));
        };
    }
};

}  // namespace

TEST(Debouncer, OnlyTheLastTriggerOfABurstRuns) {
    ManualTimer t;
    std::vector<int> ran;
    Debouncer d(50ms, t.timer());
    for (int i = 1; i <= 3; ++i) d.trigger([&ran, i] { ran.push_back(i); });
    // A new trigger leaves the earlier timers pending.
    ASSERT_EQ(t.pending.size(), 3u);
    EXPECT_EQ(t.delays.front(), 50ms);
    for (auto& fire : t.pending) fire();  // timers fire in order; the older ones are stale
    EXPECT_EQ(ran, std::vector<int>{3});

    // A later burst runs again.
    d.trigger([&ran] { ran.push_back(4); });
    t.pending.back()();
    EXPECT_EQ(ran, (std::vector<int>{3, 4}));
}

TEST(Debouncer, ATimerFiringAfterTheOwnerIsGoneDoesNothing) {
    ManualTimer t;
    bool ran = false;
    {
        // The inner block destroys the Debouncer while t.pending still holds its timer callback.
        Debouncer d(50ms, t.timer());
        d.trigger([&ran] { ran = true; });
    }
    t.pending.back()();
    EXPECT_FALSE(ran);
}

TEST(Debouncer, SleepingTimerFiresOnceAfterTheDelay) {
    std::atomic<int> runs{0};
    Debouncer d(30ms, ruvo::sleepingTimer());
    auto start = std::chrono::steady_clock::now();
    std::atomic<int64_t> elapsedMs{-1};
    for (int i = 0; i < 5; ++i) {
        d.trigger([&] {
            elapsedMs =
                std::chrono::duration_cast<std::chrono::milliseconds>(std::chrono::steady_clock::now() - start).count();
            ++runs;
        });
    }
    // A timeout here leaves runs at 0, which the comparison with 1 below catches.
    eventually([&] { return runs.load() > 0; });
    std::this_thread::sleep_for(60ms);  // room for a wrong second run to show up
    EXPECT_EQ(runs.load(), 1);
    EXPECT_GE(elapsedMs.load(), 30);
}
