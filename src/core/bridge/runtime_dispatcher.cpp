#include "core/bridge/runtime_dispatcher.h"

#include <exception>
#include <string_view>

namespace ruvo::bridge {

namespace {

// Object numbers are shared with the page's runtime library and never change.
enum Object : int64_t {
    kCall = 0,
    kClipboard = 1,
    kApplication = 2,
    kEvents = 3,
    kContextMenu = 4,
    kDialog = 5,
    kWindow = 6,
    kScreens = 7,
    kSystem = 8,
    kBrowser = 9,
    kCancelCall = 10,
    kIOS = 11,
    kAndroid = 12,
};

constexpr std::array<std::string_view, kObjectCount> kObjectNames = {
    "Call",    "Clipboard", "Application", "Events",     "ContextMenu", "Dialog",  "Window",
    "Screens", "System",    "Browser",     "CancelCall", "iOS",         "Android",
};

constexpr std::string_view kClipboardMethods[] = {"SetText", "Text"};
constexpr std::string_view kApplicationMethods[] = {"Hide", "Show", "Quit"};
constexpr std::string_view kEventsMethods[] = {"Emit"};
constexpr std::string_view kContextMenuMethods[] = {"Open"};
constexpr std::string_view kDialogMethods[] = {"Info", "Warning", "Error", "Question", "OpenFile", "SaveFile"};
constexpr std::string_view kWindowMethods[] = {
    "Position",  // 0
    "Center",
    "Close",
    "DisableSizeConstraints",
    "EnableSizeConstraints",
    "Focus",  // 5
    "ForceReload",
    "Fullscreen",
    "GetScreen",
    "GetZoom",
    "Height",  // 10
    "Hide",
    "IsFocused",
    "IsFullscreen",
    "IsMaximised",
    "IsMinimised",  // 15
    "Maximise",
    "Minimise",
    "Name",
    "OpenDevTools",
    "RelativePosition",  // 20
    "Reload",
    "Resizable",
    "Restore",
    "SetPosition",
    "SetAlwaysOnTop",  // 25
    "SetBackgroundColour",
    "SetFrameless",
    "SetFullscreenButtonEnabled",
    "SetMaxSize",
    "SetMinSize",  // 30
    "SetRelativePosition",
    "SetResizable",
    "SetSize",
    "SetTitle",
    "SetZoom",  // 35
    "Show",
    "Size",
    "ToggleFullscreen",
    "ToggleMaximise",
    "ToggleFrameless",  // 40
    "UnFullscreen",
    "UnMaximise",
    "UnMinimise",
    "Width",
    "Zoom",  // 45
    "ZoomIn",
    "ZoomOut",
    "ZoomReset",
    "SnapAssist",
    "FilesDropped",  // 50
    "Print",
    "SetScreen",
};
constexpr std::string_view kScreensMethods[] = {"GetAll", "GetPrimary", "GetCurrent", "GetByID", "GetByIndex"};
constexpr std::string_view kSystemMethods[] = {"IsDarkMode", "Environment", "Capabilities", "Flags"};
constexpr std::string_view kBrowserMethods[] = {"OpenURL"};

template <size_t N>
std::string lookup(const std::string_view (&table)[N], int64_t method) {
    if (method < 0 || static_cast<uint64_t>(method) >= N) return {};
    return std::string(table[method]);
}

struct UnknownMethodRule {
    const char* category;
    const char* prefix;  // the method number follows; empty for objects without any method
    const char* whole;   // used instead when the object has no methods on this platform
};

UnknownMethodRule unknownMethodRule(int64_t object) {
    switch (object) {
        case kCall:
        case kCancelCall:
            return {category::kBinding, "unknown method: ", nullptr};
        case kClipboard:
            return {category::kClipboard, "unknown method: ", nullptr};
        case kApplication:
            return {category::kApplication, "unknown method ", nullptr};
        case kEvents:
            return {category::kEvents, "unknown method: ", nullptr};
        case kContextMenu:
            return {category::kContextMenu, "unknown method: ", nullptr};
        case kDialog:
            return {category::kDialog, "unknown method: ", nullptr};
        case kWindow:
            return {category::kWindow, "Unknown method ", nullptr};
        case kScreens:
            return {category::kScreens, "Unknown method: ", nullptr};
        case kSystem:
            return {category::kSystem, "unknown method: ", nullptr};
        case kBrowser:
            return {category::kBrowser, "unknown method: ", nullptr};
        case kIOS:
            return {category::kIOS, nullptr, "iOS methods not available on this platform"};
        case kAndroid:
            return {category::kAndroid, nullptr, "Android methods not available on this platform"};
        default:
            return {category::kRuntime, "unknown method: ", nullptr};
    }
}

bool inRange(int64_t object) {
    return object >= 0 && object < kObjectCount;
}

}  // namespace

RuntimeDispatcher::RuntimeDispatcher(const WindowRegistry& windows) : windows_(windows), log_(&log::layer()) {}

void RuntimeDispatcher::setHandler(int64_t object, ObjectHandler handler) {
    if (inRange(object)) handlers_[object] = std::move(handler);
}

std::string RuntimeDispatcher::objectName(int64_t object) {
    return inRange(object) ? std::string(kObjectNames[object]) : std::string();
}

std::string RuntimeDispatcher::methodName(int64_t object, int64_t method) {
    switch (object) {
        case kClipboard:
            return lookup(kClipboardMethods, method);
        case kApplication:
            return lookup(kApplicationMethods, method);
        case kEvents:
            return lookup(kEventsMethods, method);
        case kContextMenu:
            return lookup(kContextMenuMethods, method);
        case kDialog:
            return lookup(kDialogMethods, method);
        case kWindow:
            return lookup(kWindowMethods, method);
        case kScreens:
            return lookup(kScreensMethods, method);
        case kSystem:
            return lookup(kSystemMethods, method);
        case kBrowser:
            return lookup(kBrowserMethods, method);
        // A cancel names its call in the args; the method number means nothing.
        case kCancelCall:
            return "Cancel";
        default:
            return {};
    }
}

Error RuntimeDispatcher::unknownMethod(int64_t object, int64_t method) {
    const UnknownMethodRule rule = unknownMethodRule(object);
    if (rule.whole != nullptr) return bridgeError(rule.category, rule.whole);
    return bridgeError(rule.category, rule.prefix + std::to_string(method));
}

bool RuntimeDispatcher::servedWithoutWindow(int64_t object) {
    return object == kCall || object == kApplication || object == kEvents || object == kSystem;
}

Result<CallValue> RuntimeDispatcher::handle(CallContext& ctx, const BridgeRequest& req) {
    std::shared_ptr<Window> target;
    std::string reported;
    if (!req.windowName.empty()) {
        target = windows_.byName(req.windowName);
        reported = req.windowName;
    } else if (req.windowId != 0) {
        target = windows_.byId(req.windowId);
        if (!target) log_->error("Window ID not found:", {{"id", static_cast<uint64_t>(req.windowId)}});
        reported = std::to_string(req.windowId);
    } else {
        target = windows_.any();
    }

    if (!target && !servedWithoutWindow(req.object)) {
        return bridgeError(category::kRuntime, "window '" + reported + "' not found");
    }
    ctx.window = target;

    // The bound-call handler writes its own, more telling lines. The line is not even built
    // under the info threshold: it would copy the whole args text for nothing.
    if (log::kThreshold <= log::Level::Debug && req.object != kCall) {
        log_->debug("Runtime call:", {{"method", objectName(req.object) + "." + methodName(req.object, req.method)},
                                      {"args", req.args}});
    }

    if (!inRange(req.object)) return bridgeError(category::kRuntime, "unknown object " + std::to_string(req.object));
    return callHandler(ctx, req, target);
}

Result<CallValue> RuntimeDispatcher::callHandler(CallContext& ctx, const BridgeRequest& req,
                                                 const std::shared_ptr<Window>& target) {
    const ObjectHandler& handler = handlers_[req.object];
    if (!handler) return unknownMethod(req.object, req.method);
    // A fault in one handler must not take the shell down with it: the page gets an error for
    // this call and every other request goes on being served.
    try {
        return handler(ctx, req, target);
    } catch (...) {
        return bridgeError(category::kRuntime, "runtime panic detected!");
    }
}

}  // namespace ruvo::bridge
