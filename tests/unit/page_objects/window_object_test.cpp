/*
 * Drives the window handler with the numbered methods and raw JSON arguments a page sends, and
 * checks both the answer and what was done to the window. The test window records each operation
 * as text and keeps a state that queries and toggles read. Dropped files take another way out:
 * they go to a callback given to the handler, collected here in a list. Screens are looked up
 * through a second callback that knows one id. Failed calls must leave the window or the drop list
 * untouched.
 */
#include "core/page_objects/window_object.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "core/bridge/protocol.h"
#include "support/test_window.h"

namespace ruvo::page_objects {

namespace protocol = bridge::protocol;
using bridge::BridgeRequest;
using bridge::CallContext;
using bridge::CallValue;
using bridge::Nothing;
using bridge::ObjectHandler;

namespace {

namespace method = protocol::method::window;

// The handler's drop callback holds the address of this object, so a fixture must stay where it
// was built and not be copied or moved. The drop list comes before the handler so that it is still
// there while the handler exists.
struct Fixture {
    std::shared_ptr<testing::TestWindow> window = testing::makeWindow(1, "window-1");
    std::vector<FileDrop> drops;
    ObjectHandler handler = makeWindowHandler({
        [this](FileDrop d) { drops.push_back(std::move(d)); },
        [](const std::string& id) -> std::optional<ScreenRecord> {
            // Screen "1" is the one known screen. Its work area starts at x 1920, so a move that
            // ignored the offset would be noticed.
            if (id != "1") return std::nullopt;
            ScreenRecord s;
            s.id = "1";
            s.workArea = {1920, 0, 1280, 1000};
            return s;
        },
    });

