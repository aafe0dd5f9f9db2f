#include "core/bridge/protocol.h"

#include <array>
#include <string>

#include "core/bridge/bridge_types.h"

namespace ruvo::bridge::protocol {

namespace {

struct Entry {
    int64_t number;
    std::string_view name;
};

#define RUVO_PROTOCOL_TABLE_ENTRY(name, number) Entry{(number), #name},

// The names of one object's methods, index = number. Refuses to compile when a list skips or
// repeats a number, since the index would then name the wrong method.
template <size_t N>
constexpr std::array<std::string_view, N> denseNames(const Entry (&entries)[N]) {
    std::array<std::string_view, N> names{};
    for (size_t i = 0; i < N; ++i) {
        if (entries[i].number != static_cast<int64_t>(i)) throw "method numbers must run from 0 without gaps";
        names[i] = entries[i].name;
    }
    return names;
}

#define RUVO_PROTOCOL_NAMES(var, LIST)                                  \
    constexpr Entry var##Entries[] = {LIST(RUVO_PROTOCOL_TABLE_ENTRY)}; \
    constexpr auto var = denseNames(var##Entries);

RUVO_PROTOCOL_NAMES(kObjectNames, RUVO_PROTOCOL_OBJECTS)
RUVO_PROTOCOL_NAMES(kCallMethods, RUVO_PROTOCOL_CALL_METHODS)
RUVO_PROTOCOL_NAMES(kClipboardMethods, RUVO_PROTOCOL_CLIPBOARD_METHODS)
RUVO_PROTOCOL_NAMES(kApplicationMethods, RUVO_PROTOCOL_APPLICATION_METHODS)
RUVO_PROTOCOL_NAMES(kEventsMethods, RUVO_PROTOCOL_EVENTS_METHODS)
RUVO_PROTOCOL_NAMES(kContextMenuMethods, RUVO_PROTOCOL_CONTEXTMENU_METHODS)
RUVO_PROTOCOL_NAMES(kDialogMethods, RUVO_PROTOCOL_DIALOG_METHODS)
RUVO_PROTOCOL_NAMES(kWindowMethods, RUVO_PROTOCOL_WINDOW_METHODS)
RUVO_PROTOCOL_NAMES(kScreensMethods, RUVO_PROTOCOL_SCREENS_METHODS)
RUVO_PROTOCOL_NAMES(kSystemMethods, RUVO_PROTOCOL_SYSTEM_METHODS)
RUVO_PROTOCOL_NAMES(kBrowserMethods, RUVO_PROTOCOL_BROWSER_METHODS)
RUVO_PROTOCOL_NAMES(kCancelCallMethods, RUVO_PROTOCOL_CANCELCALL_METHODS)

static_assert(kObjectNames.size() == object::kCount);

constexpr std::span<const std::string_view> kNoMethods;

// The unknown-method wording differs by object; the page shows these texts as they are.
constexpr std::string_view kLower = "unknown method: ";

const std::array<ObjectSpec, object::kCount> kObjects = {{
    {object::kCall, kObjectNames[object::kCall], category::kBinding, kLower, {}, false, kCallMethods, false},
    {object::kClipboard,
     kObjectNames[object::kClipboard],
     category::kClipboard,
     kLower,
     {},
     true,
     kClipboardMethods,
     false},
    {object::kApplication,
     kObjectNames[object::kApplication],
     category::kApplication,
     "unknown method ",
     {},
     false,
     kApplicationMethods,
     false},
    {object::kEvents, kObjectNames[object::kEvents], category::kEvents, kLower, {}, false, kEventsMethods, false},
    {object::kContextMenu,
     kObjectNames[object::kContextMenu],
     category::kContextMenu,
     kLower,
     {},
     true,
     kContextMenuMethods,
     false},
    {object::kDialog, kObjectNames[object::kDialog], category::kDialog, kLower, {}, true, kDialogMethods, false},
    {object::kWindow,
     kObjectNames[object::kWindow],
     category::kWindow,
     "Unknown method ",
     {},
     true,
     kWindowMethods,
     false},
    {object::kScreens,
     kObjectNames[object::kScreens],
     category::kScreens,
     "Unknown method: ",
     {},
     true,
     kScreensMethods,
     false},
    {object::kSystem, kObjectNames[object::kSystem], category::kSystem, kLower, {}, false, kSystemMethods, false},
    {object::kBrowser, kObjectNames[object::kBrowser], category::kBrowser, kLower, {}, true, kBrowserMethods, false},
    {object::kCancelCall,
     kObjectNames[object::kCancelCall],
     category::kBinding,
     kLower,
     {},
     true,
     kCancelCallMethods,
     true},
    {object::kiOS,
     kObjectNames[object::kiOS],
     category::kIOS,
     {},
     "iOS methods not available on this platform",
     true,
     kNoMethods,
     false},
    {object::kAndroid,
     kObjectNames[object::kAndroid],
     category::kAndroid,
     {},
     "Android methods not available on this platform",
     true,
     kNoMethods,
     false},
}};

}  // namespace

std::span<const ObjectSpec> objects() {
    return kObjects;
}

const ObjectSpec* find(int64_t object) {
    if (object < 0 || object >= object::kCount) return nullptr;
    return &kObjects[static_cast<size_t>(object)];
}

std::string_view objectName(int64_t object) {
    const ObjectSpec* spec = find(object);
    return spec != nullptr ? spec->name : std::string_view();
}

std::string_view methodName(int64_t object, int64_t method) {
    const ObjectSpec* spec = find(object);
    if (spec == nullptr || spec->methods.empty()) return {};
    if (spec->anyMethod) return spec->methods.front();
    if (method < 0 || static_cast<uint64_t>(method) >= spec->methods.size()) return {};
    return spec->methods[static_cast<size_t>(method)];
}

Error unknownMethod(int64_t object, int64_t method) {
    const ObjectSpec* spec = find(object);
    if (spec == nullptr) return bridgeError(category::kRuntime, std::string(kLower) + std::to_string(method));
    if (!spec->unknownWhole.empty()) return bridgeError(std::string(spec->category), std::string(spec->unknownWhole));
    return bridgeError(std::string(spec->category), std::string(spec->unknownPrefix) + std::to_string(method));
}

bool servedWithoutWindow(int64_t object) {
    const ObjectSpec* spec = find(object);
    return spec != nullptr && !spec->needsWindow;
}

}  // namespace ruvo::bridge::protocol
