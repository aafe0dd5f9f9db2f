/*
 * Calls the screens handler as a page would and compares the full answer text, errors included. A
 * fake desktop supplies the screen list, the current window and the monitor of each window, and
 * the handler is built once per test on that desktop. List and lookup methods read the stored
 * screens, while the current-screen method goes through the current window to its monitor. Tests
 * change the desktop between calls and expect the next answer to follow.
 */
#include "core/page_objects/screens_object.h"

#include <gtest/gtest.h>

#include "core/bridge/protocol.h"
#include "support/fake_desktop.h"
#include "support/handler_call.h"
#include "support/test_window.h"

namespace ruvo::page_objects {

namespace protocol = bridge::protocol;
using bridge::ObjectHandler;

namespace {

using ruvo::testing::answerText;
using ruvo::testing::callObject;
namespace m = protocol::method::screens;

const char* kFirst =
    R"({"ID":"0","Name":"Left","ScaleFactor":1.0,"X":0,"Y":0,"Size":{"Width":1280,"Height":1024},)"
    R"("Bounds":{"X":0,"Y":0,"Width":1280,"Height":1024},"PhysicalBounds":{"X":0,"Y":0,"Width":1280,"Height":1024},)"
    R"("WorkArea":{"X":0,"Y":30,"Width":1280,"Height":994},"PhysicalWorkArea":{"X":0,"Y":30,"Width":1280,"Height":994},)"
    R"("IsPrimary":true,"Rotation":0.0})";
// Physical values are the logical ones times the scale of 2, position included: x 1280 becomes
// 2560 and 800x600 becomes 1600x1200.
const char* kSecond =
    R"({"ID":"1","Name":"Right","ScaleFactor":2.0,"X":1280,"Y":0,"Size":{"Width":800,"Height":600},)"
    R"("Bounds":{"X":1280,"Y":0,"Width":800,"Height":600},"PhysicalBounds":{"X":2560,"Y":0,"Width":1600,"Height":1200},)"
    R"("WorkArea":{"X":1280,"Y":0,"Width":800,"Height":600},"PhysicalWorkArea":{"X":2560,"Y":0,"Width":1600,"Height":1200},)"
    R"("IsPrimary":false,"Rotation":0.0})";

// The desktop is declared before the handler because the handler is built from it and keeps using
// it.
class ScreensObject : public ::testing::Test {
protected:
    // Filling the list after the handler exists works because the handler looks at the desktop
    // when called.
    void SetUp() override {
        desktop_.screens.replace(buildScreenList({{"Left", 1, {0, 0, 1280, 1024}, {0, 30, 1280, 994}},
                                                  {"Right", 2, {1280, 0, 800, 600}, {1280, 0, 800, 600}}}));
    }
    // Folds success and failure into one text, with failures starting "error: ", so that one table
    // can hold both.
    std::string call(int64_t method, std::string args = "") {
        return answerText(callObject(handler_, protocol::object::kScreens, method, std::move(args)));
    }
    ruvo::testing::FakeDesktop desktop_;
    ObjectHandler handler_ = makeScreensHandler(desktop_);
};

TEST_F(ScreensObject, ListAndLookups) {
    struct Case {
        int64_t method;
        std::string args;
        std::string answer;
    };
    // An index must be a number and loses its fraction, so 1.9 finds screen 1 while the text "0"
    // is refused. An id is matched as text, so "1.0" finds nothing. Unreadable or empty arguments
    // are reported like a missing argument.
    const Case cases[] = {
        {m::kGetAll, "", std::string("[") + kFirst + "," + kSecond + "]"},
        {m::kGetPrimary, "", kFirst},
        {m::kGetByID, R"({"id":"1"})", kSecond},
        {m::kGetByID, R"({"id":1})", kSecond},  // the text reader turns 1 into "1"
        {m::kGetByID, R"({"id":"2"})", "error: Invalid screens call: screen not found: 2"},
        {m::kGetByID, R"({"id":"1.0"})", "error: Invalid screens call: screen not found: 1.0"},
        {m::kGetByID, R"({"id":null})", "error: Invalid screens call: missing or invalid argument 'id'"},
        {m::kGetByID, "", "error: Invalid screens call: missing or invalid argument 'id'"},
        {m::kGetByIndex, R"({"index":0})", kFirst},
        {m::kGetByIndex, R"({"index":1.9})", kSecond},
        {m::kGetByIndex, R"({"index":2})", "error: Invalid screens call: screen not found at index: 2"},
        {m::kGetByIndex, R"({"index":-1})", "error: Invalid screens call: screen not found at index: -1"},
        {m::kGetByIndex, R"({"index":"0"})", "error: Invalid screens call: missing or invalid argument 'index'"},
        {m::kGetByIndex, "not json", "error: Invalid screens call: missing or invalid argument 'index'"},
        {5, "", "error: Invalid screens call: Unknown method: 5"},
    };
    for (const Case& c : cases) EXPECT_EQ(call(c.method, c.args), c.answer) << c.method << " " << c.args;
}

TEST_F(ScreensObject, EmptyListAnswersNull) {
    desktop_.screens.replace({});
    // With no screens the page gets null and not an empty array, but a lookup by index is still an
    // error.
    EXPECT_EQ(call(m::kGetAll), "null");
    EXPECT_EQ(call(m::kGetPrimary), "null");
    EXPECT_EQ(call(m::kGetByIndex, R"({"index":0})"), "error: Invalid screens call: screen not found at index: 0");
}

TEST_F(ScreensObject, CurrentIsTheScreenOfTheCurrentWindow) {
    // The two failures come in order: first no current window, then a window for which no monitor
    // is known.
    EXPECT_EQ(call(m::kGetCurrent), "error: Invalid screens call: Window.GetScreen failed: no current window");
    desktop_.current = ruvo::testing::makeWindow(3, "main");
    EXPECT_EQ(call(m::kGetCurrent), "error: Invalid screens call: Window.GetScreen failed: no monitor found");
    // The key 3 is the id of the window made above; that is how the fake desktop ties a monitor to
    // it.
    desktop_.monitors[3] = {"Right", 2, {1280, 0, 800, 600}, {1280, 0, 800, 600}};
    // Named after the window, and never primary.
    std::string want = kSecond;
    // The replaced text, key, colon and quoted digit, is exactly 8 characters long; the rest of
    // the record must stay identical.
    want.replace(want.find(R"("ID":"1")"), 8, R"("ID":"3")");
    EXPECT_EQ(call(m::kGetCurrent), want);
}

}  // namespace
}  // namespace ruvo::page_objects
