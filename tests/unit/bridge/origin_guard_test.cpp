/*
 * Checks which requests originGuard lets through to the next handler, judged by path, Origin
 * header and window id, and what it adds or answers itself. The fixture's send() builds a request,
 * runs it through a freshly wrapped handler and returns the recorded response. The tests then read
 * that response together with the shared members: whether the handler was reached, whether the
 * body was touched, and which log lines were written.
 */
#include "core/bridge/origin_guard.h"

#include <gmock/gmock.h>
#include <gtest/gtest.h>

namespace ruvo::bridge {
namespace {

using ::testing::HasSubstr;
using Headers = std::vector<std::pair<std::string, std::string>>;

// A body that fails the test if anyone reads it.
class UntouchableBody : public http::BodyReader {
public:
    // The flag belongs to the caller and must outlive the reader; it lets the test see a read
    // after the request has been destroyed.
    explicit UntouchableBody(bool* read) : read_(read) {}
    Result<size_t> read(char*, size_t) override {
        *read_ = true;
        return size_t{0};
    }

private:
    bool* read_;
};

class OriginGuardTest : public ::testing::Test {
protected:
    // The logger's callback appends to lines_, which is declared before log_ and so is built
    // before it and destroyed after it.
    OriginGuardTest() : log_(log::Format::Layer, [this](std::string_view line) { lines_.emplace_back(line); }) {}

    // The next handler answers like a handler that sets its status before its headers.
    http::RecordingWriter send(const std::string& method, const std::string& path, Headers headers) {
        http::Request req;
        req.method = method;
        req.path = path;
        for (auto& [k, v] : headers) req.headers.add(k, v);
        req.body = std::make_unique<UntouchableBody>(&bodyRead_);
        // Reset for each request, unlike bodyRead_, which stays set once any request in the test
        // has had its body read.
        reached_ = false;
        // Window 3 is on the same origin, but shows a foreign page at top level now.
        auto originOf = [](uint32_t id) -> std::optional<std::string> {
            if (id == 3) return std::nullopt;
            return id == 1 ? std::string("https://ruvo.local:8443") : std::string();
        };
        auto handler = originGuard(originOf, &log_)([this](http::Request&, http::ResponseWriter& w) {
            reached_ = true;
            // Setting the type after the status shows that headers added late still arrive
            // alongside the ones from the guard.
            w.setStatus(200);
            w.headers().set("Content-Type", "text/plain");
            (void)w.write("served");
        });
        http::RecordingWriter w;
        handler(req, w);
        return w;
    }

