#include "core/base/large_buffers.h"

#include <algorithm>
#include <array>
#include <mutex>
#include <utility>

namespace ruvo::large_buffers {

namespace {

struct Kept {
    std::mutex mu;
    std::array<std::string, kMaxKept> buffers;  // an empty slot has the inline capacity only
};

Kept& kept() {
    // Never destroyed: a buffer may be given back by a thread that outlives static destruction.
    static auto* instance = new Kept;  // NOLINT(cppcoreguidelines-owning-memory)
    return *instance;
}

bool holds(const std::string& slot) {
    return slot.capacity() >= kMinKept;
}

}  // namespace

std::string take(size_t capacity) {
    if (capacity >= kMinKept && capacity <= kMaxCapacity) {
        Kept& k = kept();
        std::lock_guard<std::mutex> lock(k.mu);
        std::string* best = nullptr;
        for (auto& slot : k.buffers) {
            if (holds(slot) && slot.capacity() >= capacity && (best == nullptr || slot.capacity() < best->capacity()))
                best = &slot;
        }
        if (best != nullptr) {
            std::string buffer = std::move(*best);
            *best = std::string();
            return buffer;
        }
    }
    std::string buffer;
    buffer.reserve(capacity);
    return buffer;
}

void giveBack(std::string buffer) {
    if (buffer.capacity() < kMinKept || buffer.capacity() > kMaxCapacity) return;
    buffer.clear();
    Kept& k = kept();
    // Whatever is freed here (the buffer offered, or the one it replaces) goes when the function
    // returns, after the lock: handing megabytes back to the system takes its time.
    std::lock_guard<std::mutex> lock(k.mu);
    auto smallest =
        std::min_element(k.buffers.begin(), k.buffers.end(),
                         [](const std::string& a, const std::string& b) { return a.capacity() < b.capacity(); });
    if (smallest->capacity() < buffer.capacity()) std::swap(*smallest, buffer);
}

size_t keptCapacity() {
    Kept& k = kept();
    std::lock_guard<std::mutex> lock(k.mu);
    size_t total = 0;
    for (const auto& slot : k.buffers) {
        if (holds(slot)) total += slot.capacity();
    }
    return total;
}

void releaseAll() {
    std::array<std::string, kMaxKept> dropped;
    Kept& k = kept();
    {
        std::lock_guard<std::mutex> lock(k.mu);
        std::swap(dropped, k.buffers);
    }
}

}  // namespace ruvo::large_buffers
