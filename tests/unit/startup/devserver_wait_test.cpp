#include "core/startup/devserver_wait.h"

#include <gio/gio.h>
#include <gtest/gtest.h>

#include <atomic>
#include <mutex>
#include <thread>

#include "core/base/glib_ptr.h"

namespace ruvo::startup {
namespace {

// A socket bound to 127.0.0.1 on a free port that refuses connections until listen() is called,
// so a test decides exactly when the "server" comes up.
class LocalServer {
public:
    LocalServer() {
        GErrorHolder error;
        socket_ =
            adoptGRef(g_socket_new(G_SOCKET_FAMILY_IPV4, G_SOCKET_TYPE_STREAM, G_SOCKET_PROTOCOL_TCP, error.out()));
        EXPECT_TRUE(socket_) << error.message();
        GRef<GInetAddress> loopback = adoptGRef(g_inet_address_new_loopback(G_SOCKET_FAMILY_IPV4));
        GRef<GSocketAddress> addr = adoptGRef(g_inet_socket_address_new(loopback.get(), 0));
        EXPECT_TRUE(g_socket_bind(socket_.get(), addr.get(), FALSE, error.out())) << error.message();
        GRef<GSocketAddress> bound = adoptGRef(g_socket_get_local_address(socket_.get(), error.out()));
        port_ = g_inet_socket_address_get_port(G_INET_SOCKET_ADDRESS(bound.get()));
    }
    ~LocalServer() {
        g_socket_close(socket_.get(), nullptr);
        if (thread_.joinable()) thread_.join();
    }

    std::string url() const { return "http://127.0.0.1:" + std::to_string(port_) + "/"; }

    // Starts accepting; answers one request with 404 (any status counts as an answer), after
    // `delay` when given.
    void listen(std::chrono::seconds delay = std::chrono::seconds(0)) {
        GErrorHolder error;
        ASSERT_TRUE(g_socket_listen(socket_.get(), error.out())) << error.message();
        thread_ = std::thread([this, delay] {
            GRef<GSocket> conn = adoptGRef(g_socket_accept(socket_.get(), nullptr, nullptr));
            if (!conn) return;
            std::string request;
            char buf[1024];
            while (request.find("\r\n\r\n") == std::string::npos) {
                const gssize n = g_socket_receive(conn.get(), buf, sizeof buf, nullptr, nullptr);
                if (n <= 0) return;
                request.append(buf, static_cast<size_t>(n));
            }
            requests_++;
            std::this_thread::sleep_for(delay);
            const std::string answer = "HTTP/1.1 404 Not Found\r\nContent-Length: 0\r\nConnection: close\r\n\r\n";
            g_socket_send(conn.get(), answer.data(), answer.size(), nullptr, nullptr);
            g_socket_close(conn.get(), nullptr);
        });
    }

    std::atomic<int> requests_{0};

private:
    GRef<GSocket> socket_;
    guint16 port_ = 0;
    std::thread thread_;
};

// Records log lines and pauses in one sequence, to check their order.
struct Trace {
    std::mutex mu;
    std::vector<std::string> events;
    void add(std::string e) {
        std::lock_guard<std::mutex> lock(mu);
        events.push_back(std::move(e));
    }
};

log::Logger traceLog(Trace& trace) {
    return log::Logger(log::Format::Layer, [&trace](std::string_view line) {
        const std::string s(line);
        trace.add(s.substr(s.find(' ') + 1));  // without the time
    });
}

TEST(DevServerWait, NothingListeningGivesUpAfterTenAttempts) {
    LocalServer server;  // bound, never listening: connections are refused
    Trace trace;
    log::Logger log = traceLog(trace);
    DevServerWaitOptions options;
    options.sleep = [&](std::chrono::milliseconds d) { trace.add("sleep " + std::to_string(d.count())); };
    const Status status = waitForDevServer(server.url(), log, options);
    ASSERT_FALSE(status.ok());
    EXPECT_EQ(status.error().text(),
              "unable to connect to frontend server. Please check it is running - FRONTEND_DEVSERVER_URL='" +
                  server.url() + "'");
    const std::string s = "sleep 500";
    const std::string r = "INF Retrying...\n";
    const std::vector<std::string> expected = {
        "INF Waiting for frontend dev server to start... url=" + server.url() + "\n",
        // attempts 1..10, each failure followed by a pause; "Retrying..." after odd ones up to 9
        s, r, s, s, r, s, s, r, s, s, r, s, s, r, s};
    EXPECT_EQ(trace.events, expected);
}

TEST(DevServerWait, ConnectsOnceTheServerAnswers) {
    LocalServer server;
    Trace trace;
    log::Logger log = traceLog(trace);
    DevServerWaitOptions options;
    int pauses = 0;
    // The server comes up during the third pause, so the fourth attempt connects.
    options.sleep = [&](std::chrono::milliseconds) {
        trace.add("sleep");
        if (++pauses == 3) server.listen();
    };
    const Status status = waitForDevServer(server.url(), log, options);
    EXPECT_TRUE(status.ok());
    EXPECT_EQ(server.requests_.load(), 1);
    const std::vector<std::string> expected = {
        "INF Waiting for frontend dev server to start... url=" + server.url() + "\n",
        "sleep",
        "INF Retrying...\n",
        "sleep",
        "sleep",
        "INF Retrying...\n",
        "INF Connected to frontend dev server!\n"};
    EXPECT_EQ(trace.events, expected);
}

TEST(DevServerWait, WithoutASleepFunctionReallyPauses) {
    LocalServer server;
    Trace trace;
    log::Logger log = traceLog(trace);
    DevServerWaitOptions options;
    options.attempts = 2;
    options.pause = std::chrono::milliseconds(100);
    const auto start = std::chrono::steady_clock::now();
    EXPECT_FALSE(waitForDevServer(server.url(), log, options).ok());
    EXPECT_GE(std::chrono::steady_clock::now() - start, std::chrono::milliseconds(200));
}

TEST(DevServerWait, AnAnswerAfterMoreThanAMinuteStillCounts) {
    // Longer than any time limit an HTTP client sets by default (libsoup: 60 s); the wait has
    // none of its own, so the first attempt must still get this answer.
    LocalServer server;
    server.listen(std::chrono::seconds(62));
    Trace trace;
    log::Logger log = traceLog(trace);
    DevServerWaitOptions options;
    options.attempts = 1;  // a timed-out attempt must not be hidden by a retry
    options.sleep = [&](std::chrono::milliseconds) { trace.add("sleep"); };
    EXPECT_TRUE(waitForDevServer(server.url(), log, options).ok());
    EXPECT_EQ(server.requests_.load(), 1);
    const std::vector<std::string> expected = {
        "INF Waiting for frontend dev server to start... url=" + server.url() + "\n",
        "INF Connected to frontend dev server!\n"};
    EXPECT_EQ(trace.events, expected);
}

TEST(DevServerWait, UnrequestableUrlFailsEveryAttempt) {
    Trace trace;
    log::Logger log = traceLog(trace);
    DevServerWaitOptions options;
    int pauses = 0;
    options.sleep = [&](std::chrono::milliseconds) { ++pauses; };
    EXPECT_FALSE(waitForDevServer("not a url", log, options).ok());
    EXPECT_EQ(pauses, 10);
}

}  // namespace
}  // namespace ruvo::startup
