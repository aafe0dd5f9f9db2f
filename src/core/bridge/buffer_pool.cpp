/*
 * Lends out emptied strings and takes them back under one mutex, the last returned going out
 * first.
 */
#include "core/bridge/buffer_pool.h"

namespace ruvo::bridge {

std::string BufferPool::acquire() {
    std::lock_guard<std::mutex> lock(mu_);
    if (idle_.empty()) return {};
    std::string buffer = std::move(idle_.back());
    idle_.pop_back();
    buffer.clear();
    return buffer;
}

void BufferPool::release(std::string buffer) {
    // Capacity, not size, is the memory a kept buffer would hold, however short its text.
    if (buffer.capacity() > kMaxPooledCapacity) return;
    buffer.clear();
    std::lock_guard<std::mutex> lock(mu_);
    if (idle_.size() < kMaxIdle) idle_.push_back(std::move(buffer));
}

size_t BufferPool::idle() const {
    std::lock_guard<std::mutex> lock(mu_);
    return idle_.size();
}

}  // namespace ruvo::bridge
