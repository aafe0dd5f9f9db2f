/*
 * Exercises the dispatcher directly, with requests built by hand and no HTTP layer in between. A
 * call first has its target window resolved, then goes to the handler installed for its object,
 * and comes back as a value or as an error with a fixed wording. The fixture's handlers record the
 * window they were given, which separates a refused call from one that ran without a window. Later
 * tests cover objects without a handler, handlers that throw, and calls made once the GUI loop has
 * ended.
 */
#include "core/bridge/runtime_dispatcher.h"

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <set>
#include <stdexcept>

#include "core/bridge/protocol.h"
#include "core/tasks/gui_thread.h"
#include "support/test_window.h"

namespace ruvo::bridge {
namespace {

using ruvo::testing::makeWindow;
using ::testing::HasSubstr;

// An empty window name and a window id of 0 both mean that the caller named no window.
BridgeRequest request(int64_t object, int64_t method, std::string windowName = "", uint32_t windowId = 0,
                      std::string args = "", std::string clientId = "") {
    BridgeRequest r;
    r.object = object;
    r.method = method;
    r.windowName = std::move(windowName);
    r.windowId = windowId;
    r.args = std::move(args);
    r.clientId = std::move(clientId);
    return r;
}

class DispatcherTest : public ::testing::Test {
protected:
    // Log output goes into a vector, so tests can count and read the lines. The vector is declared
    // before the logger and therefore exists for as long as the logger may write to it.
    DispatcherTest() : log_(log::Format::Layer, [this](std::string_view line) { lines_.emplace_back(line); }) {
        dispatcher_.setLogger(log_);
    }

    // Installs a handler on `object` that records the target it was given and answers its name.
    void recordTarget(int64_t object) {
        dispatcher_.setHandler(object, [this](CallContext&, const BridgeRequest&, const std::shared_ptr<Window>& w) {
            seen_ = w;
            called_ = true;
            return Result<CallValue>(CallValue(std::string(w ? w->name() : "<none>")));
        });
    }

    // Every call of a test shares one context, so the window found in it is that of the latest
    // call.
    Result<CallValue> call(BridgeRequest req) { return dispatcher_.handle(ctx_, req); }

