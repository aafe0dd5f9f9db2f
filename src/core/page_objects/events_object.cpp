/*
 * Turns a page's emit request into an event on the bus and answers with the bus's verdict. The
 * arguments are decoded first into optional fields, so the handler can tell a missing name from
 * missing data and report each with its own error. Nothing reaches the bus until every check has
 * passed.
 */
#include "core/page_objects/events_object.h"

#include "core/bridge/protocol.h"

namespace ruvo::page_objects {

using bridge::bridgeError;
using bridge::BridgeEvent;
using bridge::BridgeRequest;
using bridge::CallValue;
namespace category = bridge::category;

namespace {

struct EmitArgs {
    std::optional<std::string> name;
    std::optional<std::string> data;  // serialised; "null" when the page sent null
};

// Fixed-shape decoding: keys match without regard to case, unknown keys are ignored, a value
// of the wrong type or malformed JSON fails, and the JSON null gives an empty record.
Result<EmitArgs> decodeEmitArgs(const std::string& raw) {
    auto parsed = json::parse(raw);
    if (!parsed.ok()) return parsed.error();
    EmitArgs out;
    // Both fields stay unset, so the handler goes on to answer "missing event name".
    if (parsed->is_null()) return out;
    if (!parsed->is_object()) return Error("json: cannot decode " + std::string(parsed->type_name()) + " into event");
    if (const auto* n = json::findKey(*parsed, "name"); n != nullptr && !n->is_null()) {
        if (!n->is_string()) return Error("json: cannot decode " + std::string(n->type_name()) + " into event name");
        out.name = n->get<std::string>();
    }
    // An explicit null is kept as the text "null", while an absent key leaves the field unset. The
    // handler relies on this difference: {"name":"x"} is an error, {"name":"x","data":null} is
    // emitted.
    if (const auto* d = json::findKey(*parsed, "data"); d != nullptr) out.data = json::dump(*d);
    return out;
}

}  // namespace

// The handler holds the bus by reference, so the bus must outlive it.
bridge::ObjectHandler makeEventsHandler(bridge::EventBus& bus) {
    return [&bus](bridge::CallContext&, const BridgeRequest& req,
                  const std::shared_ptr<Window>& target) -> Result<CallValue> {
        if (req.method != bridge::protocol::method::events::kEmit)
            return bridge::protocol::unknownMethod(bridge::protocol::object::kEvents, req.method);
        auto args = decodeEmitArgs(req.args);
        if (!args.ok()) return bridgeError(category::kEvents, "error parsing event", args.error());
        if (!args->name) return bridgeError(category::kEvents, "missing event name");
        if (!args->data) {
            return bridgeError(category::kEvents, "error parsing event data", Error("unexpected end of JSON input"));
        }
        auto event = std::make_shared<BridgeEvent>();
        event->name = *args->name;
        // Null data travels as empty text. The JSON string "null" is not caught by this, because
        // its serialised form keeps the quotes.
        event->data = (*args->data == "null") ? std::string() : *args->data;
        // Without a target window the sender keeps its initial value.
        if (target) event->sender = target->name();
        const bool cancelled = bus.emit(event);
        return CallValue(json::OrderedJson(cancelled));
    };
}

}  // namespace ruvo::page_objects
