#include "ui/webview/scheme_handler.h"

#include <atomic>
#include <memory>
#include <mutex>
#include <optional>
#include <utility>

#include "core/base/glib_ptr.h"
#include "core/bridge/runtime_transport.h"
#include "core/bridge/scheme_chain.h"
#include "core/tasks/gui_thread.h"
#include "core/tasks/tasks.h"
#include "ui/webview/open_requests.h"
#include "ui/webview/scheme_request.h"
#include "ui/webview/scheme_response.h"

namespace ruvo::webview {

namespace {

constexpr const char* kScheme = "quarn";
constexpr const char* kShuttingDown = "the shell is shutting down";

// One request between the engine's callback and its serving task.
struct Record {
    EngineRequestParts parts;
    uint32_t windowId = 0;
    std::string windowName;
    std::string uri;
};

}  // namespace

struct SchemeServer::State : std::enable_shared_from_this<State> {
    State(http::Handler c, http::Middleware g, std::function<std::string(uint32_t)> n, bridge::WindowOriginLookup o,
          bridge::DirectCaller d, log::Logger& l)
        : chain(std::move(c)),
          guard(std::move(g)),
          windowName(std::move(n)),
          windowOrigin(std::move(o)),
          direct(std::move(d)),
          log(l) {}

    const http::Handler chain;
    const http::Middleware guard;
    const std::function<std::string(uint32_t)> windowName;
    const bridge::WindowOriginLookup windowOrigin;
    const bridge::DirectCaller direct;
    log::Logger& log;
    std::atomic<bool> stopped{false};

