/*
 * Tests the path of a hand-off from raw payload to second-launch handler, first through
 * deliverPayload alone and then through a HandoffListener fed by a HandoffQueue. RecordingHandler
 * stores what it was called with and can hold a call open, so a test decides when the listener may
 * go on to the next payload. For that, hold must come before start, because it writes its flag
 * without the mutex, and a held call needs its own releaseOne to return.
 */
#include "core/instance/handoff_listener.h"

#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <condition_variable>
#include <mutex>
#include <thread>

#include "core/instance/handoff_message.h"
#include "support/eventually.h"

using ruvo::testing::eventually;

using namespace std::chrono_literals;
using namespace ruvo::instance;

namespace {

struct Received {
    std::vector<std::string> args;
    std::string workingDir;
    std::map<std::string, std::string> data;
};

// Records every call; optionally holds each call until released, to observe ordering.
class RecordingHandler {
public:
    // The returned lambda captures this, so the RecordingHandler must outlive whatever holds the
    // function.
    SecondLaunchHandler fn() {
        return [this](const std::vector<std::string>& a, const std::string& w,
                      const std::map<std::string, std::string>& d) {
            // Counted before the mutex is taken; a waiting call gives the mutex up, so an
            // overlapping call could enter and raise the count to 2.
            const int now = ++inside_;
            maxInside_ = std::max(maxInside_.load(), now);
            {
                std::unique_lock<std::mutex> lock(mu_);
                calls_.push_back({a, w, d});
                cv_.notify_all();
                // A held call returns once releases catch up with calls: the first needs released_
                // at 1, the second at 2. Releases are counted, so one made before its call arrives
                // isn't lost.
                cv_.wait(lock, [&] { return !holding_ || released_ >= calls_.size(); });
            }
            --inside_;
        };
    }
    void hold() { holding_ = true; }
    void releaseOne() {
        std::lock_guard<std::mutex> lock(mu_);
        ++released_;
        cv_.notify_all();
    }
    bool waitForCalls(size_t n) {
        std::unique_lock<std::mutex> lock(mu_);
        return cv_.wait_for(lock, 5s, [&] { return calls_.size() >= n; });
    }
    std::vector<Received> calls() {
        std::lock_guard<std::mutex> lock(mu_);
        return calls_;
    }
    int maxInside() const { return maxInside_; }

private:
    std::mutex mu_;
    std::condition_variable cv_;
    std::vector<Received> calls_;
    bool holding_ = false;
    size_t released_ = 0;
    std::atomic<int> inside_{0};
    std::atomic<int> maxInside_{0};
};

HandoffKey someKey() {
    HandoffKey k{};
    k[0] = 42;
    return k;
}

}  // namespace

TEST(DeliverPayload, PlainJsonReachesTheHandler) {
    RecordingHandler h;
    const std::string payload = encode({{"/bin/ruvo", "--capture", "a<&b"}, "/w", {{"k", "v"}}});
    EXPECT_TRUE(deliverPayload(payload, HandoffKey{}, h.fn()));
    ASSERT_EQ(h.calls().size(), 1U);
    EXPECT_EQ(h.calls()[0].args, (std::vector<std::string>{"/bin/ruvo", "--capture", "a<&b"}));
    EXPECT_EQ(h.calls()[0].workingDir, "/w");
    EXPECT_EQ(h.calls()[0].data, (std::map<std::string, std::string>{{"k", "v"}}));
}

TEST(DeliverPayload, SealedPayloadIsOpenedWithTheKey) {
    RecordingHandler h;
    const std::string json = encode({{"/bin/ruvo"}, "/w", {}});
    EXPECT_TRUE(deliverPayload(*seal(someKey(), json), someKey(), h.fn()));
    ASSERT_EQ(h.calls().size(), 1U);
    EXPECT_EQ(h.calls()[0].args, std::vector<std::string>{"/bin/ruvo"});
}