    std::vector<std::string> lines_;
    log::Logger log_;
    bool reached_ = false;
    bool bodyRead_ = false;
};

TEST_F(OriginGuardTest, WhoMayUseTheRuntimeEndpoint) {
    struct Case {
        std::string origin;  // "-": no Origin header
        std::string windowId;
        bool allowed;
        bool cors;
    };
    const Case cases[] = {
        {"https://ruvo.local:8443", "1", true, true},
        {"HTTPS://Ruvo.Local:8443", "1", true, true},  // scheme and host without regard to case
        {"quarn://", "1", true, false},
        {"QUARN://app", "7", true, false},
        {"https://ruvo.local", "1", false, false},  // another port is another origin
        {"http://ruvo.local:8443", "1", false, false},
        {"https://ruvo.local:8443.evil.example", "1", false, false},
        {"https://evil.example", "1", false, false},
        {"null", "1", false, false},
        {"https://ruvo.local:8443", "2", false, false},  // window 2 has no origin
        {"https://ruvo.local:8443", "x", false, false},
        {"-", "1", false, false},
        {"https://ruvo.local:8443", "3", false, false},  // the server's page framed by a foreign one
        {"quarn://", "3", false, false},
    };
    for (const auto& c : cases) {
        Headers headers = {{"x-quarn-window-id", c.windowId}};
        if (c.origin != "-") headers.emplace_back("Origin", c.origin);
        // Cleared for each row so that the count below covers a single request.
        lines_.clear();
        auto w = send("POST", "/quarn/runtime", headers);
        EXPECT_EQ(reached_, c.allowed) << c.origin << " " << c.windowId;
        EXPECT_FALSE(bodyRead_);
        if (c.allowed) {
            EXPECT_EQ(w.status(), 200);
            EXPECT_EQ(w.body(), "served");
            EXPECT_TRUE(lines_.empty());
        } else {
            EXPECT_EQ(w.status(), 403) << c.origin;
            EXPECT_EQ(w.responseHeaders().get("Content-Type"), "text/plain; charset=utf-8");
            const std::string expect = c.origin == "-" ? "quarn: request without an origin refused"
                                                       : "quarn: request from origin '" + c.origin + "' refused";
            EXPECT_EQ(w.body(), expect);
            // One refusal writes exactly one line.
            ASSERT_EQ(lines_.size(), 1u);
            EXPECT_THAT(lines_[0], HasSubstr("Refused bridge request from foreign origin"));
            // A missing header is logged as an empty origin, although the response body words that
            // case differently.
            EXPECT_THAT(lines_[0], HasSubstr("origin=\"" + (c.origin == "-" ? "" : c.origin) + "\""));
            EXPECT_THAT(lines_[0], HasSubstr("window="));
            // Only window 3, whose origin lookup gives no value, adds a reason; an ordinary
            // mismatch does not.
            EXPECT_EQ(lines_[0].find("reason=") != std::string::npos, c.windowId == "3") << lines_[0];
        }
        EXPECT_EQ(w.responseHeaders().has("Access-Control-Allow-Origin"), c.cors) << c.origin;
    }
}

// The guarded path is matched exactly: "/quarn/runtime/" with its trailing slash counts as public,
// as does the script "/quarn/runtime.js". Such answers carry no CORS header and no refusal is
// logged, even for a foreign origin.
TEST_F(OriginGuardTest, PublicPathsAreServedToAnyone) {
    for (const std::string path :
         {"/quarn/runtime.js", "/quarn/transport.js", "/quarn/custom.js", "/", "/x.png", "/quarn/runtime/"}) {
        for (const std::string origin : {"-", "https://evil.example"}) {
            Headers headers = {{"x-quarn-window-id", "1"}};
            if (origin != "-") headers.emplace_back("Origin", origin);
            auto w = send("GET", path, headers);
            EXPECT_TRUE(reached_) << path << " " << origin;
            EXPECT_EQ(w.status(), 200);
            EXPECT_FALSE(w.responseHeaders().has("Access-Control-Allow-Origin"));
        }
    }
    EXPECT_TRUE(lines_.empty());
}

TEST_F(OriginGuardTest, AnswersToTheWindowOriginCarryCorsHeaders) {
    auto w = send("POST", "/quarn/runtime", {{"x-quarn-window-id", "1"}, {"Origin", "https://ruvo.local:8443"}});
    const auto& h = w.responseHeaders();
    EXPECT_EQ(h.get("Access-Control-Allow-Origin"), "https://ruvo.local:8443");
    // The answer depends on the Origin header, so caches must keep answers to different origins
    // apart.
    EXPECT_EQ(h.get("Vary"), "Origin");
    EXPECT_EQ(h.get("Access-Control-Expose-Headers"), "Content-Type, Content-Length");
    EXPECT_EQ(h.get("Content-Type"), "text/plain");
}

TEST_F(OriginGuardTest, CorsHeadersAlsoWhenTheHandlerWritesWithoutStatusOrAnswersNothing) {
    auto originOf = [](uint32_t) { return std::string("https://ruvo.local"); };
    // Mode 0 writes a body without setting a status; mode 1 does nothing at all. The headers must
    // be there both times, so they cannot hang on a setStatus call by the handler alone.
    for (int mode = 0; mode < 2; ++mode) {
        auto handler = originGuard(originOf, &log_)([mode](http::Request&, http::ResponseWriter& w) {
            if (mode == 0) (void)w.write("x");
        });
        http::Request req;
        req.method = "GET";
        req.path = "/quarn/runtime";
        req.headers.add("Origin", "https://ruvo.local");
        http::RecordingWriter w;
        handler(req, w);
        EXPECT_EQ(w.responseHeaders().get("Access-Control-Allow-Origin"), "https://ruvo.local") << mode;
        // Counts the values, because get() alone would not reveal a header added twice.
        EXPECT_EQ(w.responseHeaders().values("Vary").size(), 1u);
    }
}

TEST_F(OriginGuardTest, PreflightFromAnAllowedOrigin) {
    // The guard answers the preflight itself, with an empty 204, and the next handler does not
    // run.
    auto w = send("OPTIONS", "/quarn/runtime",
                  {{"x-quarn-window-id", "1"},
                   {"Origin", "https://ruvo.local:8443"},
                   {"Access-Control-Request-Method", "POST"},
                   {"Access-Control-Request-Headers", "content-type,x-quarn-client-id"}});
    EXPECT_FALSE(reached_);
    EXPECT_EQ(w.status(), 204);
    EXPECT_EQ(w.body(), "");
    const auto& h = w.responseHeaders();
    EXPECT_EQ(h.get("Access-Control-Allow-Origin"), "https://ruvo.local:8443");
    EXPECT_EQ(h.get("Access-Control-Allow-Methods"), "GET, POST, HEAD, OPTIONS");
    // The list is fixed rather than an echo of the request, which asked for just two of these
    // headers.
    EXPECT_EQ(h.get("Access-Control-Allow-Headers"),
              "Content-Type, x-quarn-client-id, x-quarn-window-name, x-quarn-chunk-id, x-quarn-chunk-index, "
              "x-quarn-chunk-total");
    EXPECT_EQ(h.get("Access-Control-Max-Age"), "600");
    EXPECT_EQ(h.get("Vary"), "Origin");
}

TEST_F(OriginGuardTest, PreflightFromAForeignOriginIsRefused) {
    // The first origin matches no window. The second would match window 1, but window 3 yields no
    // origin, so the check must refuse it before any preflight answer is given.
    for (const auto& [origin, window] :
         {std::pair<std::string, std::string>{"https://evil.example", "1"}, {"https://ruvo.local:8443", "3"}}) {
        auto w = send("OPTIONS", "/quarn/runtime",
                      {{"x-quarn-window-id", window}, {"Origin", origin}, {"Access-Control-Request-Method", "POST"}});
        EXPECT_FALSE(reached_) << window;
        EXPECT_EQ(w.status(), 403) << window;
        EXPECT_FALSE(w.responseHeaders().has("Access-Control-Allow-Origin")) << window;
    }
}

}  // namespace
}  // namespace ruvo::bridge