    // The fixture's window is passed as the target, the window the method acts on.
    Result<CallValue> call(int64_t m, const std::string& args = "") {
        CallContext ctx;
        BridgeRequest req;
        req.object = protocol::object::kWindow;
        req.method = m;
        req.args = args;
        return handler(ctx, req, window);
    }
};

// A call that unexpectedly succeeds gives a visible text, so a comparison fails with a readable
// message and error() is not asked of a success.
std::string errorOf(const Result<CallValue>& r) {
    return r.ok() ? std::string("(no error)") : r.error().text();
}

// Answers as the page receives them: "{}" for nothing, the text, or the JSON text.
std::string answerOf(const Result<CallValue>& r) {
    if (!r.ok()) return "error: " + r.error().text();
    // The order covers the three kinds of success: nothing, plain text, and JSON, which is what
    // remains for the last line.
    if (std::holds_alternative<Nothing>(*r)) return "{}";
    if (const auto* s = std::get_if<std::string>(&*r)) return *s;
    return json::dump(std::get<json::OrderedJson>(*r));
}

TEST(WindowObject, SettersReadTheirArgumentsAndCallTheWindow) {
    // Numbers lose their fraction toward zero, so 800.9 becomes 800, -20.7 becomes -20 and a width
    // of -0.5 passes as 0. Colour parts then wrap at 256: 300 gives 44 and -1 gives 255. A title
    // may be a number or a boolean and is turned into text, with 1e6 written as 1e+06. A zoom
    // below 1 is raised to 1, and choosing a screen moves the window to that screen's work area.
    const struct {
        int64_t method;
        const char* args;
        const char* call;
    } cases[] = {
        {method::kSetSize, R"({"width":800.9,"height":600})", "setSize 800x600"},
        {method::kSetSize, R"({"width":-0.5,"height":0})", "setSize 0x0"},
        {method::kSetMinSize, R"({"width":360,"height":420})", "setMinSize 360x420"},
        {method::kSetMaxSize, R"({"width":1000,"height":0})", "setMaxSize 1000x0"},
        {method::kSetPosition, R"({"x":10.7,"y":-20.7})", "setPosition 10,-20"},
        {method::kSetRelativePosition, R"({"x":5,"y":6})", "setRelativePosition 5,6"},
        {method::kSetAlwaysOnTop, R"({"alwaysOnTop":true})", "setAlwaysOnTop true"},
        {method::kSetFrameless, R"({"frameless":false})", "setFrameless false"},
        {method::kSetResizable, R"({"resizable":false})", "setResizable false"},
        {method::kSetBackgroundColour, R"({"r":256,"g":300,"b":20.9,"a":-1})", "setBackgroundColour 0,44,20,255"},
        {method::kSetTitle, R"({"title":"RUVO"})", "setTitle RUVO"},
        {method::kSetTitle, R"({"title":42})", "setTitle 42"},
        {method::kSetTitle, R"({"title":1e6})", "setTitle 1e+06"},
        {method::kSetTitle, R"({"title":true})", "setTitle true"},
        {method::kSetZoom, R"({"zoom":0.5})", "setZoom 1.000000"},
        {method::kSetZoom, R"({"zoom":2})", "setZoom 2.000000"},
        {method::kSetScreen, R"({"screenID":"1"})", "moveToArea 1920,0 1280x1000"},
    };
    for (const auto& c : cases) {
        // A new window for each row keeps the recorded calls to those of one request.
        Fixture f;
        auto r = f.call(c.method, c.args);
        EXPECT_EQ(answerOf(r), "{}") << c.method << " " << c.args;
        EXPECT_EQ(f.window->calls(), std::vector<std::string>{c.call}) << c.method << " " << c.args;
    }
}

TEST(WindowObject, TheFirstMissingOrInvalidArgumentIsNamed) {
    // Arguments are checked in a fixed order and the first bad one is named, so an empty object
    // blames width and not height. Input that is not an object, such as empty text, an array or
    // null, counts as having no arguments at all. Numbers and booleans are not read from quoted
    // text, and 1 does not stand for true.
    const struct {
        int64_t method;
        const char* args;
        const char* name;
    } cases[] = {
        {method::kSetSize, R"({"width":"800","height":600})", "width"},
        {method::kSetSize, R"({})", "width"},
        {method::kSetSize, R"({"width":800})", "height"},
        {method::kSetSize, R"({"width":800,"height":null})", "height"},
        {method::kSetSize, R"({"Width":800,"height":600})", "width"},  // names match exactly
        {method::kSetMinSize, "", "width"},
        {method::kSetMaxSize, "not json", "width"},
        {method::kSetPosition, R"({"y":1})", "x"},
        {method::kSetPosition, R"({"x":1,"y":"2"})", "y"},
        {method::kSetRelativePosition, "[1,2]", "x"},
        {method::kSetAlwaysOnTop, R"({"alwaysOnTop":1})", "alwaysOnTop"},
        {method::kSetFrameless, R"({"frameless":"true"})", "frameless"},
        {method::kSetResizable, "null", "resizable"},
        {method::kSetBackgroundColour, R"({"g":1,"b":1,"a":1})", "r"},
        {method::kSetBackgroundColour, R"({"r":1,"b":1,"a":1})", "g"},
        {method::kSetBackgroundColour, R"({"r":1,"g":1,"a":1})", "b"},
        {method::kSetBackgroundColour, R"({"r":1,"g":1,"b":1,"a":"x"})", "a"},
        {method::kSetTitle, R"({"title":null})", "title"},
        {method::kSetZoom, R"({"zoom":"2"})", "zoom"},
        {method::kSetScreen, R"({"screenID":null})", "screenID"},
    };
    for (const auto& c : cases) {
        Fixture f;
        EXPECT_EQ(errorOf(f.call(c.method, c.args)),
                  std::string("Invalid window call: missing or invalid argument '") + c.name + "'")
            << c.method << " " << c.args;
        // Even when the first argument was good, as with a width but no height, the window must
        // not be touched.
        EXPECT_TRUE(f.window->calls().empty()) << c.method << " " << c.args;
    }
}

// The range is checked on both sides of the size, and for all three size setters. The value 1e300
// fits no integer type, so it has to be refused as a number before any conversion.
TEST(WindowObject, SizesNoDisplayCanHoldAreRefused) {
    for (const char* args : {R"({"width":-1,"height":600})", R"({"width":800,"height":1e9})",
                             R"({"width":32768,"height":600})", R"({"width":1e300,"height":1})"}) {
        for (int64_t m : {method::kSetSize, method::kSetMinSize, method::kSetMaxSize}) {
            Fixture f;
            const std::string error = errorOf(f.call(m, args));
            EXPECT_EQ(error.rfind("Invalid window call: invalid size ", 0), 0U) << error;
            // The message names the allowed range, so the page's author learns the limit from the
            // error.
            EXPECT_NE(error.find("must lie between 0 and 32767"), std::string::npos) << error;
            EXPECT_TRUE(f.window->calls().empty()) << args;
        }
    }
    Fixture f;
    // Both limits are themselves allowed: 32767 is accepted where 32768 was refused, and 0 is a
    // valid height.
    EXPECT_EQ(answerOf(f.call(method::kSetSize, R"({"width":32767,"height":0})")), "{}");
}

TEST(WindowObject, QueriesAnswerTheWindowsState) {
    Fixture f;
    // The state is written directly, not through setters, so the list of recorded calls stays
    // empty for the check at the end.
    f.window->state.size = {800, 600};
    f.window->state.position = {10, -5};
    f.window->state.relativePosition = {3, 4};
    f.window->state.zoom = 1.5;
    f.window->state.maximised = true;
    f.window->state.focused = true;
    f.window->state.resizable = false;
    const struct {
        int64_t method;
        const char* answer;
    } cases[] = {
        {method::kSize, R"({"height":600,"width":800})"},
        {method::kWidth, "800"},
        {method::kHeight, "600"},
        {method::kPosition, R"({"x":10,"y":-5})"},
        {method::kRelativePosition, R"({"x":3,"y":4})"},
        {method::kGetZoom, "1.5"},
        {method::kIsMaximised, "true"},
        {method::kIsMinimised, "false"},
        {method::kIsFullscreen, "false"},
        {method::kIsFocused, "true"},
        {method::kResizable, "false"},
        {method::kName, "window-1"},
    };
    // Queries take no arguments, so unreadable ones must not turn them into errors.
    for (const auto& c : cases) EXPECT_EQ(answerOf(f.call(c.method, "garbage")), c.answer) << c.method;
    // Asking for state must not itself operate on the window.
    EXPECT_TRUE(f.window->calls().empty());
}

TEST(WindowObject, OperationsWithoutArgumentsIgnoreWhateverArgsCome) {
    // Each row lists the exact calls, so a second, unwanted operation fails too. Snap assist
    // succeeds without doing anything to the window, and printing works by running a script in the
    // page.
    const struct {
        int64_t method;
        std::vector<std::string> calls;
    } cases[] = {
        {method::kCenter, {"centre"}},
        {method::kClose, {"close"}},
        {method::kDisableSizeConstraints, {"disableSizeConstraints"}},
        {method::kEnableSizeConstraints, {"enableSizeConstraints"}},
        {method::kFocus, {"focus"}},
        {method::kReload, {"reload"}},
        {method::kForceReload, {"reload bypassing the cache"}},
        {method::kFullscreen, {"fullscreen"}},
        {method::kUnFullscreen, {"unFullscreen"}},
        {method::kMaximise, {"maximise"}},
        {method::kUnMaximise, {"unMaximise"}},
        {method::kMinimise, {"minimise"}},
        {method::kUnMinimise, {"unMinimise"}},
        {method::kRestore, {"restore"}},
        {method::kHide, {"hide"}},
        {method::kShow, {"show"}},
        {method::kOpenDevTools, {"openDevTools"}},
        {method::kSnapAssist, {}},
        {method::kPrint, {"executeScript:window.print();"}},
    };
    // Three kinds of arguments are tried: none, unreadable text, and a valid object with a key no
    // method asked for.
    for (const char* args : {"", "not json", "{\"x\":1}"}) {
        for (const auto& c : cases) {
            Fixture f;
            EXPECT_EQ(answerOf(f.call(c.method, args)), "{}") << c.method;
            EXPECT_EQ(f.window->calls(), c.calls) << c.method << " " << args;
        }
    }
}

TEST(WindowObject, TogglesFollowTheCurrentState) {
    // One window serves the whole sequence, because each toggle must see the state the previous
    // call left.
    Fixture f;
    ASSERT_TRUE(f.call(method::kToggleMaximise).ok());
    ASSERT_TRUE(f.call(method::kToggleMaximise).ok());
    // This method concerns the window's size and not page magnification: the two toggles above
    // left the window unmaximised, so it is maximised again.
    ASSERT_TRUE(f.call(method::kZoom).ok());
    ASSERT_TRUE(f.call(method::kToggleFullscreen).ok());
    ASSERT_TRUE(f.call(method::kToggleFullscreen).ok());
    // The first frameless toggle turns it on, so the window counts as framed at the start.
    ASSERT_TRUE(f.call(method::kToggleFrameless).ok());
    ASSERT_TRUE(f.call(method::kToggleFrameless).ok());
    EXPECT_EQ(f.window->calls(), (std::vector<std::string>{"maximise", "unMaximise", "maximise", "fullscreen",
                                                           "unFullscreen", "setFrameless true", "setFrameless false"}));
}

TEST(WindowObject, ZoomNeverGoesBelowOne) {
    Fixture f;
    // Zooming out at the lower limit succeeds and stays at 1.0 instead of failing.
    ASSERT_TRUE(f.call(method::kZoomOut).ok());
    EXPECT_DOUBLE_EQ(f.window->state.zoom, 1.0);
    ASSERT_TRUE(f.call(method::kZoomIn).ok());
    EXPECT_EQ(answerOf(f.call(method::kGetZoom)), "1.1");
    ASSERT_TRUE(f.call(method::kZoomIn).ok());
    // Steps multiply by 1.1, giving 1.1 * 1.1 = 1.21 and not 1.2; zooming out divides by the same
    // factor. Repeated products are not exact in floating point, hence the tolerance.
    EXPECT_NEAR(f.window->state.zoom, 1.21, 1e-9);
    ASSERT_TRUE(f.call(method::kZoomOut).ok());
    EXPECT_NEAR(f.window->state.zoom, 1.1, 1e-9);
    ASSERT_TRUE(f.call(method::kZoomReset).ok());
    EXPECT_DOUBLE_EQ(f.window->state.zoom, 1.0);
}

TEST(WindowObject, UnknownMethodsAnswerInTheWindowsWording) {
    Fixture f;
    // The numbers include a negative one and one far above the rest, so the lookup must cope with
    // values outside its range.
    for (int64_t m : {int64_t{28}, int64_t{53}, int64_t{-1}, int64_t{1000}}) {
        EXPECT_EQ(errorOf(f.call(m)), "Invalid window call: Unknown method " + std::to_string(m));
    }
    EXPECT_TRUE(f.window->calls().empty());
}

TEST(WindowObject, GetScreenDescribesTheWindowsMonitorOrFailsPlainly) {
    Fixture f;
    auto none = f.call(method::kGetScreen);
    // This failure comes without the "Invalid window call" prefix, since the request itself was
    // well formed.
    EXPECT_EQ(errorOf(none), "Window.GetScreen failed: no monitor found");
    // The underlying reason is kept as a separate cause, so it can be read without taking the
    // message apart. The check for null comes first because the next line follows the pointer.
    ASSERT_NE(none.error().cause(), nullptr);
    EXPECT_EQ(none.error().cause()->text(), "no monitor found");

    f.window->state.monitor = MonitorInfo{"Virtual-1", 2.0, {0, 0, 640, 480}, {0, 0, 640, 450}};
    auto r = f.call(method::kGetScreen);
    ASSERT_TRUE(r.ok()) << errorOf(r);
    const auto& screen = std::get<json::OrderedJson>(*r);
    EXPECT_EQ(screen["ID"], "1");  // the window's id
    EXPECT_EQ(screen["Name"], "Virtual-1");
    EXPECT_EQ(screen["IsPrimary"], false);
    // Scale 2 doubles the work area: 640 becomes 1280 and 450 becomes 900.
    EXPECT_EQ(json::dump(screen["PhysicalWorkArea"]), R"({"X":0,"Y":0,"Width":1280,"Height":900})");
}

TEST(WindowObject, SetScreenNeedsAKnownScreen) {
    Fixture f;
    EXPECT_EQ(errorOf(f.call(method::kSetScreen, R"({"screenID":"7"})")), "Invalid window call: screen not found: 7");
    EXPECT_EQ(errorOf(f.call(method::kSetScreen, R"({"screenID":1})")), "(no error)");  // the text reader
    // One move is recorded after two requests, so the unknown screen caused none.
    EXPECT_EQ(f.window->calls(), std::vector<std::string>{"moveToArea 1920,0 1280x1000"});
}

TEST(WindowObject, FilesDroppedGoOnTheDropQueueWithTheirTarget) {
    Fixture f;
    // Key case is ignored here, unlike in the setters: "X" and "y" are both read. Unknown keys
    // such as "other" are skipped.
    auto r = f.call(method::kFilesDropped,
                    R"({"filenames":["/tmp/a b.txt"],"X":10,"y":20,"elementDetails":)"
                    R"({"ID":"zone","classList":["drop","big"],"attributes":{"data-k":"v"},"other":1}})");
    EXPECT_EQ(answerOf(r), "{}");
    ASSERT_EQ(f.drops.size(), 1U);
    // The window id is taken from the window that was called, as the payload does not contain one.
    EXPECT_EQ(f.drops[0].windowId, 1U);
    EXPECT_EQ(f.drops[0].files, std::vector<std::string>{"/tmp/a b.txt"});
    // The details are written anew with fixed names and order, so "y" comes out as "Y" and "ID" as
    // "ElementID".
    EXPECT_EQ(f.drops[0].dropTargetDetails,
              R"({"X":10,"Y":20,"ElementID":"zone","ClassList":["drop","big"],"Attributes":{"data-k":"v"}})");

    // The JSON null is a drop of nothing; it still reaches the queue.
    ASSERT_TRUE(f.call(method::kFilesDropped, "null").ok());
    ASSERT_EQ(f.drops.size(), 2U);
    EXPECT_TRUE(f.drops[1].files.empty());
}

TEST(WindowObject, FilesDroppedThatDoNotDecodeFailWithTheDecodersError) {
    // Decoding is strict: 1.5 is refused as a coordinate, where the setters would cut it to 1. The
    // cause names the path to the bad value, down to a single attribute, and a payload of the
    // wrong kind as a whole has no path.
    const struct {
        const char* args;
        const char* cause;
    } cases[] = {
        {R"({"filenames":"a"})", "json: cannot decode string into list of text at .filenames"},
        {R"({"x":1.5})", "json: cannot decode number 1.5 into 64-bit integer at .x"},
        {R"({"elementDetails":[]})", "json: cannot decode array into element details at .elementDetails"},
        {R"({"elementDetails":{"attributes":{"a":1}}})",
         "json: cannot decode number into text at .elementDetails.attributes.a"},
        {"[1]", "json: cannot decode array into file drop payload"},
    };
    for (const auto& c : cases) {
        Fixture f;
        auto r = f.call(method::kFilesDropped, c.args);
        ASSERT_FALSE(r.ok()) << c.args;
        EXPECT_EQ(r.error().text(), std::string("Invalid window call: error decoding file drop payload: ") + c.cause);
        // A payload that fails partway must not put a half-filled drop on the queue.
        EXPECT_TRUE(f.drops.empty());
    }
    // Empty and cut-off text fail in the JSON reader before decoding starts, so just the shared
    // beginning of the message is compared. Empty text is thus an error here, while the JSON null
    // is accepted.
    for (const char* raw : {"", "{\"x\":"}) {
        Fixture f;
        EXPECT_EQ(errorOf(f.call(method::kFilesDropped, raw))
                      .rfind("Invalid window call: error decoding file drop payload: ", 0),
                  0U)
            << raw;
        EXPECT_TRUE(f.drops.empty());
    }
}

}  // namespace
}  // namespace ruvo::page_objects
