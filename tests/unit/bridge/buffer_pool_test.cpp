/*
 * Checks that BufferPool hands out empty strings that keep their capacity, and that release drops
 * a buffer that is too large or one too many.
 */
#include "core/bridge/buffer_pool.h"

#include <gtest/gtest.h>

namespace ruvo::bridge {
namespace {

TEST(BufferPool, ReusesSmallBuffersAndDropsLargeOnes) {
    BufferPool pool;
    std::string small = pool.acquire();
    small.assign(1000, 'x');
    const size_t capacity = small.capacity();
    pool.release(std::move(small));
    EXPECT_EQ(pool.idle(), 1u);

    std::string again = pool.acquire();
    EXPECT_TRUE(again.empty());
    EXPECT_GE(again.capacity(), capacity);
    EXPECT_EQ(pool.idle(), 0u);

    std::string edge;
    edge.reserve(BufferPool::kMaxPooledCapacity);
    // reserve may round up. A larger capacity would turn this case at the limit into one above it.
    ASSERT_EQ(edge.capacity(), BufferPool::kMaxPooledCapacity);
    pool.release(std::move(edge));
    EXPECT_EQ(pool.idle(), 1u);

    std::string large;
    large.reserve(BufferPool::kMaxPooledCapacity + 1);
    pool.release(std::move(large));
    EXPECT_EQ(pool.idle(), 1u);
}

TEST(BufferPool, KeepsABoundedNumberOfIdleBuffers) {
    BufferPool pool;
    // Ten more than the pool keeps, so the surplus must be dropped without an error.
    for (size_t i = 0; i < BufferPool::kMaxIdle + 10; ++i) pool.release(std::string(10, 'a'));
    EXPECT_EQ(pool.idle(), BufferPool::kMaxIdle);
}

}  // namespace
}  // namespace ruvo::bridge
