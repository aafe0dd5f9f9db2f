/*
 * Sends context menu calls to the handler and checks two outputs together: the answer text and the
 * lines logged. A request that decodes is answered with {} even though no menu is found, and the
 * miss appears only in the log. Arguments that do not decode give an error answer and log nothing.
 */
#include "core/page_objects/context_menu_object.h"

#include <gtest/gtest.h>

#include "core/bridge/protocol.h"
#include "support/captured_lines.h"
#include "support/handler_call.h"
#include "support/test_window.h"

namespace ruvo::page_objects {

namespace protocol = bridge::protocol;

namespace {

using ruvo::testing::answerText;
using ruvo::testing::callObject;

// Keys match in either case, unknown keys are ignored, and null decodes to an empty id. An empty
// argument string is an error, unlike null. Numbers must fit the field's type, so 1.5 for x is
// refused rather than rounded.
TEST(ContextMenuObject, OpenLogsTheMissingMenuOrFailsOnUndecodableArgs) {
    struct Case {
        std::string args;
        std::string answer;
        std::string logged;  // "" when nothing is logged
    };
    const Case cases[] = {
        {R"({"id":"files","x":10,"y":20,"data":"row-3"})", "{}",
         "in window 'main': no context menu found for id: \"files\""},
        {R"({"ID":"Files","X":2})", "{}", "in window 'main': no context menu found for id: \"Files\""},
        {"null", "{}", "in window 'main': no context menu found for id: \"\""},
        {R"({"id":"a","extra":[1]})", "{}", "in window 'main': no context menu found for id: \"a\""},
        {R"({"id":7})", "error: Invalid context menu call: error parsing parameters: ", ""},
        {R"({"x":1.5})", "error: Invalid context menu call: error parsing parameters: ", ""},
        {R"({"x":"10"})", "error: Invalid context menu call: error parsing parameters: ", ""},
        {"[1]", "error: Invalid context menu call: error parsing parameters: ", ""},
        {"", "error: Invalid context menu call: error parsing parameters: ", ""},
        {"{", "error: Invalid context menu call: error parsing parameters: ", ""},
    };
    auto window = ruvo::testing::makeWindow(1, "main");
    for (const Case& c : cases) {
        // Made afresh for each row so that the count of lines below belongs to one call. The
        // logger writes into it and the handler is given the logger's address, hence the order of
        // the three declarations.
        ruvo::testing::CapturedLines lines;
        log::Logger log(log::Format::Layer, lines.sink());
        auto h = makeContextMenuHandler(&log);
        const std::string got = answerText(
            callObject(h, protocol::object::kContextMenu, protocol::method::context_menu::kOpen, c.args, window));
        // Errors carry the decoder's text after the message; only the message is fixed.
        EXPECT_EQ(got.substr(0, c.answer.size()), c.answer) << c.args;
        // A strictly longer text shows that something follows the fixed prefix, without tying the
        // test to the decoder's wording.
        if (c.answer != "{}") {
            EXPECT_GT(got.size(), c.answer.size()) << c.args;
        }
        if (c.logged.empty()) {
            EXPECT_TRUE(lines.lines.empty()) << c.args;
        } else {
            // The size is asserted first because the checks below index the first line.
            ASSERT_EQ(lines.lines.size(), 1u) << c.args;
            EXPECT_NE(lines.lines[0].find(c.logged), std::string::npos) << lines.lines[0];
            EXPECT_NE(lines.lines[0].find("ERR"), std::string::npos) << lines.lines[0];
        }
    }
    // Made without a logger, which the unknown method answer does not need.
    auto h = makeContextMenuHandler();
    EXPECT_EQ(answerText(callObject(h, protocol::object::kContextMenu, 1, "{}", window)),
              "error: Invalid context menu call: unknown method: 1");
}

}  // namespace
}  // namespace ruvo::page_objects
