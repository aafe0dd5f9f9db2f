/*
 * Serves two clipboard calls from a ClipboardAccess, one that stores the page's text and one that
 * answers the text now held.
 */
#include "core/page_objects/clipboard_object.h"

#include "core/bridge/arg_readers.h"
#include "core/bridge/protocol.h"

namespace ruvo::page_objects {

using bridge::bridgeError;
using bridge::BridgeRequest;
using bridge::CallValue;
using bridge::NamedArgs;
using bridge::Nothing;
namespace category = bridge::category;

namespace m = bridge::protocol::method::clipboard;

bridge::ObjectHandler makeClipboardHandler(ClipboardAccess& clipboard) {
    // The handler holds a reference, so the ClipboardAccess must outlive every copy of it.
    return [&clipboard](bridge::CallContext&, const BridgeRequest& req,
                        const std::shared_ptr<Window>&) -> Result<CallValue> {
        switch (req.method) {
            case m::kSetText: {
                auto text = NamedArgs::parse(req.args).text("text");
                // Refused before setText, so a call without the argument leaves the clipboard as
                // it was.
                if (!text) return bridgeError(category::kClipboard, "missing argument 'text'");
                clipboard.setText(*text);
                return CallValue(Nothing{});
            }
            case m::kText:
                // A clipboard without text answers an empty string, not an error.
                return CallValue(clipboard.text());
            default:
                return bridge::protocol::unknownMethod(bridge::protocol::object::kClipboard, req.method);
        }
    };
}

}  // namespace ruvo::page_objects
