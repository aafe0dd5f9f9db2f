/*
 * Holds the fixed tables that turn the object and method numbers of a bridge call into names,
 * error texts and serving rules. Macros expand the protocol's lists into Entry rows, and
 * denseNames makes of each list an array whose index is the number. kObjects joins those arrays
 * with the other properties of each object, and find is the bounds-checked way into it for the
 * name, error and window queries. answersAtOnce works from a list of its own, kAtOnce. The tables
 * are constant, so the queries need no lock.
 */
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

// The text is the list's own token, so renaming an entry in a list also changes the name that
// objectName or methodName answers.
#define RUVO_PROTOCOL_TABLE_ENTRY(name, number) Entry{(number), #name},

// The names of one object's methods, index = number. Refuses to compile when a list skips or
// repeats a number, since the index would then name the wrong method.
template <size_t N>
constexpr std::array<std::string_view, N> denseNames(const Entry (&entries)[N]) {
    std::array<std::string_view, N> names{};
    for (size_t i = 0; i < N; ++i) {
        // A throw reached while a constexpr variable is initialised stops the build. Order counts
        // too: the numbers 0, 1, 3 fail at i = 2, and 1, 0 already at i = 0.
        if (entries[i].number != static_cast<int64_t>(i)) throw "method numbers must run from 0 without gaps";
        names[i] = entries[i].name;
    }
    return names;
}

// Each use defines two constants, for example kCallMethodsEntries and kCallMethods. The length of
// the list sets the size of both, so no count is kept by hand.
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

// For objects that have no method list here: methodName answers an empty name for them, whatever
// the number.
constexpr std::span<const std::string_view> kNoMethods;

// The unknown-method wording differs by object; the page shows these texts as they are.
constexpr std::string_view kLower = "unknown method: ";

// find uses the object number as the index, so each row must stand at the position of its own
// number, and nothing in the table checks that. A new object needs its row at that place. The iOS
// and Android rows carry a whole error text and no prefix; the other rows carry a prefix and no
// whole text, which is how unknownMethod tells them apart.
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

// Both numbers are needed: the methods of each object are counted from 0, so a method number alone
// is ambiguous.
struct MethodRef {
    int64_t object;
    int64_t method;
};

// Not listed, so they run on a worker as before: closing, reloading and printing (they take the
// page down or open the engine's own windows from within its callback), dropped files and
// screen moves (they wait on the window manager), dialogs, menus, the clipboard (reads wait for
// the owner), the application object and events (they reach other windows and processes), and
// the system's dark-mode and environment queries (a portal call over D-Bus, files read).
namespace window = method::window;
// A method left out counts as one that may wait, so a new method starts on the slower way until it
// is added. Add only methods that never wait, because a request served in the engine's callback
// holds the GUI thread.
constexpr std::array kAtOnce{
    MethodRef{object::kWindow, window::kPosition},
    MethodRef{object::kWindow, window::kCenter},
    MethodRef{object::kWindow, window::kDisableSizeConstraints},
    MethodRef{object::kWindow, window::kEnableSizeConstraints},
    MethodRef{object::kWindow, window::kFocus},
    MethodRef{object::kWindow, window::kFullscreen},
    MethodRef{object::kWindow, window::kGetScreen},
    MethodRef{object::kWindow, window::kGetZoom},
    MethodRef{object::kWindow, window::kHeight},
    MethodRef{object::kWindow, window::kHide},
    MethodRef{object::kWindow, window::kIsFocused},
    MethodRef{object::kWindow, window::kIsFullscreen},
    MethodRef{object::kWindow, window::kIsMaximised},
    MethodRef{object::kWindow, window::kIsMinimised},
    MethodRef{object::kWindow, window::kMaximise},
    MethodRef{object::kWindow, window::kMinimise},
    MethodRef{object::kWindow, window::kName},
    MethodRef{object::kWindow, window::kRelativePosition},
    MethodRef{object::kWindow, window::kResizable},
    MethodRef{object::kWindow, window::kRestore},
    MethodRef{object::kWindow, window::kSetPosition},
    MethodRef{object::kWindow, window::kSetAlwaysOnTop},
    MethodRef{object::kWindow, window::kSetBackgroundColour},
    MethodRef{object::kWindow, window::kSetFrameless},
    MethodRef{object::kWindow, window::kSetFullscreenButtonEnabled},
    MethodRef{object::kWindow, window::kSetMaxSize},
    MethodRef{object::kWindow, window::kSetMinSize},
    MethodRef{object::kWindow, window::kSetRelativePosition},
    MethodRef{object::kWindow, window::kSetResizable},
    MethodRef{object::kWindow, window::kSetSize},
    MethodRef{object::kWindow, window::kSetTitle},
    MethodRef{object::kWindow, window::kSetZoom},
    MethodRef{object::kWindow, window::kShow},
    MethodRef{object::kWindow, window::kSize},
    MethodRef{object::kWindow, window::kToggleFullscreen},
    MethodRef{object::kWindow, window::kToggleMaximise},
    MethodRef{object::kWindow, window::kToggleFrameless},
    MethodRef{object::kWindow, window::kUnFullscreen},
    MethodRef{object::kWindow, window::kUnMaximise},
    MethodRef{object::kWindow, window::kUnMinimise},
    MethodRef{object::kWindow, window::kWidth},
    MethodRef{object::kWindow, window::kZoom},
    MethodRef{object::kWindow, window::kZoomIn},
    MethodRef{object::kWindow, window::kZoomOut},
    MethodRef{object::kWindow, window::kZoomReset},
    MethodRef{object::kScreens, method::screens::kGetAll},
    MethodRef{object::kScreens, method::screens::kGetPrimary},
    MethodRef{object::kScreens, method::screens::kGetCurrent},
    MethodRef{object::kScreens, method::screens::kGetByID},
    MethodRef{object::kScreens, method::screens::kGetByIndex},
    MethodRef{object::kSystem, method::system::kCapabilities},
    MethodRef{object::kSystem, method::system::kFlags},
};

}  // namespace

