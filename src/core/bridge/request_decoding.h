// Decoding a runtime request's body and headers into the parts of a BridgeRequest.
//
// Two body forms exist: a JSON object {"object":..,"method":..,"args":..} (keys matched without
// regard to case, the last of repeated keys winning, other keys ignored), and, when the body is
// empty, the query parameters object, method and args. "args" is kept as the raw JSON text the
// page sent: each handler decodes what it needs, and re-encoding would cost time on large
// bodies for nothing.
#pragma once

#include <cstddef>
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

#include "core/base/result.h"

namespace ruvo::bridge {

struct DecodedCall {
    std::optional<int64_t> object;  // nullopt: missing
    std::optional<int64_t> method;
    std::string args;  // raw JSON, empty when absent
};

// The JSON form. Fails with the decoder's error for text that is not JSON, for a value other
// than an object or null, and for "object" or "method" values that are not integers.
Result<DecodedCall> decodeJsonBody(std::string_view body);
// The same for a body that is no longer needed: its storage becomes the arguments' text.
Result<DecodedCall> decodeJsonBody(std::string&& body);

// The query form: values that are not decimal integers count as missing, and an "args" that is
// not valid JSON counts as absent. Only the first value of each parameter counts.
DecodedCall decodeQueryForm(const std::optional<std::string>& object, const std::optional<std::string>& method,
                            const std::optional<std::string>& args);

// A signed decimal integer as the headers and query carry it: an optional sign and at least one
// digit, nothing else. Errors read `parsing "x": invalid syntax` or `... value out of range`.
Result<int64_t> parseDecimal(std::string_view text);

// The "x-quarn-window-id" value: a signed decimal integer reduced to its low 32 bits.
Result<uint32_t> parseWindowId(std::string_view text);

}  // namespace ruvo::bridge
