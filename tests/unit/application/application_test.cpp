// The application core driven through a platform without a toolkit: the test's main thread is
// the GUI thread and runs the application; a driver thread plays the person and the page.
#include "core/application/application.h"

#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <condition_variable>
#include <functional>
#include <mutex>
#include <thread>

#include "core/bridge/protocol.h"
#include "core/startup/app_identity.h"
#include "core/tasks/gui_thread.h"
#include "support/fake_platform.h"

namespace ruvo::application {
namespace {

namespace protocol = bridge::protocol;
using ruvo::testing::FakePlatform;

bool eventually(const std::function<bool()>& condition) {
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(10);
    while (!condition()) {
        if (std::chrono::steady_clock::now() > deadline) return false;
        std::this_thread::sleep_for(std::chrono::milliseconds(5));
    }
    return true;
}

// Where `line` stands in the log; the log's size when it is not there, so that an order check
// on a missing line fails.
size_t position(const std::vector<std::string>& log, const std::string& line) {
    return static_cast<size_t>(std::find(log.begin(), log.end(), line) - log.begin());
}

class ApplicationTest : public ::testing::Test {
protected:
    ApplicationTest() { markGuiThread(); }

    static AppSettings settings() {
        AppSettings s;
        s.name = "ruvo-test";
        s.watchPower = false;  // no system bus here
        return s;
    }

    // Runs `steps` on a driver thread while the test's thread runs the application; the driver
    // quits the application when it is done, even after a failed assertion, so that the run
    // always ends.
    static std::thread drive(Application& app, std::function<void()> steps) {
        return std::thread([&app, steps = std::move(steps)] {
            steps();
            app.quit();
        });
    }

    static std::string built(const std::shared_ptr<Window>& w) { return "built " + std::to_string(w->id()); }
    static std::string destroyed(const std::shared_ptr<Window>& w) { return "destroyed " + std::to_string(w->id()); }

    // One runtime call through the scheme's chain, as the window's page sends it.
    static http::RecordingWriter call(FakePlatform& platform, const std::shared_ptr<Window>& window, int64_t object,
                                      int64_t method, const std::string& args) {
        http::Request req;
        req.method = "POST";
        req.path = "/quarn/runtime";
        req.headers.set("x-quarn-window-id", std::to_string(window->id()));
        req.headers.set("Origin", platform.origin);
        req.body = std::make_unique<http::StringBody>(R"({"object":)" + std::to_string(object) + R"(,"method":)" +
                                                      std::to_string(method) + R"(,"args":)" + args + "}");
        http::RecordingWriter w;
        platform.scheme.guard(platform.scheme.chain)(req, w);
        return w;
    }

