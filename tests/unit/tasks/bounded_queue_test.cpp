/*
 * Checks the queue on its own first: its order, the waiting at a full or empty queue, and what
 * close() does to both sides. Then it runs a dispatcher over such a queue, and last checks how a
 * task body that throws ends the process.
 */
#include "core/tasks/bounded_queue.h"

#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <mutex>
#include <set>
#include <thread>
#include <vector>

#include "core/tasks/tasks.h"
#include "support/eventually.h"

using ruvo::testing::eventually;

using namespace std::chrono_literals;
using ruvo::BoundedQueue;

TEST(BoundedQueue, KeepsOrderAndDrainsAfterClose) {
    BoundedQueue<int> q(3);
    EXPECT_TRUE(q.push(1));
    EXPECT_TRUE(q.push(2));
    q.close();
    EXPECT_FALSE(q.push(3));  // refused once closed
    // Closing keeps what was already queued; nullopt comes only after 1 and 2 are out.
    EXPECT_EQ(q.pop(), 1);
    EXPECT_EQ(q.pop(), 2);
    EXPECT_EQ(q.pop(), std::nullopt);
}

TEST(BoundedQueue, PushWaitsWhileFull) {
    BoundedQueue<int> q(2);
    ASSERT_TRUE(q.push(1));
    ASSERT_TRUE(q.push(2));
    std::atomic<bool> pushed{false};
    std::thread producer([&] {
        q.push(3);
        pushed = true;
    });
    // Gives the producer time to reach the full queue. A producer that starts late cannot make the
    // check below fail.
    std::this_thread::sleep_for(50ms);
    EXPECT_FALSE(pushed.load()) << "a push into a full queue must wait";
    EXPECT_EQ(q.pop(), 1);
    // The pop freed one slot, so the push can finish; after the join the queue holds 2 and 3.
    producer.join();
    EXPECT_TRUE(pushed.load());
    EXPECT_EQ(q.size(), 2u);
    EXPECT_EQ(q.pop(), 2);
    EXPECT_EQ(q.pop(), 3);
}

TEST(BoundedQueue, CloseWakesWaitingPopAndPush) {
    BoundedQueue<int> empty(1);
    std::thread popper([&] { EXPECT_EQ(empty.pop(), std::nullopt); });

    BoundedQueue<int> full(1);
    ASSERT_TRUE(full.push(1));
    std::thread pusher([&] { EXPECT_FALSE(full.push(2)); });

    // Lets both threads block first. One that arrives after the close gets the same answer.
    std::this_thread::sleep_for(20ms);
    empty.close();
    full.close();
    popper.join();
    pusher.join();
}

TEST(BoundedQueue, ZeroCapacityStillHoldsOne) {
    BoundedQueue<int> q(0);
    EXPECT_EQ(q.capacity(), 1u);
}

TEST(Dispatcher, HandsEveryRecordToAWorkerOfItsOwn) {
    BoundedQueue<int> q(5);
    std::mutex seenMutex;
    std::set<int> seen;
    std::set<std::thread::id> workers;
    std::atomic<int> count{0};
    std::thread dispatcher = ruvo::startDispatcher<int>(q, [&](int v) {
        {
            std::lock_guard<std::mutex> lock(seenMutex);
            seen.insert(v);
            workers.insert(std::this_thread::get_id());
        }
        // Keep the worker alive a little so the next one cannot reuse its thread id.
        std::this_thread::sleep_for(30ms);
        // Counted last, so a count of 20 means every value is already in the set.
        ++count;
    });
    // With room for 5, these 20 pushes rely on the dispatcher taking records out meanwhile.
    for (int i = 0; i < 20; ++i) ASSERT_TRUE(q.push(i));
    eventually([&] { return count.load() >= 20; });
    q.close();
    dispatcher.join();  // a closed, drained queue ends its dispatcher
    std::lock_guard<std::mutex> lock(seenMutex);
    EXPECT_EQ(seen.size(), 20u);
    // Records of one kind run concurrently: a serial handler would have used a single thread.
    EXPECT_GT(workers.size(), 1u);
}

TEST(TaskBody, EscapedExceptionIsAPanic) {
    // The body runs in a child process, which must exit with code 1 and write the matching text to
    // stderr.
    EXPECT_EXIT(ruvo::runTaskBody([] { throw std::runtime_error("boom"); }), testing::ExitedWithCode(1),
                "panic error: boom");
}
