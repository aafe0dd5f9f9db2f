// The address a window loads: its URL resolved against the shell's own scheme root.
#pragma once

#include <string>
#include <string_view>

#include "core/base/result.h"

namespace ruvo {

// Resolves `url` against the base "quarn://localhost". An absolute http or https address (the
// server URL) comes back unchanged, fragment and letter case included; anything else is resolved
// against the base. `devServerUrl` is the value of FRONTEND_DEVSERVER_URL ("" when unset): it is
// parsed first, and its port, when it has one, is added to the base's host.
//
// Errors: "error parsing environment variable `FRONTEND_DEVSERVER_URL`: <cause>. Please check
// your `Taskfile.yml` file" and "error parsing URL: <cause>".
Result<std::string> resolveWindowUrl(std::string_view url, std::string_view devServerUrl);

}  // namespace ruvo
