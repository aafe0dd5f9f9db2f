/*
 * Pins the event ids and names, the mapping from Linux events to common ones, and the JSON and
 * script text that carry an event to the page. The id and name lookups must be inverses of each
 * other, and the two mapping functions each cover their own group of Linux events.
 */
#include "core/window/window_events.h"

#include <gtest/gtest.h>

namespace ev = ruvo::events;

TEST(WindowEvents, NamesAndIdsRoundTrip) {
    struct Case {
        uint32_t id;
        const char* name;
    };
    // The ids are written as plain numbers, so renumbering a constant or shifting the name table
    // fails here.
    const Case cases[] = {
        {1024, "common:ApplicationOpenedWithFile"},
        {1030, "common:WindowClosing"},
        {1043, "common:WindowRuntimeReady"},
        {1051, "common:WindowZoomReset"},
        {1052, "linux:ApplicationStartup"},
        {1056, "linux:WindowDeleteEvent"},
        {1064, "linux:WindowLoadFinished"},
        {1287, "common:BatteryChanged"},
        {1291, "common:LowMemory"},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(ev::nameOf(c.id), c.name);
        EXPECT_EQ(ev::idOf(c.name), c.id);
    }
    // Every id of the platform range has a name.
    for (uint32_t id = 1024; id <= 1064; ++id) EXPECT_FALSE(ev::nameOf(id).empty()) << id;
    // 1065 is the first id past the range. An unknown id gives an empty name, but an unknown name
    // gives nullopt, so callers test the two directions differently.
    EXPECT_EQ(ev::nameOf(1065), "");
    EXPECT_EQ(ev::nameOf(0), "");
    EXPECT_EQ(ev::idOf("common:Nope"), std::nullopt);
}

TEST(WindowEvents, LinuxWindowEventsMapToCommonOnes) {
    // Most pairs keep their meaning, but a finished load maps to kWindowShow.
    const std::pair<uint32_t, uint32_t> mapped[] = {
        {ev::kLinuxWindowDeleteEvent, ev::kWindowClosing}, {ev::kLinuxWindowFocusIn, ev::kWindowFocus},
        {ev::kLinuxWindowFocusOut, ev::kWindowLostFocus},  {ev::kLinuxWindowDidMove, ev::kWindowDidMove},
        {ev::kLinuxWindowDidResize, ev::kWindowDidResize}, {ev::kLinuxWindowLoadFinished, ev::kWindowShow},
    };
    for (auto [from, to] : mapped) EXPECT_EQ(ev::commonForLinuxWindowEvent(from), to) << from;
    // An id that is already common, such as kWindowClosing, is not mapped to itself.
    for (uint32_t unmapped : {ev::kLinuxWindowLoadStarted, ev::kLinuxWindowLoadCommitted, ev::kWindowClosing}) {
        EXPECT_EQ(ev::commonForLinuxWindowEvent(unmapped), std::nullopt) << unmapped;
    }
    EXPECT_EQ(ev::commonForLinuxApplicationEvent(ev::kLinuxSystemWillSleep), ev::kSystemWillSleep);
    EXPECT_EQ(ev::commonForLinuxApplicationEvent(ev::kLinuxApplicationStartup), ev::kApplicationStarted);
    // A window event gets nothing from the application mapping, although kLinuxWindowFocusIn has a
    // common counterpart above.
    EXPECT_EQ(ev::commonForLinuxApplicationEvent(ev::kLinuxWindowFocusIn), std::nullopt);
}

TEST(WindowEvents, DeliveryScriptCarriesTheEventJson) {
    // The script tests for the dispatcher before calling it, so it does nothing in a page that has
    // not defined one. Without data the field is null, and without a sender the key is left out.
    EXPECT_EQ(ev::windowEventScript("common:WindowFocus"),
              "if(window._quarn&&window._quarn.dispatchQuarnEvent){window._quarn.dispatchQuarnEvent("
              "{\"name\":\"common:WindowFocus\",\"data\":null});}");
    // The data argument is inserted as JSON, not quoted as a string, so it must already be valid
    // JSON.
    EXPECT_EQ(ev::eventJson("x", "{\"a\":1}", "window-1"), R"({"name":"x","data":{"a":1},"sender":"window-1"})");
    // Names are escaped with the classic rules, so a name cannot break out of the script.
    EXPECT_EQ(ev::eventJson("a\"</script>&"), R"({"name":"a\"\u003c/script\u003e\u0026","data":null})");
}
