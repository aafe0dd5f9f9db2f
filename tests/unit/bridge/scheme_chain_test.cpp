#include "core/bridge/scheme_chain.h"

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <chrono>
#include <condition_variable>
#include <memory>
#include <mutex>
#include <optional>
#include <stdexcept>
#include <thread>

#include "core/bridge/protocol.h"
#include "core/page_objects/dialog_object.h"
#include "core/page_objects/message_dialog_queue.h"
#include "resources/resources.h"
#include "support/eventually.h"
#include "support/fake_desktop.h"
#include "support/test_window.h"

namespace ruvo::bridge {
namespace {

using ::testing::HasSubstr;
using Headers = std::vector<std::pair<std::string, std::string>>;

constexpr const char* kOrigin = "https://ruvo.local";

class SchemeChainTest : public ::testing::Test {
protected:
    SchemeChainTest() : log_(log::Format::Layer, [this](std::string_view line) { lines_.emplace_back(line); }) {
        windows_.add(testing::makeWindow(1, "window-1", kOrigin));
        dispatcher_.setLogger(log_);
        dispatcher_.setHandler(
            8, [](CallContext&, const BridgeRequest& req, const std::shared_ptr<Window>&) -> Result<CallValue> {
                if (req.method == 0) return CallValue(std::string("dark"));
                return CallValue(json::OrderedJson{{"OS", "linux"}});
            });
        options_.log = &log_;
        transport_ = std::make_unique<RuntimeTransport>(dispatcher_, options_);
        chain_ = buildSchemeChain(
            *transport_,
            [this](uint32_t id) {
                auto w = windows_.byId(id);
                return w ? w->origin() : std::string();
            },
            log_);
    }

    http::RecordingWriter send(const std::string& method, const std::string& path, Headers headers,
                               std::string body = "", http::RecordingWriter&& w = {}) {
        http::Request req;
        req.method = method;
        req.path = path;
        // As the scheme handler converts it: the window's id and name replace the page's.
        req.headers.set("x-quarn-window-id", "1");
        req.headers.set("x-quarn-window-name", "window-1");
        for (auto& [k, v] : headers) req.headers.add(k, v);
        req.body = std::make_unique<http::StringBody>(std::move(body));
        chain_(req, w);
        return std::move(w);
    }

