// Which server the window shows: RUVO_SERVER, else the one-line file ruvo/server in the user's
// configuration directory, else the URL fixed at build time. Invalid values cost one warning
// each and fall through; the choice itself never fails.
#pragma once

#include <string>
#include <string_view>

#include "core/log/log.h"
#include "core/startup/env_lookup.h"

namespace ruvo::startup {

inline constexpr const char* kBuiltInLabel = "built-in default";

struct ServerChoice {
    std::string url;
    std::string from;  // "RUVO_SERVER", the file's path, or "built-in default"
};

struct ConfiguredServer {
    std::string path;     // empty when there is no configuration home
    std::string content;  // trimmed; empty when missing, unreadable or blank
};

// True when `url` is a usable server URL: an absolute http or https URL (scheme in any letter
// case) with "//", a non-empty host, an optional numeric port and path, query and fragment made
// of RFC 3986 characters with well-formed percent escapes; no control characters, no white
// space anywhere (so none around it either) and no bytes outside ASCII.
bool valid(std::string_view url);

// XDG_CONFIG_HOME (when non-empty, taken as it is) or $HOME/.config, joined with ruvo/server
// and cleaned of duplicate separators and "." elements. Empty text when neither is set.
std::string configFile(const EnvLookup& env = processEnv());

// The file's path and its content with surrounding spaces, tabs and line breaks removed. Read
// failures of any kind are silent: the content is then empty.
ConfiguredServer configuredServer(const EnvLookup& env = processEnv());

// The server to show and where it came from. Warnings go to `log` (the shell's format A).
ServerChoice serverURL(const EnvLookup& env = processEnv(), log::Logger& log = log::shell(),
                       std::string_view defaultServer = RUVO_DEFAULT_SERVER);

}  // namespace ruvo::startup
