/*
 * Carries out the page's calls on one window. The handler passes the request and its target to
 * call(), which parses the arguments once and picks the operation by method number. Queries wrap
 * the window's state as JSON; setters read their arguments fully before they touch the window, so
 * a bad argument changes nothing. Operations and successful setters answer with an empty result.
 * Screen lookup and file-drop delivery go through the sources the handler owns.
 */
#include "core/page_objects/window_object.h"

#include <algorithm>
#include <limits>
#include <map>
#include <utility>

#include "core/bridge/arg_readers.h"
#include "core/bridge/protocol.h"
#include "core/log/log.h"
#include "core/window/window.h"
#include "core/window/zoom.h"

namespace ruvo::page_objects {

using bridge::atPath;
using bridge::bridgeError;
using bridge::BridgeRequest;
using bridge::CallValue;
using bridge::FixedShape;
using bridge::missingOrInvalid;
using bridge::NamedArgs;
using bridge::Nothing;
namespace category = bridge::category;

namespace {

namespace method = bridge::protocol::method::window;
using category::kWindow;

CallValue nothing() {
    return CallValue(Nothing{});
}

// Takes JSON by value, so the numbers and booleans of the queries convert on the way in and need
// no record of their own.
CallValue value(json::OrderedJson v) {
    return {std::move(v)};
}

// A map on the wire, so its keys are written sorted.
json::OrderedJson positionRecord(Point p) {
    json::OrderedJson j = json::OrderedJson::object();
    j["x"] = p.x;
    j["y"] = p.y;
    return j;
}

// Height is written before width because this object keeps insertion order, and sorted keys are
// expected on the wire as for positions.
json::OrderedJson sizeRecord(Size s) {
    json::OrderedJson j = json::OrderedJson::object();
    j["height"] = s.height;
    j["width"] = s.width;
    return j;
}

// Narrows by saturating instead of wrapping: 3000000000 becomes 2147483647, not a negative number.
int toInt(int64_t v) {
    return static_cast<int>(std::clamp<int64_t>(v, std::numeric_limits<int>::min(), std::numeric_limits<int>::max()));
}

// Reads "x" and "y" in that order.
Result<Point> pointArgs(const NamedArgs& args) {
    auto x = args.integer("x");
    if (!x) return missingOrInvalid(kWindow, "x");
    auto y = args.integer("y");
    if (!y) return missingOrInvalid(kWindow, "y");
    // Far-off coordinates are clamped to the range of int and accepted, unlike sizes, which are
    // refused when out of range. Negative values pass unchanged.
    return Point{toInt(*x), toInt(*y)};
}

// Reads "width" and "height" in that order. A size outside what a display server can hold is
// refused: GTK would warn and ignore a negative one, and try to allocate a huge one.
Result<Size> sizeArgs(const NamedArgs& args) {
    auto width = args.integer("width");
    if (!width) return missingOrInvalid(kWindow, "width");
    auto height = args.integer("height");
    if (!height) return missingOrInvalid(kWindow, "height");
    const auto inRange = [](int64_t v) { return v >= 0 && v <= kMaxWindowExtent; };
    // Compared while still 64 bits wide, so a huge value cannot wrap into the valid range first.
    // Zero is accepted, and the message gives both numbers even when only one is out of range.
    if (!inRange(*width) || !inRange(*height)) {
        return bridgeError(kWindow, "invalid size " + std::to_string(*width) + "x" + std::to_string(*height) +
                                        ": width and height must lie between 0 and " +
                                        std::to_string(kMaxWindowExtent));
    }
    return Size{static_cast<int>(*width), static_cast<int>(*height)};
}

// A read argument, or the call's error naming it.
template <class T>
Result<T> required(std::optional<T> value, const char* name) {
    // An absent argument and one of the wrong type both arrive as an empty optional, so they share
    // one error.
    if (!value) return missingOrInvalid(kWindow, name);
    return std::move(*value);
}

Result<bool> boolArg(const NamedArgs& args, const char* name) {
    return required(args.boolean(name), name);
}

// Runs the operation with the argument once it has been read; answers nothing.
template <class T, class Op>
Result<CallValue> applyTo(Result<T> arg, Op op) {
    // On a failed read the operation is not run and the reader's error becomes the call's answer.
    if (!arg.ok()) return arg.error();
    op(*arg);
    return nothing();
}

Result<Rgba> colourArgs(const NamedArgs& args) {
    Rgba c;
    // Pairs each argument name with the address of its field in c, so one loop reads all four. It
    // stops at the first bad channel, in the order r, g, b, a, and the error names it; the
    // half-filled colour is then dropped.
    for (auto [name, channel] : {std::pair{"r", &c.red}, {"g", &c.green}, {"b", &c.blue}, {"a", &c.alpha}}) {
        auto v = args.colourChannel(name);
        if (!v) return missingOrInvalid(kWindow, name);
        *channel = *v;
    }
    return c;
}

// The fixed shape of a file drop: "filenames", "x", "y" and "elementDetails" with "id",
// "classList" and "attributes".
Result<FileDrop> decodeFileDrop(const std::string& raw, uint32_t windowId) {
    auto shape = FixedShape::parse(raw, "file drop payload");
    if (!shape.ok()) return shape.error();
    // The window ID comes from the target window, not from the payload, so a page cannot name
    // another window as the drop's target.
    FileDrop drop;
    drop.windowId = windowId;
    // Read as 64-bit integers and passed on at that width; drop coordinates are not clamped as
    // window positions are.
    int64_t x = 0, y = 0;
    RUVO_TRY(shape->field("filenames", drop.files));
    RUVO_TRY(shape->field("x", x));
    RUVO_TRY(shape->field("y", y));
    std::string id;
    std::vector<std::string> classList;
    std::map<std::string, std::string> attributes;
    // The details are optional: without them the ID, class list and attributes stay empty and the
    // drop is still delivered.
    if (const auto* details = json::findKey(shape->object(), "elementDetails")) {
        auto inner = FixedShape::of(*details, "element details", ".elementDetails");
        if (!inner.ok()) return inner.error();
        // Each read runs only if the one before succeeded, so the first failure is the one
        // reported. The path is then added to it, so that the message points inside
        // "elementDetails" rather than at the top level.
        Status read = inner->field("id", id);
        if (read.ok()) read = inner->field("classList", classList);
        if (read.ok()) read = inner->field("attributes", attributes);
        if (!read.ok()) return atPath(read.error(), ".elementDetails");
    }
    json::OrderedJson target = json::OrderedJson::object();
    target["X"] = x;
    target["Y"] = y;
    target["ElementID"] = id;
    target["ClassList"] = classList;
    target["Attributes"] = attributes;
    // The receiver gets the target details as JSON text, with the position inside it under "X" and
    // "Y"; the file names stay a separate list.
    drop.dropTargetDetails = json::dump(target);
    return drop;
}

Result<CallValue> filesDropped(const WindowObjectSources& sources, const BridgeRequest& req, Window& window) {
    auto drop = decodeFileDrop(req.args, window.id());
    // A decoding error is wrapped here, before anything is logged or posted, so a malformed
    // payload has no effect beyond the error.
    if (!drop.ok()) return bridgeError(kWindow, "error decoding file drop payload", drop.error());
    // Not even built under the info threshold.
    if (log::kThreshold <= log::Level::Debug) {
        log::layer().debug(
            "FilesDropped",
            {{"payload", log::PageText{json::dump(json::OrderedJson(drop->files)) + " " + drop->dropTargetDetails}}});
    }
    // Comes after the logging because the move empties the drop. Without a receiver the drop is
    // discarded and the call still succeeds.
    if (sources.postFileDrop) sources.postFileDrop(std::move(drop).value());
    return nothing();
}

Result<CallValue> getScreen(Window& window) {
    auto monitor = window.monitor();
    // A window may have no monitor to report; the page then gets an error, not null.
    if (!monitor) return Error::wrap("Window.GetScreen failed: ", Error("no monitor found"));
    return value(screenFromMonitor(*monitor, std::to_string(window.id())).toJson());
}

Result<CallValue> setScreen(const WindowObjectSources& sources, const NamedArgs& args, Window& window) {
    auto id = args.text("screenID");
    if (!id) return missingOrInvalid(kWindow, "screenID");
    // Without a lookup function each ID counts as unknown, so the call fails with the same error
    // as for a screen that does not exist.
    std::optional<ScreenRecord> screen = sources.screenById ? sources.screenById(*id) : std::nullopt;
    if (!screen) return bridgeError(kWindow, "screen not found: " + *id);
    // Uses the work area, not the full bounds, so the window is placed in the part of the screen
    // meant for windows. The record's logical rectangle is used, with no scale factor applied.
    window.moveToArea(screen->workArea);
    return nothing();
}

// The sources are used only by the screen and file-drop methods; the other cases need just the
// window and the arguments. A setter reads its arguments in a helper, which applyTo then either
// applies or turns into an error.
Result<CallValue> call(const WindowObjectSources& sources, const BridgeRequest& req, Window& w) {
    // Parsed before the method is known; cases without arguments ignore the result, so whatever a
    // page sends along with them does not matter. File drops read the raw text again, because they
    // have a fixed shape.
    const NamedArgs args = NamedArgs::parse(req.args);
    switch (req.method) {
        // Queries.
        case method::kPosition:
            return value(positionRecord(w.position()));
        case method::kRelativePosition:
            return value(positionRecord(w.relativePosition()));
        case method::kGetScreen:
            return getScreen(w);
        case method::kGetZoom:
            return value(w.zoom());
        case method::kHeight:
            return value(w.size().height);
        case method::kWidth:
            return value(w.size().width);
        case method::kSize:
            return value(sizeRecord(w.size()));
        case method::kIsFocused:
            return value(w.isFocused());
        case method::kIsFullscreen:
            return value(w.isFullscreen());
        case method::kIsMaximised:
            return value(w.isMaximised());
        case method::kIsMinimised:
            return value(w.isMinimised());
        case method::kName:
            return CallValue(w.name());
        case method::kResizable:
            return value(w.resizable());

        // Operations without arguments.
        case method::kCenter:
            w.centre();
            return nothing();
        case method::kClose:
            w.close();
            return nothing();
        case method::kDisableSizeConstraints:
            w.disableSizeConstraints();
            return nothing();
        case method::kEnableSizeConstraints:
            w.enableSizeConstraints();
            return nothing();
        case method::kFocus:
            w.focus({});  // a page asking for focus carries no activation token
            return nothing();
        case method::kReload:
            w.reload(false);
            return nothing();
        case method::kForceReload:
            w.reload(true);
            return nothing();
        case method::kFullscreen:
            w.fullscreen();
            return nothing();
        case method::kUnFullscreen:
            w.unFullscreen();
            return nothing();
        case method::kToggleFullscreen:
            // The state is asked of the window on each call instead of being remembered here, so
            // the toggle also follows changes made outside the page, such as by the window
            // manager.
            if (w.isFullscreen()) {
                w.unFullscreen();
            } else {
                w.fullscreen();
            }
            return nothing();
        case method::kMaximise:
            w.maximise();
            return nothing();
        case method::kUnMaximise:
            w.unMaximise();
            return nothing();
        case method::kToggleMaximise:
        // Shares the maximise toggle and has nothing to do with page magnification, which the
        // ZoomIn, ZoomOut, ZoomReset and SetZoom cases change.
        case method::kZoom:  // the "zoom" button of a title bar: maximise or back
            if (w.isMaximised()) {
                w.unMaximise();
            } else {
                w.maximise();
            }
            return nothing();
        case method::kMinimise:
            w.minimise();
            return nothing();
        case method::kUnMinimise:
            w.unMinimise();
            return nothing();
        case method::kRestore:
            w.restore();
            return nothing();
        case method::kHide:
            w.hide();
            return nothing();
        case method::kShow:
            w.show();
            return nothing();
        case method::kOpenDevTools:
            w.openDevTools();
            return nothing();
        case method::kToggleFrameless:
            w.setFrameless(!w.frameless());
            return nothing();
        case method::kZoomIn:
            // Steps from the window's present factor, so repeated calls build on each other and on
            // an earlier SetZoom.
            w.setZoom(zoom::in(w.zoom()));
            return nothing();
        case method::kZoomOut:
            w.setZoom(zoom::out(w.zoom()));
            return nothing();
        case method::kZoomReset:
            w.setZoom(zoom::kReset);
            return nothing();
        case method::kSnapAssist:  // no snap layouts on Linux desktops
            // Answers success without doing anything, so a page that calls it on each platform
            // gets no error here.
            return nothing();
        case method::kPrint:
            // Printing is left to the page's own window.print(). The answer says only that the
            // script was handed over, not that anything was printed.
            w.executeScript("window.print();");
            return nothing();

        // Setters.
        case method::kSetPosition:
            // The lambdas hold the window by reference, which is sound because applyTo runs them
            // before it returns.
            return applyTo(pointArgs(args), [&w](Point p) { w.setPosition(p); });
        case method::kSetRelativePosition:
            return applyTo(pointArgs(args), [&w](Point p) { w.setRelativePosition(p); });
        case method::kSetAlwaysOnTop:
            return applyTo(boolArg(args, "alwaysOnTop"), [&w](bool on) { w.setAlwaysOnTop(on); });
        case method::kSetBackgroundColour:
            return applyTo(colourArgs(args), [&w](Rgba c) { w.setBackgroundColour(c); });
        case method::kSetFrameless:
            return applyTo(boolArg(args, "frameless"), [&w](bool on) { w.setFrameless(on); });
        case method::kSetMaxSize:
            return applyTo(sizeArgs(args), [&w](Size s) { w.setMaxSize(s); });
        case method::kSetMinSize:
            return applyTo(sizeArgs(args), [&w](Size s) { w.setMinSize(s); });
        case method::kSetSize:
            return applyTo(sizeArgs(args), [&w](Size s) { w.setSize(s); });
        case method::kSetResizable:
            return applyTo(boolArg(args, "resizable"), [&w](bool on) { w.setResizable(on); });
        case method::kSetTitle:
            return applyTo(required(args.text("title"), "title"), [&w](const std::string& t) { w.setTitle(t); });
        case method::kSetZoom:
            // The factor comes straight from the page, so it is clamped before the window sees it;
            // an out-of-range number is adjusted, not refused.
            return applyTo(required(args.number("zoom"), "zoom"), [&w](double z) { w.setZoom(zoom::clamp(z)); });
        case method::kSetScreen:
            return setScreen(sources, args, w);
        case method::kFilesDropped:
            return filesDropped(sources, req, w);

        // SetFullscreenButtonEnabled has a number but no meaning on Linux.
        case method::kSetFullscreenButtonEnabled:
        // Falls through on purpose, so the page gets the same unknown-method error as for a number
        // that has no case at all.
        default:
            return bridge::protocol::unknownMethod(bridge::protocol::object::kWindow, req.method);
    }
}

}  // namespace

// The sources are moved into the handler and live as long as it does, while the window is passed
// in anew with each request and is not kept.
bridge::ObjectHandler makeWindowHandler(WindowObjectSources sources) {
    return [s = std::move(sources)](bridge::CallContext&, const BridgeRequest& req,
                                    const std::shared_ptr<Window>& target) -> Result<CallValue> {
        // The dispatcher refuses Window calls without a target; this only guards a direct call.
        if (!target) return bridgeError(kWindow, "no target window");
        return call(s, req, *target);
    };
}

}  // namespace ruvo::page_objects