    // Order matters here: the dispatcher is built from the registry and destroyed before both it
    // and the logger.
    WindowRegistry windows_;
    std::vector<std::string> lines_;
    log::Logger log_;
    RuntimeDispatcher dispatcher_{windows_};
    CallContext ctx_;
    std::shared_ptr<Window> seen_;
    // Tells a handler that never ran from one that ran and received no window, as both leave the
    // recorded window null.
    bool called_ = false;
};

TEST_F(DispatcherTest, ResolvesTargetByNameThenIdThenAnyWindow) {
    windows_.add(makeWindow(1, "window-1"));
    windows_.add(makeWindow(2, "second"));
    recordTarget(6);

    struct Case {
        std::string name;
        uint32_t id;
        std::string expect;
    };
    const Case cases[] = {
        {"second", 1, "second"},  // the name wins over the id
        {"", 2, "second"},
        {"", 0, "window-1"},  // none given: any open window
    };
    for (const auto& c : cases) {
        auto r = call(request(6, 0, c.name, c.id));
        ASSERT_TRUE(r.ok()) << c.name << "/" << c.id;
        EXPECT_EQ(std::get<std::string>(*r), c.expect) << c.name << "/" << c.id;
        // The resolved window is also placed in the call's context, and must be the very one
        // passed to the handler.
        EXPECT_EQ(ctx_.window, seen_);
    }
}

// Handlers are installed for every object, so a refusal can come only from the missing window. The
// error reports what the caller asked for: the name if one was given, else the id, else nothing
// between the quotes.
TEST_F(DispatcherTest, MissingWindowFailsForObjectsThatNeedOne) {
    for (int64_t object = 0; object < protocol::object::kCount; ++object) recordTarget(object);

    struct Case {
        std::string name;
        uint32_t id;
        std::string reported;
    };
    const Case cases[] = {{"ghost", 0, "ghost"}, {"", 9, "9"}, {"", 0, ""}};
    for (const auto& c : cases) {
        for (int64_t object = 0; object < protocol::object::kCount; ++object) {
            // Reset for each object, or a call that ran in an earlier pass would hide one that
            // didn't run now.
            called_ = false;
            auto r = call(request(object, 0, c.name, c.id));
            // Call, Application, Events and System, the objects that the protocol table serves
            // without a window.
            const bool optional = object == 0 || object == 2 || object == 3 || object == 8;
            if (optional) {
                ASSERT_TRUE(r.ok()) << object;
                EXPECT_TRUE(called_);
                EXPECT_EQ(std::get<std::string>(*r), "<none>");
            } else {
                ASSERT_FALSE(r.ok()) << object;
                EXPECT_FALSE(called_);
                EXPECT_EQ(r.error().text(), "Invalid runtime call: window '" + c.reported + "' not found");
            }
        }
    }
}

// System needs no window, so an id that matches nothing is logged as an error but doesn't stop the
// call. With a window of that id open, nothing is logged.
TEST_F(DispatcherTest, UnknownWindowIdIsLoggedAndTheCallProceeds) {
    recordTarget(8);
    auto r = call(request(8, 1, "", 9));
    ASSERT_TRUE(r.ok());
    ASSERT_EQ(lines_.size(), 1u);
    EXPECT_THAT(lines_[0], HasSubstr("Window ID not found:"));
    EXPECT_THAT(lines_[0], HasSubstr("id=9"));
    EXPECT_THAT(lines_[0], HasSubstr("ERR"));

    lines_.clear();
    windows_.add(makeWindow(9, "nine"));
    ASSERT_TRUE(call(request(8, 1, "", 9)).ok());
    EXPECT_TRUE(lines_.empty());
}

TEST_F(DispatcherTest, UnknownObject) {
    // A window is open so that the refusal can't be blamed on a missing one.
    windows_.add(makeWindow(1, "window-1"));
    // 13 is one past the last object, 12.
    for (int64_t object : {int64_t{13}, int64_t{-1}, int64_t{99}}) {
        auto r = call(request(object, 0));
        ASSERT_FALSE(r.ok());
        EXPECT_EQ(r.error().text(), "Invalid runtime call: unknown object " + std::to_string(object));
    }
}

// No handler is installed at all, so each object falls back to the unknown-method error of the
// protocol table. That holds even for a method number the table does know, as for CancelCall with
// 0.
TEST_F(DispatcherTest, ObjectsWithoutHandlerAnswerTheirUnknownMethodError) {
    windows_.add(makeWindow(1, "window-1"));
    struct Case {
        int64_t object;
        int64_t method;
        std::string text;
    };
    const Case cases[] = {
        {0, 4, "Invalid binding call: unknown method: 4"},
        {1, 2, "Invalid clipboard call: unknown method: 2"},
        {2, 3, "Invalid application call: unknown method 3"},
        {3, 1, "Invalid events call: unknown method: 1"},
        {4, 1, "Invalid context menu call: unknown method: 1"},
        {5, 6, "Invalid dialog call: unknown method: 6"},
        {6, 53, "Invalid window call: Unknown method 53"},
        {7, 5, "Invalid screens call: Unknown method: 5"},
        {8, 4, "Invalid system call: unknown method: 4"},
        {9, 1, "Invalid browser call: unknown method: 1"},
        {10, 0, "Invalid binding call: unknown method: 0"},
        {11, 0, "Invalid iOS call: iOS methods not available on this platform"},
        {12, 7, "Invalid Android call: Android methods not available on this platform"},
    };
    for (const auto& c : cases) {
        auto r = call(request(c.object, c.method));
        ASSERT_FALSE(r.ok()) << c.object;
        EXPECT_EQ(r.error().text(), c.text);
        // The error carries its category and message separately as well. Joined with a colon and a
        // space they must give the full text, so the two forms can't drift apart.
        const auto* detail = r.error().find<BridgeErrorDetail>();
        ASSERT_NE(detail, nullptr);
        EXPECT_EQ(c.text, detail->category + ": " + detail->message);
    }
}

TEST_F(DispatcherTest, InstalledHandlerGetsTheRequestAndItsResultComesBack) {
    windows_.add(makeWindow(1, "window-1"));
    BridgeRequest got;
    // The request arrives by reference, so it is copied to be examined after the call has
    // returned.
    dispatcher_.setHandler(3, [&](CallContext&, const BridgeRequest& req, const std::shared_ptr<Window>&) {
        got = req;
        return Result<CallValue>(CallValue(json::OrderedJson(true)));
    });
    auto r = call(request(3, 0, "", 0, R"({"name":"x"})", "c1"));
    ASSERT_TRUE(r.ok());
    EXPECT_EQ(std::get<json::OrderedJson>(*r), json::OrderedJson(true));
    EXPECT_EQ(got.args, R"({"name":"x"})");
    EXPECT_EQ(got.clientId, "c1");

    // Installing a second handler for the same object replaces the first.
    dispatcher_.setHandler(3,
                           [](CallContext&, const BridgeRequest&, const std::shared_ptr<Window>&) -> Result<CallValue> {
                               return bridgeError(category::kEvents, "missing event name");
                           });
    auto e = call(request(3, 0));
    ASSERT_FALSE(e.ok());
    EXPECT_EQ(e.error().text(), "Invalid events call: missing event name");
}

TEST_F(DispatcherTest, FaultInHandlerIsAnsweredAndServingGoesOn) {
    windows_.add(makeWindow(1, "window-1"));
    dispatcher_.setHandler(
        8, [](CallContext&, const BridgeRequest& req, const std::shared_ptr<Window>&) -> Result<CallValue> {
            if (req.method == 0) throw std::runtime_error("boom");
            // An int doesn't derive from std::exception, so only a catch-all handler can stop it.
            if (req.method == 1) throw 42;  // not even an exception type
            return CallValue(Nothing{});
        });
    for (int64_t method : {0, 1}) {
        auto r = call(request(8, method));
        ASSERT_FALSE(r.ok());
        // Both throws give the same fixed text: the word boom from the exception appears neither
        // in the message nor as a cause.
        EXPECT_EQ(r.error().text(), "Invalid runtime call: runtime panic detected!");
        EXPECT_EQ(r.error().cause(), nullptr);
    }
    EXPECT_TRUE(call(request(8, 2)).ok());
}

}  // namespace
}  // namespace ruvo::bridge

namespace ruvo::bridge {
namespace {

// Once the GUI loop has ended, window operations silently do nothing; the call that asked for
// one must be answered with an error, not with the zero value as if it had worked.
TEST_F(DispatcherTest, CallsFinishingAfterTheGuiLoopHasEndedAreErrors) {
    // The calls below run on this thread, which is marked as the GUI thread first.
    markGuiThread();
    windows_.add(makeWindow(1, "window-1"));
    recordTarget(protocol::object::kWindow);
    ASSERT_TRUE(call(request(protocol::object::kWindow, 0, "window-1")).ok());

    markLoopEnded();
    const Result<CallValue> late = call(request(protocol::object::kWindow, 0, "window-1"));
    // Undone before the assertions: a failing ASSERT leaves the test at once, and the mark lives
    // outside the fixture, so it would stay set for tests run later in the same process.
    markLoopStarting();
    ASSERT_FALSE(late.ok());
    EXPECT_THAT(late.error().text(), HasSubstr("the shell is shutting down: the call was not run"));
    // The same call works before the loop ends and again after it restarts, so the mark alone
    // makes the difference.
    EXPECT_TRUE(call(request(protocol::object::kWindow, 0, "window-1")).ok());
}

}  // namespace
}  // namespace ruvo::bridge
