/*
 * Reads call arguments in a lenient and a strict way. NamedArgs falls back to an empty object when
 * the text is unusable, and its typed readers go through find, so an absent name, a null and a
 * wrong type all come out as no value. FixedShape passes parse and type errors on to its caller
 * instead. Both hold their own JSON object, so a reader does not depend on the text it was parsed
 * from.
 */
#include "core/bridge/arg_readers.h"

#include <charconv>
#include <cmath>
#include <limits>

namespace ruvo::bridge {

namespace {

// Truncates toward zero. A double beyond the int64 range has no integer to truncate to (the
// plain cast would be undefined), so those saturate.
int64_t truncateToInt64(double d) {
    constexpr double kTwo63 = 9223372036854775808.0;
    // The largest int64 is 2^63 - 1, which a double cannot hold, so 2^63 itself must already
    // saturate. -2^63 is exact in both types, hence the strict comparison on the lower side.
    if (d >= kTwo63) return std::numeric_limits<int64_t>::max();
    if (d < -kTwo63) return std::numeric_limits<int64_t>::min();
    return static_cast<int64_t>(d);
}

}  // namespace

// The scientific form comes first because its exponent decides the final form: 800.9 gives
// "8.009e+02", so exponent 2 and the fixed text "800.9", while 1000000 gives "1e+06" and stays as
// it is.
std::string numberText(double value) {
    char sci[64];
    auto [end, ec] = std::to_chars(sci, sci + sizeof sci, value, std::chars_format::scientific);
    if (ec != std::errc()) return std::to_string(value);
    const std::string_view s(sci, end - sci);
    const auto e = s.find('e');
    int exponent = 0;
    // std::from_chars accepts a minus sign but no plus, so a plus is stepped over.
    std::from_chars(s.data() + e + 1 + (s[e + 1] == '+' ? 1 : 0), s.data() + s.size(), exponent);
    if (exponent < -4 || exponent >= 6) return std::string(s);
    char fixed[64];
    auto [fend, fec] = std::to_chars(fixed, fixed + sizeof fixed, value, std::chars_format::fixed);
    return fec == std::errc() ? std::string(fixed, fend) : std::string(s);
}

NamedArgs NamedArgs::parse(std::string_view raw) {
    NamedArgs args;
    auto parsed = json::parse(raw);
    if (parsed.ok() && parsed->is_object()) args.object_ = std::move(parsed).value();
    return args;
}

const json::OrderedJson* NamedArgs::find(std::string_view name) const {
    auto it = object_.find(name);
    // A null counts as absent here, which lets the typed readers skip a null check of their own.
    if (it == object_.end() || it->is_null()) return nullptr;
    return &*it;
}

std::optional<std::string> NamedArgs::text(std::string_view name) const {
    const json::OrderedJson* v = find(name);
    if (v == nullptr) return std::nullopt;
    if (v->is_string()) return v->get<std::string>();
    if (v->is_boolean()) return v->get<bool>() ? "true" : "false";
    // Integers pass through double as well, so digits beyond 2^53 are rounded: 9007199254740993
    // reads as 9.007199254740992e+15.
    if (v->is_number()) return numberText(v->get<double>());
    return json::dump(*v);
}

std::optional<int64_t> NamedArgs::integer(std::string_view name) const {
    auto n = number(name);
    if (!n) return std::nullopt;
    return truncateToInt64(*n);
}

std::optional<uint8_t> NamedArgs::colourChannel(std::string_view name) const {
    auto n = number(name);
    if (!n) return std::nullopt;
    // Wrapping to 32 bits first and then keeping eight bits is the same as keeping the low
    // eight bits of the 64-bit truncation.
    return static_cast<uint8_t>(static_cast<uint64_t>(truncateToInt64(*n)) & 0xffU);
}

std::optional<bool> NamedArgs::boolean(std::string_view name) const {
    const json::OrderedJson* v = find(name);
    if (v == nullptr || !v->is_boolean()) return std::nullopt;
    return v->get<bool>();
}

std::optional<double> NamedArgs::number(std::string_view name) const {
    const json::OrderedJson* v = find(name);
    if (v == nullptr || !v->is_number()) return std::nullopt;
    return v->get<double>();
}

Error missingOrInvalid(const char* category, std::string_view name) {
    return bridgeError(category, "missing or invalid argument '" + std::string(name) + "'");
}

Result<FixedShape> FixedShape::parse(std::string_view raw, std::string_view shape) {
    RUVO_ASSIGN_OR_RETURN(const json::OrderedJson parsed, json::parse(raw));
    return of(parsed, shape, {});
}

Result<FixedShape> FixedShape::of(const json::OrderedJson& value, std::string_view shape, std::string_view path) {
    FixedShape out;
    // The object stays empty for null, so each later field lookup finds nothing and leaves its
    // target alone.
    if (value.is_null()) return out;
    if (!value.is_object()) return decodeError(value, std::string(shape), std::string(path));
    out.object_ = value;
    return out;
}

}  // namespace ruvo::bridge
