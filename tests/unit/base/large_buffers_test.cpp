#include "core/base/large_buffers.h"

#include <gtest/gtest.h>

#include <string>
#include <string_view>
#include <thread>

namespace ruvo::large_buffers {
namespace {

constexpr size_t kMiB = 1u << 20;

std::string filled(size_t size) {
    std::string s = take(size);
    s.assign(size, 'x');
    return s;
}

class LargeBuffers : public ::testing::Test {
protected:
    void SetUp() override { releaseAll(); }
    void TearDown() override { releaseAll(); }
};

TEST_F(LargeBuffers, AGivenBackBufferServesTheNextLargeTakeEmptyAndWithItsPages) {
    std::string first = filled(3 * kMiB);
    const char* storage = first.data();
    giveBack(std::move(first));
    EXPECT_GE(keptCapacity(), 3 * kMiB);

    EXPECT_NE(take(kMiB).data(), storage) << "a buffer more than twice the size asked for waits for a larger call";
    std::string again = take(2 * kMiB);
    EXPECT_EQ(again.data(), storage) << "a smaller request is served from the kept buffer";
    EXPECT_TRUE(again.empty());
    EXPECT_EQ(keptCapacity(), 0u) << "a buffer is handed out once";

    std::string bigger = take(4 * kMiB);
    EXPECT_NE(bigger.data(), storage);
    EXPECT_GE(bigger.capacity(), 4 * kMiB);
}

// A kept buffer may have held a secret read back: nothing of it is left for the idle time or for
// the next call, which overwrites only as much as it needs (its tail would survive otherwise).
TEST_F(LargeBuffers, AKeptBufferHoldsNothingOfWhatItCarried) {
    const size_t size = 3 * kMiB;
    std::string secret = take(size);
    for (size_t i = 0; i < size; ++i) secret.push_back(static_cast<char>('a' + i % 26));
    const char* storage = secret.data();
    giveBack(std::move(secret));
    std::string reused = take(2 * kMiB);
    ASSERT_EQ(reused.data(), storage);
    // The bytes past the (empty) string's end are the kept storage as it was handed over.
    const std::string_view kept(reused.data(), size);
    EXPECT_EQ(kept.find_first_not_of('\0'), std::string_view::npos);
    reused.assign(kMiB, 'x');
    giveBack(std::move(reused));
    EXPECT_EQ(std::string_view(take(2 * kMiB).data(), size).find_first_not_of('\0'), std::string_view::npos);
}

TEST_F(LargeBuffers, KeepsOnlyBuffersWorthKeepingAndAtMostTheLargestFew) {
    struct Case {
        size_t capacity;
        bool kept;
    };
    // Below the floor the allocator does as well; above the ceiling one call's 64 MB would stay.
    for (const Case c :
         {Case{kMinKept / 2, false}, Case{kMinKept, true}, Case{kMaxCapacity, true}, Case{kMaxCapacity + 1, false}}) {
        releaseAll();
        std::string s;
        s.reserve(c.capacity);
        const size_t capacity = s.capacity();
        giveBack(std::move(s));
        EXPECT_EQ(keptCapacity(), c.kept ? capacity : 0u) << c.capacity;
    }

    releaseAll();
    giveBack(filled(kMiB));
    giveBack(filled(2 * kMiB));
    giveBack(filled(3 * kMiB));  // replaces the 1 MiB one
    giveBack(filled(kMiB));      // smaller than both: freed
    EXPECT_EQ(take(kMiB + 1).capacity(), 2 * kMiB) << "the smallest kept buffer that fits is taken";
    EXPECT_EQ(take(2 * kMiB).capacity(), 3 * kMiB);
    EXPECT_EQ(keptCapacity(), 0u);
}

TEST_F(LargeBuffers, AreFreedOnceNoLargeCallHasUsedThemForAWhile) {
    giveBack(filled(kMiB));
    const auto now = std::chrono::steady_clock::now();
    EXPECT_TRUE(releaseIdle(now));
    EXPECT_EQ(keptCapacity(), kMiB) << "a buffer used a moment ago stays";
    EXPECT_FALSE(releaseIdle(now + kIdleRelease));
    EXPECT_EQ(keptCapacity(), 0u);
}

TEST_F(LargeBuffers, IsSafeToUseFromManyThreadsAtOnce) {
    std::vector<std::thread> threads;
    for (int t = 0; t < 4; ++t) {
        threads.emplace_back([t] {
            for (int i = 0; i < 200; ++i) {
                std::string s = take(kMinKept + static_cast<size_t>(t) * 4096);
                s.assign(kMinKept, static_cast<char>('a' + t));
                ASSERT_EQ(s.find_first_not_of(static_cast<char>('a' + t)), std::string::npos);
                giveBack(std::move(s));
            }
        });
    }
    for (auto& th : threads) th.join();
    EXPECT_LE(keptCapacity(), kMaxKept * kMaxCapacity);
}

}  // namespace
}  // namespace ruvo::large_buffers
