/*
 * Feeds handleControlMessage the text a page would post and checks two results: the calls that
 * reach the window and the error lines that reach the log. A fresh Harness per case ties a
 * recording target to a logger with captured output, so nothing carries over from one case to the
 * next. The table tests compare both lists exactly, which fixes the order of the calls as well as
 * their presence. Region messages carry JSON, where a bad rectangle or kind loses one region but a
 * wrong type or broken syntax loses the whole message.
 */
#include "core/window/control_messages.h"

#include <gtest/gtest.h>

#include <optional>
#include <string>
#include <vector>

#include "support/captured_lines.h"

namespace ruvo {
namespace {

// A window that records every operation a message asked of it.
class FakeTarget : public ControlTarget {
public:
    bool fullscreen = false;
    bool allowEmit = false;
    // When set, startDrag still records its call and then answers with this text as an error, so a
    // case can follow a failure from the window into the log.
    std::optional<std::string> dragFailure;
    std::optional<std::string> resizeFailure;

    // Calls in the order made. windowName and allowSimpleEventEmit leave no entry, so an empty
    // list means nothing else was asked of the window.
    std::vector<std::string> calls;
    // The last list handed over. It is empty both when nothing was handed over and when the list
    // itself was empty, so it has to be read together with calls.
    std::vector<NonClientRegion> regions;

    std::string windowName() override { return "window-1"; }
    // Recorded because the tables check that drag and resize messages ask this first, before the
    // edge name is judged: "quarn:resize:top" still leaves one isFullscreen entry.
    bool isFullscreen() override {
        calls.emplace_back("isFullscreen");
        return fullscreen;
    }
    void runtimeReady() override { calls.emplace_back("runtimeReady"); }
    Status startDrag() override {
        calls.emplace_back("startDrag");
        if (dragFailure) return Error(*dragFailure);
        return {};
    }
    Status startResize(std::string_view edge) override {
        calls.push_back("startResize " + std::string(edge));
        if (resizeFailure) return Error(*resizeFailure);
        return {};
    }
    void setNonClientRegions(std::vector<NonClientRegion> r) override {
        // The size is read before the move below, since a moved-from vector has no size one can
        // rely on.
        calls.push_back("setNonClientRegions " + std::to_string(r.size()));
        regions = std::move(r);
    }
    bool allowSimpleEventEmit() override { return allowEmit; }
    void emitEvent(std::string name) override { calls.push_back("emitEvent " + name); }
};

struct Harness {
    FakeTarget target;
    testing::CapturedLines captured;
    // Declared after captured because members are built in declaration order and the logger takes
    // its sink from there.
    log::Logger log{log::Format::Layer, captured.sink()};

