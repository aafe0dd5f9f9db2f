// Turning the engine's "quarn" scheme request into the HTTP-style request the handler chain
// serves.
//
// The engine's request object may only be touched on the GUI thread, while the chain runs on a
// task and may take its time. So everything the chain needs is read in one GUI-thread visit,
// and the body is read through a reader that visits the GUI thread for each piece.
#pragma once

#include <webkit/webkit.h>

#include <cstdint>
#include <string>
#include <utility>
#include <vector>

#include "core/base/glib_ptr.h"
#include "core/base/result.h"
#include "core/bridge/http.h"

namespace ruvo::webview {

// Reads the engine's request body stream. Every stream call runs on the GUI thread, with the
// calling task waiting (on the calling task itself once the main loop has ended).
//
// The stream is asked of the engine only when the chain first reads the body. The engine
// crashes inside webkit_uri_scheme_request_get_http_body for Blob bodies (and FormData holding
// a File) that the page's request-body script could not convert, for example from a worker;
// asking late means a request the origin guard refuses never gets that far, so no foreign page
// can bring the shell down that way.
class EngineBodyReader : public http::BodyReader {
public:
    explicit EngineBodyReader(GRef<WebKitURISchemeRequest> request);
    ~EngineBodyReader() override;
    EngineBodyReader(const EngineBodyReader&) = delete;
    EngineBodyReader& operator=(const EngineBodyReader&) = delete;

    Result<size_t> read(char* buffer, size_t size) override;
    Status close() override;

private:
    // On the GUI thread: fetches the stream the first time.
    GInputStream* stream();

    GRef<WebKitURISchemeRequest> request_;
    GRef<GInputStream> stream_;
    bool fetched_ = false;
};

// What the engine told us about one request, copied out on the GUI thread.
struct EngineRequestParts {
    std::string uri;
    std::string method;  // as the engine gave it; empty when it gave none
    std::vector<std::pair<std::string, std::string>> headers;
    GRef<WebKitURISchemeRequest> request;  // for the body, read on demand
};

// Reads the parts on the GUI thread (waiting for it).
EngineRequestParts readEngineRequest(WebKitURISchemeRequest* request);

// The requested address without scheme and host: what log lines name the request by.
std::string requestDetails(const std::string& uri);

// Builds the chain's request: method upper-cased, path and query of the address, headers in
// canonical form followed by the shell's window headers (which replace the page's), Host and
// Content-Length. Errors carry the field they come from ("URL: ...", "HTTP-Method: ...").
Result<http::Request> buildSchemeRequest(EngineRequestParts parts, uint32_t windowId, const std::string& windowName);

}  // namespace ruvo::webview
