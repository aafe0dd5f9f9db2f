/*
 * Translates between event ids and names, maps Linux ids to common ones, and builds the text that
 * carries an event to a page. The translations are linear scans over constant tables, so they need
 * no lock. For delivery, `eventJson` builds the object and `pageDeliveryScript` wraps it in a
 * guarded call; `windowEventScript` chains the two for events without data.
 */
#include "core/window/window_events.h"

#include <array>
#include <utility>

#include "core/json/classic_json.h"

namespace ruvo::events {

namespace {

// `name` views a string literal, so what `nameOf` returns stays valid for the whole run.
struct Entry {
    uint32_t id;
    std::string_view name;
};

// The size must match the number of rows. Extra rows fail to compile, but a size left too large
// adds rows with id 0 and an empty name, and `idOf("")` would then answer 0 instead of nothing.
constexpr std::array<Entry, 46> kTable{{
    {kApplicationOpenedWithFile, "common:ApplicationOpenedWithFile"},
    {kApplicationStarted, "common:ApplicationStarted"},
    {kApplicationLaunchedWithUrl, "common:ApplicationLaunchedWithUrl"},
    {kThemeChanged, "common:ThemeChanged"},
    {kSystemDidWake, "common:SystemDidWake"},
    {kSystemWillSleep, "common:SystemWillSleep"},
    {kWindowClosing, "common:WindowClosing"},
    {kWindowDidMove, "common:WindowDidMove"},
    {kWindowDidResize, "common:WindowDidResize"},
    {kWindowDPIChanged, "common:WindowDPIChanged"},
    {kWindowFilesDropped, "common:WindowFilesDropped"},
    {kWindowFocus, "common:WindowFocus"},
    {kWindowFullscreen, "common:WindowFullscreen"},
    {kWindowHide, "common:WindowHide"},
    {kWindowLostFocus, "common:WindowLostFocus"},
    {kWindowMaximise, "common:WindowMaximise"},
    {kWindowMinimise, "common:WindowMinimise"},
    {kWindowToggleFrameless, "common:WindowToggleFrameless"},
    {kWindowRestore, "common:WindowRestore"},
    {kWindowRuntimeReady, "common:WindowRuntimeReady"},
    {kWindowShow, "common:WindowShow"},
    {kWindowUnFullscreen, "common:WindowUnFullscreen"},
    {kWindowUnMaximise, "common:WindowUnMaximise"},
    {kWindowUnMinimise, "common:WindowUnMinimise"},
    {kWindowZoom, "common:WindowZoom"},
    {kWindowZoomIn, "common:WindowZoomIn"},
    {kWindowZoomOut, "common:WindowZoomOut"},
    {kWindowZoomReset, "common:WindowZoomReset"},
    {kLinuxApplicationStartup, "linux:ApplicationStartup"},
    {kLinuxSystemDidWake, "linux:SystemDidWake"},
    {kLinuxSystemThemeChanged, "linux:SystemThemeChanged"},
    {kLinuxSystemWillSleep, "linux:SystemWillSleep"},
    {kLinuxWindowDeleteEvent, "linux:WindowDeleteEvent"},
    {kLinuxWindowDidMove, "linux:WindowDidMove"},
    {kLinuxWindowDidResize, "linux:WindowDidResize"},
    {kLinuxWindowFocusIn, "linux:WindowFocusIn"},
    {kLinuxWindowFocusOut, "linux:WindowFocusOut"},
    {kLinuxWindowLoadStarted, "linux:WindowLoadStarted"},
    {kLinuxWindowLoadRedirected, "linux:WindowLoadRedirected"},
    {kLinuxWindowLoadCommitted, "linux:WindowLoadCommitted"},
    {kLinuxWindowLoadFinished, "linux:WindowLoadFinished"},
    {kBatteryChanged, "common:BatteryChanged"},
    {kNetworkChanged, "common:NetworkChanged"},
    {kScreenLocked, "common:ScreenLocked"},
    {kScreenUnlocked, "common:ScreenUnlocked"},
    {kLowMemory, "common:LowMemory"},
}};

// Pairs run from Linux id to common id, and not always to a namesake: a finished load maps to
// `kWindowShow`. Linux events without a row, such as `kLinuxWindowLoadStarted`, have no common
// counterpart.
constexpr std::array<std::pair<uint32_t, uint32_t>, 6> kWindowMapping{{
    {kLinuxWindowDeleteEvent, kWindowClosing},
    {kLinuxWindowFocusIn, kWindowFocus},
    {kLinuxWindowFocusOut, kWindowLostFocus},
    {kLinuxWindowDidMove, kWindowDidMove},
    {kLinuxWindowDidResize, kWindowDidResize},
    {kLinuxWindowLoadFinished, kWindowShow},
}};

// Kept apart from the window pairs, so a window event id looked up here gives nothing.
constexpr std::array<std::pair<uint32_t, uint32_t>, 4> kApplicationMapping{{
    {kLinuxApplicationStartup, kApplicationStarted},
    {kLinuxSystemDidWake, kSystemDidWake},
    {kLinuxSystemThemeChanged, kThemeChanged},
    {kLinuxSystemWillSleep, kSystemWillSleep},
}};

// The size is a template parameter so that the six-row and four-row tables share one search. The
// first match wins, so a source id can have only one target.
template <size_t N>
std::optional<uint32_t> lookup(const std::array<std::pair<uint32_t, uint32_t>, N>& table, uint32_t id) {
    for (const auto& [from, to] : table) {
        if (from == id) return to;
    }
    return std::nullopt;
}

}  // namespace

// Searches rather than indexes because the ids have a gap: 1064 is followed by 1287. For example,
// 1035 gives "common:WindowFocus" and 1100 gives an empty view.
std::string_view nameOf(uint32_t id) {
    for (const Entry& e : kTable) {
        if (e.id == id) return e.name;
    }
    return {};
}

// The match is exact, prefix and letter case included: "WindowFocus" without "common:" finds
// nothing.
std::optional<uint32_t> idOf(std::string_view name) {
    for (const Entry& e : kTable) {
        if (e.name == name) return e.id;
    }
    return std::nullopt;
}

std::optional<uint32_t> commonForLinuxWindowEvent(uint32_t linuxId) {
    return lookup(kWindowMapping, linuxId);
}

std::optional<uint32_t> commonForLinuxApplicationEvent(uint32_t linuxId) {
    return lookup(kApplicationMapping, linuxId);
}

// `dataJson` must already be one complete JSON value, as it is not checked here. For example, the
// name "common:WindowShow", data `1` and sender "window-1" give
// {"name":"common:WindowShow","data":1,"sender":"window-1"}.
std::string eventJson(std::string_view name, std::string_view dataJson, std::string_view sender) {
    // Assembled by hand so that "data" keeps the page's JSON exactly as it came; the name and the
    // sender go through the classic string escaping.
    std::string out = "{\"name\":" + json::dump(json::OrderedJson(std::string(name))) + ",\"data\":";
    // Without the `null`, empty data would leave `"data":` with no value, and the text would not
    // parse.
    out += dataJson.empty() ? std::string_view("null") : dataJson;
    if (!sender.empty()) out += ",\"sender\":" + json::dump(json::OrderedJson(std::string(sender)));
    out += "}";
    return out;
}

// The JSON is pasted in as a JavaScript object literal, not as a quoted string. Both parts of the
// condition are needed: on a page without the runtime object, or before its dispatch function
// exists, the script does nothing instead of throwing. Inside this body the parameter hides the
// function `eventJson`.
std::string pageDeliveryScript(std::string_view eventJson) {
    std::string out = "if(window._quarn&&window._quarn.dispatchQuarnEvent){window._quarn.dispatchQuarnEvent(";
    out += eventJson;
    out += ");}";
    return out;
}

std::string windowEventScript(std::string_view name) {
    return pageDeliveryScript(eventJson(name));
}

}  // namespace ruvo::events