std::span<const ObjectSpec> objects() {
    return kObjects;
}

const ObjectSpec* find(int64_t object) {
    // Tested before the cast, which would turn a negative number into a huge index. kCount itself
    // is already out of range.
    if (object < 0 || object >= object::kCount) return nullptr;
    return &kObjects[static_cast<size_t>(object)];
}

std::string_view objectName(int64_t object) {
    const ObjectSpec* spec = find(object);
    return spec != nullptr ? spec->name : std::string_view();
}

std::string_view methodName(int64_t object, int64_t method) {
    const ObjectSpec* spec = find(object);
    // The test for an empty list also protects front() below, which needs at least one element.
    if (spec == nullptr || spec->methods.empty()) return {};
    // Here every number, even a negative one, has the same name, so this comes before the range
    // test.
    if (spec->anyMethod) return spec->methods.front();
    // With three methods, 2 answers the third name and 3 answers an empty one.
    if (method < 0 || static_cast<uint64_t>(method) >= spec->methods.size()) return {};
    return spec->methods[static_cast<size_t>(method)];
}

// Does not check that the method is in fact unknown; it only words the error. Method 7 gives
// "unknown method: 7" for the clipboard, "unknown method 7" for the application, "Unknown method
// 7" for a window and "Unknown method: 7" for screens.
Error unknownMethod(int64_t object, int64_t method) {
    const ObjectSpec* spec = find(object);
    if (spec == nullptr) return bridgeError(category::kRuntime, std::string(kLower) + std::to_string(method));
    // Must come before the prefix form: these objects have no prefix, so the text would shrink to
    // the bare number.
    if (!spec->unknownWhole.empty()) return bridgeError(std::string(spec->category), std::string(spec->unknownWhole));
    return bridgeError(std::string(spec->category), std::string(spec->unknownPrefix) + std::to_string(method));
}

bool answersAtOnce(int64_t object, int64_t method) {
    // A cancel only flips its call's token, whatever method number it carries.
    if (object == object::kCancelCall) return true;
    // A pair that is not listed, unknown numbers included, falls through to false.
    for (const MethodRef& ref : kAtOnce) {
        if (ref.object == object && ref.method == method) return true;
    }
    return false;
}

bool servedWithoutWindow(int64_t object) {
    const ObjectSpec* spec = find(object);
    // An unknown object answers false, the same as one that needs a window.
    return spec != nullptr && !spec->needsWindow;
}

}  // namespace ruvo::bridge::protocol
