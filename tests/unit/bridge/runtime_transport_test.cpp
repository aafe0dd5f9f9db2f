#include "core/bridge/runtime_transport.h"

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <atomic>
#include <thread>

#include "core/log/quote.h"
#include "support/eventually.h"
#include "support/test_window.h"

using ruvo::testing::eventually;

namespace ruvo::bridge {
namespace {

using ::testing::HasSubstr;
using ::testing::StartsWith;

// Fails on the first read, as a connection that breaks before the body has arrived.
class FailingBody : public http::BodyReader {
public:
    Result<size_t> read(char*, size_t) override { return Error("boom"); }
};

// A body that is only read in pieces, as one the engine streams (not held whole in memory).
class StreamedBody : public http::StringBody {
public:
    using StringBody::StringBody;
    // Refusing to hand over the body, and giving no size for it either, leaves reading as the one
    // way to get at the content.
    std::optional<std::string> takeWhole() override { return std::nullopt; }
    [[nodiscard]] std::optional<size_t> wholeSize() const override { return std::nullopt; }
};

// Accepts status and headers as usual but fails every write, so a response breaks when its body is
// sent.
class FailingWriter : public http::RecordingWriter {
public:
    Status write(std::string_view) override { return Error("pipe closed"); }
};

// Written with designated initialisers, as in {.method = "GET", .query = "..."}. Names must follow
// the order of declaration, so moving a field breaks the calls that use it.
struct Send {
    std::string method = "POST";
    std::string path = kRuntimePath;
    std::string query{};
    std::vector<std::pair<std::string, std::string>> headers{};
    std::optional<std::string> body{};  // nullopt: the engine supplied none
    bool failingBody = false;
    bool streamed = false;  // the body is read in pieces rather than taken whole
};

class TransportTest : public ::testing::Test {
protected:
    TransportTest() : log_(log::Format::Layer, [this](std::string_view line) { lines_.emplace_back(line); }) {
        // One window is open by default; the test for no open window clears the registry itself.
        windows_.add(testing::makeWindow(1, "window-1"));
        dispatcher_.setLogger(log_);
        // Object 8 stands in for every runtime object; its methods cover the kinds of answer.
        dispatcher_.setHandler(
            8, [this](CallContext& ctx, const BridgeRequest& req, const std::shared_ptr<Window>&) -> Result<CallValue> {
                last_ = req;
                // Shared ownership keeps the token readable after the request and its context are
                // gone.
                lastCancel_ = ctx.cancel;
                ++calls_;
                switch (req.method) {
                    case 0:
                        return CallValue(std::string("a<b"));
                    case 1:
                        return CallValue(Nothing{});
                    case 2:
                        return CallValue(json::OrderedJson{{"a", "<"}, {"b", 1}});
                    case 3:
                        return Error("plain failure");
                    case 4:
                        // The outer error wraps a call failure as its cause. The answer sent to
                        // the page is built from that inner failure, so the outer wording doesn't
                        // appear in it.
                        return bridgeError(category::kBindingFailed, "Bound method returned an error",
                                           callFailure("disk full", json::OrderedJson::object(), "RuntimeError"));
                    case 5:
                        return callFailure("no cause", std::nullopt, "TypeError");
                    default:
                        // Any other method number echoes its arguments as text, which shows what
                        // the decoder passed on. The tests use 9 for this.
                        return CallValue(std::string(req.args));
                }
            });
        options_.log = &log_;
    }

    // The writer is taken by reference so that a derived writer keeps its own write while the
    // request is handled; passed by value it would be cut down to the base class. What comes back
    // is a plain recording writer with the recorded response.
    http::RecordingWriter send(RuntimeTransport& transport, const Send& s, http::RecordingWriter&& w = {}) {
        http::Request req;
        req.method = s.method;
        req.path = s.path;
        req.rawQuery = s.query;
        for (const auto& [k, v] : s.headers) req.headers.add(k, v);
        // A failing body takes precedence over any text given. With neither, the request has no
        // body object at all.
        if (s.failingBody)
            req.body = std::make_unique<FailingBody>();
        else if (s.body && s.streamed)
            req.body = std::make_unique<StreamedBody>(*s.body);
        else if (s.body)
            req.body = std::make_unique<http::StringBody>(*s.body);
        // The next handler in the chain answers 299, a status none of the expected runtime answers
        // use, so it marks a request the transport passed on.
        auto handler = transport.middleware()([](http::Request&, http::ResponseWriter& next) { next.setStatus(299); });
        handler(req, w);
        return std::move(w);
    }
    http::RecordingWriter send(const Send& s) { return send(transport(), s); }

