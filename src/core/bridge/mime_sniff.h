// Content-type detection from the first bytes of a body, after the WHATWG MIME sniffing rules
// for an unknown type: markup, documents, images, audio and video, fonts, archives, then text
// versus binary. JSON has no signature and reads as text.
#pragma once

#include <cstddef>
#include <string>
#include <string_view>

namespace ruvo::bridge {

// Bytes the rules look at; more are ignored.
inline constexpr size_t kSniffLength = 512;

// Always answers a type: "text/plain; charset=utf-8" when nothing else matches and the bytes
// look like text, "application/octet-stream" when they hold binary control bytes.
std::string sniffContentType(std::string_view data);

}  // namespace ruvo::bridge
