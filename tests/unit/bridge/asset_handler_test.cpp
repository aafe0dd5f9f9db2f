/*
 * Checks the built-in asset handler by sending it single requests and reading the recorded
 * response. It serves a start page chosen by the Accept-Language header, refuses websocket
 * upgrades and answers other paths with a plain 404.
 */
#include "core/bridge/asset_handler.h"

#include <gtest/gtest.h>

#include "resources/resources.h"

namespace ruvo::bridge {
namespace {

// Runs one request through a handler obtained for that call and returns the recorded status,
// headers and body.
http::RecordingWriter serve(const std::string& method, const std::string& path,
                            std::vector<std::pair<std::string, std::string>> headers = {}) {
    http::Request req;
    req.method = method;
    req.path = path;
    for (auto& [k, v] : headers) req.headers.add(k, v);
    http::RecordingWriter w;
    assetHandler()(req, w);
    return w;
}

TEST(AssetHandler, BuiltInPages) {
    // With equal pages, the cases below could not show which language was picked.
    ASSERT_NE(resources::index_en_html, resources::index_zh_html);
    struct Case {
        std::string path;
        // An empty string still sends the header, with an empty value, which is a different case
        // from sending none.
        std::string language;  // "-": no header
        std::string_view body;
    };
    const Case cases[] = {
        {"/", "-", resources::index_en_html},
        {"", "en-GB,en;q=0.9", resources::index_en_html},
        {"/index.html", "zh-CN", resources::index_zh_html},
        {"/", "e", resources::index_en_html},  // shorter than two characters
        {"/", "", resources::index_en_html},
        {"/", "de-DE", "index.html not found"},
        {"/", "ZH", "index.html not found"},  // compared as sent
    };
    for (const auto& c : cases) {
        std::vector<std::pair<std::string, std::string>> headers;
        if (c.language != "-") headers.emplace_back("Accept-Language", c.language);
        auto w = serve("GET", c.path, headers);
        // A language without a page also gets status 200 and the HTML type; only the body says
        // that nothing was found.
        EXPECT_EQ(w.status(), 200) << c.path << " " << c.language;
        EXPECT_EQ(w.body(), c.body) << c.language;
        EXPECT_EQ(w.responseHeaders().get("Content-Type"), "text/html; charset=utf-8");
        EXPECT_EQ(w.responseHeaders().get("Content-Length"), std::to_string(c.body.size()));
    }
    auto head = serve("HEAD", "/");
    EXPECT_EQ(head.status(), 200);
    EXPECT_EQ(head.body(), "");
    // HEAD sends no body but reports the length that GET would deliver for the same page.
    EXPECT_EQ(head.responseHeaders().get("Content-Length"), std::to_string(resources::index_en_html.size()));
}

TEST(AssetHandler, PagesAreTheHelpPageWithAReloadButton) {
    for (std::string_view page : {resources::index_en_html, resources::index_zh_html}) {
        EXPECT_NE(page.find("<!doctype html>"), std::string_view::npos);
        EXPECT_NE(page.find("location.reload()"), std::string_view::npos);
        EXPECT_LT(page.size(), 4096u);
    }
}

TEST(AssetHandler, WebsocketUpgradeIsNotImplemented) {
    // The Upgrade value is matched without regard to case, unlike the language above.
    for (const std::string value : {"websocket", "WebSocket"}) {
        auto w = serve("GET", "/", {{"Upgrade", value}});
        EXPECT_EQ(w.status(), 501);
        EXPECT_EQ(w.body(), "");
    }
    // An upgrade to another protocol is ignored and the page is served as usual.
    EXPECT_EQ(serve("GET", "/", {{"Upgrade", "h2c"}}).status(), 200);
}

TEST(AssetHandler, EverythingElseIsNotFound) {
    // Paths are compared exactly: a different case, a missing last letter or a doubled slash is
    // enough to miss the start page.
    for (const std::string path : {"/index.htm", "/app.js", "/quarn/runtime/", "/INDEX.HTML", "//"}) {
        auto w = serve("GET", path);
        EXPECT_EQ(w.status(), 404) << path;
        EXPECT_EQ(w.body(), "404 page not found\n");
        EXPECT_EQ(w.responseHeaders().get("Content-Type"), "text/plain; charset=utf-8");
        EXPECT_EQ(w.responseHeaders().get("X-Content-Type-Options"), "nosniff");
        EXPECT_FALSE(w.responseHeaders().has("Content-Length"));
    }
}

}  // namespace
}  // namespace ruvo::bridge
