/*
 * Holds the shell's table of runtime objects and methods to the copy kept in the page's runtime
 * library, and pins what the lookups built on that table return. The page's copy is cut out of the
 * script text between two markers and parsed as JSON, then compared in both directions. The other
 * tests need no page: they feed object and method numbers, in and out of range, to the lookup
 * functions and compare names, error wording, the need for a window and whether a call answers at
 * once.
 */
#include "core/bridge/protocol.h"

#include <gtest/gtest.h>

#include <fstream>
#include <nlohmann/json.hpp>
#include <set>
#include <sstream>
#include <string>
#include <vector>

namespace ruvo::bridge::protocol {
namespace {

// The table between the markers of the page's runtime library, as JSON.
nlohmann::json pageTable() {
    // The adjacent literals join into one path at compile time. A script that can't be opened
    // leaves the text empty, so neither marker is found and the result is JSON null.
    std::ifstream in(RUVO_SOURCE_DIR "/web/runtime/runtime.js");
    std::stringstream text;
    text << in.rdbuf();
    const std::string js = text.str();
    const std::string begin = "/* protocol-table-begin */";
    const std::string end = "/* protocol-table-end */";
    const size_t from = js.find(begin);
    const size_t to = js.find(end);
    // With the markers in the wrong order, the unsigned length computed below would wrap round to
    // a huge number.
    if (from == std::string::npos || to == std::string::npos || to < from) return nullptr;
    // The cut starts after the 26 characters of the begin marker: found at 100 and 400, the
    // markers give substr(126, 274). With exceptions turned off, malformed JSON comes back as a
    // discarded value, which is no object either, so the caller needs one check for every failure.
    return nlohmann::json::parse(js.substr(from + begin.size(), to - from - begin.size()), nullptr, false);
}

TEST(ProtocolTable, PageLibraryUsesTheSameNumbers) {
    const nlohmann::json page = pageTable();
    ASSERT_TRUE(page.is_object()) << "runtime.js has no readable protocol table";

    // Names of the shell's own objects, kept so that the second loop can catch entries that exist
    // in the page alone.
    std::set<std::string> seen;
    for (const ObjectSpec& spec : objects()) {
        const std::string name(spec.name);
        seen.insert(name);
        // Has to stop the test: indexing a const JSON object with a missing key is undefined
        // behaviour.
        ASSERT_TRUE(page.contains(name)) << name << " is missing from runtime.js";
        const nlohmann::json& entry = page[name];
        // A missing number reads as -1, which no table entry has, so it shows up as a mismatch.
        EXPECT_EQ(entry.value("object", int64_t{-1}), spec.number) << name;
        // Compared as a list, so names in a different order fail just as a missing name does.
        std::vector<std::string> methods(spec.methods.begin(), spec.methods.end());
        EXPECT_EQ(entry.value("methods", std::vector<std::string>{}), methods) << name;
    }
    for (const auto& [name, entry] : page.items())
        EXPECT_TRUE(seen.contains(name)) << name << " is unknown to the shell";
}

TEST(ProtocolTable, ObjectsAreIndexedByTheirNumber) {
    ASSERT_EQ(objects().size(), static_cast<size_t>(object::kCount));
    for (size_t i = 0; i < objects().size(); ++i) EXPECT_EQ(objects()[i].number, static_cast<int64_t>(i));
    // The two numbers just outside the table, one on each side, give null.
    EXPECT_EQ(find(-1), nullptr);
    EXPECT_EQ(find(object::kCount), nullptr);
}

TEST(ProtocolTable, UnknownMethodWordingAndWindowNeed) {
    struct Case {
        int64_t object;
        int64_t method;
        std::string text;
        bool withoutWindow;
    };
    const Case cases[] = {
        {object::kCall, 4, "Invalid binding call: unknown method: 4", true},
        {object::kClipboard, 2, "Invalid clipboard call: unknown method: 2", false},
        {object::kApplication, 3, "Invalid application call: unknown method 3", true},
        {object::kEvents, 1, "Invalid events call: unknown method: 1", true},
        {object::kContextMenu, 1, "Invalid context menu call: unknown method: 1", false},
        {object::kDialog, 6, "Invalid dialog call: unknown method: 6", false},
        {object::kWindow, 28, "Invalid window call: Unknown method 28", false},
        {object::kScreens, 5, "Invalid screens call: Unknown method: 5", false},
        {object::kSystem, 4, "Invalid system call: unknown method: 4", true},
        {object::kBrowser, 1, "Invalid browser call: unknown method: 1", false},
        {object::kCancelCall, 3, "Invalid binding call: unknown method: 3", false},
        {object::kiOS, 0, "Invalid iOS call: iOS methods not available on this platform", false},
        {object::kAndroid, 7, "Invalid Android call: Android methods not available on this platform", false},
    };
    for (const auto& c : cases) {
        // The wording is built from the number alone, without a lookup: 28 is a named window
        // method, yet it yields "Unknown method 28". Spelling and colons differ between objects,
        // so the texts are compared whole.
        EXPECT_EQ(unknownMethod(c.object, c.method).text(), c.text);
        EXPECT_EQ(servedWithoutWindow(c.object), c.withoutWindow) << c.object;
    }
    // A number past the table counts as needing a window.
    EXPECT_FALSE(servedWithoutWindow(object::kCount));
}

// Plain numbers are used here instead of the constants, so renumbering a constant can't go
// unnoticed. An unknown object or method gives an empty name, and CancelCall gives "Cancel" for
// any number, here 77.
TEST(ProtocolTable, ObjectAndMethodLogNames) {
    struct Case {
        int64_t object;
        int64_t method;
        std::string text;
    };
    const Case cases[] = {
        {0, 0, "Call.Call"},
        {1, 0, "Clipboard.SetText"},
        {1, 1, "Clipboard.Text"},
        {1, 2, "Clipboard."},
        {2, 2, "Application.Quit"},
        {3, 0, "Events.Emit"},
        {4, 0, "ContextMenu.Open"},
        {5, 0, "Dialog.Info"},
        {5, 5, "Dialog.SaveFile"},
        {6, 0, "Window.Position"},
        {6, 26, "Window.SetBackgroundColour"},
        {6, 28, "Window.SetFullscreenButtonEnabled"},
        {6, 49, "Window.SnapAssist"},
        {6, 52, "Window.SetScreen"},
        {6, 53, "Window."},
        {6, -1, "Window."},
        {7, 4, "Screens.GetByIndex"},
        {8, 3, "System.Flags"},
        {9, 0, "Browser.OpenURL"},
        {10, 77, "CancelCall.Cancel"},
        {11, 0, "iOS."},
        {12, 0, "Android."},
        {13, 0, "."},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(std::string(objectName(c.object)) + "." + std::string(methodName(c.object, c.method)), c.text);
    }
}

TEST(ProtocolTable, WindowMethodTableIsComplete) {
    // Every number from 0 to 52 has a name and no two share one.
    std::set<std::string> names;
    for (int64_t m = 0; m <= 52; ++m) {
        const std::string n(methodName(object::kWindow, m));
        EXPECT_FALSE(n.empty()) << m;
        names.insert(n);
    }
    // A repeated name would leave the set short of 53.
    EXPECT_EQ(names.size(), 53u);
    // Spot checks inside the range: names shifted by one place would still be distinct and would
    // pass the count above.
    EXPECT_EQ(methodName(object::kWindow, 24), "SetPosition");
    EXPECT_EQ(methodName(object::kWindow, 37), "Size");
    EXPECT_EQ(methodName(object::kWindow, 44), "Width");
}

// The answer is decided per method, not per object: window sizing answers at once while closing
// the same window does not. Unknown methods and unknown objects come out as false, so a call is
// treated as immediate only when the table says so.
TEST(ProtocolTable, OnlyMethodsThatWaitForNothingAnswerAtOnce) {
    struct Case {
        int64_t object;
        int64_t method;
        bool atOnce;
    };
    const Case cases[] = {
        {object::kWindow, method::window::kSetSize, true},
        {object::kWindow, method::window::kIsMaximised, true},
        {object::kScreens, method::screens::kGetAll, true},
        {object::kSystem, method::system::kCapabilities, true},
        {object::kCancelCall, 99, true},  // a cancel is a cancel, whatever its number
        // Each of these waits for something or takes the page down from inside its own request.
        {object::kWindow, method::window::kClose, false},
        {object::kWindow, method::window::kReload, false},
        {object::kWindow, method::window::kPrint, false},
        {object::kSystem, method::system::kIsDarkMode, false},
        {object::kDialog, method::dialog::kInfo, false},
        {object::kClipboard, method::clipboard::kText, false},
        {object::kApplication, method::application::kQuit, false},
        {object::kEvents, method::events::kEmit, false},
        {object::kBrowser, method::browser::kOpenURL, false},
        // A bound call depends on its method, which this table does not know.
        {object::kCall, method::call::kCall, false},
        {object::kWindow, 999, false},
        {object::kCount, 0, false},
    };
    for (const auto& c : cases) EXPECT_EQ(answersAtOnce(c.object, c.method), c.atOnce) << c.object << "." << c.method;
}

}  // namespace
}  // namespace ruvo::bridge::protocol
