/*
 * Sends requests through the script middleware and checks the status, headers and body recorded
 * for its three fixed paths. Requests go through serve, whose next handler only sets status 299,
 * so that number in a result means the middleware passed the request on. The writer is moved in
 * and back out, which lets a test seed headers before the call and inspect the response after it.
 * A failing writer with a captured log covers a body that can't be sent.
 */
#include "core/bridge/script_routes.h"

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include "resources/resources.h"
#include "support/captured_lines.h"

namespace ruvo::bridge {
namespace {

class FailingWriter : public http::RecordingWriter {
public:
    Status write(std::string_view) override { return Error("broken pipe"); }
};

// The writer is bound by reference, so a derived writer's overrides still run inside the handler;
// the return value is then built as a plain RecordingWriter.
http::RecordingWriter serve(const std::string& method, const std::string& path, log::Logger* log = nullptr,
                            http::RecordingWriter&& w = {}) {
    http::Request req;
    req.method = method;
    req.path = path;
    auto handler = scriptRoutes(log)([](http::Request&, http::ResponseWriter& next) { next.setStatus(299); });
    handler(req, w);
    return std::move(w);
}

TEST(ScriptRoutes, ServesTheThreePathsForEveryMethod) {
    const std::string runtimeLength = std::to_string(resources::runtime_js.size());
    struct Case {
        std::string method;
        std::string path;
        int status;
        std::string contentType;
        // Empty means the header must be absent, which is not the same as a present "0".
        std::optional<std::string> contentLength;
        std::string body;
    };
    const Case cases[] = {
        {"GET", "/quarn/runtime.js", 200, "text/javascript; charset=utf-8", runtimeLength,
         std::string(resources::runtime_js)},
        {"POST", "/quarn/runtime.js", 200, "text/javascript; charset=utf-8", runtimeLength,
         std::string(resources::runtime_js)},
        {"HEAD", "/quarn/runtime.js", 200, "text/javascript; charset=utf-8", runtimeLength, ""},
        {"GET", "/quarn/transport.js", 200, "text/javascript; charset=utf-8", "0", ""},
        {"HEAD", "/quarn/transport.js", 200, "text/javascript; charset=utf-8", "0", ""},
        {"GET", "/quarn/custom.js", 404, "text/plain; charset=utf-8", std::nullopt, "404 page not found\n"},
        {"HEAD", "/quarn/custom.js", 404, "text/plain; charset=utf-8", std::nullopt, ""},
    };
    for (const auto& c : cases) {
        auto w = serve(c.method, c.path);
        EXPECT_EQ(w.status(), c.status) << c.method << " " << c.path;
        EXPECT_EQ(w.responseHeaders().get("Content-Type"), c.contentType) << c.path;
        EXPECT_EQ(w.responseHeaders().get("Content-Length"), c.contentLength) << c.method << " " << c.path;
        EXPECT_EQ(w.body(), c.body) << c.method << " " << c.path;
    }
    EXPECT_EQ(serve("GET", "/quarn/custom.js").responseHeaders().get("X-Content-Type-Options"), "nosniff");
}

TEST(ScriptRoutes, OtherPathsPassOn) {
    // Matching is exact: a missing extension, another letter case, a trailing slash or a missing
    // prefix is enough to pass on.
    for (const std::string path : {"/quarn/runtime", "/quarn/Runtime.js", "/quarn/runtime.js/", "/runtime.js", "/"}) {
        EXPECT_EQ(serve("GET", path).status(), 299) << path;
    }
}

TEST(ScriptRoutes, NotFoundDropsAContentLengthSetEarlier) {
    http::RecordingWriter w;
    // The 404 body is 19 bytes long, so a leftover 99 would announce more than is sent.
    w.headers().set("Content-Length", "99");
    w = serve("GET", "/quarn/custom.js", nullptr, std::move(w));
    EXPECT_FALSE(w.responseHeaders().has("Content-Length"));
}

TEST(ScriptRoutes, KeepsAContentTypeAlreadySet) {
    http::RecordingWriter w;
    w.headers().set("Content-Type", "application/javascript");
    w = serve("GET", "/quarn/transport.js", nullptr, std::move(w));
    EXPECT_EQ(w.responseHeaders().get("Content-Type"), "application/javascript");
}

TEST(ScriptRoutes, WriteFailureIsLoggedNotFatal) {
    // The failure is raised by the body write, so the test needs runtime bytes to send.
    if (resources::runtime_js.empty()) GTEST_SKIP() << "no runtime library embedded";
    testing::CapturedLines out;
    log::Logger log(log::Format::Layer, out.sink());
    serve("GET", "/quarn/runtime.js", &log, FailingWriter{});
    ASSERT_EQ(out.lines.size(), 1u);
    EXPECT_THAT(out.lines[0], ::testing::HasSubstr("unable to serve runtime.js: broken pipe"));
}

}  // namespace
}  // namespace ruvo::bridge
