// Optional sealing of the hand-off payload, for builds that configure a key: AES-256-GCM with a
// fresh 12-byte nonce and no additional data, sent as standard Base64 (with padding) of
// nonce || ciphertext || 16-byte tag. An all-zero key means payloads travel as plain JSON.
#pragma once

#include <array>
#include <cstdint>
#include <string>
#include <string_view>

#include "core/base/result.h"

namespace ruvo::instance {

using HandoffKey = std::array<uint8_t, 32>;

inline constexpr size_t kNonceSize = 12;
inline constexpr size_t kTagSize = 16;

// True when any byte of the key is non-zero, that is when payloads are sealed.
bool sealingEnabled(const HandoffKey& key);

// Encrypts and authenticates `plain`; fails only when the random source or the cipher fails.
Result<std::string> seal(const HandoffKey& key, std::string_view plain);

// Reverses seal(). Fails on bad Base64, a payload too short to hold nonce and tag, or a payload
// that does not authenticate under the key (altered, or sealed with another key).
Result<std::string> open(const HandoffKey& key, std::string_view payload);

// Standard Base64 (RFC 4648 section 4) with padding; decoding is strict about alphabet,
// length and the place of "=".
std::string base64Encode(std::string_view bytes);
Result<std::string> base64Decode(std::string_view text);

}  // namespace ruvo::instance
