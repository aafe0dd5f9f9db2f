// The message a second launch sends to the running shell: its command line, its working
// directory and optional extra data, as compact JSON with the bridge's classic escaping.
#pragma once

#include <map>
#include <string>
#include <string_view>
#include <vector>

#include "core/base/result.h"

namespace ruvo::instance {

struct HandoffMessage {
    std::vector<std::string> args;  // the full command line, program path first
    std::string workingDir;         // "" when it could not be determined
    std::map<std::string, std::string> additionalData;
};

// {"args":[...],"workingDir":"...","additionalData":{...}} in that key order; "additionalData"
// is left out when empty. "<", ">", "&", U+2028 and U+2029 are escaped, invalid UTF-8 becomes
// U+FFFD.
std::string encode(const HandoffMessage& message);

// Reads a message: keys match without regard to case, the last of duplicate keys wins, unknown
// keys are ignored, a missing or null key leaves its field empty. Anything that is not a JSON
// object, or a known key holding the wrong type, is an error.
Result<HandoffMessage> decode(std::string_view json);

}  // namespace ruvo::instance