    // The messages of the error lines, checked to be error level and attribute-free.
    std::vector<std::string> errors() const {
        std::vector<std::string> out;
        for (const auto& line : captured.lines) {
            // The first match is taken, so an "ERR " inside quoted page text stays part of the
            // message.
            const size_t at = line.find("ERR ");
            EXPECT_NE(at, std::string::npos) << line;
            // EXPECT does not leave the function, and ASSERT cannot be used in one that returns a
            // value. Without this line npos + 4 would wrap round to 3 and the text would be cut at
            // the wrong place.
            if (at == std::string::npos) continue;
            // Skips the four characters of "ERR " and drops the last one of the line. For "ERR
            // boom" plus a line break, at is 0 and the size is 9, so four characters from offset 4
            // give "boom".
            out.push_back(line.substr(at + 4, line.size() - at - 5));  // without the line break
        }
        return out;
    }
};

using Strings = std::vector<std::string>;

// In full screen, a drag or a resize to a known edge ends after the isFullscreen question, with no
// error logged. A failed drag is logged with "failed to start drag: " in front, a failed resize
// with the target's text alone.
TEST(ControlMessages, Table) {
    struct Case {
        std::string message;
        bool fullscreen;
        bool allowEmit;
        std::optional<std::string> failure;  // what the target's drag or resize answers
        Strings calls;
        Strings errors;
    };
    const std::string w = "in window 'window-1': ";
    // Quoted text is cut after 256 bytes, and the count that follows is the full length. In the
    // long "quarn:" case the prefix takes 6 of the 256, which leaves 250 x's, and the count is
    // 100000 + 6. For a resize border the prefix is already gone, so 256 e's remain and the count
    // is 5000.
    const std::vector<Case> cases = {
        // Not ours: silent, untouched.
        {"hello", false, false, {}, {}, {}},
        {"", false, false, {}, {}, {}},
        {"quarn", false, false, {}, {}, {}},
        {"QUARN:runtime:ready", false, false, {}, {}, {}},

        {"quarn:runtime:ready", false, false, {}, {"runtimeReady"}, {}},
        {"quarn:runtime:ready", true, false, {}, {"runtimeReady"}, {}},

        {"quarn:drag", false, false, {}, {"isFullscreen", "startDrag"}, {}},
        {"quarn:drag", true, false, {}, {"isFullscreen"}, {}},
        {"quarn:drag",
         false,
         false,
         "no surface",
         {"isFullscreen", "startDrag"},
         {w + "failed to start drag: no surface"}},
        {"quarn:drag:doubleclick", false, false, {}, {"isFullscreen"}, {}},

        {"quarn:resize:se-resize", false, false, {}, {"isFullscreen", "startResize se-resize"}, {}},
        {"quarn:resize:nw-resize", false, false, {}, {"isFullscreen", "startResize nw-resize"}, {}},
        {"quarn:resize:se-resize", true, false, {}, {"isFullscreen"}, {}},
        {"quarn:resize:se-resize:x",
         false,
         false,
         {},
         {"isFullscreen"},
         {w + "unknown message returned from dispatcher: \"quarn:resize:se-resize:x\""}},
        {"quarn:resize:top", false, false, {}, {"isFullscreen"}, {w + "unknown resize border: \"top\""}},
        {"quarn:resize:", false, false, {}, {"isFullscreen"}, {w + "unknown resize border: \"\""}},
        {"quarn:resize:SE-RESIZE", false, false, {}, {"isFullscreen"}, {w + "unknown resize border: \"SE-RESIZE\""}},
        {"quarn:resize:a\"b\n", false, false, {}, {"isFullscreen"}, {w + "unknown resize border: \"a\\\"b\\n\""}},
        {"quarn:resize:e-resize",
         false,
         false,
         "no pointer",
         {"isFullscreen", "startResize e-resize"},
         {w + "no pointer"}},

        {"quarn:event:emit:ping",
         false,
         false,
         {},
         {},
         {w +
          "quarn:event:emit received but AllowSimpleEventEmit is not set on this window: \"quarn:event:emit:ping\""}},
        {"quarn:event:emit:ping", false, true, {}, {"emitEvent ping"}, {}},
        {"quarn:event:emit:a:b c", false, true, {}, {"emitEvent a:b c"}, {}},
        {"quarn:event:emit:", false, true, {}, {}, {w + "empty event name in quarn:event:emit"}},

        {"quarn:hello", false, false, {}, {}, {w + "unknown message sent via 'invoke' on frontend: \"quarn:hello\""}},
        {"quarn:", false, false, {}, {}, {w + "unknown message sent via 'invoke' on frontend: \"quarn:\""}},
        {"quarn:runtime:ready ",
         false,
         false,
         {},
         {},
         {w + "unknown message sent via 'invoke' on frontend: \"quarn:runtime:ready \""}},
        {"quarn:event:emit",
         false,
         true,
         {},
         {},
         {w + "unknown message sent via 'invoke' on frontend: \"quarn:event:emit\""}},
        // What the page posted is quoted and cut: it cannot forge a line, reach the terminal or
        // make the line as long as it likes.
        {"quarn:x\n12:00PM ERR FORGED\x1b]0;TITLE\x07\x1b[2J",
         false,
         false,
         {},
         {},
         {w + R"(unknown message sent via 'invoke' on frontend: "quarn:x\n12:00PM ERR FORGED\x1b]0;TITLE\a\x1b[2J")"}},
        {"quarn:" + std::string(100000, 'x'),
         false,
         false,
         {},
         {},
         {w + "unknown message sent via 'invoke' on frontend: \"quarn:" + std::string(250, 'x') +
          "\"...(cut, 100006 bytes)"}},
        {"quarn:resize:" + std::string(5000, 'e'),
         false,
         false,
         {},
         {"isFullscreen"},
         {w + "unknown resize border: \"" + std::string(256, 'e') + "\"...(cut, 5000 bytes)"}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE("message: " + c.message);
        Harness run;
        run.target.fullscreen = c.fullscreen;
        run.target.allowEmit = c.allowEmit;
        run.target.dragFailure = c.failure;
        // One failure text feeds both operations, which is enough because a message reaches at
        // most one of them.
        run.target.resizeFailure = c.failure;
        handleControlMessage(run.target, c.message, run.log);
        EXPECT_EQ(run.target.calls, c.calls);
        // An empty expected list matters too: it proves that the message was handled or ignored
        // without a log line.
        EXPECT_EQ(run.errors(), c.errors);
    }
}

// Names match whole and as spelled: the trailing space in "se-resize " gives nullopt, not the
// nearest edge.
TEST(ControlMessages, ResizeEdgeNames) {
    const std::vector<std::pair<std::string, std::optional<ResizeEdge>>> cases = {
        {"nw-resize", ResizeEdge::NorthWest},
        {"n-resize", ResizeEdge::North},
        {"ne-resize", ResizeEdge::NorthEast},
        {"w-resize", ResizeEdge::West},
        {"e-resize", ResizeEdge::East},
        {"sw-resize", ResizeEdge::SouthWest},
        {"s-resize", ResizeEdge::South},
        {"se-resize", ResizeEdge::SouthEast},
        {"top", std::nullopt},
        {"", std::nullopt},
        {"se-resize ", std::nullopt},
        {"move", std::nullopt},
    };
    for (const auto& [name, edge] : cases) EXPECT_EQ(resizeEdgeByName(name), edge) << name;
}

// Covers JSON of the right shape. A region that is refused gets its own error line, and the others
// are still handed over in their order.
TEST(ControlMessages, NonClientRegions) {
    struct Case {
        const char* name;
        std::string json;
        std::vector<NonClientRegion> handed;  // what the window gets; unset when the parse fails
        bool handedAtAll;
        Strings errors;  // without the window prefix
    };
    // In the mixed list, region 0 has left and right both 5 and region 3 has top 9 with bottom 4,
    // so both rectangles are refused; region 2 fails on its kind, and region 1 is handed over
    // alone. The error lines keep the index from the message, not from the shortened list.
    const std::vector<Case> cases = {
        {"valid regions in order, kinds lower-cased, keys in any case",
         R"({"regions":[{"kind":"Caption","left":0,"top":0,"right":100,"bottom":30},)"
         R"({"KIND":"close","Left":100,"TOP":0,"right":120,"bottom":30}]})",
         {{"caption", 0, 0, 100, 30}, {"close", 100, 0, 120, 30}},
         true,
         {}},
        {"no regions key", R"({})", {}, true, {}},
        {"empty list", R"({"regions":[]})", {}, true, {}},
        {"bad regions skipped with their index",
         R"({"regions":[{"kind":"minimize","left":5,"top":5,"right":5,"bottom":9},)"
         R"({"kind":"maximize","left":1,"top":2,"right":3,"bottom":4},)"
         R"({"kind":"titlebar","left":1,"top":2,"right":3,"bottom":4},)"
         R"({"kind":"close","left":1,"top":9,"right":3,"bottom":4}]})",
         {{"maximize", 1, 2, 3, 4}},
         true,
         {"region 0: invalid rectangle", "region 2: unknown region kind \"titlebar\"", "region 3: invalid rectangle"}},
        {"rectangle checked before the kind",
         R"({"regions":[{"kind":"nope"}]})",
         {},
         true,
         {"region 0: invalid rectangle"}},
        {"negative coordinates are fine",
         R"({"regions":[{"kind":"caption","left":-10,"top":-5,"right":0,"bottom":0}]})",
         {{"caption", -10, -5, 0, 0}},
         true,
         {}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        Harness run;
        handleControlMessage(run.target, "quarn:non-client-region:" + c.json, run.log);
        Strings expected;
        for (const auto& e : c.errors) expected.push_back("in window 'window-1': " + e);
        EXPECT_EQ(run.errors(), expected);
        // Exactly one call is expected, even when the list is empty, and no isFullscreen question
        // comes before it.
        ASSERT_EQ(run.target.calls, Strings{"setNonClientRegions " + std::to_string(c.handed.size())});
        EXPECT_EQ(run.target.regions, c.handed);
    }
}

// Covers broken syntax and values of the wrong type. Here the window is not called at all, not
// even with the good entries that came before the bad one.
TEST(ControlMessages, NonClientRegionsThatDoNotParse) {
    // An empty reason marks a plain syntax error: the test then asks for some cause after the
    // fixed head but does not pin its wording.
    const std::vector<std::pair<std::string, std::string>> cases = {
        {"not json", ""},
        {"{\"regions\":", ""},
        {"[]", "cannot read array as a regions object"},
        {R"({"regions":{}})", "field \"regions\": cannot read object as a list"},
        {R"({"regions":[1]})", "region 0: cannot read number as a region object"},
        {R"({"regions":[{"kind":"caption","left":"0","top":0,"right":1,"bottom":1}]})",
         "region 0: field \"left\": cannot read string as an integer"},
        {R"({"regions":[{"kind":"caption","left":0,"top":0,"right":1.5,"bottom":1}]})",
         "region 0: field \"right\": cannot read number as an integer"},
        {R"({"regions":[{"kind":7,"left":0,"top":0,"right":1,"bottom":1}]})",
         "region 0: field \"kind\": cannot read number as a text"},
        // One malformed entry spoils the document, even after good ones.
        {R"({"regions":[{"kind":"caption","left":0,"top":0,"right":1,"bottom":1},{"bottom":true}]})",
         "region 1: field \"bottom\": cannot read boolean as an integer"},
    };
    for (const auto& [json, reason] : cases) {
        SCOPED_TRACE(json);
        Harness run;
        handleControlMessage(run.target, "quarn:non-client-region:" + json, run.log);
        EXPECT_TRUE(run.target.calls.empty()) << "nothing reaches the window";
        const Strings errors = run.errors();
        // Ends the test when the count is wrong, since errors[0] is read below.
        ASSERT_EQ(errors.size(), 1u);
        const std::string head = "in window 'window-1': failed to parse non-client regions: ";
        EXPECT_EQ(errors[0].substr(0, head.size()), head);
        EXPECT_GT(errors[0].size(), head.size()) << "the cause is named";
        if (!reason.empty()) {
            EXPECT_EQ(errors[0].substr(head.size()), reason);
        }
    }
}

}  // namespace
}  // namespace ruvo
