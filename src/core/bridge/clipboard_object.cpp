/*
 * Answers the clipboard methods by calling the ClipboardAccess on the thread that runs the
 * handler. The handler captures it by reference, so it must outlive the handler.
 */
#include "core/bridge/clipboard_object.h"

#include "core/bridge/arg_readers.h"
#include "core/bridge/protocol.h"

namespace ruvo::bridge {

namespace m = protocol::method::clipboard;

ObjectHandler makeClipboardHandler(ClipboardAccess& clipboard) {
    return [&clipboard](CallContext&, const BridgeRequest& req, const std::shared_ptr<Window>&) -> Result<CallValue> {
        switch (req.method) {
            case m::kSetText: {
                auto text = NamedArgs::parse(req.args).text("text");
                // Returns before setText, so a call without the argument leaves the clipboard's
                // content as it was.
                if (!text) return bridgeError(category::kClipboard, "missing argument 'text'");
                clipboard.setText(*text);
                return CallValue(Nothing{});
            }
            case m::kText:
                return CallValue(clipboard.text());
            default:
                return protocol::unknownMethod(protocol::object::kClipboard, req.method);
        }
    };
}

}  // namespace ruvo::bridge
