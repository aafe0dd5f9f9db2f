#include "core/bridge/scheme_chain.h"

#include <glib.h>

#include <chrono>

#include "core/base/glib_ptr.h"
#include "core/bridge/asset_handler.h"
#include "core/bridge/content_sniffer.h"
#include "core/bridge/script_routes.h"

namespace ruvo::bridge {

namespace {

std::string escapedPath(const std::string& path) {
    GUnique<char> escaped(g_uri_escape_string(path.c_str(), G_URI_RESERVED_CHARS_ALLOWED_IN_PATH, FALSE));
    return escaped ? std::string(escaped.get()) : path;
}

std::string requestUri(const http::Request& req) {
    return req.rawQuery.empty() ? req.path : req.path + "?" + req.rawQuery;
}

}  // namespace

http::Handler buildSchemeChain(RuntimeTransport& transport, WindowOriginLookup originOf) {
    return buildSchemeChain(transport, std::move(originOf), log::layer());
}

http::Handler buildSchemeChain(RuntimeTransport& transport, WindowOriginLookup originOf, log::LayerLog& log) {
    http::Handler chain = assetHandler();
    chain = transport.middleware()(std::move(chain));
    chain = scriptRoutes(&log)(std::move(chain));
    chain = originGuard(std::move(originOf), &log)(std::move(chain));

    return [chain = std::move(chain), &log](http::Request& req, http::ResponseWriter& w) {
        const auto started = std::chrono::steady_clock::now();
        ContentSniffer sniffer(w);
        chain(req, sniffer);
        if (auto done = sniffer.complete(); !done.ok()) {
            log.error("Error writing response data.", {{"uri", requestUri(req)}, {"error", done.error()}});
        }
        if (log::kThreshold > log::Level::Debug) return;
        const auto elapsed =
            std::chrono::duration_cast<std::chrono::microseconds>(std::chrono::steady_clock::now() - started);
        log.debug("Asset Request:", {{"windowName", req.headers.get("x-quarn-window-name").value_or(std::string())},
                                     {"windowID", req.headers.get("x-quarn-window-id").value_or(std::string())},
                                     {"code", static_cast<int64_t>(sniffer.status())},
                                     {"method", req.method},
                                     {"path", escapedPath(req.path)},
                                     {"duration", std::to_string(elapsed.count()) + "µs"}});
    };
}

void serveSchemeRequest(const http::Handler& chain, Result<http::Request> request, FinishingWriter& w,
                        const std::string& uri, const std::string& details, log::LayerLog& log,
                        const http::Middleware& guard) {
    if (!request) {
        log.error("Error processing request (HttpResponse=500)", {{"details", details}, {"error", request.error()}});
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
    if (auto done = w.finish(); !done) log.error("Error finishing request.", {{"uri", uri}, {"error", done.error()}});
}

}  // namespace ruvo::bridge
