/*
 * Drives calls through the handler from makeCallHandler, and cancels through the one from
 * makeCancelHandler, against a bound Probe service. The JSON args give a call id and a method; the
 * handler looks the method up in the BoundMethodTable, holds the id in the CallRegistry while it
 * runs, unless it answers at once, and returns a CallValue or an error. The cancel handler shares
 * that registry and finds the running call by its id. Tests with overlapping calls start them in
 * std::async and wait on a Gate until the method has begun before they act on it.
 */
#include "core/bridge/call_handler.h"

#include <gtest/gtest.h>

#include <chrono>
#include <condition_variable>
#include <future>
#include <mutex>
#include <thread>

#include "core/json/json_scan.h"
#include "support/test_window.h"

namespace ruvo::bridge {
namespace {

using namespace std::chrono_literals;

// A one-shot gate a method can wait on, so tests control when a call ends.
class Gate {
public:
    // The gate stays open, so a wait that begins after this returns true at once. It does not
    // matter which thread comes first.
    void open() {
        std::lock_guard<std::mutex> lock(mu_);
        open_ = true;
        cv_.notify_all();
    }
    bool wait(std::chrono::milliseconds limit) {
        std::unique_lock<std::mutex> lock(mu_);
        // The predicate covers wakeups without a cause and a gate opened before the wait. The
        // result is false only if the gate is still closed when the limit passes.
        return cv_.wait_for(lock, limit, [&] { return open_; });
    }

private:
    std::mutex mu_;
    std::condition_variable cv_;
    bool open_ = false;
};

// Its gates open once and stay open, so within one Probe they can announce only the first Block
// and the first Wait. The fixture creates a new Probe for each test.
struct Probe {
    std::string Backend() { return "file"; }
    // Marked to answer at once; runs `during` while it is called.
    std::string Quick() {
        // Empty in most tests, and calling an empty std::function would throw.
        if (during) during();
        return "quick";
    }
    std::function<void()> during;
    // A default Status is success, so the page gets Nothing.
    Status Set(const std::string&, const std::string&) { return {}; }
    Result<std::string> Get(const std::string& key) {
        if (key == "broken") return Error("secrets: read: boom");
        return "value of " + key;
    }
    // Runs until the gate opens; not cancellable.
    std::string Block() {
        // Opens before the method blocks. By then the call handler has entered the id, so a test
        // that has waited on this gate can count on finding the call in the registry.
        blocked.open();
        // The limit lets the thread end even if a test fails before it opens the gate; otherwise
        // the destructor of the std::async future would wait for it without end.
        release.wait(5s);
        return "done";
    }
    // Runs until its context is cancelled (or a limit passes).
    std::string Wait(CallContext& ctx) {
        Gate cancelled;
        // Must come before waiting opens: the test cancels as soon as it sees that gate, and the
        // callback has to be in place by then.
        ctx.cancel->onCancel([&] { cancelled.open(); });
        // Also written before the gate opens. The gate's mutex makes the value visible to the test
        // thread once its wait returns. 0 stands for a call without a window.
        sawWindow = ctx.window ? ctx.window->id() : 0;
        waiting.open();
        // The two texts tell a real cancellation from a wait that merely ran out.
        return cancelled.wait(5s) ? "cancelled" : "timed out";
    }
    Gate blocked;  // Block has started
    Gate waiting;  // Wait has started
    Gate release;
    uint32_t sawWindow = 0;
};

class CallHandlerTest : public ::testing::Test {
protected:
    void SetUp() override {
        // Only Quick carries the mark. Backend is just as short but goes without it, so the tests
        // can set both ways of handling a call side by side.
        ASSERT_TRUE(table
                        .bind(ServiceBuilder<Probe>("main.Probe", probe)
                                  .method("Backend", &Probe::Backend)
                                  .method("Quick", &Probe::Quick)
                                  .answersAtOnce()
                                  .method("Set", &Probe::Set)
                                  .method("Get", &Probe::Get)
                                  .method("Block", &Probe::Block)
                                  .method("Wait", &Probe::Wait)
                                  .build())
                        .ok());
    }

