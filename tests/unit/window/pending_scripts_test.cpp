#include "core/window/pending_scripts.h"

#include <gtest/gtest.h>

#include <atomic>
#include <map>
#include <mutex>
#include <optional>
#include <string>
#include <thread>
#include <vector>

#include "support/captured_lines.h"

namespace ruvo {
namespace {

// Records what the runner was handed and what was logged.
struct Fixture {
    std::mutex mu;
    std::vector<std::string> ran;
    testing::CapturedLines captured;
    log::Logger log{log::Format::Layer, captured.sink()};

    PendingScripts::Runner runner() {
        return [this](const std::string& s) {
            std::lock_guard lock(mu);
            ran.push_back(s);
        };
    }
};

TEST(PendingScripts, QueuesUntilReadyThenRunsAtOnce) {
    Fixture f;
    PendingScripts pending(f.runner(), f.log);

    pending.submit("a");
    pending.submit("b");
    EXPECT_TRUE(f.ran.empty());
    EXPECT_FALSE(pending.ready());
    EXPECT_EQ(pending.queuedCount(), 2u);
    EXPECT_EQ(pending.queuedBytes(), 2u);

    EXPECT_EQ(pending.markReady(), (std::vector<std::string>{"a", "b"}));
    EXPECT_TRUE(pending.ready());
    EXPECT_EQ(pending.queuedCount(), 0u);
    EXPECT_TRUE(f.ran.empty()) << "queued scripts are the caller's to run";

    pending.submit("c");
    EXPECT_EQ(f.ran, (std::vector<std::string>{"c"}));
    EXPECT_EQ(pending.queuedCount(), 0u);
    EXPECT_TRUE(f.captured.lines.empty());
}

TEST(PendingScripts, ReadyIsSetOncePerDocument) {
    Fixture f;
    PendingScripts pending(f.runner(), f.log);
    pending.submit("x");
    EXPECT_EQ(pending.markReady()->size(), 1u);
    // The page sends the message again: nothing is queued and nothing re-runs.
    EXPECT_TRUE(pending.markReady()->empty());
    EXPECT_TRUE(pending.ready());
    pending.submit("y");
    pending.submit("z");
    EXPECT_EQ(f.ran, (std::vector<std::string>{"y", "z"}));
}

// Ready belongs to the document that said so. Another document shown (a reload, a foreign site
// the page linked to) runs nothing until it is ready itself, and the scripts wait for it; a
// signal from a document no longer shown, handled late, makes nothing ready.
TEST(PendingScripts, ANewDocumentIsNotReadyUntilItSaysSo) {
    using Strings = std::vector<std::string>;
    Fixture f;
    PendingScripts pending(f.runner(), f.log);
    pending.documentChanged();  // the server's page
    pending.readySignalled();
    ASSERT_EQ(pending.markReady(), Strings{});
    pending.submit("shown");
    EXPECT_EQ(f.ran, Strings{"shown"});

    pending.documentChanged();  // a foreign page: it can send no ready signal the window hears
    EXPECT_FALSE(pending.ready());
    pending.submit("committed");
    pending.submit("finished");
    EXPECT_EQ(f.ran, Strings{"shown"});
    EXPECT_EQ(pending.markReady(), std::nullopt) << "the last signal came from the page before";
    EXPECT_FALSE(pending.ready());

    // The server's page again: its signal, received and then handled after yet another commit,
    // counts for nothing.
    pending.documentChanged();
    pending.readySignalled();
    pending.documentChanged();
    EXPECT_EQ(pending.markReady(), std::nullopt);
    EXPECT_FALSE(pending.ready());
    pending.readySignalled();
    EXPECT_EQ(pending.markReady(), (Strings{"committed", "finished"}));
    pending.submit("now");
    EXPECT_EQ(f.ran, (Strings{"shown", "now"}));
}

TEST(PendingScripts, ScriptTextIsPassedUnchanged) {
    Fixture f;
    PendingScripts pending(f.runner(), f.log);
    static const char kOdd[] = "window.x = '\\u2028\"\n';\0tail";  // an embedded NUL too
    const std::string odd(kOdd, sizeof kOdd - 1);
    pending.submit(odd);
    EXPECT_EQ(pending.markReady(), std::vector<std::string>{odd});
    pending.submit(odd);
    EXPECT_EQ(f.ran, std::vector<std::string>{odd});
}

TEST(PendingScripts, BoundDropsOldestAndWarnsOnce) {
    struct Case {
        const char* name;
        PendingScripts::Limits limits;
        std::vector<std::string> submitted;
        std::vector<std::string> kept;
    };
    const std::vector<Case> cases = {
        {"count bound", {3, 1000}, {"1", "2", "3", "4", "5"}, {"3", "4", "5"}},
        {"byte bound", {100, 6}, {"aa", "bb", "cc", "dd"}, {"bb", "cc", "dd"}},
        {"one big script pushes out several", {100, 6}, {"a", "b", "c", "dddddd"}, {"dddddd"}},
        {"a script over the whole budget is dropped itself", {100, 4}, {"ab", "toolong", "cd"}, {"ab", "cd"}},
        {"nothing dropped at the limit", {2, 4}, {"ab", "cd"}, {"ab", "cd"}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        Fixture f;
        PendingScripts pending(f.runner(), f.log, c.limits);
        for (const auto& s : c.submitted) {
            pending.submit(s);
            EXPECT_LE(pending.queuedCount(), c.limits.maxScripts);
            EXPECT_LE(pending.queuedBytes(), c.limits.maxBytes);
        }
        const size_t expectDropped = c.submitted.size() - c.kept.size();
        EXPECT_EQ(pending.droppedCount(), expectDropped);
        EXPECT_EQ(f.captured.lines.size(), expectDropped > 0 ? 1u : 0u) << "one warning per burst, not per drop";
        if (!f.captured.lines.empty()) {
            EXPECT_NE(f.captured.lines[0].find("WRN"), std::string::npos) << f.captured.lines[0];
            EXPECT_NE(f.captured.lines[0].find("dropping oldest"), std::string::npos) << f.captured.lines[0];
        }
        EXPECT_EQ(pending.markReady(), c.kept);
        // The handshake reports how many were lost, so a missing event can be explained.
        EXPECT_EQ(f.captured.lines.size(), expectDropped > 0 ? 2u : 0u);
        if (expectDropped > 0) {
            EXPECT_NE(f.captured.lines[1].find("dropped=" + std::to_string(expectDropped)), std::string::npos)
                << f.captured.lines[1];
        }
    }
}

TEST(PendingScripts, DefaultBoundHoldsAgainstAPageThatNeverGetsReady) {
    Fixture f;
    PendingScripts pending(f.runner(), f.log);
    const std::string event(512, 'e');
    for (int i = 0; i < 20000; ++i) pending.submit(event);
    EXPECT_EQ(pending.queuedCount(), 1024u);
    EXPECT_EQ(pending.droppedCount(), 20000u - 1024u);
    EXPECT_EQ(f.captured.lines.size(), 1u);
}

// Submitters race the handshake. Every script must reach the page exactly once, either through
// the runner or through the list markReady hands back, and the queued part of each submitter's
// scripts must keep its order.
TEST(PendingScripts, SubmitsRacingWithReadyLoseNothing) {
    constexpr int kThreads = 4;
    constexpr int kPerThread = 2000;
    for (int round = 0; round < 20; ++round) {
        Fixture f;
        // Roomy enough that the bound never drops anything here.
        PendingScripts pending(f.runner(), f.log, {kThreads * kPerThread, size_t{1} << 30});
        std::atomic<bool> go{false};
        std::vector<std::thread> threads;
        for (int t = 0; t < kThreads; ++t) {
            threads.emplace_back([&, t] {
                while (!go.load()) std::this_thread::yield();
                for (int i = 0; i < kPerThread; ++i) pending.submit(std::to_string(t) + ":" + std::to_string(i));
            });
        }
        std::vector<std::string> taken;
        std::thread readier([&] {
            while (!go.load()) std::this_thread::yield();
            std::this_thread::yield();
            taken = pending.markReady().value_or(std::vector<std::string>{});
        });
        go.store(true);
        for (auto& th : threads) th.join();
        readier.join();

        std::map<std::string, int> seen;
        for (const auto& s : taken) ++seen[s];
        for (const auto& s : f.ran) ++seen[s];
        ASSERT_EQ(seen.size(), static_cast<size_t>(kThreads * kPerThread));
        for (const auto& [script, count] : seen) ASSERT_EQ(count, 1) << script;

        // Within each submitter, queued scripts come first and in order, then the ones run at once.
        std::vector<int> lastQueued(kThreads, -1);
        for (const auto& s : taken) {
            const int t = std::stoi(s.substr(0, s.find(':')));
            const int i = std::stoi(s.substr(s.find(':') + 1));
            ASSERT_GT(i, lastQueued[t]);
            lastQueued[t] = i;
        }
        for (const auto& s : f.ran) {
            const int t = std::stoi(s.substr(0, s.find(':')));
            const int i = std::stoi(s.substr(s.find(':') + 1));
            ASSERT_GT(i, lastQueued[t]) << "a script ran at once although a later one of its submitter was queued";
        }
        EXPECT_TRUE(pending.ready());
        EXPECT_EQ(pending.queuedCount(), 0u);
    }
}

}  // namespace
}  // namespace ruvo
