// Turning the engine's "quarn" scheme request into the HTTP-style request the handler chain
// serves.
//
// The engine's request object may only be touched on the GUI thread, while the chain runs on a
// task and may take its time. So everything the chain needs is read in the engine's callback,
// which runs on the GUI thread anyway: address, method, headers and, for a bridge call from a
// sender the bridge serves, the body too. Any other body is read through a reader that visits
// the GUI thread for each piece, if the chain asks for it at all.
#pragma once

#include <libsoup/soup.h>
#include <webkit/webkit.h>

#include <cstdint>
#include <optional>
#include <string>
#include <utility>
#include <vector>

#include "core/base/glib_ptr.h"
#include "core/base/result.h"
#include "core/bridge/http.h"

namespace ruvo::webview {

// The body stream is asked of the engine only for a sender the origin guard lets through: the
// engine crashes inside webkit_uri_scheme_request_get_http_body for Blob bodies (and FormData
// holding a File) that the page's request-body script could not convert, for example from a
// worker. So the body is read ahead only for a bridge call whose Origin the guard accepts, and
// otherwise only when the chain first reads it; a request the guard refuses never gets that
// far, so no foreign page can bring the shell down that way.

// What the engine told us about one request, copied out on the GUI thread.
struct EngineRequestParts {
    std::string uri;     // read only for the chain (readEngineUri)
    std::string path;    // as the engine gave it, for the read-ahead decision
    std::string method;  // as the engine gave it; empty when it gave none
    // The engine's own header set, read in place on the GUI thread: the request above keeps it.
    // A call answered in the callback reads the three headers it needs from it; the copy below
    // is made only for the chain (copyEngineHeaders).
    SoupMessageHeaders* engineHeaders = nullptr;
    std::vector<std::pair<std::string, std::string>> headers;
    GRef<WebKitURISchemeRequest> request;  // for the body, read on demand

    // The body read ahead (readBodyAhead), and the engine's stream when the body did not end
    // within the read-ahead limit.
    std::string bodyAhead;
    bool readAhead = false;
    GRef<GInputStream> stream;
    std::string readAheadError;  // the engine's message when reading ahead failed
};

// GUI thread: the parts of the engine's request, all but the address and the copy of the
// headers.
EngineRequestParts readEngineRequest(WebKitURISchemeRequest* request);
// GUI thread: copies every header, in the engine's order, for the chain; once.
void copyEngineHeaders(EngineRequestParts& parts);

// The headers a bridge call answered in the callback needs, read from the engine's set in its
// order: the first Origin, whether a chunk id header is there (and one with a value, which makes
// the body a slice of a chunked one), the first client id.
struct CallHeaders {
    std::optional<std::string> origin;
    bool chunkId = false;
    bool slice = false;
    std::optional<std::string> clientId;
};
CallHeaders readCallHeaders(const EngineRequestParts& parts);
// GUI thread: the address, which only the chain needs: a call answered without it
// (bridge/direct_call.h) does not pay for the copy.
void readEngineUri(EngineRequestParts& parts);

// GUI thread: reads the body now, up to kReadAheadLimit bytes; a longer body is read on for
// the rest on demand. Only for requests whose sender the bridge serves (see above). A slice of
// a chunked body (`slice`) is read into a buffer sized for a whole slice.
void readBodyAhead(EngineRequestParts& parts, bool slice);
inline constexpr size_t kReadAheadLimit = 4u << 20;

// The engine's request body for the chain: what was read ahead, then the engine's stream, read
// on the GUI thread with the calling task waiting. Its engine objects go on the GUI thread.
class EngineBodyReader : public http::BodyReader {
public:
    explicit EngineBodyReader(EngineRequestParts& parts);
    ~EngineBodyReader() override;
    EngineBodyReader(const EngineBodyReader&) = delete;
    EngineBodyReader& operator=(const EngineBodyReader&) = delete;

    Result<size_t> read(char* buffer, size_t size) override;
    std::optional<std::string> takeWhole() override;
    [[nodiscard]] std::optional<size_t> wholeSize() const override;
    Status close() override;

private:
    // On the GUI thread: fetches the stream the first time.
    GInputStream* stream();

    GRef<WebKitURISchemeRequest> request_;
    GRef<GInputStream> stream_;
    bool fetched_ = false;
    std::string ahead_;
    size_t aheadPos_ = 0;
    std::string aheadError_;
};

// The requested address without scheme and host: what log lines name the request by.
std::string requestDetails(const std::string& uri);

// Builds the chain's request: method upper-cased, path and query of the address, headers in
// canonical form followed by the shell's window headers (which replace the page's), Host and
// Content-Length. Errors carry the field they come from ("URL: ...", "HTTP-Method: ...").
Result<http::Request> buildSchemeRequest(EngineRequestParts parts, uint32_t windowId, const std::string& windowName);

}  // namespace ruvo::webview
