#include "ui/webview/scheme_request.h"

#include <glib.h>
#include <libsoup/soup.h>

#include <cerrno>
#include <cstdlib>
#include <memory>

#include "core/app/gui_thread.h"
#include "core/bridge/scheme_chain.h"

namespace ruvo::webview {

namespace {

constexpr const char* kWindowIdHeader = "x-quarn-window-id";
constexpr const char* kWindowNameHeader = "x-quarn-window-name";

// A decimal Content-Length, or 0: the engine's body stream has no length of its own, so a
// missing or garbled header just means "unknown, read to the end".
int64_t contentLength(const http::Headers& headers) {
    const auto text = headers.get("Content-Length");
    if (!text || text->empty()) return 0;
    for (char c : *text) {
        if (c < '0' || c > '9') return 0;
    }
    errno = 0;
    const long long value = std::strtoll(text->c_str(), nullptr, 10);
    return errno == ERANGE ? 0 : static_cast<int64_t>(value);
}

std::string upperAscii(std::string text) {
    for (char& c : text) c = g_ascii_toupper(c);
    return text;
}

}  // namespace

EngineBodyReader::EngineBodyReader(GRef<WebKitURISchemeRequest> request) : request_(std::move(request)) {}

EngineBodyReader::~EngineBodyReader() {
    // The stream and the request belong to the engine: their last references go on the GUI
    // thread.
    if (stream_ || request_) {
        runOnGuiThread([this] {
            stream_.reset();
            request_.reset();
        });
    }
}

GInputStream* EngineBodyReader::stream() {
    if (!fetched_) {
        fetched_ = true;
        // Transfer full; null when the request carries no body.
        if (request_) stream_ = adoptGRef(webkit_uri_scheme_request_get_http_body(request_.get()));
    }
    return stream_.get();
}

Result<size_t> EngineBodyReader::read(char* buffer, size_t size) {
    gssize n = 0;
    GErrorHolder error;
    runOnGuiThread([&] {
        GInputStream* s = stream();
        n = s != nullptr ? g_input_stream_read(s, buffer, size, nullptr, error.out()) : 0;
    });
    if (n < 0) return Error(std::string("stream read failed: ") + error.message());
    return static_cast<size_t>(n);
}

Status EngineBodyReader::close() {
    gboolean closed = TRUE;
    GErrorHolder error;
    runOnGuiThread([&] {
        // A body nobody read is never asked of the engine.
        if (stream_) closed = g_input_stream_close(stream_.get(), nullptr, error.out());
    });
    if (!closed) return Error("stream close failed", Error(error.message()));
    return {};
}

EngineRequestParts readEngineRequest(WebKitURISchemeRequest* request) {
    EngineRequestParts parts;
    runOnGuiThread([&] {
        const char* uri = webkit_uri_scheme_request_get_uri(request);
        parts.uri = uri != nullptr ? uri : "";
        const char* method = webkit_uri_scheme_request_get_http_method(request);
        parts.method = method != nullptr ? method : "";
        if (SoupMessageHeaders* headers = webkit_uri_scheme_request_get_http_headers(request)) {
            soup_message_headers_foreach(
                headers,
                [](const char* name, const char* value, gpointer out) {
                    static_cast<decltype(parts.headers)*>(out)->emplace_back(name, value);
                },
                &parts.headers);
        }
        parts.request = GRef<WebKitURISchemeRequest>::retain(request);
    });
    return parts;
}

std::string requestDetails(const std::string& uri) {
    char* rawPath = nullptr;
    char* rawQuery = nullptr;
    // Relaxed: the details must name even an address the strict parse refused.
    const auto flags = static_cast<GUriFlags>(G_URI_FLAGS_ENCODED | G_URI_FLAGS_PARSE_RELAXED);
    const gboolean split =
        g_uri_split(uri.c_str(), flags, nullptr, nullptr, nullptr, nullptr, &rawPath, &rawQuery, nullptr, nullptr);
    GUnique<char> path(rawPath);
    GUnique<char> query(rawQuery);
    if (!split) return uri;
    std::string out = path ? path.get() : "";
    if (query) out += std::string("?") + query.get();
    return out;
}

Result<http::Request> buildSchemeRequest(EngineRequestParts parts, uint32_t windowId, const std::string& windowName) {
    http::Request request;
    // Wrapped first, so that a request refused below still lets go of the engine's stream on
    // the GUI thread.
    request.body = std::make_unique<EngineBodyReader>(std::move(parts.request));

    if (parts.method.empty()) return Error::wrap("HTTP-Method: ", Error("the engine gave no method"));
    request.method = upperAscii(std::move(parts.method));

    for (auto& [name, value] : parts.headers) request.headers.add(name, std::move(value));
    // The shell, not the page, says which window a request comes from: the bridge picks its
    // target window by these, so a page must not be able to name another one.
    request.headers.set(kWindowIdHeader, std::to_string(windowId));
    if (!windowName.empty()) {
        request.headers.set(kWindowNameHeader, windowName);
    } else {
        request.headers.remove(kWindowNameHeader);
    }
    if (auto host = request.headers.get("Host")) request.host = *host;

    // Only path and query matter to the chain: the scheme is always ours, the host is whatever
    // the page wrote after "quarn://", and the fragment never reaches a server. An address that
    // cannot be read still leaves method and headers, by which the answer finds its way back to
    // the page.
    auto unreadable = [&request](const std::string& reason) {
        auto sent = std::make_shared<bridge::UnreadableRequest>();
        sent->method = request.method;
        sent->headers = request.headers;
        return Error::wrap("URL: ", Error(reason)).withDetail(std::move(sent));
    };
    GErrorHolder error;
    GUriPtr uri(g_uri_parse(parts.uri.c_str(), G_URI_FLAGS_ENCODED, error.out()));
    if (!uri) return unreadable(error.message());
    const char* rawPath = g_uri_get_path(uri.get());
    GUnique<char> path(g_uri_unescape_string(rawPath, nullptr));
    if (!path) return unreadable(std::string("invalid escape in path ") + rawPath);
    request.path = path.get();
    if (const char* query = g_uri_get_query(uri.get())) request.rawQuery = query;
    request.contentLength = contentLength(request.headers);
    return request;
}

}  // namespace ruvo::webview
