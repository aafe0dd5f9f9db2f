/*
 * Compares the request path with three fixed script paths and answers a match itself, so the next
 * handler runs only for other paths. Two of the scripts share one helper that fills in headers,
 * status and body in that order, while the third gets a plain-text 404.
 */
#include "core/bridge/script_routes.h"

#include <string>

#include "resources/resources.h"

namespace ruvo::bridge {

namespace {

constexpr std::string_view kTransportClient;  // this transport has no page-side client of its own

void serveScript(http::Request& req, http::ResponseWriter& w, std::string_view name, std::string_view content,
                 log::Logger& log) {
    w.headers().set("Content-Length", std::to_string(content.size()));
    if (!w.headers().has("Content-Type")) w.headers().set("Content-Type", "text/javascript; charset=utf-8");
    w.setStatus(200);
    // A HEAD answer still carries the full script's Content-Length; an empty script ends here as a
    // 200 with length 0 and no write.
    if (req.method == "HEAD" || content.empty()) return;
    if (auto written = w.write(content); !written.ok()) {
        // The engine drops the response stream when the page goes away mid-answer; that ends
        // this request, not the shell.
        log.error(Error::wrap("unable to serve " + std::string(name) + ": ", written.error()).text());
    }
}

}  // namespace

void writeNotFound(http::Request& req, http::ResponseWriter& w) {
    // A length set earlier for another body would disagree with the 19 bytes written below.
    w.headers().remove("Content-Length");
    w.headers().set("Content-Type", "text/plain; charset=utf-8");
    w.headers().set("X-Content-Type-Options", "nosniff");
    w.setStatus(404);
    if (req.method != "HEAD") (void)w.write("404 page not found\n");
}

http::Middleware scriptRoutes(log::Logger* log) {
    // Chosen once, then captured by reference, so the logger must outlive each handler built from
    // this middleware.
    log::Logger& out = log != nullptr ? *log : log::layer();
    return [&out](http::Handler next) {
        return http::Handler([&out, next = std::move(next)](http::Request& req, http::ResponseWriter& w) {
            if (req.path == kRuntimeScriptPath)
                serveScript(req, w, "runtime.js", resources::runtime_js, out);
            else if (req.path == kTransportScriptPath)
                serveScript(req, w, "transport.js", kTransportClient, out);
            else if (req.path == kCustomScriptPath)
                writeNotFound(req, w);
            else
                next(req, w);
        });
    };
}

}  // namespace ruvo::bridge