// The payloads fail at different stages: the sealed "not json" opens but doesn't decode, while the
// five bytes of "short" can't hold a nonce and a tag.
TEST(DeliverPayload, DropsWhatDoesNotOpenOrDecode) {
    RecordingHandler h;
    const std::string json = encode({{"/bin/ruvo"}, "", {}});
    HandoffKey otherKey = someKey();
    otherKey[1] = 1;
    struct Case {
        std::string payload;
        HandoffKey key;
    } cases[] = {
        {"not json", HandoffKey{}},
        {R"({"args":"x"})", HandoffKey{}},
        {json, someKey()},                   // plain JSON where a sealed payload is expected
        {*seal(otherKey, json), someKey()},  // sealed under another key
        {*seal(someKey(), "not json"), someKey()},
        {base64Encode("short"), someKey()},
    };
    for (const auto& c : cases) EXPECT_FALSE(deliverPayload(c.payload, c.key, h.fn())) << c.payload;
    EXPECT_TRUE(h.calls().empty());
}

TEST(HandoffListener, CallsTheHandlerOneHandOffAtATimeInArrivalOrder) {
    HandoffQueue queue(kHandoffQueueCapacity);
    RecordingHandler h;
    h.hold();
    // Declared after the queue and the handler, so it is destroyed before either of them.
    HandoffListener listener(queue, HandoffKey{}, h.fn());
    listener.start();

    ASSERT_TRUE(queue.push(encode({{"one"}, "", {}})));
    ASSERT_TRUE(h.waitForCalls(1));
    // The listener is busy in the handler with "one"; the queue has room for exactly one more.
    ASSERT_TRUE(queue.push(encode({{"two"}, "", {}})));
    std::atomic<bool> thirdQueued{false};
    std::thread third([&] {
        queue.push("not json");  // dropped later, but it still takes its turn in the queue
        thirdQueued = true;
    });
    // Waiting for the third push to finish fixes the arrival order; otherwise "four" might get in
    // first.
    std::thread fourth([&] {
        while (!thirdQueued) std::this_thread::sleep_for(1ms);
        queue.push(encode({{"four"}, "", {}}));
    });
    // Gives the third thread time to reach its push, so a false flag points to a blocked push and
    // not to a thread that has yet to start.
    std::this_thread::sleep_for(100ms);
    EXPECT_FALSE(thirdQueued) << "the third caller may be answered only once its payload is queued";
    EXPECT_EQ(h.calls().size(), 1U) << "no second call while the first is still running";

    h.releaseOne();  // "one" returns; the listener takes "two", which frees room for the third
    ASSERT_TRUE(h.waitForCalls(2));
    third.join();
    EXPECT_TRUE(thirdQueued);
    // "two" returns; the listener then drops "not json" without a call, so the third recorded call
    // is "four".
    h.releaseOne();
    ASSERT_TRUE(h.waitForCalls(3));
    h.releaseOne();
    fourth.join();

    const auto calls = h.calls();
    ASSERT_EQ(calls.size(), 3U);
    EXPECT_EQ(calls[0].args, std::vector<std::string>{"one"});
    EXPECT_EQ(calls[1].args, std::vector<std::string>{"two"});
    EXPECT_EQ(calls[2].args, std::vector<std::string>{"four"});
    EXPECT_EQ(h.maxInside(), 1);
}

TEST(HandoffListener, RunsTheHandlerOffTheStartingThread) {
    HandoffQueue queue(kHandoffQueueCapacity);
    std::thread::id handlerThread;
    std::atomic<bool> called{false};
    HandoffListener listener(queue, HandoffKey{}, [&](auto&, auto&, auto&) {
        // The plain id is written before the atomic flag, so once the test thread sees the flag
        // true it can read the id without a race.
        handlerThread = std::this_thread::get_id();
        called = true;
    });
    listener.start();
    ASSERT_TRUE(queue.push(encode({{"p"}, "", {}})));
    ASSERT_TRUE(eventually([&] { return called.load(); }));
    EXPECT_NE(handlerThread, std::this_thread::get_id());
}

TEST(HandoffListenerDeathTest, AFailureInTheHandlerIsAPanic) {
    // The threadsafe style runs the statement in a freshly started copy of the test program, which
    // suits code that starts threads.
    GTEST_FLAG_SET(death_test_style, "threadsafe");
    // The sleep keeps the child alive while the listener thread meets the exception; if no exit
    // came by then, the statement would finish and the check would fail.
    EXPECT_EXIT(
        {
            HandoffQueue queue(kHandoffQueueCapacity);
            HandoffListener listener(queue, HandoffKey{},
                                     [](auto&, auto&, auto&) { throw std::runtime_error("boom"); });
            listener.start();
            queue.push(encode({{"p"}, "", {}}));
            std::this_thread::sleep_for(5s);
        },
        testing::ExitedWithCode(1), "panic error: boom");
}
