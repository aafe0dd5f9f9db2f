#include "core/bridge/chunk_store.h"

#include <gtest/gtest.h>

#include <atomic>
#include <thread>
#include <vector>

#include "core/base/large_buffers.h"

namespace ruvo::bridge {
namespace {

const Clock::time_point t0{};

TEST(ChunkStore, ReassemblesInIndexOrderWhateverTheArrivalOrder) {
    const std::vector<std::vector<int64_t>> orders = {{0, 1, 2}, {2, 0, 1}, {1, 2, 0}};
    for (const auto& order : orders) {
        ChunkStore store;
        const std::string parts[] = {"{\"object\":", "8,\"method\"", ":1}"};
        std::optional<std::string> body;
        for (size_t k = 0; k < order.size(); ++k) {
            auto r = store.add("id", 3, order[k], parts[order[k]], t0);
            ASSERT_TRUE(r.ok());
            if (k + 1 < order.size()) {
                EXPECT_FALSE(r->has_value());
                EXPECT_EQ(store.pending(), 1u);
            } else {
                body = **r;
            }
        }
        EXPECT_EQ(body, "{\"object\":8,\"method\":1}");
        EXPECT_EQ(store.pending(), 0u);
    }
}

TEST(ChunkStore, RepeatedIndexReplacesBytesButCountsSize) {
    ChunkStore store;
    ASSERT_FALSE(store.add("id", 2, 0, "old", t0)->has_value());
    ASSERT_FALSE(store.add("id", 2, 0, "new", t0)->has_value());
    auto r = store.add("id", 2, 1, "!", t0);
    ASSERT_TRUE(r.ok());
    EXPECT_EQ(**r, "new!");
}

// A repeat replaces its slice wherever that slice is by then: already in the body, with slices
// after it, or still waiting for its turn.
TEST(ChunkStore, RepeatedIndexReplacesBytesWhereverTheSliceIs) {
    struct Step {
        int64_t index;
        std::string bytes;
    };
    struct Case {
        std::vector<Step> steps;
        std::string body;
    };
    const Case cases[] = {
        {{{0, "aa"}, {1, "b"}, {0, "c"}, {2, "d"}}, "cbd"},
        {{{0, "a"}, {1, "bb"}, {1, "BBBB"}, {2, "c"}}, "aBBBBc"},
        {{{2, "c"}, {2, "CC"}, {0, "a"}, {1, "b"}}, "abCC"},
        {{{1, "b"}, {0, "a"}, {0, ""}, {2, "c"}}, "bc"},
    };
    for (const auto& c : cases) {
        ChunkStore store;
        std::optional<std::string> body;
        for (const auto& step : c.steps) {
            auto r = store.add("id", 3, step.index, step.bytes, t0);
            ASSERT_TRUE(r.ok());
            if (r->has_value()) body = **r;
        }
        EXPECT_EQ(body, c.body);
    }
}

TEST(ChunkStore, InconsistentTotalRemovesTheRecord) {
    ChunkStore store;
    ASSERT_FALSE(store.add("id", 3, 0, "a", t0)->has_value());
    auto bad = store.add("id", 2, 1, "b", t0);
    ASSERT_FALSE(bad.ok());
    EXPECT_EQ(bad.error().text(), "inconsistent chunk total");
    EXPECT_EQ(store.pending(), 0u);
    // A later chunk of the id starts a new record with its own total.
    ASSERT_FALSE(store.add("id", 2, 1, "b", t0)->has_value());
    EXPECT_EQ(**store.add("id", 2, 0, "a", t0), "ab");
}

TEST(ChunkStore, AssembledSizeLimitIsInclusive) {
    const size_t chunk = ChunkStore::kMaxChunkBytes;  // 64 chunks of 1 MiB make exactly the limit
    const std::string slice(chunk, 'x');
    {
        ChunkStore store;
        std::optional<std::string> body;
        for (int64_t i = 0; i < 64; ++i) {
            auto r = store.add("exact", 64, i, slice, t0);
            ASSERT_TRUE(r.ok()) << i;
            if (r->has_value()) body = std::move(**r);
        }
        ASSERT_TRUE(body.has_value());
        EXPECT_EQ(body->size(), ChunkStore::kMaxAssembledBytes);
    }
    {
        ChunkStore store;
        for (int64_t i = 0; i < 64; ++i) ASSERT_TRUE(store.add("over", 65, i, slice, t0).ok());
        auto r = store.add("over", 65, 64, "y", t0);
        ASSERT_FALSE(r.ok());
        EXPECT_EQ(r.error().text(), "assembled body too large");
        EXPECT_EQ(store.pending(), 0u);
    }
    {
        // Repeats count towards the size too.
        ChunkStore store;
        for (int i = 0; i < 64; ++i) ASSERT_TRUE(store.add("rep", 2, 0, slice, t0).ok());
        auto r = store.add("rep", 2, 0, "z", t0);
        ASSERT_FALSE(r.ok());
        EXPECT_EQ(r.error().text(), "assembled body too large");
    }
}

TEST(ChunkStore, DropOlderThanKeepsYoungRecords) {
    ChunkStore store;
    ASSERT_TRUE(store.add("old", 2, 0, "a", t0).ok());
    ASSERT_TRUE(store.add("young", 2, 0, "a", t0 + std::chrono::seconds(20)).ok());
    store.dropOlderThan(t0 + std::chrono::seconds(10));
    EXPECT_EQ(store.pending(), 1u);
    // The surviving record still completes.
    EXPECT_EQ(**store.add("young", 2, 1, "b", t0), "ab");
}

TEST(ChunkStore, ConcurrentChunksOfOneBodyCompleteExactlyOnce) {
    for (int round = 0; round < 20; ++round) {
        ChunkStore store;
        constexpr int kTotal = 16;
        std::atomic<int> completions{0};
        std::string assembled;
        std::vector<std::thread> threads;
        for (int i = 0; i < kTotal; ++i) {
            threads.emplace_back([&, i] {
                auto r = store.add("id", kTotal, i, std::string(1, static_cast<char>('a' + i)), t0);
                ASSERT_TRUE(r.ok());
                if (r->has_value()) {
                    ++completions;
                    assembled = **r;
                }
            });
        }
        for (auto& t : threads) t.join();
        EXPECT_EQ(completions.load(), 1);
        EXPECT_EQ(assembled, "abcdefghijklmnop");
        EXPECT_EQ(store.pending(), 0u);
    }
}

// A body is put together in one buffer, sized for all its slices at the first, and each slice's
// buffer is left for the next slice to be read into.
TEST(ChunkStore, HoldsABodyInOneBufferSizedAtItsFirstSlice) {
    // Grown by doubling, a body of seven slices would be copied three times, and its last step
    // would hold the old 2 MiB and the new 4 MiB together.
    constexpr size_t kSlice = 512u << 10;
    for (const int64_t total : {3, 7}) {
        large_buffers::releaseAll();
        ChunkStore store;
        for (int64_t i = 0; i + 1 < total; ++i) {
            ASSERT_FALSE(store.add("body", total, i, std::string(kSlice, 'a'), t0)->has_value());
        }
        auto whole = store.add("body", total, total - 1, std::string(100, 'z'), t0);
        ASSERT_TRUE(whole.ok() && whole->has_value());
        EXPECT_EQ((*whole)->size(), static_cast<size_t>(total - 1) * kSlice + 100);
        EXPECT_EQ((*whole)->capacity(), static_cast<size_t>(total) * kSlice) << total << " slices";
    }
}

TEST(ChunkStore, ReadsEachSliceIntoTheBufferOfTheOneBeforeAndBuildsTheNextBodyInTheLastBody) {
    constexpr size_t kSlice = 512u << 10;
    large_buffers::releaseAll();
    auto slice = [&](char c) {
        std::string buffer = large_buffers::take(kSlice);
        buffer.assign(kSlice, c);
        return buffer;
    };
    ChunkStore store;
    std::string first = slice('a');
    const char* storage = first.data();
    ASSERT_FALSE(store.add("one", 3, 0, std::move(first), t0)->has_value());
    std::string second = slice('b');
    EXPECT_EQ(second.data(), storage) << "the next slice must be read into the same buffer";
    ASSERT_FALSE(store.add("one", 3, 1, std::move(second), t0)->has_value());
    auto whole = store.add("one", 3, 2, slice('c'), t0);
    ASSERT_TRUE(whole.ok() && whole->has_value());
    EXPECT_EQ(**whole, std::string(kSlice, 'a') + std::string(kSlice, 'b') + std::string(kSlice, 'c'));
    EXPECT_GE(large_buffers::keptCapacity(), kSlice) << "the last slice's buffer is kept for the next body";

    // The finished body, once done with, is where the next body of its size is put together.
    const char* body = (*whole)->data();
    large_buffers::giveBack(std::move(**whole));
    ASSERT_FALSE(store.add("two", 3, 0, slice('d'), t0)->has_value());
    ASSERT_FALSE(store.add("two", 3, 1, slice('e'), t0)->has_value());
    auto next = store.add("two", 3, 2, slice('f'), t0);
    ASSERT_TRUE(next.ok() && next->has_value());
    EXPECT_EQ((*next)->data(), body);
    EXPECT_EQ(**next, std::string(kSlice, 'd') + std::string(kSlice, 'e') + std::string(kSlice, 'f'));

    // A slice set aside until the ones before it come keeps its bytes, not a buffer to reuse.
    large_buffers::releaseAll();
    ASSERT_FALSE(store.add("aside", 3, 1, slice('x'), t0)->has_value());
    EXPECT_EQ(large_buffers::keptCapacity(), 0u);
    large_buffers::releaseAll();
}

}  // namespace
}  // namespace ruvo::bridge
