// The runtime's Browser object (object 9): method 0 "OpenURL" opens a link given as
// {"url": ...}. It accepts more schemes than BrowserService (mailto:, custom handlers) but
// refuses texts that could confuse a shell or hide characters from the user.
#pragma once

#include <string>

#include "core/base/result.h"
#include "core/bridge/runtime_dispatcher.h"
#include "core/services/launcher.h"

namespace ruvo::page_objects {

// The link to hand on, written back out after parsing, or the first rule it breaks:
// "null bytes not allowed in URL", "control character at position %d not allowed",
// "invalid URL format: %v", "scheme not allowed", "missing host for %s URL",
// "shell metacharacters not allowed", "dangerous unicode characters not allowed".
Result<std::string> validateOpenUrl(const std::string& text);

// The Browser object's handler (bridge::protocol::object::kBrowser). `launcher` empty: xdg-open.
bridge::ObjectHandler makeBrowserHandler(services::Launcher launcher = {});

}  // namespace ruvo::page_objects