    WindowRegistry windows_;
    std::vector<std::string> lines_;
    log::Logger log_;
    RuntimeDispatcher dispatcher_{windows_};
    RuntimeTransport::Options options_;
    std::unique_ptr<RuntimeTransport> transport_;
    http::Handler chain_;
};

TEST_F(SchemeChainTest, RequestsReachTheRightLink) {
    const Headers fromPage = {{"Origin", kOrigin}};
    const Headers foreign = {{"Origin", "https://evil.example"}};
    struct Case {
        std::string method;
        std::string path;
        Headers headers;
        std::string body;
        int status;
        std::string contentType;
        std::string responseBody;
    };
    const Case cases[] = {
        {"POST", "/quarn/runtime", fromPage, R"({"object":8,"method":0})", 200, "text/plain", "dark"},
        {"POST", "/quarn/runtime", fromPage, R"({"object":8,"method":1})", 200, "application/json",
         R"({"OS":"linux"})"},
        {"POST", "/quarn/runtime", fromPage, "{}", 422, "text/plain", "Invalid runtime call: missing object value"},
        {"POST", "/quarn/runtime", foreign, R"({"object":8,"method":0})", 403, "text/plain; charset=utf-8",
         "quarn: request from origin 'https://evil.example' refused"},
        {"GET", "/quarn/runtime.js", foreign, "", 200, "text/javascript; charset=utf-8",
         std::string(resources::runtime_js)},
        {"GET", "/quarn/transport.js", {}, "", 200, "text/javascript; charset=utf-8", ""},
        {"HEAD", "/quarn/custom.js", fromPage, "", 404, "text/plain; charset=utf-8", ""},
        {"GET",
         "/",
         {{"Accept-Language", "en-US"}},
         "",
         200,
         "text/html; charset=utf-8",
         std::string(resources::index_en_html)},
        {"GET", "/", {{"Accept-Language", "de"}}, "", 200, "text/html; charset=utf-8", "index.html not found"},
        {"GET", "/quarn/runtime/", fromPage, "", 404, "text/plain; charset=utf-8", "404 page not found\n"},
        {"GET", "/QUARN/runtime", fromPage, "", 404, "text/plain; charset=utf-8", "404 page not found\n"},
        // A stored chunk answers 200 without a type of its own; the sniffer gives it one.
        {"POST",
         "/quarn/runtime",
         {{"Origin", kOrigin}, {"x-quarn-chunk-id", "c"}, {"x-quarn-chunk-total", "2"}, {"x-quarn-chunk-index", "0"}},
         "{\"object\"",
         200,
         "text/plain; charset=utf-8",
         ""},
    };
    for (const auto& c : cases) {
        auto w = send(c.method, c.path, c.headers, c.body);
        EXPECT_EQ(w.status(), c.status) << c.method << " " << c.path;
        EXPECT_EQ(w.responseHeaders().get("Content-Type"), c.contentType) << c.method << " " << c.path;
        EXPECT_EQ(w.body(), c.responseBody) << c.method << " " << c.path;
    }
}

TEST_F(SchemeChainTest, AnswersToThePageCarryCors) {
    auto w = send("POST", "/quarn/runtime", {{"Origin", kOrigin}}, R"({"object":8,"method":0})");
    EXPECT_EQ(w.responseHeaders().get("Access-Control-Allow-Origin"), kOrigin);
    auto failed = send("POST", "/quarn/runtime", {{"Origin", kOrigin}}, "nonsense");
    EXPECT_EQ(failed.status(), 422);
    EXPECT_EQ(failed.responseHeaders().get("Access-Control-Allow-Origin"), kOrigin);
}

TEST_F(SchemeChainTest, WebsocketUpgradeGetsNoBodyAndNoSniffing) {
    auto w = send("GET", "/", {{"Upgrade", "websocket"}});
    EXPECT_EQ(w.status(), 501);
    EXPECT_EQ(w.body(), "");
}

TEST_F(SchemeChainTest, AFailedWriteIsReportedOnce) {
    class Failing : public http::RecordingWriter {
    public:
        Status write(std::string_view) override { return Error("stream closed"); }
    };
    lines_.clear();
    send("POST", "/quarn/runtime", {{"Origin", "quarn://"}}, R"({"object":8,"method":0})", Failing{});
    // The runtime answer carries its own type, so it passes the sniffer at once and the
    // transport reports the failure; nothing is left for completion to fail on.
    ASSERT_EQ(lines_.size(), 1u);
    EXPECT_THAT(lines_[0], HasSubstr("Unable to write json payload."));
    EXPECT_THAT(lines_[0], HasSubstr("stream closed"));
}

// The engine-side writer's end of an answer, recorded; `finishError` makes finishing fail.
class FinishingRecorder : public FinishingWriter {
public:
    http::Headers& headers() override { return inner.headers(); }
    void setStatus(int status) override { inner.setStatus(status); }
    Status write(std::string_view bytes) override { return inner.write(bytes); }
    [[nodiscard]] bool statusSet() const override { return inner.statusSet(); }
    Status finish() override {
        ++finished;
        if (!inner.statusSet()) inner.setStatus(501);
        if (finishError) return Error(*finishError);
        return {};
    }

