// The handler of the "quarn" scheme: every request converted from the web engine goes through
// the origin guard, the script routes, the runtime transport and the asset handler, in that
// order, with the response writer wrapped in the content-type sniffer.
#pragma once

#include "core/bridge/http.h"
#include "core/bridge/origin_guard.h"
#include "core/bridge/runtime_transport.h"
#include "core/log/log.h"

namespace ruvo::bridge {

// Assembled once; the transport must outlive the handler. The handler may be called from many
// tasks at once. When it returns, a response that never got a status is the caller's to answer
// (501); everything else has been handed to `w`.
http::Handler buildSchemeChain(RuntimeTransport& transport, WindowOriginLookup originOf);
http::Handler buildSchemeChain(RuntimeTransport& transport, WindowOriginLookup originOf, log::LayerLog& log);

}  // namespace ruvo::bridge
