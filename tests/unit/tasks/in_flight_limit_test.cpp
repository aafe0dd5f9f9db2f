#include "core/tasks/in_flight_limit.h"

#include <gtest/gtest.h>

#include <atomic>
#include <thread>
#include <vector>

#include "support/captured_lines.h"

namespace ruvo {
namespace {

TEST(InFlightLimit, RefusesPastTheBoundAndWarnsOncePerBurst) {
    testing::CapturedLines lines;
    log::Logger log(log::Format::Layer, lines.sink());
    InFlightLimit::Clock::time_point now{};
    InFlightLimit limit("window messages", 3, &log, [&] { return now; });
    const auto warnings = [&] { return lines.snapshot().size(); };

    for (int i = 0; i < 3; ++i) EXPECT_TRUE(limit.tryAcquire());
    for (int i = 0; i < 1000; ++i) EXPECT_FALSE(limit.tryAcquire());
    EXPECT_EQ(limit.inFlight(), 3u);
    EXPECT_EQ(limit.dropped(), 1000u);
    ASSERT_EQ(warnings(), 1u);
    EXPECT_NE(lines.snapshot()[0].find("too many window messages waiting to be handled"), std::string::npos)
        << lines.snapshot()[0];
    EXPECT_NE(lines.snapshot()[0].find("limit=3"), std::string::npos) << lines.snapshot()[0];

    // The handlers catch up between the page's batches, and the next batch overflows again: the
    // same burst as long as the drops keep coming less than a gap apart.
    for (int batch = 0; batch < 50; ++batch) {
        now += InFlightLimit::kBurstGap / 2;
        for (int i = 0; i < 3; ++i) limit.release();
        EXPECT_EQ(limit.inFlight(), 0u);
        for (int i = 0; i < 3; ++i) EXPECT_TRUE(limit.tryAcquire());
        EXPECT_FALSE(limit.tryAcquire());
    }
    EXPECT_EQ(warnings(), 1u);

    // A pause of a whole gap without drops ends the burst; the next gets a line of its own.
    now += InFlightLimit::kBurstGap;
    EXPECT_FALSE(limit.tryAcquire());
    EXPECT_EQ(warnings(), 2u);
}

TEST(InFlightLimit, NeverCountsMoreThanTheBoundUnderConcurrentUse) {
    testing::CapturedLines lines;
    log::Logger log(log::Format::Layer, lines.sink());
    InFlightLimit limit("key events", 5, &log);
    std::atomic<int> held{0};
    std::atomic<int> most{0};
    std::vector<std::thread> posters;
    for (int t = 0; t < 4; ++t) {
        posters.emplace_back([&] {
            for (int i = 0; i < 20000; ++i) {
                if (!limit.tryAcquire()) continue;
                const int now = ++held;
                int seen = most.load();
                while (now > seen && !most.compare_exchange_weak(seen, now)) {
                }
                --held;
                limit.release();
            }
        });
    }
    for (auto& t : posters) t.join();
    EXPECT_LE(most.load(), 5);
    EXPECT_EQ(limit.inFlight(), 0u);
}

}  // namespace
}  // namespace ruvo
