// The quick way through a JSON text: one pass that checks it, keeps to the depth limit, replaces
// invalid UTF-8 inside strings and builds the value, copying each string's plain runs in one
// piece. A 3 MiB text value is then read at memory speed, where the general reader appends it
// byte by byte after a cleaning copy of the whole text.
//
// It only answers for texts it is sure of: anything it does not accept (a syntax error, a lone
// surrogate escape, a number out of range, nesting deeper than kMaxDepth) gives nullopt, and the
// caller reads the text again with the general reader, which gives the error its usual wording.
// For every text it accepts, the value is the one the general reader builds: the same types for
// numbers, a repeated key placed at its last appearance, U+FFFD for each byte that starts no
// valid UTF-8 sequence.
#pragma once

#include <optional>
#include <string_view>

#include "core/json/classic_json.h"

namespace ruvo::json {

std::optional<OrderedJson> readQuick(std::string_view text);

// The same for a text the caller is done with. A string value of at least kTakenStringMin bytes
// that needs no decoding (no escape, plain ASCII) is not copied out of the text: the longest
// such string gets the text's own storage, cut down to it where it lies, which saves a copy of
// megabytes into memory the system must first hand over page by page, and holding the text and
// the value at once. `text` is taken only when a value is answered; on nullopt it is unchanged.
std::optional<OrderedJson> readQuickOwned(std::string& text);
inline constexpr size_t kTakenStringMin = 64u << 10;

}  // namespace ruvo::json
