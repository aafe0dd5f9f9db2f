// The bridge's JSON rules, on top of nlohmann::json.
//
// Reading: object keys match field names without regard to case, a repeated key overrides the
// earlier one, unknown keys are ignored, and invalid UTF-8 in the input is replaced by U+FFFD
// instead of failing the parse.
// Writing: compact; map keys sorted (nlohmann::json keeps them sorted); "<", ">", "&", U+2028 and
// U+2029 inside strings escaped as \u003c, \u003e, \u0026, \u2028, \u2029; invalid UTF-8 in
// strings replaced by U+FFFD. Records that need a fixed key order are built as
// nlohmann::ordered_json.
#pragma once

#include <cstddef>
#include <cstdint>
#include <nlohmann/json.hpp>
#include <optional>
#include <string>
#include <string_view>

#include "core/base/result.h"

namespace ruvo::json {

using Json = nlohmann::json;                 // sorted keys: maps
using OrderedJson = nlohmann::ordered_json;  // document order: records and parsed input

// Parses text; on failure the error text reads like a decoder error ("invalid character ...").
Result<OrderedJson> parse(std::string_view text);
// The same for a text the caller is done with: the longest plain string in it is made from the
// text's own storage rather than copied (see readQuickOwned). The text is used up either way.
Result<OrderedJson> parseOwned(std::string&& text);

// Serialises with the classic escaping rules.
std::string dump(const Json& value);
std::string dump(const OrderedJson& value);

// The value under `key` in `object`, matching without regard to ASCII case; the last matching
// key in document order wins. Null when `object` is not an object or nothing matches.
const OrderedJson* findKey(const OrderedJson& object, std::string_view key);
OrderedJson* findKey(OrderedJson& object, std::string_view key);

// Replaces every invalid UTF-8 sequence with U+FFFD.
std::string sanitizeUtf8(std::string_view text);

// The UTF-8 character starting at text[i] (i < text.size()): its code point and byte length. A
// byte that starts no valid sequence (overlong forms, surrogates and code points above
// U+10FFFF included) reads as U+FFFD with length 1, the way the JSON reader treats it.
struct Utf8Char {
    uint32_t codePoint;
    size_t length;
};
Utf8Char decodeUtf8At(std::string_view text, size_t i);

// Applies the classic escapes to already-serialised JSON text.
std::string classicEscape(std::string_view serialised);

}  // namespace ruvo::json