    http::RecordingWriter inner;
    int finished = 0;
    std::optional<std::string> finishError;
};

class ClosingBody : public http::StringBody {
public:
    ClosingBody(std::string data, bool& closed) : StringBody(std::move(data)), closed_(closed) {}
    Status close() override {
        closed_ = true;
        return {};
    }

private:
    bool& closed_;
};

TEST_F(SchemeChainTest, ServingEndsEveryRequestAndNamesEachFailure) {
    auto request = [](std::unique_ptr<http::BodyReader> body) {
        http::Request req;
        req.method = "GET";
        req.path = "/nothing-here";
        req.body = std::move(body);
        return Result<http::Request>(std::move(req));
    };
    const http::Handler silent = [](http::Request&, http::ResponseWriter&) {};

    // A handler that answers nothing: 501, the body closed, nothing logged.
    bool closed = false;
    FinishingRecorder quiet;
    serveSchemeRequest(silent, request(std::make_unique<ClosingBody>("x", closed)), quiet, "/nothing-here",
                       "/nothing-here", log_);
    EXPECT_EQ(quiet.inner.status(), 501);
    EXPECT_EQ(quiet.finished, 1);
    EXPECT_TRUE(closed);
    EXPECT_TRUE(lines_.empty());

    // Finishing fails: its own line, not the one for writing the body.
    FinishingRecorder broken;
    broken.finishError = "close response body: bad file descriptor";
    serveSchemeRequest(chain_, request(nullptr), broken, "/nothing-here?a=1", "/nothing-here?a=1", log_);
    EXPECT_EQ(broken.inner.status(), 404);
    ASSERT_EQ(lines_.size(), 1u);
    EXPECT_THAT(lines_[0], HasSubstr("ERR"));
    EXPECT_THAT(lines_[0], HasSubstr("Error finishing request."));
    EXPECT_THAT(lines_[0], HasSubstr("uri=\"/nothing-here?a=1\" error=close response body: bad file descriptor\n"));

    // A request that could not be converted: 500 with the reason, and finished all the same.
    lines_.clear();
    FinishingRecorder failed;
    serveSchemeRequest(chain_, Result<http::Request>(Error("HTTP-Method: no method")), failed, "quarn://localhost/x",
                       "/x", log_);
    EXPECT_EQ(failed.inner.status(), 500);
    EXPECT_EQ(failed.inner.body(), "HTTP-Method: no method");
    EXPECT_EQ(failed.finished, 1);
    ASSERT_EQ(lines_.size(), 1u);
    EXPECT_THAT(lines_[0], HasSubstr("Error processing request (HttpResponse=500)"));
    EXPECT_THAT(lines_[0], HasSubstr("details=\"/x\""));
}

TEST_F(SchemeChainTest, AnUnreadableAddressIsAnswered500WhereThePageCanReadIt) {
    const http::Middleware guard = originGuard(
        [this](uint32_t id) {
            auto w = windows_.byId(id);
            return w ? w->origin() : std::string();
        },
        &log_);
    auto unreadable = [](const std::string& origin) {
        auto sent = std::make_shared<UnreadableRequest>();
        sent->method = "POST";
        sent->headers.set("x-quarn-window-id", "1");
        sent->headers.set("Origin", origin);
        return Result<http::Request>(
            Error::wrap("URL: ", Error("invalid escape in path /quarn/runtime%00")).withDetail(std::move(sent)));
    };
    struct Case {
        std::string origin;
        std::optional<std::string> allowed;  // the Access-Control-Allow-Origin the answer carries
    };
    const Case cases[] = {{kOrigin, kOrigin}, {"https://evil.example", std::nullopt}};
    for (const Case& c : cases) {
        lines_.clear();
        FinishingRecorder w;
        serveSchemeRequest(chain_, unreadable(c.origin), w, "quarn://localhost/quarn/runtime%00", "/quarn/runtime%00",
                           log_, guard);
        EXPECT_EQ(w.inner.status(), 500) << c.origin;
        EXPECT_EQ(w.inner.body(), "URL: invalid escape in path /quarn/runtime%00") << c.origin;
        EXPECT_EQ(w.inner.responseHeaders().get("Access-Control-Allow-Origin"), c.allowed) << c.origin;
        EXPECT_EQ(w.finished, 1);
        ASSERT_EQ(lines_.size(), 1u) << c.origin;
        EXPECT_THAT(lines_[0], HasSubstr("Error processing request (HttpResponse=500) details=\"/quarn/runtime%00\""));
    }
}

// A bridge call from window 1's own page, as the scheme handler converts it.
http::Request pageCall(const std::string& body) {
    http::Request req;
    req.method = "POST";
    req.path = "/quarn/runtime";
    req.headers.set("x-quarn-window-id", "1");
    req.headers.set("x-quarn-window-name", "window-1");
    req.headers.set("Origin", kOrigin);
    req.body = std::make_unique<http::StringBody>(body);
    return req;
}

// A writer that outlives the call, as the engine-side one does; the answer may come on any thread.
class SharedRecorder : public FinishingWriter {
public:
    http::Headers& headers() override { return inner_.headers(); }
    void setStatus(int status) override { inner_.setStatus(status); }
    Status write(std::string_view bytes) override { return inner_.write(bytes); }
    [[nodiscard]] bool statusSet() const override { return inner_.statusSet(); }
    Status finish() override {
        std::lock_guard<std::mutex> lock(mu_);
        if (!inner_.statusSet()) inner_.setStatus(501);
        ++finished_;
        cv_.notify_all();
        return {};
    }
    bool finished() {
        std::lock_guard<std::mutex> lock(mu_);
        return finished_ > 0;
    }
    // The answer once finished; false after five seconds without.
    bool waitFinished() {
        std::unique_lock<std::mutex> lock(mu_);
        return cv_.wait_for(lock, std::chrono::seconds(5), [this] { return finished_ > 0; });
    }
    const http::RecordingWriter& answer() { return inner_; }
    int timesFinished() {
        std::lock_guard<std::mutex> lock(mu_);
        return finished_;
    }

private:
    std::mutex mu_;
    std::condition_variable cv_;
    http::RecordingWriter inner_;
    int finished_ = 0;
};

TEST_F(SchemeChainTest, DialogCallsAreAnsweredWhenThePersonActsWithNoThreadWaiting) {
    // Three hundred dialogs asked for at once, each call served on this one thread: every serve
    // returns with its answer open, the first few dialogs up and the rest waiting their turn. A
    // call that waited for its dialog would hold this thread, and the test, for good.
    testing::FakeDesktop desktop;
    desktop.holdMessages = true;
    dispatcher_.setHandler(protocol::object::kDialog, makeDialogHandler(desktop));
    constexpr size_t kDialogs = 300;
    auto serve = [this](const std::string& body) {
        http::Request req = pageCall(body);
        auto w = std::make_shared<SharedRecorder>();
        serveSchemeRequest(chain_, std::move(req), w, "quarn://localhost/quarn/runtime", "/quarn/runtime", log_);
        return w;
    };
    std::vector<std::shared_ptr<SharedRecorder>> open;
    for (size_t i = 0; i < kDialogs; ++i) {
        open.push_back(serve(R"({"object":5,"method":0,"args":{"Buttons":[{"Label":"A"},{"Label":"B"}]}})"));
    }
    ASSERT_EQ(desktop.shownMessages(), page_objects::MessageDialogQueue::kShownPerWindow);
    for (auto& w : open) EXPECT_FALSE(w->finished());

    // Meanwhile other calls are answered as ever.
    auto quick = serve(R"({"object":8,"method":0})");
    ASSERT_TRUE(quick->finished());
    EXPECT_EQ(quick->answer().body(), "dark");

    // The person answers, in an order of their own (the newest dialog up first), from another
    // thread (the GUI thread); dialogs come up in the order asked, so the i-th shown is open[i].
    std::thread person([&] {
        std::vector<bool> answered(kDialogs, false);
        for (size_t left = kDialogs; left > 0; --left) {
            size_t i = desktop.shownMessages();
            while (answered[--i]) {
            }
            answered[i] = true;
            desktop.answerHeld(i, i % 2);
        }
    });
    person.join();
    for (size_t i = 0; i < kDialogs; ++i) {
        ASSERT_TRUE(open[i]->waitFinished()) << i;
        const auto& answer = open[i]->answer();
        EXPECT_EQ(answer.status(), 200) << i;
        EXPECT_EQ(answer.body(), i % 2 ? "B" : "A") << i;
        EXPECT_EQ(answer.responseHeaders().get("Content-Type"), "text/plain") << i;
        // Through the same writers as any answer: the page may read it.
        EXPECT_EQ(answer.responseHeaders().get("Access-Control-Allow-Origin"), kOrigin) << i;
    }
    // A second report of a dialog changes nothing.
    desktop.answerHeld(0, 1);
    EXPECT_EQ(open[0]->timesFinished(), 1);
    EXPECT_EQ(open[0]->answer().body(), "A");

    // A dialog that goes away without a word still ends its call, with the error of a call
    // failing inside its handler, rather than leaving the page waiting.
    auto dropped = serve(R"({"object":5,"method":3,"args":{}})");
    EXPECT_FALSE(dropped->finished());
    desktop.dropHeld();
    ASSERT_TRUE(dropped->waitFinished());
    EXPECT_EQ(dropped->answer().status(), 422);
    EXPECT_THAT(dropped->answer().body(), HasSubstr("runtime panic detected!"));
    EXPECT_EQ(dropped->answer().responseHeaders().get("Access-Control-Allow-Origin"), kOrigin);
}

// The scheme handler answers a call from the window's own page without the chain when its method
// answers at once: what the page gets must be what the chain would have given it, header for
// header, and a call that may not be answered so must not run at all.
TEST_F(SchemeChainTest, DirectAnswersAreTheChainsAnswersAndOthersRunNothing) {
    int runs = 0;
    // Window (at once): its name, the sender's name and client as the handler sees them; an
    // error; a throw. System (8): Capabilities answers at once, IsDarkMode does not.
    dispatcher_.setHandler(
        protocol::object::kWindow,
        [&runs](CallContext&, const BridgeRequest& req, const std::shared_ptr<Window>& w) -> Result<CallValue> {
            ++runs;
            if (req.method == protocol::method::window::kName) {
                return CallValue((w ? w->name() : std::string("none")) + "/" + req.windowName + "/" + req.clientId);
            }
            if (req.method == protocol::method::window::kSetTitle) return bridgeError(category::kRuntime, "no title");
            throw std::runtime_error("boom");
        });
    dispatcher_.setHandler(
        protocol::object::kSystem,
        [&runs](CallContext&, const BridgeRequest& req, const std::shared_ptr<Window>&) -> Result<CallValue> {
            ++runs;
            if (req.method == protocol::method::system::kIsDarkMode) return CallValue(std::string("dark"));
            return CallValue(json::OrderedJson{{"OS", "linux"}});
        });
    const auto call = [](int64_t object, int64_t method, const std::string& rest = "") {
        return R"({"object":)" + std::to_string(object) + R"(,"method":)" + std::to_string(method) + rest + "}";
    };
    struct Case {
        std::string body;
        bool direct;
    };
    const Case cases[] = {
        {call(protocol::object::kWindow, protocol::method::window::kName), true},
        {call(protocol::object::kSystem, protocol::method::system::kCapabilities), true},
        {call(protocol::object::kWindow, protocol::method::window::kSetTitle, R"(,"args":{"title":"t"})"), true},
        {call(protocol::object::kWindow, protocol::method::window::kWidth), true},
        // A call that may wait is a worker's; a body the chain refuses gets the chain's answer.
        {call(protocol::object::kSystem, protocol::method::system::kIsDarkMode), false},
        {R"({"object":6})", false},
        {"not json", false},
        {"", false},
        {call(99, 0), false},
    };
    for (const auto& c : cases) {
        DirectCall direct;
        direct.windowId = 1;
        direct.windowName = "window-1";
        direct.clientId = "client-7";
        direct.origin = kOrigin;
        direct.body = c.body;
        const int before = runs;
        const std::optional<DirectAnswer> answer = transport_->answerDirect(direct);
        ASSERT_EQ(answer.has_value(), c.direct) << c.body;
        if (!answer) {
            EXPECT_EQ(runs, before) << c.body;
            continue;
        }
        EXPECT_EQ(runs, before + 1) << c.body;
        auto chained = send("POST", "/quarn/runtime", {{"Origin", kOrigin}, {"x-quarn-client-id", "client-7"}}, c.body);
        EXPECT_EQ(answer->status, chained.status()) << c.body;
        EXPECT_EQ(answer->headers.all(), chained.responseHeaders().all()) << c.body;
        EXPECT_EQ(answer->body, chained.body()) << c.body;
    }
    EXPECT_EQ(transport_->answerDirect({1, "window-1", "", kOrigin, call(6, protocol::method::window::kName)})->body,
              "window-1/window-1/");
}

TEST_F(SchemeChainTest, InTheEnginesCallbackOnlyCallsThatAnswerAtOnceRunThere) {
    // Which thread ran each call of object 8 (System): Capabilities answers at once, IsDarkMode
    // asks another process and so may wait.
    std::mutex mu;
    std::vector<std::thread::id> ranOn;
    auto lastRanOn = [&] {
        std::lock_guard<std::mutex> lock(mu);
        return ranOn.empty() ? std::thread::id() : ranOn.back();
    };
    auto callsRun = [&] {
        std::lock_guard<std::mutex> lock(mu);
        return ranOn.size();
    };
    dispatcher_.setHandler(
        8, [&](CallContext&, const BridgeRequest& req, const std::shared_ptr<Window>&) -> Result<CallValue> {
            std::lock_guard<std::mutex> lock(mu);
            ranOn.push_back(std::this_thread::get_id());
            if (req.method == protocol::method::system::kIsDarkMode) return CallValue(std::string("dark"));
            return CallValue(json::OrderedJson{{"OS", "linux"}});
        });
    testing::FakeDesktop desktop;
    desktop.holdMessages = true;
    dispatcher_.setHandler(protocol::object::kDialog, makeDialogHandler(desktop));
    auto serve = [this](const std::string& body, const Headers& extra = {}) {
        http::Request req = pageCall(body);
        for (const auto& [k, v] : extra) req.headers.set(k, v);
        EXPECT_TRUE(RuntimeTransport::servesInCallback(req));
        req.inCallback = true;
        auto w = std::make_shared<SharedRecorder>();
        serveSchemeRequest(chain_, std::move(req), w, "quarn://localhost/quarn/runtime", "/quarn/runtime", log_);
        return w;
    };
    const auto here = std::this_thread::get_id();

    // Answered before serving returns, on the serving thread itself.
    auto capabilities = serve(R"({"object":8,"method":2})");
    ASSERT_TRUE(capabilities->finished());
    EXPECT_EQ(capabilities->answer().body(), R"({"OS":"linux"})");
    EXPECT_EQ(lastRanOn(), here);

    // Handed to a worker, and answered from there through the same writers.
    auto dark = serve(R"({"object":8,"method":0})");
    ASSERT_TRUE(dark->waitFinished());
    EXPECT_EQ(dark->answer().body(), "dark");
    EXPECT_EQ(dark->answer().responseHeaders().get("Access-Control-Allow-Origin"), kOrigin);
    EXPECT_NE(lastRanOn(), here);

    // A dialog handed on still waits for its person with no thread held, and is answered once.
    auto dialog = serve(R"({"object":5,"method":0,"args":{"Buttons":[{"Label":"A"},{"Label":"B"}]}})");
    ASSERT_TRUE(ruvo::testing::eventually([&] { return desktop.shownMessages() == 1; }));
    EXPECT_FALSE(dialog->finished());
    desktop.answerHeld(0, 1);
    ASSERT_TRUE(dialog->waitFinished());
    EXPECT_EQ(dialog->answer().body(), "B");
    EXPECT_EQ(dialog->timesFinished(), 1);

    // The pieces of a chunked body are taken here; the call the last one completes (decoding a
    // body of megabytes, perhaps) runs on a worker.
    const size_t before = callsRun();
    const std::string body = R"({"object":8,"method":0,"args":["x"]})";
    const std::string parts[] = {body.substr(0, 9), body.substr(9, 9), body.substr(18)};
    for (int i = 0; i < 3; ++i) {
        auto piece = serve(
            parts[i],
            {{"x-quarn-chunk-id", "c1"}, {"x-quarn-chunk-index", std::to_string(i)}, {"x-quarn-chunk-total", "3"}});
        if (i < 2) {
            ASSERT_TRUE(piece->finished()) << i;
            EXPECT_EQ(piece->answer().status(), 200);
            EXPECT_EQ(callsRun(), before);
        } else {
            ASSERT_TRUE(piece->waitFinished());
            EXPECT_EQ(piece->answer().body(), "dark");
            EXPECT_NE(lastRanOn(), here);
        }
    }
}

}  // namespace
}  // namespace ruvo::bridge
