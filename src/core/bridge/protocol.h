// The numbering of the runtime bridge: every object the page can address, every method of each
// object, and how each object words its errors. The page's runtime library (web/runtime/runtime.js)
// carries the same numbers in its PROTOCOL table, and a unit test compares the two, because a
// number that changes on one side only sends a page's calls to the wrong function.
//
// Each list below is the one source of its object's numbers: the enums that handlers switch on
// and the names the dispatcher logs are both generated from it.
#pragma once

#include <cstdint>
#include <span>
#include <string_view>

#include "core/base/error.h"

namespace ruvo::bridge::protocol {

// X(name, number) for every object.
#define RUVO_PROTOCOL_OBJECTS(X) \
    X(Call, 0)                   \
    X(Clipboard, 1)              \
    X(Application, 2)            \
    X(Events, 3)                 \
    X(ContextMenu, 4)            \
    X(Dialog, 5)                 \
    X(Window, 6)                 \
    X(Screens, 7)                \
    X(System, 8)                 \
    X(Browser, 9)                \
    X(CancelCall, 10)            \
    X(iOS, 11)                   \
    X(Android, 12)

// X(name, number) for the methods of each object; numbers are dense from 0.
#define RUVO_PROTOCOL_CALL_METHODS(X) X(Call, 0)
#define RUVO_PROTOCOL_CLIPBOARD_METHODS(X) X(SetText, 0) X(Text, 1)
#define RUVO_PROTOCOL_APPLICATION_METHODS(X) X(Hide, 0) X(Show, 1) X(Quit, 2)
#define RUVO_PROTOCOL_EVENTS_METHODS(X) X(Emit, 0)
#define RUVO_PROTOCOL_CONTEXTMENU_METHODS(X) X(Open, 0)
#define RUVO_PROTOCOL_DIALOG_METHODS(X) \
    X(Info, 0) X(Warning, 1) X(Error, 2) X(Question, 3) X(OpenFile, 4) X(SaveFile, 5)
#define RUVO_PROTOCOL_WINDOW_METHODS(X) \
    X(Position, 0)                      \
    X(Center, 1)                        \
    X(Close, 2)                         \
    X(DisableSizeConstraints, 3)        \
    X(EnableSizeConstraints, 4)         \
    X(Focus, 5)                         \
    X(ForceReload, 6)                   \
    X(Fullscreen, 7)                    \
    X(GetScreen, 8)                     \
    X(GetZoom, 9)                       \
    X(Height, 10)                       \
    X(Hide, 11)                         \
    X(IsFocused, 12)                    \
    X(IsFullscreen, 13)                 \
    X(IsMaximised, 14)                  \
    X(IsMinimised, 15)                  \
    X(Maximise, 16)                     \
    X(Minimise, 17)                     \
    X(Name, 18)                         \
    X(OpenDevTools, 19)                 \
    X(RelativePosition, 20)             \
    X(Reload, 21)                       \
    X(Resizable, 22)                    \
    X(Restore, 23)                      \
    X(SetPosition, 24)                  \
    X(SetAlwaysOnTop, 25)               \
    X(SetBackgroundColour, 26)          \
    X(SetFrameless, 27)                 \
    X(SetFullscreenButtonEnabled, 28)   \
    X(SetMaxSize, 29)                   \
    X(SetMinSize, 30)                   \
    X(SetRelativePosition, 31)          \
    X(SetResizable, 32)                 \
    X(SetSize, 33)                      \
    X(SetTitle, 34)                     \
    X(SetZoom, 35)                      \
    X(Show, 36)                         \
    X(Size, 37)                         \
    X(ToggleFullscreen, 38)             \
    X(ToggleMaximise, 39)               \
    X(ToggleFrameless, 40)              \
    X(UnFullscreen, 41)                 \
    X(UnMaximise, 42)                   \
    X(UnMinimise, 43)                   \
    X(Width, 44)                        \
    X(Zoom, 45)                         \
    X(ZoomIn, 46)                       \
    X(ZoomOut, 47)                      \
    X(ZoomReset, 48)                    \
    X(SnapAssist, 49)                   \
    X(FilesDropped, 50)                 \
    X(Print, 51)                        \
    X(SetScreen, 52)
#define RUVO_PROTOCOL_SCREENS_METHODS(X) X(GetAll, 0) X(GetPrimary, 1) X(GetCurrent, 2) X(GetByID, 3) X(GetByIndex, 4)
#define RUVO_PROTOCOL_SYSTEM_METHODS(X) X(IsDarkMode, 0) X(Environment, 1) X(Capabilities, 2) X(Flags, 3)
#define RUVO_PROTOCOL_BROWSER_METHODS(X) X(OpenURL, 0)
// A cancel names its call in the args; whatever method number it carries, it is a cancel.
#define RUVO_PROTOCOL_CANCELCALL_METHODS(X) X(Cancel, 0)

#define RUVO_PROTOCOL_ENUM_ENTRY(name, number) k##name = (number),

// Object numbers: object::kWindow and so on.
namespace object {
enum : int64_t { RUVO_PROTOCOL_OBJECTS(RUVO_PROTOCOL_ENUM_ENTRY) };
inline constexpr int64_t kCount = 13;
}  // namespace object

// Method numbers per object: method::window::kSetSize and so on.
namespace method {
#define RUVO_PROTOCOL_METHOD_ENUM(ns, LIST)            \
    namespace ns {                                     \
    enum : int64_t { LIST(RUVO_PROTOCOL_ENUM_ENTRY) }; \
    }
RUVO_PROTOCOL_METHOD_ENUM(call, RUVO_PROTOCOL_CALL_METHODS)
RUVO_PROTOCOL_METHOD_ENUM(clipboard, RUVO_PROTOCOL_CLIPBOARD_METHODS)
RUVO_PROTOCOL_METHOD_ENUM(application, RUVO_PROTOCOL_APPLICATION_METHODS)
RUVO_PROTOCOL_METHOD_ENUM(events, RUVO_PROTOCOL_EVENTS_METHODS)
RUVO_PROTOCOL_METHOD_ENUM(context_menu, RUVO_PROTOCOL_CONTEXTMENU_METHODS)
RUVO_PROTOCOL_METHOD_ENUM(dialog, RUVO_PROTOCOL_DIALOG_METHODS)
RUVO_PROTOCOL_METHOD_ENUM(window, RUVO_PROTOCOL_WINDOW_METHODS)
RUVO_PROTOCOL_METHOD_ENUM(screens, RUVO_PROTOCOL_SCREENS_METHODS)
RUVO_PROTOCOL_METHOD_ENUM(system, RUVO_PROTOCOL_SYSTEM_METHODS)
RUVO_PROTOCOL_METHOD_ENUM(browser, RUVO_PROTOCOL_BROWSER_METHODS)
RUVO_PROTOCOL_METHOD_ENUM(cancel_call, RUVO_PROTOCOL_CANCELCALL_METHODS)
#undef RUVO_PROTOCOL_METHOD_ENUM
}  // namespace method

// Everything the bridge knows about one object.
struct ObjectSpec {
    int64_t number;
    std::string_view name;      // the log name, and the key in the page library's table
    std::string_view category;  // the category of the errors its handler raises
    // The error for a method number the object does not have: `unknownPrefix` followed by the
    // number, or `unknownWhole` as it is when the object has no methods on this platform.
    std::string_view unknownPrefix;
    std::string_view unknownWhole;
    bool needsWindow;                           // refused when no target window resolves
    std::span<const std::string_view> methods;  // index = method number
    bool anyMethod;                             // every method number is methods[0] (the cancel)
};

// Every object, index = object number.
std::span<const ObjectSpec> objects();

// The object's entry, or null for a number outside the table.
const ObjectSpec* find(int64_t object);

// Log names for the "Runtime call:" line; empty for numbers without a name.
std::string_view objectName(int64_t object);
std::string_view methodName(int64_t object, int64_t method);

// The error the object answers for a method number it does not have, in its own category and
// wording (the page's runtime library shows these texts as they are).
Error unknownMethod(int64_t object, int64_t method);

// Whether requests for the object are served when no target window resolves.
bool servedWithoutWindow(int64_t object);

// Whether the method answers at once: it waits for nothing (no person, no file, no other
// process) and only asks the GUI thread for quick toolkit calls, so the shell may run it in the
// engine's callback on the GUI thread itself. Bound calls (object Call) answer false here: that
// depends on the bound method (ServiceBuilder::answersAtOnce).
bool answersAtOnce(int64_t object, int64_t method);

}  // namespace ruvo::bridge::protocol
