/*
 * Answers requests at the end of a handler chain. A websocket upgrade is refused before the path
 * is looked at; the root paths then get a page chosen by the request's language, and other paths
 * go to writeNotFound. The handler keeps no state between requests.
 */
#include "core/bridge/asset_handler.h"

#include <glib.h>

#include <string>

#include "core/bridge/script_routes.h"
#include "resources/resources.h"

namespace ruvo::bridge {

namespace {

constexpr std::string_view kNoIndexPage = "index.html not found";

bool isWebsocketUpgrade(const http::Request& req) {
    const auto upgrade = req.headers.get("Upgrade");
    return upgrade && g_ascii_strcasecmp(upgrade->c_str(), "websocket") == 0;
}

// The first two characters of accept-language ("de-DE,de;q=0.9" gives "de").
std::string requestLanguage(const http::Request& req) {
    const std::string header = req.headers.get("accept-language").value_or(std::string());
    // An absent header or one of a single character, such as "*", counts as English.
    return header.size() < 2 ? std::string("en") : header.substr(0, 2);
}

}  // namespace

std::string_view builtinIndexPage(std::string_view language) {
    if (language == "en") return resources::index_en_html;
    if (language == "zh") return resources::index_zh_html;
    // This text is sent like a page, with status 200, so "de" gets it as the body.
    return kNoIndexPage;
}

http::Handler assetHandler() {
    return [](http::Request& req, http::ResponseWriter& w) {
        if (isWebsocketUpgrade(req)) {
            w.setStatus(501);
            return;
        }
        if (req.path.empty() || req.path == "/" || req.path == "/index.html") {
            const std::string_view page = builtinIndexPage(requestLanguage(req));
            w.headers().set("Content-Type", "text/html; charset=utf-8");
            // The length is set for HEAD too, so its headers match those of a GET although no body
            // follows.
            w.headers().set("Content-Length", std::to_string(page.size()));
            w.setStatus(200);
            if (req.method != "HEAD") (void)w.write(page);
            return;
        }
        writeNotFound(req, w);
    };
}

}  // namespace ruvo::bridge
