// The built-in event names this platform raises, their numeric ids, the Linux-to-common
// mappings and the script that delivers an event to a page.
//
// The page only ever sees names; ids are how the window side queues and registers events.
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

namespace ruvo::events {

// Ids of the "common:" and "linux:" events.
enum : uint32_t {
    kApplicationOpenedWithFile = 1024,
    kApplicationStarted = 1025,
    kApplicationLaunchedWithUrl = 1026,
    kThemeChanged = 1027,
    kSystemDidWake = 1028,
    kSystemWillSleep = 1029,
    kWindowClosing = 1030,
    kWindowDidMove = 1031,
    kWindowDidResize = 1032,
    kWindowDPIChanged = 1033,
    kWindowFilesDropped = 1034,
    kWindowFocus = 1035,
    kWindowFullscreen = 1036,
    kWindowHide = 1037,
    kWindowLostFocus = 1038,
    kWindowMaximise = 1039,
    kWindowMinimise = 1040,
    kWindowToggleFrameless = 1041,
    kWindowRestore = 1042,
    kWindowRuntimeReady = 1043,
    kWindowShow = 1044,
    kWindowUnFullscreen = 1045,
    kWindowUnMaximise = 1046,
    kWindowUnMinimise = 1047,
    kWindowZoom = 1048,
    kWindowZoomIn = 1049,
    kWindowZoomOut = 1050,
    kWindowZoomReset = 1051,
    kLinuxApplicationStartup = 1052,
    kLinuxSystemDidWake = 1053,
    kLinuxSystemThemeChanged = 1054,
    kLinuxSystemWillSleep = 1055,
    kLinuxWindowDeleteEvent = 1056,
    kLinuxWindowDidMove = 1057,
    kLinuxWindowDidResize = 1058,
    kLinuxWindowFocusIn = 1059,
    kLinuxWindowFocusOut = 1060,
    kLinuxWindowLoadStarted = 1061,
    kLinuxWindowLoadRedirected = 1062,
    kLinuxWindowLoadCommitted = 1063,
    kLinuxWindowLoadFinished = 1064,
    kBatteryChanged = 1287,
    kNetworkChanged = 1288,
    kScreenLocked = 1289,
    kScreenUnlocked = 1290,
    kLowMemory = 1291,
};

// The name of a built-in event, or "" for an id without an entry.
std::string_view nameOf(uint32_t id);
// The id of a built-in name, or nothing.
std::optional<uint32_t> idOf(std::string_view name);

// The common window event that is raised as well when a Linux window event is raised
// ("linux:WindowFocusIn" -> "common:WindowFocus"), or nothing.
std::optional<uint32_t> commonForLinuxWindowEvent(uint32_t linuxId);
// The same for application events ("linux:SystemWillSleep" -> "common:SystemWillSleep").
std::optional<uint32_t> commonForLinuxApplicationEvent(uint32_t linuxId);

// The event's JSON form as the page receives it: {"name":..,"data":..[,"sender":..]}.
// `dataJson` is serialised JSON, or empty for none (written as null); an empty sender is left out.
std::string eventJson(std::string_view name, std::string_view dataJson = {}, std::string_view sender = {});

// The script that hands an event (its JSON form) to the page's runtime, when it has one.
std::string pageDeliveryScript(std::string_view eventJson);

// Shorthand for a window event: the delivery script of {"name":<name>,"data":null}.
std::string windowEventScript(std::string_view name);

}  // namespace ruvo::events
