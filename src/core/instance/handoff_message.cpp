/*
 * Converts a hand-off message to JSON text and back. The sender's path cleans every string to
 * valid UTF-8 before building the object. The receiver's path parses the text, looks up each known
 * key and passes its value to a reader that checks the type before filling one field. The first
 * failing step ends decoding with an error, so a half-filled message is never returned.
 */
#include "core/instance/handoff_message.h"

#include "core/json/classic_json.h"

namespace ruvo::instance {

namespace {

using json::OrderedJson;

Error typeError(std::string_view key, std::string_view want) {
    return Error("handoff message: \"" + std::string(key) + "\" must be " + std::string(want));
}

Status readArgs(const OrderedJson& value, std::vector<std::string>& out) {
    // Null counts as absent only for the whole list: a null item, as in ["a", null], is not a
    // string and makes the message fail.
    if (value.is_null()) return {};
    if (!value.is_array()) return typeError("args", "an array of strings");
    for (const auto& item : value) {
        if (!item.is_string()) return typeError("args", "an array of strings");
        out.push_back(item.get<std::string>());
    }
    return {};
}

Status readWorkingDir(const OrderedJson& value, std::string& out) {
    if (value.is_null()) return {};
    if (!value.is_string()) return typeError("workingDir", "a string");
    out = value.get<std::string>();
    return {};
}

Status readAdditionalData(const OrderedJson& value, std::map<std::string, std::string>& out) {
    if (value.is_null()) return {};
    if (!value.is_object()) return typeError("additionalData", "an object of strings");
    // Keys are copied exactly as written, so "Tab" and "tab" stay two entries, unlike the
    // message's own keys, which match in either case.
    for (auto it = value.begin(); it != value.end(); ++it) {
        if (!it.value().is_string()) return typeError("additionalData", "an object of strings");
        out[it.key()] = it.value().get<std::string>();
    }
    return {};
}

}  // namespace

std::string encode(const HandoffMessage& message) {
    OrderedJson args = OrderedJson::array();
    // Sanitising first makes each invalid byte one U+FFFD, the same as the page's decoder sees.
    for (const auto& a : message.args) args.push_back(json::sanitizeUtf8(a));
    OrderedJson root = OrderedJson::object();
    root["args"] = std::move(args);
    root["workingDir"] = json::sanitizeUtf8(message.workingDir);
    if (!message.additionalData.empty()) {
        OrderedJson data = OrderedJson::object();  // std::map iterates in sorted key order
        for (const auto& [k, v] : message.additionalData) data[json::sanitizeUtf8(k)] = json::sanitizeUtf8(v);
        root["additionalData"] = std::move(data);
    }
    return json::dump(root);
}

Result<HandoffMessage> decode(std::string_view text) {
    // Parse errors get their prefix here; the readers' errors already carry it from typeError, so
    // they are passed on unwrapped below.
    RUVO_ASSIGN_OR_RETURN_WRAP(const OrderedJson root, json::parse(text), "handoff message: ");
    if (!root.is_object()) return Error("handoff message: not a JSON object");

    HandoffMessage message;
    if (const auto* v = json::findKey(root, "args")) RUVO_TRY(readArgs(*v, message.args));
    if (const auto* v = json::findKey(root, "workingDir")) RUVO_TRY(readWorkingDir(*v, message.workingDir));
    if (const auto* v = json::findKey(root, "additionalData")) RUVO_TRY(readAdditionalData(*v, message.additionalData));
    return message;
}

}  // namespace ruvo::instance
