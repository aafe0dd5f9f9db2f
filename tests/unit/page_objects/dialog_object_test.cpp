/*
 * Tests the dialog handler from JSON options to the text a page receives, with a fake desktop in
 * place of real windows. The fake records each message plan and file request, and either answers
 * at once from preset values or, with holdMessages set, keeps message dialogs open until
 * answerHeld is called. The first tests wait for their answers inside the call; the later ones
 * hold dialogs open to check overlapping calls, answers delivered through a completion, and the
 * limit on dialogs shown per window.
 */
#include "core/page_objects/dialog_object.h"

#include <gtest/gtest.h>

#include <chrono>
#include <condition_variable>
#include <mutex>
#include <optional>
#include <thread>
#include <vector>

#include "core/bridge/protocol.h"
#include "core/page_objects/message_dialog_queue.h"
#include "support/fake_desktop.h"
#include "support/handler_call.h"
#include "support/test_window.h"

namespace ruvo::page_objects {

namespace protocol = bridge::protocol;
using bridge::BridgeRequest;
using bridge::CallCompletion;
using bridge::CallContext;
using bridge::CallValue;
using bridge::ObjectHandler;

namespace {

using ruvo::testing::answerText;
using ruvo::testing::callObject;
namespace m = protocol::method::dialog;

class DialogObject : public ::testing::Test {
protected:
    // Uses the waiting form of a call: it returns only when the dialog has been answered, so a
    // test that holds messages must run it on another thread.
    std::string call(int64_t method, std::string args) {
        return answerText(callObject(handler_, protocol::object::kDialog, method, std::move(args), window_));
    }
    ruvo::testing::FakeDesktop desktop_;
    ObjectHandler handler_ = makeDialogHandler(desktop_);
    // The number 4 is what the attachment checks later expect for a dialog tied to this window.
    std::shared_ptr<Window> window_ = ruvo::testing::makeWindow(4, "main");
};

// The chosen value is an index into the buttons, and the answer is that button's label: index 1 of
// Yes and No gives No. With no buttons, whether left out or an empty list, a single OK button is
// supplied. Closing without a choice gives empty text, not an error.
TEST_F(DialogObject, MessageDialogsAnswerTheLabelOfTheButtonChosen) {
    const std::string yesNo =
        R"({"Title":"Sure?","Message":"It goes.","Buttons":[{"Label":"Yes"},{"Label":"No","IsDefault":true}]})";
    struct Case {
        int64_t method;
        std::string args;
        std::optional<size_t> chosen;
        std::string answer;
    };
    const Case cases[] = {
        {m::kQuestion, yesNo, 0, "Yes"},
        {m::kQuestion, yesNo, 1, "No"},
        {m::kQuestion, yesNo, std::nullopt, ""},  // closed without a button
        {m::kInfo, "{}", 0, "OK"},
        {m::kInfo, "null", std::nullopt, ""},
        {m::kWarning, R"({"buttons":[{"label":"Go","iscancel":true}],"dialogtype":3})", 0, "Go"},
        {m::kError, R"({"Buttons":[]})", 0, "OK"},
    };
    for (const Case& c : cases) {
        desktop_.messageAnswer = c.chosen;
        EXPECT_EQ(call(c.method, c.args), c.answer) << c.args;
    }
    // One plan per row, in row order, so the indexes below are row numbers.
    ASSERT_EQ(desktop_.plans.size(), std::size(cases));
    EXPECT_EQ(desktop_.plans[0].kind, MessageKind::Question);
    EXPECT_EQ(desktop_.plans[0].title, "Sure?");
    EXPECT_EQ(desktop_.plans[0].message, "It goes.");
    EXPECT_EQ(desktop_.plans[0].defaultButton, 1u);
    EXPECT_EQ(desktop_.plans[5].kind, MessageKind::Warning);  // the method decides, not DialogType
    EXPECT_EQ(desktop_.plans[5].cancelButton, 0u);
    EXPECT_EQ(desktop_.plans[6].kind, MessageKind::Error);
}

// A value of the wrong type anywhere in the options fails the whole call, even inside a button or
// filter. An empty argument string fails as well, although other tests here show null being
// accepted as no options.
TEST_F(DialogObject, UndecodableOptionsFailBeforeAnythingIsShown) {
    const std::string prefix = "error: Invalid dialog call: error parsing dialog options: ";
    struct Case {
        int64_t method;
        std::string args;
    };
    const Case cases[] = {
        {m::kInfo, ""},
        {m::kInfo, "{"},
        {m::kInfo, "[]"},
        {m::kInfo, R"({"Title":5})"},
        {m::kQuestion, R"({"Buttons":{}})"},
        {m::kQuestion, R"({"Buttons":["Yes"]})"},
        {m::kQuestion, R"({"Buttons":[{"IsDefault":"yes"}]})"},
        {m::kWarning, R"({"DialogType":"warning"})"},
        {m::kOpenFile, R"({"ShowHiddenFiles":1})"},
        {m::kOpenFile, R"({"Filters":[{"Pattern":3}]})"},
        {m::kOpenFile, R"({"AllowsMultipleSelection":"true"})"},
        {m::kSaveFile, R"({"Filename":false})"},
        {m::kSaveFile, ""},
    };
    for (const Case& c : cases) {
        const std::string got = call(c.method, c.args);
        EXPECT_EQ(got.substr(0, prefix.size()), prefix) << c.args << " -> " << got;
        EXPECT_GT(got.size(), prefix.size()) << c.args;
    }
    // The fake keeps its records over the whole loop, so this covers all the rows above.
    EXPECT_TRUE(desktop_.plans.empty());
    EXPECT_TRUE(desktop_.requests.empty());
    EXPECT_EQ(call(6, "{}"), "error: Invalid dialog call: unknown method: 6");
}

TEST_F(DialogObject, FileChoosersTakeTheirOptionsAndAnswerPaths) {
    // Two paths are returned even to single selection calls, which shows that those answer the
    // first path only, as plain text.
    desktop_.chooserAnswer = {"/tmp/a.txt", "/tmp/b c.txt"};
    EXPECT_EQ(
        call(m::kOpenFile, R"({"Title":"Pick","Directory":"/tmp","ButtonText":"_Use",)"
                           R"("Filters":[{"DisplayName":"Text","Pattern":"*.txt;*.md"}],"ShowHiddenFiles":true})"),
        "/tmp/a.txt");
    // Multiple selection changes the form of the answer to a JSON array, which keeps the space in
    // the second path unambiguous.
    EXPECT_EQ(call(m::kOpenFile, R"({"AllowsMultipleSelection":true})"), R"(["/tmp/a.txt","/tmp/b c.txt"])");
    EXPECT_EQ(call(m::kOpenFile, R"({"CanChooseDirectories":true,"Detached":true})"), "/tmp/a.txt");
    EXPECT_EQ(call(m::kSaveFile, R"({"Filename":"x.txt","AllowOtherFileTypes":false})"), "/tmp/a.txt");

    desktop_.chooserAnswer = {};
    EXPECT_EQ(call(m::kOpenFile, "{}"), "");
    // With nothing chosen, a multiple selection answers null rather than an empty array, while the
    // single forms answer empty text.
    EXPECT_EQ(call(m::kOpenFile, R"({"AllowsMultipleSelection":true})"), "null");
    EXPECT_EQ(call(m::kSaveFile, "null"), "");

    const auto& r = desktop_.requests;
    // Four calls with paths and three without. The size is asserted before the requests are
    // indexed in call order.
    ASSERT_EQ(r.size(), 7u);
    EXPECT_EQ(r[0].title, "Pick");
    EXPECT_EQ(r[0].folder, "/tmp");
    EXPECT_EQ(r[0].acceptLabel, "_Use");
    ASSERT_EQ(r[0].filters.size(), 1u);
    EXPECT_EQ(r[0].filters[0].displayName, "Text");
    EXPECT_EQ(r[0].filters[0].pattern, "*.txt;*.md");
    EXPECT_FALSE(r[0].save);
    EXPECT_FALSE(r[0].multiple);
    EXPECT_TRUE(r[1].multiple);
    EXPECT_EQ(r[1].acceptLabel, "_Open");
    EXPECT_TRUE(r[2].folders);
    EXPECT_TRUE(r[3].save);
    EXPECT_EQ(r[3].acceptLabel, "_Save");
    // Attached to the target window unless detached.
    EXPECT_EQ(desktop_.attachments[0], 4u);
    // The third request set Detached, so it has no window to attach to.
    EXPECT_EQ(desktop_.attachments[2], std::nullopt);
    EXPECT_EQ(desktop_.attachments[3], 4u);
}

TEST_F(DialogObject, EachCallWaitsForItsOwnDialog) {
    // A second dialog asked for while the first is open is answered first; each call gets the
    // label of its own dialog's button, whatever the order the person answers in.
    desktop_.holdMessages = true;
    std::string first, second;
    // Each thread blocks inside its call. Waiting for the first dialog to be shown before starting
    // the second thread fixes the order, so held dialog 0 has buttons A and B, and dialog 1 has C
    // and D.
    std::thread a([&] { first = call(m::kInfo, R"({"Buttons":[{"Label":"A"},{"Label":"B"}]})"); });
    while (desktop_.shownMessages() < 1) std::this_thread::yield();
    std::thread b([&] { second = call(m::kWarning, R"({"Buttons":[{"Label":"C"},{"Label":"D"}]})"); });
    while (desktop_.shownMessages() < 2) std::this_thread::yield();
    // The first number picks the held dialog, the second its button, so this chooses C and
    // releases only the second thread.
    desktop_.answerHeld(1, 0);
    b.join();
    EXPECT_EQ(second, "C");
    // Still empty because the first thread is waiting inside its call and has not assigned it.
    EXPECT_EQ(first, "");
    // A second report for the same dialog changes nothing.
    desktop_.answerHeld(0, 1);
    desktop_.answerHeld(0, 0);
    a.join();
    // Index 1 was reported first and gives B; had the later report counted, the label would be A.
    EXPECT_EQ(first, "B");
}

TEST_F(DialogObject, ACallThatCanBeAnsweredLaterHoldsNoThreadWhileTheDialogIsOpen) {
    // Served so that it can be answered later, the handler returns as soon as the dialog is up;
    // the person's answer completes the call from the dialog's callback, with the same texts as
    // when the call waits.
    desktop_.holdMessages = true;
    desktop_.chooserAnswer = {"/tmp/a.txt", "/tmp/b.txt"};
    struct Case {
        int64_t method;
        std::string args;
        std::optional<size_t> chosen;  // message dialogs only
        std::string answer;
    };
    const std::vector<Case> cases = {
        {m::kQuestion, R"({"Buttons":[{"Label":"Yes"},{"Label":"No","IsDefault":true}]})", 0, "Yes"},
        {m::kInfo, "{}", 0, "OK"},
        {m::kOpenFile, R"({"AllowsMultipleSelection":true})", std::nullopt, R"(["/tmp/a.txt","/tmp/b.txt"])"},
        {m::kSaveFile, "{}", std::nullopt, "/tmp/a.txt"},
    };
    // Indexes held message dialogs across all the rows. File choosers are not held, so they must
    // not advance it.
    size_t held = 0;
    for (const auto& c : cases) {
        std::mutex mu;
        std::condition_variable cv;
        std::optional<std::string> answered;
        CallContext ctx;
        // Supplying a deferrer is what lets the handler answer later. The completion it hands out
        // refers to this iteration's mutex, condition and answer, so it has to run before they go
        // out of scope, which the wait below provides for.
        ctx.deferrer = [&]() -> CallCompletion {
            return [&](Result<CallValue> result) {
                std::lock_guard<std::mutex> lock(mu);
                answered = answerText(result);
                cv.notify_all();
            };
        };
        BridgeRequest req;
        req.object = protocol::object::kDialog;
        req.method = c.method;
        req.args = c.args;
        auto returned = handler_(ctx, req, window_);  // returns at once: nothing answers yet for a message
        // An ok result here says only that the request was accepted; the text for the page comes
        // through the completion.
        ASSERT_TRUE(returned.ok()) << c.args;
        EXPECT_TRUE(ctx.deferred) << c.args;
        // Relies on the message dialog methods being numbered up to kQuestion and the file
        // choosers above it.
        if (c.method <= m::kQuestion) {
            {
                // The inner block releases the lock before answerHeld is called. The completion
                // takes the same mutex, so holding it across that call would keep the answer from
                // arriving.
                std::lock_guard<std::mutex> lock(mu);
                EXPECT_FALSE(answered.has_value()) << c.args;
            }
            desktop_.answerHeld(held++, c.chosen);
        }
        std::unique_lock<std::mutex> lock(mu);
        // The condition is tested before waiting, so an answer that has already arrived is not
        // missed. The time limit turns a lost answer into a failure instead of a hang.
        ASSERT_TRUE(cv.wait_for(lock, std::chrono::seconds(5), [&] { return answered.has_value(); })) << c.args;
        EXPECT_EQ(*answered, c.answer) << c.args;
    }
}

// Three hundred dialogs asked for at once once meant three hundred toolkit windows: a window shows
// a few, and the others come up in the order asked as those are answered, holding no thread.
TEST_F(DialogObject, AWindowShowsAFewMessageDialogsAtOnceAndTheRestInTurn) {
    desktop_.holdMessages = true;
    // Four more than fit, so some are still queued after one place has been freed.
    const size_t asked = MessageDialogQueue::kShownPerWindow + 4;
    // Declared outside the loop because completions can run after the context and request of their
    // own iteration are gone.
    std::mutex mu;
    std::vector<std::string> answers;
    for (size_t i = 0; i < asked; ++i) {
        CallContext ctx;
        ctx.deferrer = [&]() -> CallCompletion {
            return [&](Result<CallValue> result) {
                std::lock_guard<std::mutex> lock(mu);
                answers.push_back(answerText(result));
            };
        };
        BridgeRequest req;
        req.object = protocol::object::kDialog;
        req.method = m::kInfo;
        // The number is spliced between two raw strings, so call 0 sends one button labelled B0.
        // The labels then tell which call a plan or an answer belongs to.
        req.args = R"({"Buttons":[{"Label":"B)" + std::to_string(i) + R"("}]})";
        ASSERT_TRUE(handler_(ctx, req, window_).ok());
    }
    EXPECT_EQ(desktop_.shownMessages(), MessageDialogQueue::kShownPerWindow);
    // Answers the third dialog rather than the first, so a place freed in the middle must also
    // bring up the next one. This needs at least three dialogs to be shown at once.
    desktop_.answerHeld(2, 0);
    ASSERT_EQ(desktop_.shownMessages(), MessageDialogQueue::kShownPerWindow + 1);
    // Labels count from zero: if n dialogs fit, B0 to B(n-1) were shown at first, and the next in
    // the queue is Bn.
    EXPECT_EQ(desktop_.plans.back().buttons.at(0).label, "B" + std::to_string(MessageDialogQueue::kShownPerWindow));
    std::lock_guard<std::mutex> lock(mu);
    // Only the dialog that was answered has completed; bringing up the next one answers nothing by
    // itself.
    EXPECT_EQ(answers, std::vector<std::string>{"B2"});
}

}  // namespace
}  // namespace ruvo::page_objects
