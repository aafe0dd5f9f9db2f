#include "core/bridge/scheme_chain.h"

#include <glib.h>

#include <atomic>
#include <chrono>
#include <utility>

#include "core/base/glib_ptr.h"
#include "core/bridge/asset_handler.h"
#include "core/bridge/content_sniffer.h"
#include "core/bridge/script_routes.h"
#include "core/tasks/tasks.h"

namespace ruvo::bridge {

namespace {

std::string escapedPath(const std::string& path) {
    GUnique<char> escaped(g_uri_escape_string(path.c_str(), G_URI_RESERVED_CHARS_ALLOWED_IN_PATH, FALSE));
    return escaped ? std::string(escaped.get()) : path;
}

std::string requestUri(const http::Request& req) {
    return req.rawQuery.empty() ? req.path : req.path + "?" + req.rawQuery;
}

void finishLogged(FinishingWriter& w, const std::string& uri, log::Logger& log) {
    if (auto done = w.finish(); !done)
        log.error("Error finishing request.", {{"uri", log::PageText{uri}}, {"error", done.error()}});
}

// A response taken over by its handler: answered once, by the handler's later answer or, when
// every copy of the deferral is gone without one, unanswered (finish() makes that a 501).
struct DeferredResponse {
    DeferredResponse(std::shared_ptr<FinishingWriter> writer, std::string u, log::Logger& l)
        : w(std::move(writer)), uri(std::move(u)), log(l) {}
    DeferredResponse(const DeferredResponse&) = delete;
    DeferredResponse& operator=(const DeferredResponse&) = delete;
    ~DeferredResponse() {
        // Nothing is written, so finishing does not wait for anything: safe on any thread.
        if (!answered.exchange(true)) finishLogged(*w, uri, log);
    }

    void answer(http::Answer fn) {
        if (answered.exchange(true)) return;
        // The answer usually comes from the GUI thread (a dialog's button), which must not write
        // a body: a large one streams through a pipe that only the GUI thread drains.
        spawnTask([w = w, fn = std::move(fn), uri = uri, &log = log] {
            fn(*w);
            finishLogged(*w, uri, log);
        });
    }

    const std::shared_ptr<FinishingWriter> w;
    const std::string uri;
    log::Logger& log;
    std::atomic<bool> answered{false};
};

// The outermost writer of a response that may outlive the chain's call.
class DeferringWriter : public http::ResponseWriter {
public:
    DeferringWriter(std::shared_ptr<FinishingWriter> w, const std::string& uri, log::Logger& log)
        : w_(std::move(w)), uri_(uri), log_(log) {}

    http::Headers& headers() override { return w_->headers(); }
    void setStatus(int status) override { w_->setStatus(status); }
    Status write(std::string_view bytes) override { return w_->write(bytes); }
    Status writeOwned(std::string bytes) override { return w_->writeOwned(std::move(bytes)); }
    [[nodiscard]] bool statusSet() const override { return w_->statusSet(); }
    http::Later defer() override {
        if (deferred_ || w_->statusSet()) return {};
        deferred_ = true;
        auto pending = std::make_shared<DeferredResponse>(w_, uri_, log_);
        return [pending](http::Answer answer) { pending->answer(std::move(answer)); };
    }
    [[nodiscard]] bool deferred() const { return deferred_; }

private:
    std::shared_ptr<FinishingWriter> w_;
    const std::string& uri_;
    log::Logger& log_;
    bool deferred_ = false;
};

}  // namespace

http::Handler buildSchemeChain(RuntimeTransport& transport, WindowOriginLookup originOf) {
    return buildSchemeChain(transport, std::move(originOf), log::layer());
}

http::Handler buildSchemeChain(RuntimeTransport& transport, WindowOriginLookup originOf, log::Logger& log) {
    http::Handler chain = assetHandler();
    chain = transport.middleware()(std::move(chain));
    chain = scriptRoutes(&log)(std::move(chain));
    chain = originGuard(std::move(originOf), &log)(std::move(chain));

    return [chain = std::move(chain), &log](http::Request& req, http::ResponseWriter& w) {
        const auto started = std::chrono::steady_clock::now();
        ContentSniffer sniffer(w);
        chain(req, sniffer);
        if (auto done = sniffer.complete(); !done.ok()) {
            log.error("Error writing response data.",
                      {{"uri", log::PageText{requestUri(req)}}, {"error", done.error()}});
        }
        if (log::kThreshold > log::Level::Debug) return;
        const auto elapsed =
            std::chrono::duration_cast<std::chrono::microseconds>(std::chrono::steady_clock::now() - started);
        log.debug("Asset Request:",
                  {{"windowName", log::PageText{req.headers.get("x-quarn-window-name").value_or(std::string())}},
                   {"windowID", log::PageText{req.headers.get("x-quarn-window-id").value_or(std::string())}},
                   {"code", static_cast<int64_t>(sniffer.status())},
                   {"method", req.method},
                   {"path", log::PageText{escapedPath(req.path)}},
                   {"duration", std::to_string(elapsed.count()) + "µs"}});
    };
}

namespace {

// Runs the chain (or the conversion failure's answer) on `w`; the caller finishes the response.
void runSchemeChain(const http::Handler& chain, Result<http::Request>& request, http::ResponseWriter& w,
                    const std::string& details, log::Logger& log, const http::Middleware& guard) {
    if (!request) {
        log.error("Error processing request (HttpResponse=500)",
                  {{"details", log::PageText{details}}, {"error", log::PageText{request.error().text()}}});
        const Error failure = request.error();
        http::Handler answer = [&failure](http::Request&, http::ResponseWriter& out) {
            out.headers().set("Content-Type", "text/plain; charset=utf-8");
            out.headers().set("X-Content-Type-Options", "nosniff");
            out.setStatus(500);
            (void)out.write(failure.text());
        };
        http::Request readable;
        if (const auto* unreadable = failure.find<UnreadableRequest>(); unreadable != nullptr && guard) {
            readable.method = unreadable->method;
            readable.headers = unreadable->headers;
            answer = guard(std::move(answer));
        }
        answer(readable, w);
    } else {
        chain(*request, w);
        // The body may be half read; the engine's stream is closed either way.
        if (request->body) (void)request->body->close();
        request->body.reset();
    }
}

}  // namespace

void serveSchemeRequest(const http::Handler& chain, Result<http::Request> request, FinishingWriter& w,
                        const std::string& uri, const std::string& details, log::Logger& log,
                        const http::Middleware& guard) {
    runSchemeChain(chain, request, w, details, log, guard);
    finishLogged(w, uri, log);
}

void serveSchemeRequest(const http::Handler& chain, Result<http::Request> request, std::shared_ptr<FinishingWriter> w,
                        const std::string& uri, const std::string& details, log::Logger& log,
                        const http::Middleware& guard) {
    DeferringWriter outer(w, uri, log);
    runSchemeChain(chain, request, outer, details, log, guard);
    // A deferred response is finished by its answer, or by the last copy of its deferral.
    if (!outer.deferred()) finishLogged(*w, uri, log);
}

}  // namespace ruvo::bridge