    RuntimeTransport& transport() {
        // The options are handed over here, once; changing them after the first call has no effect
        // on which options the transport was built with.
        if (!transport_) transport_ = std::make_unique<RuntimeTransport>(dispatcher_, options_);
        return *transport_;
    }

    static std::string contentType(const http::RecordingWriter& w) {
        // An absent header reads as a visible marker, so it can't be confused with an empty one.
        return w.responseHeaders().get("Content-Type").value_or("<unset>");
    }

    WindowRegistry windows_;
    std::vector<std::string> lines_;
    log::Logger log_;
    RuntimeDispatcher dispatcher_{windows_};
    RuntimeTransport::Options options_;
    // Declared after the dispatcher, the logger and the options, and so destroyed before them.
    std::unique_ptr<RuntimeTransport> transport_;
    BridgeRequest last_;
    std::shared_ptr<CancelToken> lastCancel_;
    int calls_ = 0;
};

// Builds a call to object 8: call(9, "[1]") gives {"object":8,"method":9,"args":[1]}. The
// arguments are inserted as they are, so they must be JSON text themselves, quotes included for a
// string.
std::string call(int method, std::string args = "") {
    std::string body = R"({"object":8,"method":)" + std::to_string(method);
    if (!args.empty()) body += R"(,"args":)" + args;
    return body + "}";
}

TEST_F(TransportTest, ServesOnlyTheExactPath) {
    // Near misses: a trailing slash, another case, a longer name, nothing and a name one letter
    // short. All must go on to the next handler.
    for (const std::string path : {"/quarn/runtime/", "/QUARN/runtime", "/quarn/runtime.js", "", "/quarn/runtim"}) {
        EXPECT_EQ(send({.path = path, .body = call(1)}).status(), 299) << path;
    }
    // The HTTP method doesn't matter on the right path: a JSON body is decoded even when it comes
    // with GET.
    for (const std::string method : {"POST", "GET", "PUT", "HEAD"}) {
        EXPECT_EQ(send({.method = method, .body = call(1)}).status(), 200) << method;
    }
}

TEST_F(TransportTest, AnswersByResultKind) {
    struct Case {
        int method;
        int status;
        std::string contentType;
        std::string body;
    };
    const Case cases[] = {
        {0, 200, "text/plain", "a<b"},
        {1, 200, "application/json", "{}"},
        {2, 200, "application/json", R"({"a":"\u003c","b":1})"},
        {3, 422, "text/plain", "plain failure"},
        {4, 422, "application/json", R"({"message":"disk full","cause":{},"kind":"RuntimeError"})"},
        {5, 422, "application/json", R"({"message":"no cause","kind":"TypeError"})"},
    };
    for (const auto& c : cases) {
        auto w = send({.body = call(c.method)});
        EXPECT_EQ(w.status(), c.status) << c.method;
        EXPECT_EQ(contentType(w), c.contentType) << c.method;
        EXPECT_EQ(w.body(), c.body) << c.method;
    }
}

TEST_F(TransportTest, RefusedRequestsAnswer422WithTheirText) {
    // One byte more than a single chunk may hold.
    const std::string big(ChunkStore::kMaxChunkBytes + 1, ' ');
    // Takes the numbers as text, so malformed ones can be sent too.
    auto chunk = [](std::string total, std::string index) {
        return std::vector<std::pair<std::string, std::string>>{
            {"x-quarn-chunk-id", "c"}, {"x-quarn-chunk-total", total}, {"x-quarn-chunk-index", index}};
    };
    struct Case {
        Send send;
        std::string text;  // exact, or a prefix when it ends in "..."
    };
    // The chunk rows show the order of the checks: the total is checked before the index, and an
    // id on its own already fails on the empty total. Totals run from 1 to 1024 and indexes from 0
    // to the total less one, so index 3 of 3 is refused. The oversized chunk is tried both whole
    // and streamed, because the two are read in different ways.
    const Case cases[] = {
        {{.body = "{"}, "Invalid runtime call: Unable to parse request body as JSON: ..."},
        {{.body = "[1]"},
         "Invalid runtime call: Unable to parse request body as JSON: json: cannot unmarshal array into a request "
         "object"},
        {{.body = "null"}, "Invalid runtime call: missing object value"},
        {{.body = "{}"}, "Invalid runtime call: missing object value"},
        {{.body = R"({"object":8})"}, "Invalid runtime call: missing method value"},
        {{.method = "GET"}, "Invalid runtime call: missing object value"},
        {{.method = "GET", .query = "object=8&method=x"}, "Invalid runtime call: missing method value"},
        {{.failingBody = true}, "Invalid runtime call: Unable to read request body: boom"},
        {{.headers = {{"x-quarn-window-id", "abc"}}, .body = call(1)},
         "Invalid runtime call: error decoding windowId value: parsing \"abc\": invalid syntax"},
        {{.headers = chunk("0", "0"), .body = "x"}, "Invalid runtime call: invalid chunk total: 0"},
        {{.headers = chunk("1025", "0"), .body = "x"}, "Invalid runtime call: invalid chunk total: 1025"},
        {{.headers = chunk("two", "0"), .body = "x"}, "Invalid runtime call: invalid chunk total: two"},
        {{.headers = {{"x-quarn-chunk-id", "c"}}, .body = "x"}, "Invalid runtime call: invalid chunk total: "},
        {{.headers = chunk("3", "3"), .body = "x"}, "Invalid runtime call: invalid chunk index: 3"},
        {{.headers = chunk("3", "-1"), .body = "x"}, "Invalid runtime call: invalid chunk index: -1"},
        {{.headers = chunk("3", ""), .body = "x"}, "Invalid runtime call: invalid chunk index: "},
        {{.headers = chunk("3", "0"), .body = big},
         "Invalid runtime call: unable to read chunk body: http: request body too large"},
        {{.headers = chunk("3", "0"), .body = big, .streamed = true},
         "Invalid runtime call: unable to read chunk body: http: request body too large"},
        {{.headers = chunk("3", "0"), .failingBody = true}, "Invalid runtime call: unable to read chunk body: boom"},
        {{.body = call(8) + "x"}, "Invalid runtime call: Unable to parse request body as JSON: ..."},
        {{.body = R"({"object":99,"method":0})"}, "Invalid runtime call: unknown object 99"},
    };
    for (const auto& c : cases) {
        lines_.clear();
        auto w = send(c.send);
        EXPECT_EQ(w.status(), 422) << c.text;
        EXPECT_EQ(contentType(w), "text/plain") << c.text;
        if (c.text.ends_with("...")) {
            EXPECT_THAT(w.body(), StartsWith(c.text.substr(0, c.text.size() - 3)));
            // The answer must go on past the fixed prefix, so that the decoder's own reason is
            // there as well.
            EXPECT_GT(w.body().size(), c.text.size() - 3);
        } else {
            EXPECT_EQ(w.body(), c.text);
        }
        // Every failure is logged at error level with its text, which holds what the page sent,
        // quoted and cut as the page's, and no attributes.
        ASSERT_EQ(lines_.size(), 1u) << c.text;
        EXPECT_THAT(lines_[0], HasSubstr("ERR"));
        EXPECT_THAT(lines_[0], HasSubstr(" " + log::pageText(w.body()) + "\n"));
    }
    // None of the refused requests may reach the handler, and the refused chunks may leave no
    // record behind.
    EXPECT_EQ(calls_, 0);
    EXPECT_EQ(transport().pendingChunkBodies(), 0u);
}

// Header names and the top-level keys of the body match in any case, and unknown keys are ignored.
// The arguments keep the space in [1, 2], because they are passed on as raw text.
TEST_F(TransportTest, BuildsTheRequestFromBodyAndHeaders) {
    auto w = send(
        {.headers = {{"X-Quarn-Window-Id", "1"}, {"x-quarn-window-name", "window-1"}, {"x-quarn-client-id", "abc"}},
         .body = R"({"Object":8,"METHOD":9,"args":{"k":[1, 2]},"other":1})"});
    EXPECT_EQ(w.status(), 200);
    EXPECT_EQ(last_.object, 8);
    EXPECT_EQ(last_.method, 9);
    EXPECT_EQ(last_.args, R"({"k":[1, 2]})");
    EXPECT_EQ(last_.windowId, 1u);
    EXPECT_EQ(last_.windowName, "window-1");
    EXPECT_EQ(last_.clientId, "abc");
    // The request's context ends with the request.
    ASSERT_TRUE(lastCancel_);
    // The token is cancelled even after a call that succeeded, so work still tied to it learns
    // that the request is over.
    EXPECT_TRUE(lastCancel_->cancelled());
}

TEST_F(TransportTest, QueryFormDispatchesLikeTheJsonForm) {
    auto json = send({.body = call(9, R"({"x":"y z"})")});
    const BridgeRequest fromJson = last_;
    // The encoded arguments decode to {"x":"y z"}, the plus sign becoming a space. Of the two
    // object values the first counts, so the call goes to 8; in a JSON body the last one would
    // win.
    auto query = send({.method = "GET", .query = "object=8&method=9&args=%7B%22x%22%3A%22y+z%22%7D&object=1"});
    EXPECT_EQ(query.status(), 200);
    EXPECT_EQ(query.body(), json.body());
    EXPECT_EQ(last_.object, fromJson.object);
    EXPECT_EQ(last_.method, fromJson.method);
    EXPECT_EQ(last_.args, fromJson.args);

    // Invalid JSON in the query's args counts as absent.
    send({.method = "GET", .query = "object=8&method=9&args=%7Bnope"});
    EXPECT_EQ(last_.args, "");
}

std::vector<std::pair<std::string, std::string>> chunkHeaders(const std::string& id, int total, int index) {
    return {{"x-quarn-chunk-id", id},
            {"x-quarn-chunk-total", std::to_string(total)},
            {"x-quarn-chunk-index", std::to_string(index)}};
}

TEST_F(TransportTest, DeepNestingIsRefusedBeforeAnyHandlerReadsIt) {
    // Deep enough to overflow a worker's stack in any recursive copy or dump.
    const std::string deep = std::string(100000, '[') + std::string(100000, ']');
    const std::string refused =
        "Invalid runtime call: Unable to parse request body as JSON: JSON nested deeper than 512 levels";
    // The second body hides the nesting under a key inside the arguments, so the check has to
    // cover the whole body and not just the start of the arguments.
    for (const std::string& body : {call(9, deep), R"({"object":8,"method":9,"args":{"call-id":)" + deep + "}}"}) {
        auto w = send({.body = body});
        EXPECT_EQ(w.status(), 422);
        EXPECT_EQ(w.body(), refused);
    }
    // A chunked body is checked once it is whole.
    const std::string body = call(9, deep);
    const size_t half = body.size() / 2;
    // The first half is only stored. The refusal comes with the second, when the assembled text is
    // parsed.
    send({.headers = chunkHeaders("deep", 2, 0), .body = body.substr(0, half)});
    EXPECT_EQ(send({.headers = chunkHeaders("deep", 2, 1), .body = body.substr(half)}).body(), refused);
    EXPECT_EQ(calls_, 0);
    // In the query form, args that deep count as absent, like any other invalid args.
    send({.method = "GET", .query = "object=8&method=9&args=" + std::string(600, '[') + std::string(600, ']')});
    // Only the query call ran; the three refused bodies never got as far as the handler.
    EXPECT_EQ(calls_, 1);
    EXPECT_EQ(last_.args, "");
}

// Method 1 of object 8 needs no window and would run without the header, yet a malformed id still
// refuses the request.
TEST_F(TransportTest, WindowIdHeaderIsCheckedEvenWhenNoWindowIsNeeded) {
    auto w = send({.headers = {{"x-quarn-window-id", "1x"}}, .body = call(1)});
    EXPECT_EQ(w.status(), 422);
    EXPECT_EQ(calls_, 0);
    // Empty counts as absent.
    EXPECT_EQ(send({.headers = {{"x-quarn-window-id", ""}}, .body = call(1)}).status(), 200);
}

TEST_F(TransportTest, NoWindowOpen) {
    windows_.clear();
    EXPECT_EQ(send({.body = call(1)}).body(), "{}");
    // Object 6 has no handler in this fixture. The window is looked up first, so the answer names
    // the missing window and not an unknown method.
    auto w = send({.body = R"({"object":6,"method":0})"});
    EXPECT_EQ(w.status(), 422);
    EXPECT_EQ(w.body(), "Invalid runtime call: window '' not found");
}

// Pieces are joined by index, not by arrival: sent as 2, 0, 1 they still form the original text.
// Until the last one arrives, each is answered with 200, an empty body and no content type. The
// second pass uses the same id again, which works because the finished record is gone.
TEST_F(TransportTest, ChunksInAnyOrderReassembleToTheSameCall) {
    const std::string body = call(9, R"(["first","second","third"])");
    const std::string parts[] = {body.substr(0, 10), body.substr(10, 15), body.substr(25)};
    for (const auto& order : std::vector<std::vector<int>>{{2, 0, 1}, {0, 1, 2}}) {
        calls_ = 0;
        for (size_t k = 0; k < order.size(); ++k) {
            auto w = send({.headers = chunkHeaders("id", 3, order[k]), .body = parts[order[k]]});
            EXPECT_EQ(w.status(), 200);
            if (k < 2) {
                EXPECT_EQ(w.body(), "");
                EXPECT_FALSE(w.responseHeaders().has("Content-Type"));
                EXPECT_EQ(calls_, 0);
            } else {
                EXPECT_EQ(w.body(), R"(["first","second","third"])");
                EXPECT_EQ(contentType(w), "text/plain");
                EXPECT_EQ(calls_, 1);
            }
        }
        EXPECT_EQ(transport().pendingChunkBodies(), 0u);
    }
}

TEST_F(TransportTest, ChunkTotalLimits) {
    // 1024 chunks are accepted; the body is the call split one byte at a time plus padding.
    std::string body = call(9, "\"" + std::string(1024 - call(9, "\"\"").size(), 'p') + "\"");
    ASSERT_EQ(body.size(), 1024u);
    for (int i = 0; i < 1024; ++i) {
        auto w = send({.headers = chunkHeaders("many", 1024, i), .body = body.substr(i, 1)});
        ASSERT_EQ(w.status(), 200) << i << " " << w.body();
    }
    EXPECT_EQ(calls_, 1);
    // The 991 letters and their two quotes, 993 in all: the arguments keep the quotes of the JSON
    // string.
    EXPECT_EQ(last_.args.size(), 1024 - call(9, "\"\"").size() + 2);
}

TEST_F(TransportTest, ExactlyTheAssembledLimitIsAccepted) {
    const size_t limit = ChunkStore::kMaxAssembledBytes;
    const std::string head = R"({"object":8,"method":1,"args":")";
    // The 2 leaves room for the closing quote and brace. Method 1 is called because it answers {}
    // and doesn't echo the huge arguments.
    std::string body = head + std::string(limit - head.size() - 2, 'x') + "\"}";
    ASSERT_EQ(body.size(), limit);
    const size_t slice = ChunkStore::kMaxChunkBytes;
    // Relies on the limit being a whole multiple of the chunk size; otherwise the tail of the body
    // would never be sent.
    const int total = static_cast<int>(limit / slice);
    for (int i = 0; i < total; ++i) {
        auto w = send({.headers = chunkHeaders("exact", total, i), .body = body.substr(i * slice, slice)});
        ASSERT_EQ(w.status(), 200) << i;
        if (i + 1 == total) {
            EXPECT_EQ(w.body(), "{}");
        }
    }
    EXPECT_EQ(calls_, 1);

