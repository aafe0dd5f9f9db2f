/*
 * Answers a page's request to open a context menu by logging that the id is not found. The call
 * still succeeds; the page sees an error only for an unknown method or for arguments that do not
 * decode.
 */
#include "core/page_objects/context_menu_object.h"

#include "core/bridge/arg_readers.h"
#include "core/bridge/protocol.h"
#include "core/log/quote.h"
#include "core/window/window.h"

namespace ruvo::page_objects {

using bridge::bridgeError;
using bridge::BridgeRequest;
using bridge::CallValue;
using bridge::FixedShape;
using bridge::Nothing;
namespace category = bridge::category;

namespace {

// Only the id is used further on. The position and data are decoded so that a malformed call is
// refused.
struct OpenArgs {
    std::string id;
    int64_t x = 0;
    int64_t y = 0;
    std::string data;
};

Result<OpenArgs> decodeOpenArgs(const std::string& raw) {
    auto shape = FixedShape::parse(raw, "ContextMenuData");
    if (!shape.ok()) return shape.error();
    OpenArgs out;
    RUVO_TRY(shape->field("id", out.id));
    RUVO_TRY(shape->field("x", out.x));
    RUVO_TRY(shape->field("y", out.y));
    RUVO_TRY(shape->field("data", out.data));
    return out;
}

}  // namespace

bridge::ObjectHandler makeContextMenuHandler(log::Logger* log) {
    // The logger pointer is kept, so a logger passed in must outlive the handler. Null is resolved
    // on each call, not when the handler is made.
    return [log](bridge::CallContext&, const BridgeRequest& req,
                 const std::shared_ptr<Window>& target) -> Result<CallValue> {
        if (req.method != bridge::protocol::method::context_menu::kOpen) {
            return bridge::protocol::unknownMethod(bridge::protocol::object::kContextMenu, req.method);
        }
        auto args = decodeOpenArgs(req.args);
        if (!args.ok()) return bridgeError(category::kContextMenu, "error parsing parameters", args.error());
        // Without a target window the log line shows an empty name.
        const std::string window = target ? target->name() : std::string();
        (log != nullptr ? *log : log::layer())
            .error("in window '" + window + "': no context menu found for id: " + log::pageText(args->id));
        return CallValue(Nothing{});
    };
}

}  // namespace ruvo::page_objects
