#include "ui/webview/scheme_handler.h"

#include <mutex>
#include <utility>

#include "core/app/gui_thread.h"
#include "core/base/bounded_queue.h"
#include "core/base/glib_ptr.h"
#include "core/base/tasks.h"
#include "core/bridge/scheme_chain.h"
#include "ui/webview/scheme_request.h"
#include "ui/webview/scheme_response.h"

namespace ruvo::webview {

namespace {

constexpr const char* kScheme = "quarn";

// One request between the engine's callback and its serving task.
struct Record {
    GRef<WebKitURISchemeRequest> request;
    uint32_t windowId = 0;
    std::string windowName;
};

// The engine's request object is finalised on the GUI thread, like every other touch of it.
void releaseOnGui(GRef<WebKitURISchemeRequest>& request) {
    runOnGuiThread([&request] { request.reset(); });
}

}  // namespace

struct SchemeServer::State {
    State(http::Handler c, http::Middleware g, std::function<std::string(uint32_t)> n, log::LayerLog& l)
        : chain(std::move(c)), guard(std::move(g)), windowName(std::move(n)), log(l) {}

    const http::Handler chain;
    const http::Middleware guard;
    const std::function<std::string(uint32_t)> windowName;
    log::LayerLog& log;
    BoundedQueue<Record> queue{kQueueCapacity};

    void serve(Record& record);
    void post(Record record);
};

// On the serving task: convert, run the chain, complete the answer.
void SchemeServer::State::serve(Record& record) {
    SchemeResponseWriter writer(record.request.get());
    EngineRequestParts parts = readEngineRequest(record.request.get());
    const std::string uri = parts.uri;
    const std::string details = requestDetails(uri);
    log.debug("scheme request", {{"url", uri}});

    bridge::serveSchemeRequest(chain, buildSchemeRequest(std::move(parts), record.windowId, record.windowName), writer,
                               uri, details, log, guard);
    log.debug("scheme request served", {{"url", uri}});
    releaseOnGui(record.request);
}

// On the GUI thread. Never waits: with the queue full, a task of its own waits for room.
void SchemeServer::State::post(Record record) {
    if (queue.tryPush(record)) return;
    spawnTask([this, record = std::move(record)]() mutable {
        // push() takes the record even when it refuses it, so keep a reference of our own.
        GRef<WebKitURISchemeRequest> request = record.request;
        if (queue.push(std::move(record))) return;
        // Closed: the shell is ending and nobody will serve it.
        runOnGuiThread([&request] {
            GErrorHolder error;
            *error.out() = g_error_new_literal(g_quark_from_static_string("quarn-webview-assetserver"), 503,
                                               "the shell is shutting down");
            webkit_uri_scheme_request_finish_error(request.get(), error.get());
            request.reset();
        });
    });
}

SchemeServer::SchemeServer(http::Handler chain, http::Middleware guard, std::function<std::string(uint32_t)> windowName,
                           log::LayerLog& log)
    : state_(std::make_shared<State>(std::move(chain), std::move(guard), std::move(windowName), log)) {
    // The dispatcher shares the state, so it stays valid for requests still being served.
    spawnTask([state = state_] {
        while (auto record = state->queue.pop()) {
            spawnTask([state, record = std::move(*record)]() mutable { state->serve(record); });
        }
    });
}

SchemeServer::~SchemeServer() {
    state_->queue.close();
}

void SchemeServer::stopMainThreadDispatch() {
    // runOnGuiThread already runs on the caller once the loop has ended; what is left is to
    // take no new requests.
    state_->queue.close();
}

void SchemeServer::registerScheme(WebKitWebContext* context) {
    static std::once_flag once;
    std::call_once(once, [&] {
        auto onRequest = [](WebKitURISchemeRequest* request, gpointer data) {
            auto& state = **static_cast<std::shared_ptr<State>*>(data);
            Record record;
            record.request = GRef<WebKitURISchemeRequest>::retain(request);
            WebKitWebView* view = webkit_uri_scheme_request_get_web_view(request);
            if (view != nullptr) record.windowId = GPOINTER_TO_UINT(g_object_get_data(G_OBJECT(view), "windowid"));
            record.windowName = state.windowName(record.windowId);
            state.post(std::move(record));
        };
        // The context keeps the state for as long as the scheme is registered: for good. GLib
        // owns the holder, hence the raw new and delete.
        // NOLINTBEGIN(cppcoreguidelines-owning-memory)
        webkit_web_context_register_uri_scheme(
            context, kScheme, onRequest, new std::shared_ptr<State>(state_),
            [](gpointer data) { delete static_cast<std::shared_ptr<State>*>(data); });
        // NOLINTEND(cppcoreguidelines-owning-memory)

        WebKitSecurityManager* security = webkit_web_context_get_security_manager(context);
        // The server UI is served over https; without this, its fetches to quarn: count as
        // mixed content and the engine blocks them before our handler sees them.
        webkit_security_manager_register_uri_scheme_as_secure(security, kScheme);
        // Cross-origin fetches from the server's page then follow CORS, answered by the chain.
        webkit_security_manager_register_uri_scheme_as_cors_enabled(security, kScheme);
    });
}

}  // namespace ruvo::webview
