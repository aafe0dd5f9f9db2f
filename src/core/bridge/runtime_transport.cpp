#include "core/bridge/runtime_transport.h"

#include <algorithm>
#include <atomic>
#include <memory>

#include "core/bridge/origin_guard.h"
#include "core/bridge/request_decoding.h"
#include "core/log/quote.h"
#include "core/tasks/tasks.h"

namespace ruvo::bridge {

namespace {

constexpr size_t kReadStep = 65536;
// Up to this much is reserved ahead on the word of a Content-Length header alone.
constexpr size_t kMaxReserve = 64u << 20;

// Reads the whole body into `buffer`. More than `limit` bytes is an error. `expected` (the
// request's Content-Length, 0 when unknown) sizes the buffer up front, so that a large body is
// not copied each time the buffer doubles. Reading through a small stack buffer avoids
// zero-filling the string ahead of each read.
Status readBody(http::BodyReader* body, std::string& buffer, size_t limit, int64_t expected) {
    if (body == nullptr) return {};
    if (expected > 0) buffer.reserve(std::min({static_cast<size_t>(expected), limit, kMaxReserve}));
    char step[kReadStep];
    for (;;) {
        // One byte past the limit is enough to know the body is too long.
        const size_t want =
            limit == SIZE_MAX ? kReadStep : std::min(kReadStep, limit - std::min(limit, buffer.size()) + 1);
        RUVO_ASSIGN_OR_RETURN(const size_t n, body->read(step, want));
        if (n == 0) return {};
        if (buffer.size() + n > limit) return Error("http: request body too large");
        buffer.append(step, n);
    }
}

std::string headerOrEmpty(const http::Request& req, std::string_view name) {
    const std::string* value = req.headers.find(name);
    return value != nullptr ? *value : std::string();
}

// The call a decoded body names, from the window and client the caller vouches for. `call` has
// its object and method; its arguments are used up.
BridgeRequest bridgeRequest(DecodedCall& call, uint32_t windowId, std::string windowName, std::string clientId) {
    BridgeRequest request;
    request.windowId = windowId;
    request.object = *call.object;
    request.method = *call.method;
    request.args = std::move(call.args);
    // Both body forms check what they hand on: the JSON form the whole body, the query form
    // its args value.
    request.argsChecked = true;
    request.windowName = std::move(windowName);
    request.clientId = std::move(clientId);
    return request;
}

// What decoding a call needs of its request, without the body: kept when the call is decoded
// later, on a worker.
http::Request withoutBody(const http::Request& req) {
    http::Request out;
    out.method = req.method;
    out.path = req.path;
    out.rawQuery = req.rawQuery;
    out.headers = req.headers;
    out.host = req.host;
    return out;
}

}  // namespace

RuntimeTransport::RuntimeTransport(RuntimeDispatcher& dispatcher) : RuntimeTransport(dispatcher, Options{}) {}

RuntimeTransport::RuntimeTransport(RuntimeDispatcher& dispatcher, Options options)
    : dispatcher_(dispatcher),
      options_(std::move(options)),
      log_(options_.log != nullptr ? *options_.log : log::layer()) {}

RuntimeTransport::~RuntimeTransport() {
    (void)stop();
}

Status RuntimeTransport::start() {
    std::lock_guard<std::mutex> lock(sweeperMu_);
    if (running_) return {};
    running_ = true;
    sweeper_ = std::thread([this] { sweepLoop(); });
    return {};
}

Status RuntimeTransport::stop() {
    {
        std::lock_guard<std::mutex> lock(sweeperMu_);
        if (!running_) return {};
        running_ = false;
    }
    sweeperWake_.notify_all();
    if (sweeper_.joinable()) sweeper_.join();
    return {};
}

void RuntimeTransport::sweepLoop() {
    std::unique_lock<std::mutex> lock(sweeperMu_);
    for (;;) {
        if (sweeperWake_.wait_for(lock, options_.sweepInterval, [this] { return !running_; })) return;
        lock.unlock();
        chunks_.dropOlderThan(options_.now() - options_.maxAge);
        lock.lock();
    }
}

bool RuntimeTransport::servesInCallback(const http::Request& req) {
    if (req.path != kRuntimePath || !req.body) return false;
    const std::optional<size_t> size = req.body->wholeSize();
    if (!size) return false;
    if (const std::string* chunkId = req.headers.find(kChunkIdHeader); chunkId && !chunkId->empty()) return true;
    return *size <= kInCallbackBodyLimit;
}

http::Middleware RuntimeTransport::middleware() {
    return [this](http::Handler next) {
        return http::Handler([this, next = std::move(next)](http::Request& req, http::ResponseWriter& w) {
            if (req.path == kRuntimePath)
                serve(req, w);
            else
                next(req, w);
        });
    };
}

void RuntimeTransport::serve(http::Request& req, http::ResponseWriter& w) {
    if (const std::string* chunkId = req.headers.find(kChunkIdHeader); chunkId && !chunkId->empty()) {
        serveChunk(req, w, *chunkId);
        return;
    }
    // A body the reader already holds whole (the scheme handler reads bridge calls ahead) is
    // used where it is: no pooled buffer, no copy.
    if (auto whole = req.body ? req.body->takeWhole() : std::nullopt) {
        decodeAndDispatch(req, w, *whole, &*whole);
        return;
    }
    std::string buffer = pool_.acquire();
    if (auto read = readBody(req.body.get(), buffer, SIZE_MAX, req.contentLength); !read.ok()) {
        writeError(w, bridgeError(category::kRuntime, "Unable to read request body", read.error()));
    } else {
        decodeAndDispatch(req, w, buffer);
    }
    pool_.release(std::move(buffer));
}

void RuntimeTransport::serveChunk(http::Request& req, http::ResponseWriter& w, const std::string& chunkId) {
    const std::string totalText = headerOrEmpty(req, "x-quarn-chunk-total");
    auto total = parseDecimal(totalText);
    if (!total.ok() || *total < 1 || *total > ChunkStore::kMaxChunks) {
        writeError(w, bridgeError(category::kRuntime, "invalid chunk total: " + totalText));
        return;
    }
    const std::string indexText = headerOrEmpty(req, "x-quarn-chunk-index");
    auto index = parseDecimal(indexText);
    if (!index.ok() || *index < 0 || *index >= *total) {
        writeError(w, bridgeError(category::kRuntime, "invalid chunk index: " + indexText));
        return;
    }

    // Not from the pool: the record keeps these bytes until the body is complete, so they are
    // taken over whole or read into a buffer of their own, and moved into the store.
    std::string bytes;
    Status read;
    if (auto whole = req.body ? req.body->takeWhole() : std::nullopt) {
        bytes = std::move(*whole);
        if (bytes.size() > ChunkStore::kMaxChunkBytes) read = Error("http: request body too large");
    } else {
        read = readBody(req.body.get(), bytes, ChunkStore::kMaxChunkBytes, req.contentLength);
    }
    if (!read.ok()) {
        writeError(w, bridgeError(category::kRuntime, "unable to read chunk body", read.error()));
        return;
    }

    auto added = chunks_.add(chunkId, *total, *index, std::move(bytes), options_.now());
    if (!added.ok()) {
        writeError(w, bridgeError(category::kRuntime, added.error().text()));
        return;
    }
    if (!added->has_value()) {
        w.setStatus(200);
        return;
    }
    if (req.inCallback) {
        // The whole body is here: decoding it (megabytes, perhaps) and its call are a worker's.
        if (http::Later later = w.defer()) {
            auto request = std::make_shared<http::Request>(withoutBody(req));
            auto body = std::make_shared<std::string>(std::move(**added));
            spawnTask([this, request, body, later = std::move(later)] {
                auto decoded = decode(*request, *body, body.get());
                std::string().swap(*body);
                if (!decoded.ok()) {
                    answerLater(later)(decoded.error());
                    return;
                }
                dispatchAndAnswer(*decoded, later);
            });
            return;
        }
    }
    decodeAndDispatch(req, w, **added, &**added);
}

Result<BridgeRequest> RuntimeTransport::decode(http::Request& req, std::string_view body, std::string* owned) {
    DecodedCall call;
    if (!body.empty()) {
        auto decoded = owned != nullptr ? decodeJsonBody(std::move(*owned)) : decodeJsonBody(body);
        if (!decoded.ok()) {
            return bridgeError(category::kRuntime, "Unable to parse request body as JSON", decoded.error());
        }
        call = std::move(*decoded);
    } else {
        call = decodeQueryForm(req.queryParam("object"), req.queryParam("method"), req.queryParam("args"));
    }
    if (!call.object) return bridgeError(category::kRuntime, "missing object value");
    if (!call.method) return bridgeError(category::kRuntime, "missing method value");

    uint32_t windowId = 0;
    if (const std::string* header = req.headers.find("x-quarn-window-id"); header && !header->empty()) {
        auto id = parseWindowId(*header);
        if (!id.ok()) return bridgeError(category::kRuntime, "error decoding windowId value", id.error());
        windowId = *id;
    }
    return bridgeRequest(call, windowId, headerOrEmpty(req, "x-quarn-window-name"),
                         headerOrEmpty(req, "x-quarn-client-id"));
}

void RuntimeTransport::decodeAndDispatch(http::Request& req, http::ResponseWriter& w, std::string_view body,
                                         std::string* owned) {
    auto request = decode(req, body, owned);
    if (owned != nullptr) std::string().swap(*owned);
    if (!request.ok()) {
        writeError(w, request.error());
        return;
    }
    if (req.inCallback && !dispatcher_.answersAtOnce(*request)) {
        if (http::Later later = w.defer()) {
            dispatchOnWorker(std::move(*request), std::move(later));
            return;
        }
    }
    CallContext ctx;
    ctx.deferrer = [this, &w]() -> CallCompletion {
        http::Later later = w.defer();
        if (!later) return {};
        return answerLater(std::move(later));
    };
    auto result = dispatcher_.handle(ctx, *request);
    // The request's context ends with the request; bound calls detach from it themselves.
    ctx.cancel->cancel();
    if (ctx.deferred) return;  // answered by the completion the handler took
    if (!result.ok())
        writeError(w, result.error());
    else
        writeResult(w, std::move(*result));
}

std::optional<DirectAnswer> RuntimeTransport::answerDirect(const DirectCall& call) {
    // An empty body is a call in the address's query, which the chain decodes.
    if (call.body.empty()) return std::nullopt;
    auto decoded = decodeJsonBody(call.body);
    // A body the chain refuses gets the chain's own error answer.
    if (!decoded.ok() || !decoded->object || !decoded->method) return std::nullopt;
    BridgeRequest request = bridgeRequest(*decoded, call.windowId, call.windowName, call.clientId);
    if (!dispatcher_.answersAtOnce(request)) return std::nullopt;

    // No deferrer: a method that answers at once answers before it returns.
    CallContext ctx;
    auto result = dispatcher_.handle(ctx, request);
    ctx.cancel->cancel();
    // Such answers are small: kept in memory and handed on.
    http::RecordingWriter w;
    // The type, then the three CORS headers below: one allocation for the list.
    w.headers().reserve(4);
    if (!result.ok())
        writeError(w, result.error());
    else
        writeResult(w, std::move(*result));
    DirectAnswer answer{w.status(), w.takeHeaders(), w.takeBody()};
    // After the type, as the guard's writer adds them when the answer starts.
    setCorsHeaders(answer.headers, call.origin);
    return answer;
}

CallCompletion RuntimeTransport::answerLater(http::Later later) {
    // Answered once: by the handler's completion, or, should the handler's side drop it
    // unanswered (a dialog gone without a word), with the error a call failing inside its
    // handler gets, so that the page is not left waiting for ever.
    struct Pending {
        Pending(RuntimeTransport& t, http::Later l) : transport(t), later(std::move(l)) {}
        Pending(const Pending&) = delete;
        Pending& operator=(const Pending&) = delete;
        ~Pending() { answer(bridgeError(category::kRuntime, "runtime panic detected!")); }

        void answer(Result<CallValue> result) {
            if (answered.exchange(true)) return;
            // Answered once: the result (a stored value of megabytes, say) is handed on, not copied.
            later([&t = transport, result = std::move(result)](http::ResponseWriter& w) mutable {
                if (result.ok())
                    t.writeResult(w, std::move(*result));
                else
                    t.writeError(w, result.error());
            });
        }

        RuntimeTransport& transport;
        const http::Later later;
        std::atomic<bool> answered{false};
    };
    auto pending = std::make_shared<Pending>(*this, std::move(later));
    return [pending](Result<CallValue> result) { pending->answer(std::move(result)); };
}

void RuntimeTransport::dispatchOnWorker(BridgeRequest request, http::Later later) {
    auto call = std::make_shared<BridgeRequest>(std::move(request));
    // Should the pool refuse it (the shell ending), the dropped deferral ends the response.
    spawnTask([this, call, later = std::move(later)] { dispatchAndAnswer(*call, later); });
}

void RuntimeTransport::dispatchAndAnswer(BridgeRequest& request, const http::Later& later) {
    // One completion for both ways of answering; a handler that takes it and drops it unanswered
    // gets the same error as on the ordinary path.
    CallCompletion completion = answerLater(later);
    CallContext ctx;
    ctx.deferrer = [completion]() -> CallCompletion { return completion; };
    auto result = dispatcher_.handle(ctx, request);
    ctx.cancel->cancel();
    if (!ctx.deferred) completion(std::move(result));
}

void RuntimeTransport::writeResult(http::ResponseWriter& w, CallValue value) {
    if (auto* text = std::get_if<std::string>(&value)) {
        w.headers().set("Content-Type", "text/plain");
        w.setStatus(200);
        // A text result can be large (a stored value read back) and is not needed after this.
        if (auto written = w.writeOwned(std::move(*text)); !written.ok()) {
            log_.error("Unable to write json payload. Please report this to the Quarn team!",
                       {{"error", written.error()}});
        }
        return;
    }

    w.headers().set("Content-Type", "application/json");
    w.setStatus(200);
    std::string payload = "{}";
    if (const auto* doc = std::get_if<json::OrderedJson>(&value)) {
        try {
            payload = json::dump(*doc);
        } catch (const std::exception& e) {
            log_.error("Unable to convert data to JSON. Please report this to the Quarn team!",
                       {{"error", std::string(e.what())}});
            return;
        }
    }
    if (auto written = w.writeOwned(std::move(payload)); !written.ok()) {
        log_.error("Unable to write json payload. Please report this to the Quarn team!", {{"error", written.error()}});
    }
}

void RuntimeTransport::writeError(http::ResponseWriter& w, const Error& error) {
    // A failed call's text carries what the page sent (a key, an address, a method name, a
    // dialog's options): quoted and cut, as everything a page hands the log.
    log_.error(log::pageText(error.text()));

    std::string body;
    bool asJson = false;
    if (const auto* failure = error.find<CallFailure>()) {
        try {
            body = json::dump(failure->toJson());
            asJson = true;
        } catch (const std::exception&) {
            // Falls back to the plain text below.
        }
    }
    if (asJson) {
        w.headers().set("Content-Type", "application/json");
    } else {
        w.headers().set("Content-Type", "text/plain");
        body = error.text();
    }
    w.setStatus(422);
    if (auto written = w.write(body); !written.ok()) {
        log_.error("Unable to write error response:", {{"error", written.error()}});
    }
}

}  // namespace ruvo::bridge
