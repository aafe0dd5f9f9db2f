// Reading the arguments of runtime calls (the Clipboard, Dialog, Window, Screens and Browser
// objects and the fixed-shape records of ContextMenu, Dialog options and file drops).
//
// Two ways in, because the page's runtime library sends two kinds of args:
//
// - NamedArgs: the args as a map from names to JSON values. Args that are absent, not JSON or
//   not an object give an empty map, never an error: each handler then reports the first
//   argument it needs as missing, in its own words. Every JSON number counts as a double, so
//   800.9 read as an integer is 800 and the text "800" is no integer at all.
//
// - FixedShape: the whole args decoded into a record. Keys match field names without regard to
//   case, unknown keys are ignored, absent fields and null values keep the field's zero value,
//   and the JSON null is a record of zero values. Malformed or absent args and a value of the
//   wrong JSON type fail, with the decoder's error ("json: cannot decode string into 64-bit
//   integer at .x") for the handler to attach as the cause.
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

#include "core/base/result.h"
#include "core/bridge/bound_method_args.h"
#include "core/bridge/bridge_types.h"
#include "core/json/classic_json.h"

namespace ruvo::bridge {

// A JSON number in text form: the shortest digits that read back to the same double, with an
// exponent ("1e+06", "1e-05") when the decimal exponent is below -4 or at least 6.
std::string numberText(double value);

class NamedArgs {
public:
    // Never fails: unusable args read as no arguments.
    static NamedArgs parse(std::string_view raw);

    // Any value but null. Strings unchanged, true/false as words, numbers by numberText, and
    // arrays and objects as their compact JSON text.
    [[nodiscard]] std::optional<std::string> text(std::string_view name) const;
    // A number, truncated toward zero; values beyond the 64-bit range saturate at its ends.
    [[nodiscard]] std::optional<int64_t> integer(std::string_view name) const;
    // A number truncated toward zero to 32 bits, of which the low eight remain: 256 gives 0,
    // -1 gives 255, 300 gives 44.
    [[nodiscard]] std::optional<uint8_t> colourChannel(std::string_view name) const;
    [[nodiscard]] std::optional<bool> boolean(std::string_view name) const;
    [[nodiscard]] std::optional<double> number(std::string_view name) const;

    // The raw value, or null when absent (names match exactly, as in a map).
    [[nodiscard]] const json::OrderedJson* find(std::string_view name) const;

private:
    json::OrderedJson object_ = json::OrderedJson::object();
};

// "missing or invalid argument 'name'" in the given category.
Error missingOrInvalid(const char* category, std::string_view name);

class FixedShape {
public:
    // Fails on absent or malformed args and on JSON that is neither an object nor null;
    // `shape` names the record in that last error ("json: cannot decode array into <shape>").
    static Result<FixedShape> parse(std::string_view raw, std::string_view shape);

    // Reads one field into `out` with the bound-method codecs (std::string, bool, integers,
    // double, vectors, maps, optionals, raw JSON); an absent field or null leaves `out` as it is.
    template <class T>
    Status field(std::string_view name, T& out) const {
        const json::OrderedJson* value = json::findKey(object_, name);
        if (value == nullptr || value->is_null()) return {};
        auto decoded = ArgCodec<T>::decode(*value);
        if (!decoded.ok()) return atPath(decoded.error(), "." + std::string(name));
        out = std::move(decoded).value();
        return {};
    }

    // The object itself, for nested records (empty for the JSON null).
    [[nodiscard]] const json::OrderedJson& object() const { return object_; }

    // The same rules for a nested record at `path` (".elementDetails").
    static Result<FixedShape> of(const json::OrderedJson& value, std::string_view shape, std::string_view path);

private:
    json::OrderedJson object_ = json::OrderedJson::object();
};

}  // namespace ruvo::bridge