    void serve(Result<http::Request> request, std::shared_ptr<SchemeResponseWriter> writer, const std::string& uri);
    bool answerDirect(WebKitURISchemeRequest* request, const Record& record, CallHeaders& headers,
                      const std::string& own);
    void accept(WebKitURISchemeRequest* request);
};

// A bridge call from the window's own origin, its body read whole, whose method answers at once:
// answered here, without the chain. False when it is not such a call; the chain serves it then.
bool SchemeServer::State::answerDirect(WebKitURISchemeRequest* request, const Record& record, CallHeaders& headers,
                                       const std::string& own) {
    // The chain writes a debug line for every request, when debug lines are built in at all.
    if constexpr (log::kThreshold <= log::Level::Debug) return false;
    const EngineRequestParts& parts = record.parts;
    if (!direct || g_ascii_strcasecmp(parts.method.c_str(), "POST") != 0) return false;
    // Whole: read to its end within the read-ahead, without a failure.
    if (parts.stream || !parts.readAheadError.empty() || parts.bodyAhead.empty() ||
        parts.bodyAhead.size() > bridge::RuntimeTransport::kInCallbackBodyLimit) {
        return false;
    }
    if (!headers.origin || !bridge::fromWindowOrigin(*headers.origin, own)) return false;
    // A piece of a chunked body goes to the chain's chunk store.
    if (headers.chunkId) return false;
    bridge::DirectCall call;
    // The first one, as the chain reads it.
    if (headers.clientId) call.clientId = std::move(*headers.clientId);
    call.windowId = record.windowId;
    call.windowName = record.windowName;
    call.origin = std::move(*headers.origin);
    call.body = parts.bodyAhead;
    std::optional<bridge::DirectAnswer> answer = direct(call);
    if (!answer) return false;
    answerWhole(request, answer->status, answer->headers, std::move(answer->body));
    return true;
}

// Runs the chain and hands the answer over: on a task, or in the engine's callback.
void SchemeServer::State::serve(Result<http::Request> request, std::shared_ptr<SchemeResponseWriter> writer,
                                const std::string& uri) {
    // The attributes are built only when the lines can be written: this runs for every call.
    constexpr bool kTraced = log::kThreshold <= log::Level::Debug;
    if constexpr (kTraced) log.debug("scheme request", {{"url", log::PageText{uri}}});
    // Shared: a handler may answer after the chain has returned (a dialog waiting for the
    // person), and the writer then lives until that answer.
    bridge::serveSchemeRequest(chain, std::move(request), std::move(writer), uri, requestDetails(uri), log, guard);
    if constexpr (kTraced) log.debug("scheme request served", {{"url", log::PageText{uri}}});
}

// On the GUI thread, in the engine's callback. Never waits.
void SchemeServer::State::accept(WebKitURISchemeRequest* request) {
    if (stopped.load()) {
        // The shell is ending and nobody will serve it.
        GErrorHolder error;
        *error.out() = g_error_new_literal(g_quark_from_static_string("quarn-webview-assetserver"), 503, kShuttingDown);
        webkit_uri_scheme_request_finish_error(request, error.get());
        return;
    }
    rememberOpen(request);
    auto record = std::make_shared<Record>();
    WebKitWebView* view = webkit_uri_scheme_request_get_web_view(request);
    if (view != nullptr) record->windowId = GPOINTER_TO_UINT(g_object_get_data(G_OBJECT(view), "windowid"));
    record->windowName = windowName(record->windowId);
    record->parts = readEngineRequest(request);
    if (record->parts.path == bridge::kRuntimePath) {
        // Read in place: a call answered here needs these three of the engine's headers only.
        CallHeaders headers = readCallHeaders(record->parts);
        const std::optional<std::string> own = windowOrigin(record->windowId);
        if (bridge::mayUseWindowBridge(headers.origin, own)) {
            readBodyAhead(record->parts, headers.slice);
            if (answerDirect(request, *record, headers, *own)) return;
        }
    }
    copyEngineHeaders(record->parts);
    readEngineUri(record->parts);
    record->uri = record->parts.uri;
    if (record->parts.readAhead) {
        // A small bridge call is answered here and now when the transport says it may be; the
        // bare engine answers in its callback too, and the trip to a worker and back cost more
        // than the call.
        auto writer = std::make_shared<SchemeResponseWriter>(record->parts.request);
        auto built = buildSchemeRequest(std::move(record->parts), record->windowId, record->windowName);
        if (built.ok() && bridge::RuntimeTransport::servesInCallback(*built)) {
            built->inCallback = true;
            serve(std::move(built), std::move(writer), record->uri);
            return;
        }
        auto held = std::make_shared<Result<http::Request>>(std::move(built));
        spawnTask([self = shared_from_this(), held, writer, uri = record->uri]() mutable {
            self->serve(std::move(*held), std::move(writer), uri);
        });
        return;
    }
    spawnTask([self = shared_from_this(), record] {
        auto writer = std::make_shared<SchemeResponseWriter>(record->parts.request);
        self->serve(buildSchemeRequest(std::move(record->parts), record->windowId, record->windowName),
                    std::move(writer), record->uri);
    });
}

SchemeServer::SchemeServer(http::Handler chain, http::Middleware guard, std::function<std::string(uint32_t)> windowName,
                           bridge::WindowOriginLookup windowOrigin, bridge::DirectCaller direct, log::Logger& log)
    : state_(std::make_shared<State>(std::move(chain), std::move(guard), std::move(windowName), std::move(windowOrigin),
                                     std::move(direct), log)) {}

SchemeServer::~SchemeServer() {
    state_->stopped = true;
}

void SchemeServer::finishOpenRequests() {
    assertGuiThread();
    state_->stopped = true;
    if (const size_t n = finishAllOpen(kShuttingDown); n > 0) {
        state_->log.debug("scheme requests failed at shutdown", {{"count", static_cast<uint64_t>(n)}});
    }
}

void SchemeServer::registerScheme(WebKitWebContext* context) {
    static std::once_flag once;
    std::call_once(once, [&] {
        auto onRequest = [](WebKitURISchemeRequest* request, gpointer data) {
            auto& state = **static_cast<std::shared_ptr<State>*>(data);
            inCallback([&] { state.accept(request); });
        };
        // The context keeps the state for as long as the scheme is registered: for good. GLib
        // owns the holder, hence the raw new and delete.
        webkit_web_context_register_uri_scheme(
            context, kScheme, onRequest, new std::shared_ptr<State>(state_),
            [](gpointer data) { delete static_cast<std::shared_ptr<State>*>(data); });

        WebKitSecurityManager* security = webkit_web_context_get_security_manager(context);
        // The server UI is served over https; without this, its fetches to quarn: count as
        // mixed content and the engine blocks them before our handler sees them.
        webkit_security_manager_register_uri_scheme_as_secure(security, kScheme);
        // Cross-origin fetches from the server's page then follow CORS, answered by the chain.
        webkit_security_manager_register_uri_scheme_as_cors_enabled(security, kScheme);
    });
}

}  // namespace ruvo::webview
