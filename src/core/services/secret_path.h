// From a page-chosen key to the one file that holds its value.
//
// Only the key's base name names the file, so no key, however it is built ("../../etc/passwd",
// "a/../b", "/"), can point outside the secrets directory: a base name holds no "/", and the
// names "." and ".." are refused.
#pragma once

#include <optional>
#include <string>
#include <string_view>

#include "core/base/result.h"

namespace ruvo::services {

// The last element of a "/"-separated text: "." for the empty text, "/" when only slashes are
// left after dropping the trailing ones.
std::string baseName(std::string_view key);

// Lexical cleaning: repeated "/" collapse, "." elements go, ".." removes the element before it,
// no trailing "/". The empty text gives ".".
std::string cleanPath(std::string_view path);

// configDir/ruvo/secrets, cleaned.
std::string secretsDir(std::string_view configDir);

// configDir/ruvo/secrets/<base name of key>, cleaned; nothing when the base name is ".", ".."
// or "/", which name no file inside the secrets directory, holds a NUL byte (where the file
// system would cut the name short), or begins like the temporary files
// a write uses (kTempPrefix), so that a half-written value is never read as a secret.
std::optional<std::string> secretFile(std::string_view configDir, std::string_view key);

}  // namespace ruvo::services
