// The fixed scripts under "/quarn/": the page-side runtime library, the transport's client
// script (empty: this transport needs none) and the optional custom script, which this shell
// never has and answers 404 so that the runtime library skips loading it.
#pragma once

#include <string_view>

#include "core/bridge/http.h"
#include "core/log/log.h"

namespace ruvo::bridge {

inline constexpr const char* kRuntimeScriptPath = "/quarn/runtime.js";
inline constexpr const char* kTransportScriptPath = "/quarn/transport.js";
inline constexpr const char* kCustomScriptPath = "/quarn/custom.js";

// Serves the three paths exactly (case-sensitive, any method; HEAD gets headers only) and
// passes every other path on.
http::Middleware scriptRoutes(log::Logger* log = nullptr);

// Go's http.NotFound answer, shared by the custom script route and the asset handler.
void writeNotFound(http::Request& req, http::ResponseWriter& w);

}  // namespace ruvo::bridge