    // One byte more, sent as one more chunk, is refused and the record is gone.
    for (int i = 0; i < total; ++i) {
        ASSERT_EQ(send({.headers = chunkHeaders("over", total + 1, i), .body = body.substr(i * slice, slice)}).status(),
                  200);
    }
    // A single space would be harmless JSON padding, so only its size can cause the refusal. The
    // extra chunk also needs the total to stay within 1024, or the total would be refused instead.
    auto w = send({.headers = chunkHeaders("over", total + 1, total), .body = " "});
    EXPECT_EQ(w.status(), 422);
    EXPECT_EQ(w.body(), "Invalid runtime call: assembled body too large");
    EXPECT_EQ(transport().pendingChunkBodies(), 0u);
}

// A request that fails before its chunk is accepted leaves the stored pieces usable, so the sender
// can try that chunk again. A different total for the same id makes the whole record doubtful, and
// it is dropped.
TEST_F(TransportTest, InconsistentTotalDropsTheRecordButEarlyFailuresKeepIt) {
    ASSERT_EQ(send({.headers = chunkHeaders("id", 2, 0), .body = call(1).substr(0, 5)}).status(), 200);
    // Bad headers or an unreadable body leave the record alone.
    EXPECT_EQ(send({.headers = chunkHeaders("id", 2, 2), .body = "x"}).status(), 422);
    EXPECT_EQ(send({.headers = chunkHeaders("id", 2, 1), .failingBody = true}).status(), 422);
    EXPECT_EQ(transport().pendingChunkBodies(), 1u);

    auto w = send({.headers = chunkHeaders("id", 3, 1), .body = "x"});
    EXPECT_EQ(w.status(), 422);
    EXPECT_EQ(w.body(), "Invalid runtime call: inconsistent chunk total");
    EXPECT_EQ(transport().pendingChunkBodies(), 0u);

    // The id starts afresh.
    ASSERT_EQ(send({.headers = chunkHeaders("id", 2, 1), .body = call(1).substr(5)}).status(), 200);
    // The call completes here only if the old first piece was really dropped. Had it stayed, the
    // send before this one would have completed the call, and this one would just have been stored
    // with an empty answer.
    EXPECT_EQ(send({.headers = chunkHeaders("id", 2, 0), .body = call(1).substr(0, 5)}).body(), "{}");
}

TEST_F(TransportTest, SweeperDropsRecordsOlderThanTheMaximumAge) {
    // Atomic because the sweeper reads this clock from its own thread while the test moves it
    // forward.
    std::atomic<int64_t> seconds{1000};
    options_.now = [&] { return Clock::time_point(std::chrono::seconds(seconds.load())); };
    // Ages are measured with the test's clock, but the pause between sweeps is real time. At 5 ms
    // the 60 ms sleep below leaves room for several sweeps, so a record that survives it was kept
    // on account of its age.
    options_.sweepInterval = std::chrono::milliseconds(5);
    ASSERT_TRUE(transport().start().ok());

    ASSERT_EQ(send({.headers = chunkHeaders("slow", 2, 0), .body = "{"}).status(), 200);
    seconds = 1030;  // exactly 30 s old: kept
    std::this_thread::sleep_for(std::chrono::milliseconds(60));
    EXPECT_EQ(transport().pendingChunkBodies(), 1u);

    // Now 31 s old, one second past the limit.
    seconds = 1031;
    eventually([&] { return transport().pendingChunkBodies() == 0; });
    EXPECT_EQ(transport().pendingChunkBodies(), 0u);
    // The clock function refers to a local variable, so sweeping has to end before the test
    // returns.
    EXPECT_TRUE(transport().stop().ok());
}

TEST_F(TransportTest, StopIsPromptAndRepeatable) {
    ASSERT_TRUE(transport().start().ok());
    ASSERT_TRUE(transport().start().ok());  // a second start does nothing
    // Measured with the real clock: stopping has to end the sweeper's wait early and not sit out a
    // long interval.
    const auto begin = std::chrono::steady_clock::now();
    EXPECT_TRUE(transport().stop().ok());
    EXPECT_LT(std::chrono::steady_clock::now() - begin, std::chrono::seconds(1));
    EXPECT_TRUE(transport().stop().ok());
    // Serving does not depend on the sweeper.
    EXPECT_EQ(send({.body = call(1)}).status(), 200);
}

// A buffer goes back to the pool only if it was used and didn't grow too large. The
// 600000-character streamed body passes that limit and its buffer is given up, the whole body
// needs none, and the small streamed body leaves exactly one idle.
TEST_F(TransportTest, BuffersUpToTheLimitReturnToThePool) {
    // Only bodies read in pieces need a buffer; one held whole is used where it is.
    EXPECT_EQ(transport().idleBuffers(), 0u);
    send({.body = call(9, "\"" + std::string(600000, 'a') + "\""), .streamed = true});
    EXPECT_EQ(transport().idleBuffers(), 0u);
    send({.body = call(1)});
    EXPECT_EQ(transport().idleBuffers(), 0u);
    EXPECT_EQ(send({.body = call(1), .streamed = true}).status(), 200);
    EXPECT_EQ(transport().idleBuffers(), 1u);
}

// A text answer and a JSON answer share one message when the write fails, while a failed error
// answer has its own. The status has already been chosen by then, so the log is where the failure
// shows.
TEST_F(TransportTest, WriteFailuresAreLogged) {
    struct Case {
        int method;
        std::string line;
    };
    const Case cases[] = {
        {0, "Unable to write json payload. Please report this to the Quarn team! error=pipe closed"},
        {2, "Unable to write json payload. Please report this to the Quarn team! error=pipe closed"},
        {3, "Unable to write error response: error=pipe closed"},
    };
    for (const auto& c : cases) {
        lines_.clear();
        auto w = send(transport(), {.body = call(c.method)}, FailingWriter{});
        ASSERT_FALSE(lines_.empty());
        // The last line is the one examined, because the failed call itself may have been logged
        // before the failed write.
        EXPECT_THAT(lines_.back(), HasSubstr(c.line));
    }
}

// The decision is made from the request alone, without a transport. The body must be held whole
// and be no larger than the limit, which is itself allowed. Chunks are exempt from the size limit,
// and a streamed body is refused even when small, because its end may not have arrived.
TEST_F(TransportTest, WhatMayBeServedInTheEnginesCallback) {
    struct Case {
        std::string what;
        std::string path;
        bool chunk;
        size_t size;
        bool streamed;
        bool inCallback;
    };
    const size_t limit = RuntimeTransport::kInCallbackBodyLimit;
    const Case cases[] = {
        {"a small call held whole", kRuntimePath, false, 40, false, true},
        {"a call at the limit", kRuntimePath, false, limit, false, true},
        {"a call past the limit", kRuntimePath, false, limit + 1, false, false},
        {"a chunk of any size held whole", kRuntimePath, true, 4 * limit, false, true},
        {"a body still streaming", kRuntimePath, false, 40, true, false},
        {"another path", "/quarn/runtime.js", false, 40, false, false},
    };
    for (const auto& c : cases) {
        http::Request req;
        req.path = c.path;
        // The id header alone marks a chunk here; total and index play no part in this decision.
        if (c.chunk) req.headers.set("x-quarn-chunk-id", "id");
        if (c.streamed)
            req.body = std::make_unique<StreamedBody>(std::string(c.size, 'x'));
        else
            req.body = std::make_unique<http::StringBody>(std::string(c.size, 'x'));
        EXPECT_EQ(RuntimeTransport::servesInCallback(req), c.inCallback) << c.what;
    }
    http::Request bodiless;
    bodiless.path = kRuntimePath;
    // The right path is not enough: without a body the request is not taken in the callback.
    EXPECT_FALSE(RuntimeTransport::servesInCallback(bodiless));
}

}  // namespace
}  // namespace ruvo::bridge
