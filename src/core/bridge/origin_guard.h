// Keeps pages other than the window's own from using the bridge.
//
// Any page the web view shows can send requests to the "quarn" scheme, including a page of a
// foreign site that the server's page linked to or framed. The runtime endpoint has side
// effects (secrets, opening links, window control), so it only answers senders whose Origin is
// the window's own origin (what the window was opened on) or the shell's own scheme. The
// scripts and the built-in pages are public and free of side effects; they are served to
// anyone. The guard runs first in the chain, so a refused request's body is never read.
//
// Answers to the window's origin carry the CORS headers the engine needs to hand them to the
// page, and the guard answers that origin's preflight requests itself.
#pragma once

#include <cstdint>
#include <functional>
#include <optional>
#include <string>
#include <string_view>

#include "core/bridge/http.h"
#include "core/log/log.h"
#include "core/window/origin.h"

namespace ruvo::bridge {

// scheme://host[:port] of the window with that id, "" when it has none; nothing for an id that
// names no open window (0 among them) and while the window's top-level page may not use the
// bridge, which then refuses every runtime request of that window, even from the shell's own
// scheme.
using WindowOriginLookup = std::function<std::optional<std::string>(uint32_t windowId)>;

// Whether a request with this Origin header may use the runtime endpoint of a window opened on
// `windowOrigin`: only the window's own origin and the shell's own scheme may.
bool mayUseBridge(const std::optional<std::string>& origin, std::string_view windowOrigin);
// The same with the window's lookup answer, which is nothing while its top-level page may not
// use the bridge at all.
bool mayUseWindowBridge(const std::optional<std::string>& origin, const std::optional<std::string>& windowOrigin);

// Whether the sender is the window's own origin (not the shell's scheme), whose answers carry
// the CORS headers below.
bool fromWindowOrigin(std::string_view origin, std::string_view windowOrigin);
// The CORS headers of an answer to the window's own origin.
void setCorsHeaders(http::Headers& headers, const std::string& origin);

http::Middleware originGuard(WindowOriginLookup originOf, log::Logger* log = nullptr);

}  // namespace ruvo::bridge
