#include "core/tasks/worker_pool.h"

#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <condition_variable>
#include <functional>
#include <mutex>
#include <thread>
#include <vector>

#include "core/tasks/bounded_queue.h"
#include "support/eventually.h"

namespace {

using namespace std::chrono_literals;
using ruvo::WorkerPool;
using ruvo::testing::eventually;

// Something a task can wait for that the test opens at the end.
class Gate {
public:
    void wait() {
        std::unique_lock<std::mutex> lock(mu_);
        cv_.wait(lock, [this] { return open_; });
    }
    void open() {
        {
            std::lock_guard<std::mutex> lock(mu_);
            open_ = true;
        }
        cv_.notify_all();
    }

private:
    std::mutex mu_;
    std::condition_variable cv_;
    bool open_ = false;
};

TEST(WorkerPool, BurstOfTasksRunsOnAFewThreads) {
    WorkerPool::Limits limits;
    limits.core = 4;
    WorkerPool pool(limits);
    constexpr int kTasks = 50000;
    std::atomic<int> ran{0};
    for (int i = 0; i < kTasks; ++i) pool.post([&] { ++ran; });
    ASSERT_TRUE(eventually([&] { return ran.load() == kTasks; }, 30s)) << ran.load() << " of " << kTasks;
    // The monitor may add a thread when the machine stalls every worker at once; a thread per
    // task, or anything near it, is the fault.
    EXPECT_LE(pool.peakThreads(), 8u);
}

TEST(WorkerPool, TasksStartInPostingOrder) {
    WorkerPool::Limits limits;
    limits.core = 1;
    limits.max = 1;
    WorkerPool pool(limits);
    std::mutex mu;
    std::vector<int> order;
    for (int i = 0; i < 100; ++i) {
        pool.post([&, i] {
            std::lock_guard<std::mutex> lock(mu);
            order.push_back(i);
        });
    }
    ASSERT_TRUE(eventually(
        [&] {
            std::lock_guard<std::mutex> lock(mu);
            return order.size() == 100;
        },
        10s));
    for (int i = 0; i < 100; ++i) EXPECT_EQ(order[static_cast<size_t>(i)], i);
}

// Many tasks wait (each in its own way) while quick tasks keep coming: the quick ones must all
// be served while every waiting one still waits, and the pool stays within its limit.
TEST(WorkerPool, WaitingTasksNeverStarveQuickOnes) {
    struct Case {
        const char* name;
        // Posts `count` tasks that wait until `gate` opens or `full` closes; `started` counts
        // those that began.
        std::function<void(WorkerPool&, Gate&, ruvo::BoundedQueue<int>& full, std::atomic<int>& started, int count)>
            postWaiters;
    };
    const std::vector<Case> cases = {
        {"declared wait (a dialog waiting for the person)",
         [](WorkerPool& pool, Gate& gate, ruvo::BoundedQueue<int>&, std::atomic<int>& started, int count) {
             for (int i = 0; i < count; ++i) {
                 pool.post([&] {
                     ++started;
                     WorkerPool::WaitingScope waiting;
                     gate.wait();
                 });
             }
         }},
        {"push into a full queue",
         [](WorkerPool& pool, Gate&, ruvo::BoundedQueue<int>& full, std::atomic<int>& started, int count) {
             ASSERT_TRUE(full.push(-1));
             for (int i = 0; i < count; ++i) {
                 pool.post([&, i] {
                     ++started;
                     (void)full.push(i);
                 });
             }
         }},
        {"undeclared wait (a slow service method)",
         [](WorkerPool& pool, Gate& gate, ruvo::BoundedQueue<int>&, std::atomic<int>& started, int count) {
             for (int i = 0; i < count; ++i) {
                 pool.post([&] {
                     ++started;
                     gate.wait();
                 });
             }
         }},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        WorkerPool::Limits limits;
        limits.core = 2;
        limits.max = 64;
        limits.stall = 10ms;
        // Declared before the pool: the pool's end waits for the waiting tasks, which end when
        // the gate opens and the queue closes.
        Gate gate;
        ruvo::BoundedQueue<int> full(1);
        std::atomic<int> waitersStarted{0};
        WorkerPool pool(limits);
        constexpr int kWaiters = 20;
        c.postWaiters(pool, gate, full, waitersStarted, kWaiters);

        std::atomic<int> quickDone{0};
        constexpr int kQuick = 500;
        for (int i = 0; i < kQuick; ++i) {
            pool.post([&] { ++quickDone; });
            if (i % 50 == 0) std::this_thread::sleep_for(1ms);  // a stream, not one burst
        }
        EXPECT_TRUE(eventually([&] { return quickDone.load() == kQuick; }, 20s))
            << quickDone.load() << " of " << kQuick;
        EXPECT_TRUE(eventually([&] { return waitersStarted.load() == kWaiters; }, 20s));
        EXPECT_LE(pool.threads(), limits.max);
        gate.open();
        full.close();
    }
}

TEST(WorkerPool, ExtraThreadsEndWhenIdle) {
    WorkerPool::Limits limits;
    limits.core = 1;
    limits.max = 16;
    limits.idle = 50ms;
    WorkerPool pool(limits);
    Gate gate;
    std::atomic<int> started{0};
    for (int i = 0; i < 8; ++i) {
        pool.post([&] {
            ++started;
            WorkerPool::WaitingScope waiting;
            gate.wait();
        });
    }
    ASSERT_TRUE(eventually([&] { return started.load() == 8; }, 10s));
    EXPECT_GE(pool.threads(), 8u);
    gate.open();
    EXPECT_TRUE(eventually([&] { return pool.threads() <= limits.core; }, 10s)) << pool.threads();
}

TEST(WorkerPool, DestructionRunsWhatWasQueued) {
    std::atomic<int> ran{0};
    {
        WorkerPool::Limits limits;
        limits.core = 1;
        WorkerPool pool(limits);
        for (int i = 0; i < 1000; ++i) pool.post([&] { ++ran; });
    }
    EXPECT_EQ(ran.load(), 1000);
}

}  // namespace
