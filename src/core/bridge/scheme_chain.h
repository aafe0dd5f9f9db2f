// The handler of the "quarn" scheme: every request converted from the web engine goes through
// the origin guard, the script routes, the runtime transport and the asset handler, in that
// order, with the response writer wrapped in the content-type sniffer.
#pragma once

#include <memory>
#include <string>

#include "core/bridge/http.h"
#include "core/bridge/origin_guard.h"
#include "core/bridge/runtime_transport.h"
#include "core/log/log.h"

namespace ruvo::bridge {

// Assembled once; the transport must outlive the handler. The handler may be called from many
// tasks at once. When it returns, a response that never got a status is the caller's to answer
// (501); everything else has been handed to `w`.
http::Handler buildSchemeChain(RuntimeTransport& transport, WindowOriginLookup originOf);
http::Handler buildSchemeChain(RuntimeTransport& transport, WindowOriginLookup originOf, log::Logger& log);

// A response writer whose answer is ended explicitly once the chain has run.
class FinishingWriter : public http::ResponseWriter {
public:
    // Sets 501 when no status was set, then ends the body.
    virtual Status finish() = 0;
};

// Carried by a failed conversion whose method and headers could still be read (the address was
// the part that could not): enough for the origin guard to place the answer.
struct UnreadableRequest : ErrorDetail {
    std::string method;
    http::Headers headers;  // with the shell's window headers
};

// Serves one request converted from the engine and ends it. A failed conversion is answered 500
// with its text and logged as "Error processing request (HttpResponse=500)" with "details" and
// "error"; when it carries an UnreadableRequest, that answer passes through `guard` like every
// other, so the window's own page can read it (it gets the CORS headers) rather than seeing a
// network failure. Otherwise the chain runs and the request body is closed, read to the end or
// not. Then the answer is finished; a failure there is logged as "Error finishing request."
// with "uri" and "error".
void serveSchemeRequest(const http::Handler& chain, Result<http::Request> request, FinishingWriter& w,
                        const std::string& uri, const std::string& details, log::Logger& log,
                        const http::Middleware& guard = {});

// The same for a writer that may outlive the call: a handler may then defer its answer
// (ResponseWriter::defer), and the response is finished when that answer has been written, on a
// task, or, should the answer never come, when the last copy of the deferral is dropped.
void serveSchemeRequest(const http::Handler& chain, Result<http::Request> request, std::shared_ptr<FinishingWriter> w,
                        const std::string& uri, const std::string& details, log::Logger& log,
                        const http::Middleware& guard = {});

}  // namespace ruvo::bridge
