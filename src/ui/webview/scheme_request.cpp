#include "ui/webview/scheme_request.h"

#include <glib.h>
#include <libsoup/soup.h>

#include <algorithm>
#include <cerrno>
#include <cstdlib>
#include <cstring>
#include <memory>
#include <optional>
#include <string_view>

#include "core/base/large_buffers.h"
#include "core/bridge/chunk_store.h"
#include "core/bridge/scheme_chain.h"
#include "core/tasks/gui_thread.h"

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

// Drops engine objects on the GUI thread without waiting for it.
void releaseOnGui(GRef<WebKitURISchemeRequest> request, GRef<GInputStream> stream) {
    if (!request && !stream) return;
    postToGuiThread([request = std::move(request), stream = std::move(stream)]() mutable {
        stream.reset();
        request.reset();
    });
}

}  // namespace

EngineRequestParts readEngineRequest(WebKitURISchemeRequest* request) {
    EngineRequestParts parts;
    const char* path = webkit_uri_scheme_request_get_path(request);
    parts.path = path != nullptr ? path : "";
    const char* method = webkit_uri_scheme_request_get_http_method(request);
    parts.method = method != nullptr ? method : "";
    parts.engineHeaders = webkit_uri_scheme_request_get_http_headers(request);
    parts.request = GRef<WebKitURISchemeRequest>::retain(request);
    return parts;
}

void copyEngineHeaders(EngineRequestParts& parts) {
    if (parts.engineHeaders == nullptr) return;
    soup_message_headers_foreach(
        parts.engineHeaders,
        [](const char* name, const char* value, gpointer out) {
            static_cast<decltype(parts.headers)*>(out)->emplace_back(name, value);
        },
        &parts.headers);
    // Read: from here on the copy is what counts, and the engine's set may go with its request.
    parts.engineHeaders = nullptr;
}

CallHeaders readCallHeaders(const EngineRequestParts& parts) {
    CallHeaders found;
    if (parts.engineHeaders == nullptr) return found;
    soup_message_headers_foreach(
        parts.engineHeaders,
        [](const char* name, const char* value, gpointer out) {
            auto& into = *static_cast<CallHeaders*>(out);
            if (!into.origin && g_ascii_strcasecmp(name, "Origin") == 0) {
                into.origin = value;
            } else if (g_ascii_strcasecmp(name, bridge::kChunkIdHeader) == 0) {
                into.chunkId = true;
                if (*value != '\0') into.slice = true;
            } else if (!into.clientId && g_ascii_strcasecmp(name, "x-quarn-client-id") == 0) {
                into.clientId = value;
            }
        },
        &found);
    return found;
}

void readEngineUri(EngineRequestParts& parts) {
    const char* uri = webkit_uri_scheme_request_get_uri(parts.request.get());
    parts.uri = uri != nullptr ? uri : "";
}

void readBodyAhead(EngineRequestParts& parts, bool slice) {
    parts.readAhead = true;
    // Transfer full; null when the request carries no body.
    GRef<GInputStream> stream = adoptGRef(webkit_uri_scheme_request_get_http_body(parts.request.get()));
    if (!stream) return;
    // The engine gives no body length here, so a body is read into a buffer that doubles as it
    // fills. A slice of a chunked body is the exception: it has the runtime library's slice size
    // at most, so its buffer is sized up front, and it is a buffer an earlier slice was read
    // into (see large_buffers.h).
    if (slice) parts.bodyAhead = large_buffers::take(bridge::ChunkStore::kSliceBytes);
    // Not zero-filled: this runs for every bridge call, and filling 64 KiB cost more than a
    // small call's whole body.
    char step[65536];
    while (parts.bodyAhead.size() < kReadAheadLimit) {
        GErrorHolder error;
        const gssize n = g_input_stream_read(stream.get(), step, sizeof step, nullptr, error.out());
        if (n < 0) {
            parts.readAheadError = error.message();
            return;
        }
        if (n == 0) {
            (void)g_input_stream_close(stream.get(), nullptr, nullptr);
            return;
        }
        parts.bodyAhead.append(step, static_cast<size_t>(n));
    }
    parts.stream = std::move(stream);  // the rest is read on demand
}

EngineBodyReader::EngineBodyReader(EngineRequestParts& parts)
    : request_(std::move(parts.request)),
      stream_(std::move(parts.stream)),
      fetched_(parts.readAhead),
      ahead_(std::move(parts.bodyAhead)),
      aheadError_(std::move(parts.readAheadError)) {}

EngineBodyReader::~EngineBodyReader() {
    // The stream and the request belong to the engine: their last references go on the GUI
    // thread.
    releaseOnGui(std::move(request_), std::move(stream_));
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
    if (aheadPos_ < ahead_.size()) {
        const size_t n = std::min(size, ahead_.size() - aheadPos_);
        std::memcpy(buffer, ahead_.data() + aheadPos_, n);
        aheadPos_ += n;
        return n;
    }
    if (!aheadError_.empty()) return Error("stream read failed: " + aheadError_);
    if (fetched_ && !stream_) return size_t{0};
    gssize n = 0;
    GErrorHolder error;
    if (runOnGuiThread([&] {
            GInputStream* s = stream();
            n = s != nullptr ? g_input_stream_read(s, buffer, size, nullptr, error.out()) : 0;
        }) == GuiRun::NotRun) {
        return Error("stream read failed: the shell is shutting down");
    }
    if (n < 0) return error.toError("stream read failed: ");
    return static_cast<size_t>(n);
}

std::optional<size_t> EngineBodyReader::wholeSize() const {
    // Only a body that ended within the read-ahead is whole in memory.
    if (!fetched_ || stream_ || !aheadError_.empty()) return std::nullopt;
    return ahead_.size() - aheadPos_;
}

std::optional<std::string> EngineBodyReader::takeWhole() {
    if (!wholeSize()) return std::nullopt;
    std::string rest = aheadPos_ == 0 ? std::move(ahead_) : ahead_.substr(aheadPos_);
    ahead_.clear();
    aheadPos_ = 0;
    return rest;
}

Status EngineBodyReader::close() {
    // A body nobody read, or one read ahead to its end, has nothing open at the engine.
    if (!stream_) return {};
    gboolean closed = TRUE;
    GErrorHolder error;
    if (runOnGuiThread([&] { closed = g_input_stream_close(stream_.get(), nullptr, error.out()); }) == GuiRun::NotRun) {
        return Error("stream close failed: the shell is shutting down");
    }
    if (!closed) return Error("stream close failed", error.toError());
    return {};
}

std::string requestDetails(const std::string& uri) {
    if (auto plain = http::plainLocalPath(uri)) return std::string(*plain);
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
    request.body = std::make_unique<EngineBodyReader>(parts);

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
    request.contentLength = contentLength(request.headers);
    if (auto plain = http::plainLocalPath(parts.uri)) {
        request.path = std::string(*plain);
        return request;
    }
    GErrorHolder error;
    GUriPtr uri(g_uri_parse(parts.uri.c_str(), G_URI_FLAGS_ENCODED, error.out()));
    if (!uri) return unreadable(error.message());
    const char* rawPath = g_uri_get_path(uri.get());
    GUnique<char> path(g_uri_unescape_string(rawPath, nullptr));
    if (!path) return unreadable(std::string("invalid escape in path ") + rawPath);
    request.path = path.get();
    if (const char* query = g_uri_get_query(uri.get())) request.rawQuery = query;
    return request;
}

}  // namespace ruvo::webview
