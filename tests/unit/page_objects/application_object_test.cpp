/*
 * Sends application calls through the handler to a fake desktop that records what it was asked to
 * do, then compares both the answer texts and the record. The desktop is shared by the whole test,
 * so the record builds up in call order.
 */
#include "core/page_objects/application_object.h"

#include <gtest/gtest.h>

#include "core/bridge/protocol.h"
#include "support/fake_desktop.h"
#include "support/handler_call.h"

namespace ruvo::page_objects {

namespace protocol = bridge::protocol;

namespace {

using ruvo::testing::answerText;
using ruvo::testing::callObject;
namespace m = protocol::method::application;

TEST(ApplicationObject, MethodsReachTheDesktopAndAnswerNothing) {
    ruvo::testing::FakeDesktop desktop;
    auto h = makeApplicationHandler(desktop);
    const int64_t o = protocol::object::kApplication;
    // Arguments that are not JSON still get the normal answer, so this method does not depend on
    // them.
    EXPECT_EQ(answerText(callObject(h, o, m::kHide, "not json")), "{}");
    EXPECT_EQ(answerText(callObject(h, o, m::kShow)), "{}");
    EXPECT_EQ(answerText(callObject(h, o, m::kQuit)), "{}");
    EXPECT_EQ(desktop.calls(), (std::vector<std::string>{"hideAll", "showAll", "quit"}));
    EXPECT_EQ(answerText(callObject(h, o, 3)), "error: Invalid application call: unknown method 3");
    EXPECT_EQ(answerText(callObject(h, o, -1)), "error: Invalid application call: unknown method -1");
    // Still three: the two unknown method numbers were refused without reaching the desktop.
    EXPECT_EQ(desktop.calls().size(), 3u);
}

}  // namespace
}  // namespace ruvo::page_objects
