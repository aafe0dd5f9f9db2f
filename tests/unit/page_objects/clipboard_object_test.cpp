/*
 * Sets the clipboard through its handler and reads it back, against a fake desktop whose clipboard
 * is a plain string. Each row checks the answer to the write, the string itself, and the text a
 * second call returns.
 */
#include "core/page_objects/clipboard_object.h"

#include <gtest/gtest.h>

#include "core/bridge/protocol.h"
#include "support/fake_desktop.h"
#include "support/handler_call.h"

namespace ruvo::page_objects {

namespace protocol = bridge::protocol;

namespace {

using ruvo::testing::answerText;
using ruvo::testing::callObject;

// Numbers and booleans are stored as their JSON text, so 42.5 becomes the string 42.5. An empty
// string is a real value and clears the clipboard, while null, a key in another case or
// undecodable arguments count as a missing argument.
TEST(ClipboardObject, SetTextReadsTheTextArgumentAndTextReadsItBack) {
    struct Case {
        std::string args;
        std::string answer;
        std::string clipboard;  // afterwards
    };
    const Case cases[] = {
        {R"({"text":"hello \u00fc"})", "{}", "hello \u00fc"},
        {R"({"text":""})", "{}", ""},
        {R"({"text":42.5})", "{}", "42.5"},
        {R"({"text":true})", "{}", "true"},
        {R"({"text":null})", "error: Invalid clipboard call: missing argument 'text'", "before"},
        {R"({"Text":"x"})", "error: Invalid clipboard call: missing argument 'text'", "before"},
        {"", "error: Invalid clipboard call: missing argument 'text'", "before"},
        {"not json", "error: Invalid clipboard call: missing argument 'text'", "before"},
    };
    const auto handler = [](ruvo::testing::FakeDesktop& d) { return makeClipboardHandler(d); };
    for (const Case& c : cases) {
        ruvo::testing::FakeDesktop desktop;
        // A starting value that no row writes, so a refused call can be seen to have left the
        // clipboard alone.
        desktop.clipboard = "before";
        auto h = handler(desktop);
        EXPECT_EQ(
            answerText(callObject(h, protocol::object::kClipboard, protocol::method::clipboard::kSetText, c.args)),
            c.answer)
            << c.args;
        EXPECT_EQ(desktop.clipboard, c.clipboard) << c.args;
        EXPECT_EQ(answerText(callObject(h, protocol::object::kClipboard, protocol::method::clipboard::kText)),
                  c.clipboard);
    }
}

TEST(ClipboardObject, UnknownMethod) {
    ruvo::testing::FakeDesktop desktop;
    auto h = makeClipboardHandler(desktop);
    EXPECT_EQ(answerText(callObject(h, protocol::object::kClipboard, 2)),
              "error: Invalid clipboard call: unknown method: 2");
}

}  // namespace
}  // namespace ruvo::page_objects
