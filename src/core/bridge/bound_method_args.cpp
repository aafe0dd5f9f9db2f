/*
 * Builds the errors that argument decoding reports. The kind met, the wanted type and the path are
 * kept as a structured detail, and the message is always rendered from that detail, so the two
 * agree. As an error travels outward through nested lists and maps, atPath rebuilds it with a
 * longer path.
 */
#include "core/bridge/bound_method_args.h"

namespace ruvo::bridge {

namespace {

std::string decodeText(const DecodeErrorDetail& d) {
    std::string text = "json: cannot decode " + d.value + " into " + d.type;
    if (!d.path.empty()) text += " at " + d.path;
    return text;
}

Error fromDetail(std::shared_ptr<DecodeErrorDetail> d) {
    // The text is rendered before the detail is moved into the error, as the pointer is empty
    // afterwards.
    std::string text = decodeText(*d);
    return Error(std::move(text)).withDetail(std::move(d));
}

}  // namespace

json::OrderedJson DecodeErrorDetail::toJson() const {
    json::OrderedJson j = json::OrderedJson::object();
    j["value"] = value;
    j["type"] = type;
    if (!path.empty()) j["path"] = path;
    return j;
}

std::string jsonKind(const json::OrderedJson& value, bool withNumber) {
    switch (value.type()) {
        case json::OrderedJson::value_t::null:
            return "null";
        case json::OrderedJson::value_t::boolean:
            return "boolean";
        case json::OrderedJson::value_t::number_integer:
        case json::OrderedJson::value_t::number_unsigned:
        case json::OrderedJson::value_t::number_float:
            // The digits help when the kind is right but the value does not fit: 300 for an 8-bit
            // integer reads "number 300".
            return withNumber ? "number " + json::dump(value) : "number";
        case json::OrderedJson::value_t::string:
            return "string";
        case json::OrderedJson::value_t::array:
            return "array";
        case json::OrderedJson::value_t::object:
            return "object";
        default:
            return "value";
    }
}

Error decodeError(const json::OrderedJson& value, std::string type, std::string path, bool withNumber) {
    auto d = std::make_shared<DecodeErrorDetail>();
    d->value = jsonKind(value, withNumber);
    d->type = std::move(type);
    d->path = std::move(path);
    return fromDetail(std::move(d));
}

// Steps are added from the inside out, so each goes in front: path "[2]" with step ".items"
// becomes ".items[2]". An error without a decode detail comes back unchanged.
Error atPath(const Error& inner, const std::string& step) {
    const auto* found = dynamic_cast<const DecodeErrorDetail*>(inner.detail());
    if (found == nullptr) return inner;
    // The detail belongs to the inner error and is read-only here, so the longer path goes into a
    // copy.
    auto d = std::make_shared<DecodeErrorDetail>(*found);
    d->path = step + d->path;
    return fromDetail(std::move(d));
}

}  // namespace ruvo::bridge
