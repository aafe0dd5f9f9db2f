/*
 * Answers the page's questions about screens from a ScreenSource that is consulted anew on each
 * call. The list methods turn stored records into JSON, while the current screen is built from the
 * monitor that the current window is on. Having no screens or no primary screen is answered with
 * null, but asking for a particular screen that does not exist is an error.
 */
#include "core/page_objects/screens_object.h"

#include "core/bridge/arg_readers.h"
#include "core/bridge/protocol.h"
#include "core/window/window.h"

namespace ruvo::page_objects {

using bridge::bridgeError;
using bridge::BridgeRequest;
using bridge::CallValue;
using bridge::missingOrInvalid;
using bridge::NamedArgs;
namespace category = bridge::category;

namespace {

namespace m = bridge::protocol::method::screens;

json::OrderedJson orNull(const std::optional<ScreenRecord>& screen) {
    return screen ? screen->toJson() : json::OrderedJson(nullptr);
}

// Needs both a current window and a monitor for it; each lack has its own error under the same
// prefix. For window 3 the record's "ID" is "3", which is not an ID to look up in the screen list.
Result<CallValue> currentScreen(ScreenSource& source) {
    auto window = source.currentWindow();
    if (!window) return bridgeError(category::kScreens, "Window.GetScreen failed", Error("no current window"));
    auto monitor = source.monitorOf(window->id());
    if (!monitor) return bridgeError(category::kScreens, "Window.GetScreen failed", Error("no monitor found"));
    // Named after the window rather than the monitor, and never primary: the record says where
    // the window is, not which screen of the list it is.
    return CallValue(screenFromMonitor(*monitor, std::to_string(window->id())).toJson());
}

}  // namespace

// The handler keeps only a reference to the source, so the source must outlive it.
bridge::ObjectHandler makeScreensHandler(ScreenSource& source) {
    return
        [&source](bridge::CallContext&, const BridgeRequest& req, const std::shared_ptr<Window>&) -> Result<CallValue> {
            const ScreenList& list = source.screenList();
            switch (req.method) {
                case m::kGetAll: {
                    const std::vector<ScreenRecord> all = list.all();
                    // An empty list goes out as null, not as an empty array, so a page must check
                    // for null before it iterates.
                    if (all.empty()) return CallValue(json::OrderedJson(nullptr));
                    json::OrderedJson out = json::OrderedJson::array();
                    for (const ScreenRecord& s : all) out.push_back(s.toJson());
                    return CallValue(std::move(out));
                }
                case m::kGetPrimary:
                    return CallValue(orNull(list.primary()));
                case m::kGetCurrent:
                    return currentScreen(source);
                case m::kGetByID: {
                    auto id = NamedArgs::parse(req.args).text("id");
                    // An argument that cannot be read and an ID that matches no screen are
                    // separate errors; only the second quotes the ID.
                    if (!id) return missingOrInvalid(category::kScreens, "id");
                    auto screen = list.byId(*id);
                    if (!screen) return bridgeError(category::kScreens, "screen not found: " + *id);
                    return CallValue(screen->toJson());
                }
                case m::kGetByIndex: {
                    auto index = NamedArgs::parse(req.args).integer("index");
                    if (!index) return missingOrInvalid(category::kScreens, "index");
                    // The index is passed on as read, negative or too large included; when the
                    // list has nothing for it, the error quotes the number.
                    auto screen = list.byIndex(*index);
                    if (!screen)
                        return bridgeError(category::kScreens, "screen not found at index: " + std::to_string(*index));
                    return CallValue(screen->toJson());
                }
                default:
                    return bridge::protocol::unknownMethod(bridge::protocol::object::kScreens, req.method);
            }
        };
}

}  // namespace ruvo::page_objects