    // Runs the handler on the calling thread, so a call to Block or Wait has to be wrapped in
    // std::async. Without a target the call belongs to no window.
    Result<CallValue> call(const std::string& args, int64_t method = 0, std::shared_ptr<Window> target = nullptr) {
        BridgeRequest req;
        req.object = 0;
        req.method = method;
        req.args = args;
        // As the transport hands calls on: its decoder has checked their args.
        req.argsChecked = json::validate(args).ok();
        // This is the context of the request and not the one that the method sees;
        // TheRequestEndingDoesNotCancelTheCall rests on that difference.
        CallContext requestCtx;
        return callHandler(requestCtx, req, target);
    }
    // Sends the cancel from the fixture's window. The result tells whether the cancel request
    // could be read, not whether a call with that id was found.
    Result<CallValue> cancel(const std::string& args) {
        BridgeRequest req;
        req.object = 10;
        req.method = 3;  // not examined
        req.args = args;
        CallContext requestCtx;
        return cancelHandler(requestCtx, req, window);
    }

    std::shared_ptr<Probe> probe = std::make_shared<Probe>();
    BoundMethodTable table;
    CallRegistry registry;
    // The handlers work on the table and registry above, and members are initialised in the order
    // of their declaration, so these have to stay below them.
    ObjectHandler callHandler = makeCallHandler(table, registry);
    ObjectHandler cancelHandler = makeCancelHandler(registry);
    // Its id, 1, is the number that sawWindow and cancelWindow(1) refer to.
    std::shared_ptr<Window> window = testing::makeWindow(1, "window-1");
};

// Unwraps a text answer. For anything else it returns a marker, so that the caller's comparison
// fails where std::get would throw.
std::string text(const Result<CallValue>& r) {
    EXPECT_TRUE(r.ok()) << (r.ok() ? "" : r.error().text());
    return r.ok() && std::holds_alternative<std::string>(*r) ? std::get<std::string>(*r) : "<not text>";
}

TEST_F(CallHandlerTest, CallsByNameOrId) {
    EXPECT_EQ(text(call(R"({"call-id":"a","methodName":"main.Probe.Backend"})")), "file");
    const auto getId = methodId("main.Probe.Get");
    // The id is written as a JSON number; as a string it would be refused as a decoding error.
    EXPECT_EQ(text(call(R"({"call-id":"a","methodID":)" + std::to_string(getId) + R"(,"args":["k"]})")), "value of k");
    // The name wins when both are given; keys match without regard to case.
    EXPECT_EQ(text(call(R"({"Call-ID":"a","METHODNAME":"main.Probe.Backend","methodID":)" + std::to_string(getId) +
                        R"(,"args":[]})")),
              "file");
    // A numeric call id is taken as its decimal text.
    EXPECT_EQ(text(call(R"({"call-id":7,"methodName":"main.Probe.Backend"})")), "file");

    auto nothing = call(R"({"call-id":"a","methodName":"main.Probe.Set","args":["k","v"]})");
    ASSERT_TRUE(nothing.ok());
    EXPECT_TRUE(std::holds_alternative<Nothing>(*nothing));
    // Each call gives its id back when it ends, which is also why the calls above can all use "a"
    // one after another.
    EXPECT_EQ(registry.runningCount(), 0u);
}

TEST_F(CallHandlerTest, RequestErrorsReachThePageAsText) {
    // None of these gets as far as invoking a method. The prefix shows how far it came: "Invalid
    // binding call" while the request is being read, "Binding call failed" once the options are
    // read but no such method is bound. With neither a name nor an id, the lookup is made with id
    // 0.
    const struct {
        const char* args;
        int64_t method;
        const char* text;
    } cases[] = {
        {"", 0, "Invalid binding call: missing argument 'call-id'"},
        {"null", 0, "Invalid binding call: missing argument 'call-id'"},
        {"[1]", 0, "Invalid binding call: missing argument 'call-id'"},
        {R"({"call-id":""})", 0, "Invalid binding call: missing argument 'call-id'"},
        {R"({"call-id":null,"methodName":"main.Probe.Backend"})", 0,
         "Invalid binding call: missing argument 'call-id'"},
        {R"({"call-id":"a"})", 3, "Invalid binding call: unknown method: 3"},
        {R"({"call-id":"a","methodID":"12"})", 0,
         "Invalid binding call: error parsing call options: json: cannot decode string into unsigned 32-bit integer "
         "at .methodID"},
        {R"({"call-id":"a","methodID":-1})", 0,
         "Invalid binding call: error parsing call options: json: cannot decode number -1 into unsigned 32-bit "
         "integer at .methodID"},
        {R"({"call-id":"a","methodName":5})", 0,
         "Invalid binding call: error parsing call options: json: cannot decode number into text at .methodName"},
        {R"({"call-id":"a","args":{"k":1}})", 0,
         "Invalid binding call: error parsing call options: json: cannot decode object into list of JSON values at "
         ".args"},
        {R"({"call-id":"a","methodName":"main.Probe.Nope"})", 0,
         "Binding call failed: unknown bound method name 'main.Probe.Nope'"},
        {R"({"call-id":"a","methodID":12})", 0, "Binding call failed: unknown bound method id 12"},
        {R"({"call-id":"a"})", 0, "Binding call failed: unknown bound method id 0"},
    };
    for (const auto& c : cases) {
        auto r = call(c.args, c.method);
        ASSERT_FALSE(r.ok()) << c.args;
        EXPECT_EQ(r.error().text(), c.text) << c.args;
        // With no CallFailure attached, a caller can tell a refused request from a failed
        // invocation and has only the text to pass on.
        EXPECT_EQ(r.error().find<CallFailure>(), nullptr) << c.args;
    }
    EXPECT_EQ(registry.runningCount(), 0u);
}

TEST_F(CallHandlerTest, InvocationFailuresCarryTheCallFailure) {
    // The text carries the prefixes while the JSON keeps the bare message. A TypeError is
    // introduced by "failed to call binding", a RuntimeError by "Bound method returned an error".
    // A wrong argument count has no cause key at all, where a returned error without a detail has
    // {}.
    const struct {
        const char* args;
        const char* text;
        const char* json;
    } cases[] = {
        {R"({"call-id":"a","methodName":"main.Probe.Set","args":["k"]})",
         "Binding call failed: failed to call binding: main.Probe.Set expects 2 arguments, got 1",
         R"({"message":"main.Probe.Set expects 2 arguments, got 1","kind":"TypeError"})"},
        {R"({"call-id":"a","methodName":"main.Probe.Get","args":[5]})",
         "Binding call failed: failed to call binding: could not parse argument #0: json: cannot decode number into "
         "text",
         R"({"message":"could not parse argument #0: json: cannot decode number into text","cause":{"value":"number","type":"text"},"kind":"TypeError"})"},
        {R"({"call-id":"a","methodName":"main.Probe.Get","args":["broken"]})",
         "Binding call failed: Bound method returned an error: secrets: read: boom",
         R"({"message":"secrets: read: boom","cause":{},"kind":"RuntimeError"})"},
    };
    for (const auto& c : cases) {
        auto r = call(c.args);
        ASSERT_FALSE(r.ok()) << c.args;
        EXPECT_EQ(r.error().text(), c.text);
        const auto* failure = r.error().find<CallFailure>();
        ASSERT_NE(failure, nullptr);
        EXPECT_EQ(json::dump(failure->toJson()), c.json);
    }
    EXPECT_EQ(registry.runningCount(), 0u);
}

TEST_F(CallHandlerTest, ASecondCallWithARunningIdIsAmbiguous) {
    // Needs a thread of its own, since Block does not return before release opens.
    auto first = std::async(std::launch::async,
                            [&] { return call(R"({"call-id":"dup","methodName":"main.Probe.Block"})", 0, window); });
    // From here on the first call is known to be inside the method and to hold its id.
    ASSERT_TRUE(probe->blocked.wait(5s));
    EXPECT_TRUE(registry.running("dup"));

    // Whether or not the second method answers at once.
    for (const char* name : {"main.Probe.Backend", "main.Probe.Quick"}) {
        // Sent without a window, unlike the first call. The id clashes all the same, so ids are
        // not kept apart by window.
        auto second = call(std::string(R"({"call-id":"dup","methodName":")") + name + R"("})");
        ASSERT_FALSE(second.ok()) << name;
        EXPECT_EQ(second.error().text(), "Invalid binding call: ambiguous call id: dup");
        // The refused call must not take the id of the running one with it when it ends.
        EXPECT_TRUE(registry.running("dup"));
    }

    probe->release.open();
    EXPECT_EQ(text(first.get()), "done");
    EXPECT_FALSE(registry.running("dup"));
    // The registry's record of the window must go with the window's last call.
    EXPECT_EQ(registry.windowCount(), 0u);
}

TEST_F(CallHandlerTest, AMethodThatAnswersAtOnceHoldsNoId) {
    // A call starting meanwhile under the same id (here: from within) is not made ambiguous by
    // it; nothing could cancel it before it ends anyway.
    Result<CallValue> inner = Error("not run");
    // Runs inside Quick on this same thread, so the inner call is nested in the outer one, with
    // the same id and the same window.
    probe->during = [&] {
        EXPECT_FALSE(registry.running("q"));
        // Backend is not marked and so does hold "q" while it runs. If Quick held the id as well,
        // this call would be refused as ambiguous.
        inner = call(R"({"call-id":"q","methodName":"main.Probe.Backend"})", 0, window);
    };
    EXPECT_EQ(text(call(R"({"call-id":"q","methodName":"main.Probe.Quick"})", 0, window)), "quick");
    EXPECT_EQ(text(inner), "file");
    EXPECT_EQ(registry.runningCount(), 0u);
}

TEST_F(CallHandlerTest, CancelReachesAContextTakingMethod) {
    // Wait blocks until it is cancelled, so the test thread has to stay free to send the cancel.
    auto running = std::async(std::launch::async,
                              [&] { return call(R"({"call-id":"c1","methodName":"main.Probe.Wait"})", 0, window); });
    ASSERT_TRUE(probe->waiting.wait(5s));
    EXPECT_EQ(probe->sawWindow, 1u);

    // An id that matches no running call is not an error: the call may have ended before its
    // cancel came in. The answer is the same Nothing as for a cancel that found its call, and c1
    // goes on waiting.
    auto unknown = cancel(R"({"call-id":"other"})");
    ASSERT_TRUE(unknown.ok());
    EXPECT_TRUE(std::holds_alternative<Nothing>(*unknown));

    auto cancelled = cancel(R"({"call-id":"c1"})");
    ASSERT_TRUE(cancelled.ok());
    EXPECT_TRUE(std::holds_alternative<Nothing>(*cancelled));
    // get() waits for the method to return, so the count below is taken after the id has been
    // given back.
    EXPECT_EQ(text(running.get()), "cancelled");
    EXPECT_EQ(registry.runningCount(), 0u);

    // A cancel without any id is refused, unlike one with an unknown id.
    auto missing = cancel("{}");
    ASSERT_FALSE(missing.ok());
    EXPECT_EQ(missing.error().text(), "Invalid binding call: missing argument 'call-id'");
}

TEST_F(CallHandlerTest, TheRequestEndingDoesNotCancelTheCall) {
    // Built by hand and not through call(), because the test needs to hold the request's context
    // in order to cancel it.
    BridgeRequest req;
    req.args = R"({"call-id":"r","methodName":"main.Probe.Wait"})";
    CallContext requestCtx;
    auto running = std::async(std::launch::async, [&] { return callHandler(requestCtx, req, window); });
    ASSERT_TRUE(probe->waiting.wait(5s));
    requestCtx.cancel->cancel();
    // Still running after 200 ms is the wanted outcome. Had the request's token been passed on to
    // the method, Wait would have returned by now.
    EXPECT_EQ(running.wait_for(200ms), std::future_status::timeout);
    // The call can still be cancelled by its id, which also ends the thread well before the 5 s
    // limit in Wait.
    ASSERT_TRUE(cancel(R"({"call-id":"r"})").ok());
    EXPECT_EQ(text(running.get()), "cancelled");
}

TEST_F(CallHandlerTest, DestroyingAWindowCancelsItsCalls) {
    auto waiting = std::async(std::launch::async,
                              [&] { return call(R"({"call-id":"w1","methodName":"main.Probe.Wait"})", 0, window); });
    ASSERT_TRUE(probe->waiting.wait(5s));
    auto blocking = std::async(std::launch::async,
                               [&] { return call(R"({"call-id":"w2","methodName":"main.Probe.Block"})", 0, window); });
    ASSERT_TRUE(probe->blocked.wait(5s));
    // Both methods have announced themselves through their gates, so both ids must be held at this
    // point.
    EXPECT_EQ(registry.runningCount(), 2u);

    // Done while both calls run and before release opens, so Block is still inside its method when
    // its window's calls are cancelled. Only Wait takes a context through which it can notice.
    registry.cancelWindow(1);
    EXPECT_EQ(text(waiting.get()), "cancelled");
    // A method without a context runs to its end and still answers.
    probe->release.open();
    EXPECT_EQ(text(blocking.get()), "done");
    EXPECT_EQ(registry.runningCount(), 0u);
    EXPECT_EQ(registry.windowCount(), 0u);
}

TEST(CallAtOnceCheck, FollowsTheMarkOfTheMethodTheArgsName) {
    BoundMethodTable table;
    auto probe = std::make_shared<Probe>();
    ASSERT_TRUE(table
                    .bind(ServiceBuilder<Probe>("main.Probe", probe)
                              .method("Backend", &Probe::Backend)
                              .answersAtOnce()
                              .method("Get", &Probe::Get)
                              .build())
                    .ok());
    // The check decides from the args before the call is made, so it must settle on the same
    // method as the call does. If it read a repeated key differently, an unmarked method such as
    // Get could pass for a quick one.
    const auto atOnce = makeCallAtOnceCheck(table);
    const std::string backendId = std::to_string(methodId("main.Probe.Backend"));
    struct Case {
        std::string args;
        bool atOnce;
    };
    // Several cases have no call-id and still expect true: the check looks for the method and
    // leaves a missing id for the call to refuse. With MethodName given as Backend, then Get, then
    // Backend again, the last one counts and the result is true.
    const Case cases[] = {
        {R"({"call-id":"a","methodName":"main.Probe.Backend"})", true},
        {R"({"call-id":"a","methodID":)" + backendId + "}", true},
        {R"({"call-id":"a","methodName":"main.Probe.Get","args":["k"]})", false},
        // The name wins over the id, as in the call itself.
        {R"({"call-id":"a","methodName":"main.Probe.Get","methodID":)" + backendId + "}", false},
        {R"({"call-id":"a","methodName":"main.Probe.Missing"})", false},
        {R"({"call-id":"a","methodName":7})", false},
        {R"(["main.Probe.Backend"])", false},
        {"not json", false},
        // Where a key repeats, in any case, the last one names the method, as in the call.
        {R"({"methodName":"main.Probe.Get","methodName":"main.Probe.Backend"})", true},
        {R"({"methodName":"main.Probe.Backend","METHODNAME":"main.Probe.Get"})", false},
        {R"({"MethodName":"main.Probe.Backend","methodName":"main.Probe.Get","MethodName":"main.Probe.Backend"})",
         true},
        {R"({"methodName":null,"methodID":)" + backendId + "}", true},
        // Escapes and numbers in other forms read as the call reads them.
        {R"({"methodName":"main.Probe.Back\u0065nd"})", true},
        {R"({"method\u004eame":"main.Probe.Backend"})", true},
        {R"({"method\u004eame":"main.Probe.Get","methodName":"main.Probe.Backend"})", true},
        {R"({"methodID":)" + backendId + ".0}", true},
        {R"({"methodID":")" + backendId + R"("})", false},
        {R"({"methodID":-1})", false},
        // Args the call would refuse make it no quick call.
        {R"({"methodName":"main.Probe.Backend","args":{}})", false},
        {R"({"methodName":"main.Probe.Backend","args":null})", true},
        {R"({"methodName":"main.Probe.Backend",})", false},
    };
    for (const auto& c : cases) {
        BridgeRequest req;
        req.args = c.args;
        EXPECT_EQ(atOnce(req), c.atOnce) << c.args;
        // Args the decoder has checked are read the same way, without checking them again.
        if (json::validate(c.args).ok()) {
            // The flag promises valid JSON, so it is set only for cases that validate accepts.
            // Cases such as "not json" are tried without it alone.
            req.argsChecked = true;
            EXPECT_EQ(atOnce(req), c.atOnce) << "checked: " << c.args;
        }
    }
}

// Small calls in the plain form are read without building their args as JSON values; every
// form must come out of the call exactly as from the full reading: the same answer, the same
// error text, the same argument values.
TEST_F(CallHandlerTest, PlainAndFullReadingsAnswerAlike) {
    const std::string getId = std::to_string(methodId("main.Probe.Get"));
    // 71680 characters, which makes one case far larger than the others.
    const std::string longKey(70 * 1024, 'k');
    // The cases list no expected answers, because the two readings are compared with each other. A
    // new form of args can be added as one line.
    const std::string cases[] = {
        R"({"call-id":"a","methodName":"main.Probe.Backend"})",
        R"({"call-id":"a","methodName":"main.Probe.Backend","args":[]})",
        R"({"call-id":"a","methodName":"main.Probe.Backend","args":[ ]})",
        R"({"call-id":"a","methodName":"main.Probe.Backend","args":null})",
        R"({"call-id":"a","methodID":)" + getId + R"(,"args":["k"]})",
        R"({ "CALL-ID" : "a" , "MethodName" : "main.Probe.Get" , "Args" : [ "k\u00e9\"" ] })",
        R"({"call-id":"a","methodName":"main.Probe.Get","args":["x"],"args":["y"]})",
        R"({"call-id":"a","methodName":"main.Probe.Get","methodName":"main.Probe.Backend"})",
        R"({"call-id":"a","methodName":null,"methodID":)" + getId + R"(,"args":["k"]})",
        R"({"call-id":"a","methodName":"main.Probe.Get","args":["k","extra"]})",
        R"({"call-id":"a","methodName":"main.Probe.Get","args":[7]})",
        R"({"call-id":"a","methodName":"main.Probe.Get","args":["broken"]})",
        R"({"call-id":"a","methodName":"main.Probe.Get","args":{}})",
        R"({"call-id":"a","methodName":"main.Probe.Get","args":"k"})",
        R"({"call-id":"a","methodName":"main.Probe.Missing"})",
        R"({"call-id":"a","methodID":12345})",
        R"({"call-id":"a","methodName":7})",
        R"({"call-id":"","methodName":"main.Probe.Backend"})",
        R"({"call-id":null,"methodName":"main.Probe.Backend"})",
        R"({"call-id":7,"methodName":"main.Probe.Backend"})",
        R"({"call-id":"\u0061","methodName":"main.Probe.Backend"})",
        R"({"call\u002did":"a","methodName":"main.Probe.Backend"})",
        R"({"methodName":"main.Probe.Backend"})",
        R"({"call-id":"a","methodName":"main.Probe.Get","args":[")" + longKey + R"("]})",
        R"(["main.Probe.Backend"])",
        R"(null)",
        "",
    };
    for (const std::string& args : cases) {
        // The other number sends every case down the handler's way for a method number other than
        // the usual 0, where the two readings must agree as well.
        for (const int64_t method : {0, 1}) {
            BridgeRequest full;
            full.object = 0;
            full.method = method;
            full.args = args;
            BridgeRequest plain = full;
            // This flag is the only difference between the two requests. Empty args are marked
            // without asking validate, so that a request without args is compared too.
            plain.argsChecked = args.empty() || json::validate(args).ok();
            CallContext ctx;
            const auto a = callHandler(ctx, full, nullptr);
            // Runs after the first call has ended. Most cases share the id "a", so an id that was
            // not given back would show up here as an ambiguous call.
            const auto b = callHandler(ctx, plain, nullptr);
            // Cut to 200 characters so that the long key does not fill the failure message.
            const std::string what = args.substr(0, 200) + " method " + std::to_string(method);
            ASSERT_EQ(a.ok(), b.ok()) << what;
            if (!a.ok()) {
                EXPECT_EQ(a.error().text(), b.error().text()) << what;
                continue;
            }
            // index() tells which alternative of the CallValue is held, so an answer that changes
            // from text to Nothing is caught before the contents are compared.
            ASSERT_EQ(a->index(), b->index()) << what;
            // Backend and Get, the methods bound under the names used here, both answer with text,
            // so comparing strings covers the contents of every successful case.
            if (std::holds_alternative<std::string>(*a)) {
                EXPECT_EQ(std::get<std::string>(*a), std::get<std::string>(*b)) << what;
            }
        }
    }
    // Refused and failed calls must leave no id behind either, in both readings.
    EXPECT_EQ(registry.runningCount(), 0u);
}

}  // namespace
}  // namespace ruvo::bridge
