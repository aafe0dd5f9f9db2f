/*
 * Tests how a URL sent by a page is checked and then handed to a launcher. The first test calls
 * validateOpenUrl directly and compares the URL it hands on or the error it gives. The others go
 * through the browser handler with JSON arguments, using a fixture whose launcher records each URL
 * and answers with a status the test can set. That shows both what the page is told and whether
 * anything was launched.
 */
#include "core/page_objects/browser_object.h"

#include <gtest/gtest.h>

#include <vector>

namespace ruvo::page_objects {
namespace {

TEST(ValidateOpenUrl, AppliesTheRulesInOrder) {
    const struct {
        std::string in;
        std::string result;  // the URL handed on, or the first broken rule
        bool ok;
    } cases[] = {
        {"https://example.com/", "https://example.com/", true},
        {"HTTPS://Example.com/x#", "https://Example.com/x", true},
        {"mailto:a@example.com", "mailto:a@example.com", true},
        {"zoommtg://zoom.us/join?x=1", "zoommtg://zoom.us/join?x=1", true},
        {"https://example.com/ü", "https://example.com/%C3%BC", true},
        {std::string("https://e.com/\0", 15), "null bytes not allowed in URL", false},
        {std::string("\n\0", 2), "null bytes not allowed in URL", false},  // rule 1 comes first
        {"https://e.\ncom", "control character at position 10 not allowed", false},
        {"https://e.c/\x1b[2J", "control character at position 12 not allowed", false},
        {"ab\rc", "control character at position 2 not allowed", false},
        {"https://e.com/\t", R"(invalid URL format: parse "https://e.com/\t": invalid control character in URL)",
         false},
        {"https://e.com/\x7f", R"(invalid URL format: parse "https://e.com/\x7f": invalid control character in URL)",
         false},
        {":x", R"(invalid URL format: parse ":x": missing protocol scheme)", false},
        {"javascript:alert(1)", "scheme not allowed", false},
        {"JavaScript:alert(1)", "scheme not allowed", false},
        {"data:text/html,x", "scheme not allowed", false},
        {"file:///etc/passwd", "scheme not allowed", false},
        {"ftp://h/", "scheme not allowed", false},
        {"example.com", "scheme not allowed", false},
        {"https:///x", "missing host for https URL", false},
        {"http:", "missing host for http URL", false},
        {"https://e.com/a b", "shell metacharacters not allowed", false},
        {"https://e.com/?a;b", "shell metacharacters not allowed", false},
        {"https://e.com/?a|b", "shell metacharacters not allowed", false},
        {"https://e.com/`id`", "shell metacharacters not allowed", false},
        {"https://e.com/$HOME", "shell metacharacters not allowed", false},
        {"https://e.com/a\\b", "shell metacharacters not allowed", false},
        {"https://e.com/<x>", "shell metacharacters not allowed", false},
        {"https://e.com/\u202Etxt.exe", "dangerous unicode characters not allowed", false},  // right-to-left override
        {"https://e.com/\u2066x\u2069", "dangerous unicode characters not allowed", false},  // isolates
        {"https://e.com/\u200Bx", "dangerous unicode characters not allowed", false},
        {"https://e.com/\u00A0x", "dangerous unicode characters not allowed", false},
        {"https://e.com/\uFEFF", "dangerous unicode characters not allowed", false},
        {"https://e.com/\u3000", "dangerous unicode characters not allowed", false},
        {"https://e.com/\xC2\x85", "dangerous unicode characters not allowed", false},
        {"https://e.com/\xff", "dangerous unicode characters not allowed", false},  // invalid UTF-8
        {"https://e.com/\xC3", "dangerous unicode characters not allowed", false},
    };
    for (const auto& c : cases) {
        auto r = validateOpenUrl(c.in);
        if (c.ok) {
            // An assertion rather than an expectation, because the next line dereferences the
            // result and needs it to hold a value. The first row to fail here ends the test,
            // leaving later rows unchecked.
            ASSERT_TRUE(r.ok()) << c.in << ": " << r.error().text();
            EXPECT_EQ(*r, c.result);
        } else {
            ASSERT_FALSE(r.ok()) << c.in;
            EXPECT_EQ(r.error().text(), c.result) << c.in;
        }
    }
}

// The launcher passed to the handler works on the fixture's own members, so a test can inspect
// launched after a call.
class BrowserObject : public ::testing::Test {
protected:
    // Builds the request by hand and passes no window, with a context left at its defaults. The
    // outcome is therefore read from the returned result.
    Result<bridge::CallValue> call(const std::string& args, int64_t method = 0) {
        bridge::BridgeRequest req;
        req.object = 9;
        req.method = method;
        req.args = args;
        bridge::CallContext ctx;
        return handler(ctx, req, nullptr);
    }
    std::vector<std::string> launched;
    // As constructed it counts as success, which the test of a valid URL relies on.
    Status launchAnswer;
    // The lambda reads launchAnswer when it is called, not when the handler is made, so a test may
    // set a failure after the fixture is built. The handler is declared after the two members its
    // launcher uses, and so is destroyed before them.
    bridge::ObjectHandler handler = makeBrowserHandler([this](const std::string& url) {
        launched.push_back(url);
        return launchAnswer;
    });
};

TEST_F(BrowserObject, OpensAValidatedUrl) {
    auto r = call(R"({"url":"mailto:a@example.com"})");
    ASSERT_TRUE(r.ok());
    EXPECT_TRUE(std::holds_alternative<bridge::Nothing>(*r));
    EXPECT_EQ(launched, std::vector<std::string>({"mailto:a@example.com"}));
}

// The key must be exactly url, and null counts as absent. Other scalars are not rejected for their
// type: 5 goes on to validation as text and fails there for want of an allowed scheme. The \n in
// the raw string is a JSON escape, so it is decoded to a real newline before validation finds it
// at position 14.
TEST_F(BrowserObject, AnswersItsErrorsAndStartsNothing) {
    const struct {
        const char* args;
        int64_t method;
        const char* error;
    } cases[] = {
        {R"({"url":"https://e.com/"})", 1, "Invalid browser call: unknown method: 1"},
        {"", 0, "Invalid browser call: missing argument 'url'"},
        {"[]", 0, "Invalid browser call: missing argument 'url'"},
        {"{}", 0, "Invalid browser call: missing argument 'url'"},
        {R"({"url":null})", 0, "Invalid browser call: missing argument 'url'"},
        {R"({"URL":"https://e.com/"})", 0, "Invalid browser call: missing argument 'url'"},
        {R"({"url":"https://e.com/a b"})", 0, "Invalid browser call: invalid URL: shell metacharacters not allowed"},
        {R"({"url":"https://e.com/\n"})", 0,
         "Invalid browser call: invalid URL: control character at position 14 not allowed"},
        {R"({"url":"file:///etc/passwd"})", 0, "Invalid browser call: invalid URL: scheme not allowed"},
        {R"({"url":"https://"})", 0, "Invalid browser call: invalid URL: missing host for https URL"},
        {R"({"url":5})", 0, "Invalid browser call: invalid URL: scheme not allowed"},
        {R"({"url":1234567})", 0, "Invalid browser call: invalid URL: scheme not allowed"},
        {R"({"url":true})", 0, "Invalid browser call: invalid URL: scheme not allowed"},
    };
    for (const auto& c : cases) {
        auto r = call(c.args, c.method);
        ASSERT_FALSE(r.ok()) << c.args;
        EXPECT_EQ(r.error().text(), c.error) << c.args;
    }
    // Checked once after the loop, since launched gathers the URLs of all the rows.
    EXPECT_TRUE(launched.empty());
}

// The page gets the launcher's text behind two prefixes, one for the call and one for the failed
// opening. The launcher's own error stays reachable as the cause, with its text unchanged.
TEST_F(BrowserObject, ALauncherFailureIsWrapped) {
    launchAnswer = Error(R"(exec: "xdg-open": executable file not found in $PATH)");
    auto r = call(R"({"url":"https://e.com/"})");
    ASSERT_FALSE(r.ok());
    EXPECT_EQ(r.error().text(),
              R"(Invalid browser call: OpenURL failed: exec: "xdg-open": executable file not found in $PATH)");
    // Must hold before the next line follows the pointer.
    ASSERT_NE(r.error().cause(), nullptr);
    EXPECT_EQ(r.error().cause()->text(), R"(exec: "xdg-open": executable file not found in $PATH)");
}

}  // namespace
}  // namespace ruvo::page_objects
