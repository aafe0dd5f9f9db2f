/*
 * Exercises the path of a page event from a bridge request through the handler and the event bus
 * to the scripts run in each window. The fixture registers two windows on one bus, and tests read
 * back the scripts those windows were given. Hooks run ahead of listeners and pages and can cancel
 * an event, which the handler reports as true. Listener counts are read after a wait, as a count
 * taken straight after an emit could be too early.
 */
#include "core/page_objects/events_object.h"

#include <gtest/gtest.h>

#include <chrono>
#include <condition_variable>
#include <mutex>
#include <thread>
#include <vector>

#include "support/eventually.h"
#include "support/test_window.h"

using ruvo::testing::eventually;

namespace ruvo::page_objects {

using bridge::BridgeEvent;
using bridge::BridgeRequest;
using bridge::CallContext;
using bridge::CallValue;
using bridge::EventBus;
using bridge::ObjectHandler;

namespace {

using ScriptWindow = testing::TestWindow;

// Member order matters: the bus is built on the registry and the handler on the bus, so each must
// be constructed before the next and outlive it.
struct Fixture {
    WindowRegistry windows;
    EventBus bus{windows};
    ObjectHandler handler = makeEventsHandler(bus);
    std::shared_ptr<ScriptWindow> w1 = testing::makeWindow(1, "window-1", "http://127.0.0.1:1");
    std::shared_ptr<ScriptWindow> w2 = testing::makeWindow(2, "window-2", "http://127.0.0.1:1");
    Fixture() {
        windows.add(w1);
        windows.add(w2);
    }
    // The target stands for the calling window; left null, the event carries no sender.
    Result<CallValue> emit(const std::string& args, int64_t method = 0, std::shared_ptr<Window> target = nullptr) {
        CallContext ctx;
        BridgeRequest req;
        req.object = 3;
        req.method = method;
        req.args = args;
        return handler(ctx, req, target);
    }
};

// The exact script a window should be given for one event. Its guard makes the script do nothing
// in a page where the dispatch function is not defined.
std::string delivery(const std::string& json) {
    return "if(window._quarn&&window._quarn.dispatchQuarnEvent){window._quarn.dispatchQuarnEvent(" + json + ");}";
}

TEST(EventsObject, EmitAnswersFalseAndReachesEveryPageWithSender) {
    Fixture f;
    auto r = f.emit(R"({"name":"x","data":{"a":1}})", 0, f.w1);
    ASSERT_TRUE(r.ok()) << r.error().text();
    // False means the event was not cancelled; the sending window gets its own event back too.
    EXPECT_EQ(std::get<json::OrderedJson>(*r), false);
    const auto expected = delivery(R"({"name":"x","data":{"a":1},"sender":"window-1"})");
    EXPECT_EQ(f.w1->waitForScripts(1), std::vector<std::string>{expected});
    EXPECT_EQ(f.w2->waitForScripts(1), std::vector<std::string>{expected});
}

TEST(EventsObject, NullDataAndEmptyNameAreDelivered) {
    Fixture f;
    // The upper-case key is accepted as the name. An explicit null counts as data, whereas leaving
    // data out is refused in the table further down.
    ASSERT_TRUE(f.emit(R"({"NAME":"","data":null})").ok());
    EXPECT_EQ(f.w1->waitForScripts(1), std::vector<std::string>{delivery(R"({"name":"","data":null})")});
}

TEST(EventsObject, PagesSeeEventsInEmitOrder) {
    Fixture f;
    std::vector<std::string> expected;
    for (int i = 0; i < 50; ++i) {
        ASSERT_TRUE(f.emit(R"({"name":"e)" + std::to_string(i) + R"(","data":)" + std::to_string(i) + "}").ok());
        expected.push_back(delivery(R"({"name":"e)" + std::to_string(i) + R"(","data":)" + std::to_string(i) + "}"));
    }
    // Comparing the whole list catches a swapped, lost or doubled event, not just a wrong count.
    EXPECT_EQ(f.w1->waitForScripts(50), expected);
}

TEST(EventsObject, RefusalsCarryTheirMessages) {
    struct Case {
        std::string args;
        int64_t method;
        std::string prefix;
    };
    // JSON null parses and then lacks a name, while a name of the wrong type or unreadable text
    // fails in parsing. Those parse messages continue with details, so their rows hold just the
    // beginning.
    const Case cases[] = {
        {R"({"name":"x"})", 0, "Invalid events call: error parsing event data"},
        {R"({"data":1})", 0, "Invalid events call: missing event name"},
        {"null", 0, "Invalid events call: missing event name"},
        {R"({"name":5,"data":1})", 0, "Invalid events call: error parsing event: "},
        {"not json", 0, "Invalid events call: error parsing event: "},
        {"", 0, "Invalid events call: error parsing event: "},
        {R"({"name":"x","data":1})", 1, "Invalid events call: unknown method: 1"},
    };
    for (const auto& c : cases) {
        Fixture f;
        auto r = f.emit(c.args, c.method);
        ASSERT_FALSE(r.ok()) << c.args;
        // Searching backwards from position 0 can match at the start alone, which makes this a
        // prefix test.
        EXPECT_EQ(r.error().text().rfind(c.prefix, 0), 0u) << c.args << " -> " << r.error().text();
    }
}

TEST(EventBus, HookCancelStopsListenersAndPages) {
    Fixture f;
    std::atomic<int> heard{0};
    f.bus.on("x", [&](const auto&) { ++heard; });
    auto removeHook = f.bus.registerHook("x", [](const std::shared_ptr<BridgeEvent>& e) { e->cancel(); });
    auto r = f.emit(R"({"name":"x","data":1})");
    ASSERT_TRUE(r.ok());
    EXPECT_EQ(std::get<json::OrderedJson>(*r), true);
    removeHook();
    ASSERT_TRUE(f.emit(R"({"name":"x","data":2})").ok());
    // The first script to arrive belongs to the second event, which shows that the cancelled one
    // never reached the page.
    EXPECT_EQ(f.w1->waitForScripts(1), std::vector<std::string>{delivery(R"({"name":"x","data":2})")});
    eventually([&] { return heard.load() >= 1; });
    // One delivery came from the second emit; had the cancelled event been heard as well, the
    // count would be 2.
    EXPECT_EQ(heard.load(), 1);
}

TEST(EventBus, LimitedListenerIsRemovedAfterItsLastDelivery) {
    Fixture f;
    std::atomic<int> heard{0};
    // The final argument is the number of deliveries after which the listener goes away.
    f.bus.onMultiple(
        "x", [&](const auto&) { ++heard; }, 2);
    for (int i = 0; i < 4; ++i) ASSERT_TRUE(f.emit(R"({"name":"x","data":0})").ok());
    f.w1->waitForScripts(4);
    // A delivery that must not happen cannot be waited for, so a fixed pause gives a third one
    // time to show up. The page still receives all four events.
    std::this_thread::sleep_for(std::chrono::milliseconds(100));
    EXPECT_EQ(heard.load(), 2);
}

}  // namespace
}  // namespace ruvo::page_objects
