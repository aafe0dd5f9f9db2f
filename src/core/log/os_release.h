// The operating system's identity from an os-release file ("/etc/os-release").
//
// Used by the start-up "Platform Info:" line and by the page's environment query, which must
// agree, so both read the file through this one parser.
#pragma once

#include <string>
#include <string_view>

#include "core/base/result.h"

namespace ruvo {

struct OsRelease {
    std::string id = "Unknown";       // ID, lower-cased
    std::string name = "Unknown";     // NAME
    std::string version = "Unknown";  // VERSION_ID
    std::string branding;             // VERSION
};

inline constexpr const char* kOsReleasePath = "/etc/os-release";

// Parses the file's text: each line is split at its first "="; ID, NAME, VERSION_ID and
// VERSION are taken with every leading and trailing double quote removed; a later line with the
// same key wins; anything else is ignored. Keys not present keep their defaults.
OsRelease parseOsRelease(std::string_view content);

// Reads and parses the file at `path`. A file that does not exist is the error "unable to read
// system information"; a file that exists but cannot be read gives the defaults, because the
// system is then known to be there, only not what it is.
Result<OsRelease> readOsRelease(const std::string& path = kOsReleasePath);

}  // namespace ruvo