    // Closes a window the way the native window does: its native half destroyed on the GUI
    // thread, then forgotten.
    static void closeWindow(Application& app, const std::shared_ptr<Window>& window) {
        (void)runOnGuiThread([&] { window->destroyNow(); });
        app.forgetWindow(window->id());
    }
};

TEST_F(ApplicationTest, StartsInOrderAndClosingTheLastWindowRunsTheShutdownOrder) {
    FakePlatform platform;
    AppSettings s = settings();
    s.shouldQuit = [&] {
        platform.record("shouldQuit");
        return true;
    };
    s.postShutdown = [&] { platform.record("postShutdown"); };
    Application app(std::move(s), platform);
    app.addShutdownTask([&] { platform.record("shutdown task " + std::string(onGuiThread() ? "on GUI" : "off GUI")); });

    // Created before the run: recorded, built only once the toolkit's application is active.
    auto window = app.newWindow({});
    EXPECT_EQ(platform.windows.at(0)->calls(), std::vector<std::string>{});
    EXPECT_EQ(app.currentWindow(), nullptr);  // no loop yet

    std::shared_ptr<Window> currentDuringRun;
    std::thread driver = drive(app, [&] {
        ASSERT_TRUE(eventually([&] { return platform.logged(built(window)); }));
        // No active window: the current window is window 1.
        currentDuringRun = app.currentWindow();
        closeWindow(app, window);
    });
    const Status run = app.run();
    driver.join();
    ASSERT_TRUE(run.ok()) << run.error().text();
    EXPECT_EQ(currentDuringRun, window);

    const auto log = platform.log();
    const std::vector<std::string> order = {
        "attach",     "serveScheme",          "runLoop " + startup::applicationId("ruvo-test"),
        "activate",   built(window),          destroyed(window),
        "shouldQuit", "shutdown task on GUI", "postShutdown",
        "quitLoop",   "finishSchemeRequests", "loop returned"};
    for (size_t i = 1; i < order.size(); ++i) {
        EXPECT_LT(position(log, order[i - 1]), position(log, order[i]))
            << order[i - 1] << " before " << order[i] << " in " << ::testing::PrintToString(log);
    }
    EXPECT_TRUE(app.windows().empty());

    // After the loop: nothing current, and a quit has nothing left to run on.
    EXPECT_EQ(app.currentWindow(), nullptr);
    app.quit();
    EXPECT_EQ(std::count(log.begin(), log.end(), "postShutdown"), 1);
}

TEST_F(ApplicationTest, ABridgeCallReachesItsHandlerAndIsRefusedOnceTheLoopHasEnded) {
    FakePlatform platform;
    Application app(settings(), platform);
    auto window = app.newWindow({});
    int duringStatus = 0;
    std::string duringBody;
    std::thread driver = drive(app, [&] {
        ASSERT_TRUE(eventually([&] { return platform.logged(built(window)); }));
        auto w = call(platform, window, protocol::object::kClipboard, protocol::method::clipboard::kSetText,
                      R"({"text":"from the page"})");
        duringStatus = w.status();
        duringBody = w.body();
    });
    ASSERT_TRUE(app.run().ok());
    driver.join();
    EXPECT_EQ(duringStatus, 200) << duringBody;
    EXPECT_EQ(platform.fakeDesktop().clipboard, "from the page");

    // A call arriving after the end finds its window gone: refused, and nothing is run.
    auto late = call(platform, window, protocol::object::kClipboard, protocol::method::clipboard::kSetText,
                     R"({"text":"too late"})");
    EXPECT_NE(late.status(), 200);
    EXPECT_EQ(platform.fakeDesktop().clipboard, "from the page");
}

TEST_F(ApplicationTest, QuitDuringShutdownEndsTheRunOnce) {
    FakePlatform platform;
    Application* self = nullptr;
    AppSettings s = settings();
    s.postShutdown = [&] { platform.record("postShutdown"); };
    Application app(std::move(s), platform);
    self = &app;
    std::atomic<int> taskRuns{0};
    // A shutdown task that quits again, as a page's Quit handler racing the last window's close.
    app.addShutdownTask([&] {
        ++taskRuns;
        self->quit();
    });
    auto one = app.newWindow({});
    auto two = app.newWindow({});
    std::thread driver = drive(app, [&] {
        ASSERT_TRUE(eventually([&] { return platform.logged(built(one)) && platform.logged(built(two)); }));
        std::thread other([&] { app.quit(); });
        app.quit();
        other.join();
    });
    ASSERT_TRUE(app.run().ok());
    driver.join();
    EXPECT_EQ(taskRuns.load(), 1);
    const auto log = platform.log();
    EXPECT_EQ(std::count(log.begin(), log.end(), "postShutdown"), 1);
    // Both windows were destroyed by the shutdown sequence.
    EXPECT_LT(position(log, destroyed(one)), log.size());
    EXPECT_LT(position(log, destroyed(two)), log.size());
}

TEST_F(ApplicationTest, WindowCreatedDuringTheRunIsBuiltAndTheActiveOneIsCurrent) {
    FakePlatform platform;
    AppSettings s = settings();
    int asked = 0;
    // The first time shutdown is asked for, the answer is no: the application keeps running.
    s.shouldQuit = [&] { return ++asked > 1; };
    Application app(std::move(s), platform);
    auto first = app.newWindow({});
    std::shared_ptr<Window> second;
    std::shared_ptr<Window> current;
    bool stillRunning = false;
    std::thread driver = drive(app, [&] {
        ASSERT_TRUE(eventually([&] { return platform.logged(built(first)); }));
        second = app.newWindow({});
        ASSERT_TRUE(eventually([&] { return platform.logged(built(second)); }));
        platform.activate(second->id());
        current = app.currentWindow();
        closeWindow(app, first);
        closeWindow(app, second);  // the last one: shutdown is asked for and refused
        stillRunning = platform.applicationExists() && !platform.logged("quitLoop");
    });
    ASSERT_TRUE(app.run().ok());
    driver.join();
    EXPECT_EQ(current, second);
    EXPECT_TRUE(stillRunning);
    EXPECT_EQ(asked, 2);
}

TEST_F(ApplicationTest, AFloodOfMessagesIsBoundedAndTheGuiThreadNeverWaits) {
    // The handlers are held, as a slow window would hold them, while the GUI thread posts ten
    // thousand messages: only as many as the queue's capacity are taken, the rest are dropped
    // at once instead of piling up in the pool (or making the GUI thread wait for room).
    FakePlatform platform;
    Application app(settings(), platform);
    auto window = app.newWindow({});
    std::mutex gateMutex;
    std::condition_variable gateOpened;
    bool open = false;
    std::atomic<int> entered{0};
    platform.windows.at(0)->onMessage = [&](const std::string&) {
        ++entered;
        std::unique_lock<std::mutex> lock(gateMutex);
        gateOpened.wait(lock, [&] { return open; });
    };
    size_t taken = 0;
    size_t takenAfterDrain = 0;
    std::chrono::steady_clock::duration posting{};
    std::thread driver = drive(app, [&] {
        ASSERT_TRUE(eventually([&] { return platform.logged(built(window)); }));
        (void)runOnGuiThread([&] {
            const auto started = std::chrono::steady_clock::now();
            for (int i = 0; i < 10000; ++i) taken += app.postWindowMessage(window->id(), "quarn:drag") ? 1 : 0;
            posting = std::chrono::steady_clock::now() - started;
        });
        ASSERT_TRUE(eventually([&] { return entered.load() == static_cast<int>(kWindowMessageQueue); }));
        {
            std::lock_guard<std::mutex> lock(gateMutex);
            open = true;
        }
        gateOpened.notify_all();
        ASSERT_TRUE(eventually([&] {
            const auto calls = platform.windows.at(0)->calls();
            return std::count(calls.begin(), calls.end(), "handleMessage quarn:drag") ==
                   static_cast<long>(kWindowMessageQueue);
        }));
        // Once the held ones are through, messages are taken again.
        ASSERT_TRUE(eventually([&] {
            (void)runOnGuiThread(
                [&] { takenAfterDrain += app.postWindowMessage(window->id(), "quarn:drag:doubleclick") ? 1 : 0; });
            return takenAfterDrain > 0;
        }));
    });
    ASSERT_TRUE(app.run().ok());
    driver.join();
    EXPECT_EQ(taken, kWindowMessageQueue);
    EXPECT_LT(posting, std::chrono::seconds(2));
}

// A request that names no window, or one that is not open, has no origin to be checked against:
// it is refused whoever sent it, the shell's own scheme included.
TEST_F(ApplicationTest, ARequestForNoOpenWindowHasNoOriginAndIsRefused) {
    FakePlatform platform;
    Application app(settings(), platform);
    auto window = app.newWindow({});
    EXPECT_EQ(platform.scheme.windowOrigin(window->id()), std::optional<std::string>(platform.origin));
    for (const uint32_t id : {0U, window->id() + 1}) {
        EXPECT_EQ(platform.scheme.windowOrigin(id), std::nullopt) << id;
        for (const std::string origin : {"quarn://localhost", "quarn://anything", "https://ruvo.local"}) {
            http::Request req;
            req.method = "POST";
            req.path = "/quarn/runtime";
            req.headers.set("x-quarn-window-id", std::to_string(id));
            req.headers.set("Origin", origin);
            req.body = std::make_unique<http::StringBody>(R"({"object":0,"method":0,"args":{}})");
            http::RecordingWriter w;
            platform.scheme.guard(platform.scheme.chain)(req, w);
            EXPECT_EQ(w.status(), 403) << id << " " << origin;
        }
    }
}

TEST_F(ApplicationTest, ALoopEndingWithAnErrorStatusIsTheRunsError) {
    FakePlatform platform;
    platform.exitStatus = 3;
    Application app(settings(), platform);
    std::thread driver = drive(app, [&] { ASSERT_TRUE(eventually([&] { return platform.logged("activate"); })); });
    const Status run = app.run();
    driver.join();
    ASSERT_FALSE(run.ok());
    EXPECT_EQ(run.error().text(), "exit code: 3");
    const Status again = app.run();
    ASSERT_FALSE(again.ok());
    EXPECT_EQ(again.error().text(), "application is running or a previous run has failed");
}

}  // namespace
}  // namespace ruvo::application
