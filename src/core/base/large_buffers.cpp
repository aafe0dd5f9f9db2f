#include "core/base/large_buffers.h"

#include <glib.h>

#include <algorithm>
#include <array>
#include <cstring>
#include <mutex>
#include <utility>

namespace ruvo::large_buffers {

namespace {

using Clock = std::chrono::steady_clock;

struct Kept {
    std::mutex mu;
    std::array<std::string, kMaxKept> buffers;  // an empty slot has the inline capacity only
    Clock::time_point lastUse;
    bool timerArmed = false;
};

Kept& kept() {
    // Never destroyed: a buffer may be given back by a thread that outlives static destruction.
    static auto* instance = new Kept;  // NOLINT(cppcoreguidelines-owning-memory)
    return *instance;
}

bool holds(const std::string& slot) {
    return slot.capacity() >= kMinKept;
}

gboolean onIdleTimer(gpointer /*unused*/) {
    return releaseIdle(Clock::now()) ? G_SOURCE_CONTINUE : G_SOURCE_REMOVE;
}

// Called with the lock held, after a use.
void used(Kept& k) {
    k.lastUse = Clock::now();
    if (k.timerArmed) return;
    k.timerArmed = true;
    g_timeout_add_seconds(static_cast<guint>(kIdleRelease.count()), onIdleTimer, nullptr);
}

}  // namespace

std::string take(size_t capacity) {
    if (capacity >= kMinKept && capacity <= kMaxCapacity) {
        Kept& k = kept();
        std::lock_guard<std::mutex> lock(k.mu);
        std::string* best = nullptr;
        for (auto& slot : k.buffers) {
            const bool fits = holds(slot) && slot.capacity() >= capacity && slot.capacity() / 2 <= capacity;
            if (fits && (best == nullptr || slot.capacity() < best->capacity())) best = &slot;
        }
        if (best != nullptr) {
            std::string buffer = std::move(*best);
            *best = std::string();
            used(k);
            return buffer;
        }
    }
    std::string buffer;
    buffer.reserve(capacity);
    return buffer;
}

void giveBack(std::string buffer) {
    if (buffer.capacity() < kMinKept || buffer.capacity() > kMaxCapacity) return;
    // The bytes may be a secret read back or stored. A freed large buffer used to be unmapped at
    // once; a kept one stays in the process until the idle timer, and a smaller call that takes
    // it overwrites only its own length. explicit_bzero, unlike a memset of memory about to be
    // "unused", is never dropped by the compiler.
    explicit_bzero(buffer.data(), buffer.size());
    buffer.clear();
    Kept& k = kept();
    // Whatever is freed here (the buffer offered, or the one it replaces) goes when the function
    // returns, after the lock: handing megabytes back to the system takes its time.
    std::lock_guard<std::mutex> lock(k.mu);
    auto smallest =
        std::min_element(k.buffers.begin(), k.buffers.end(),
                         [](const std::string& a, const std::string& b) { return a.capacity() < b.capacity(); });
    if (smallest->capacity() < buffer.capacity()) std::swap(*smallest, buffer);
    used(k);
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

bool releaseIdle(Clock::time_point now) {
    std::array<std::string, kMaxKept> dropped;
    Kept& k = kept();
    std::lock_guard<std::mutex> lock(k.mu);
    if (now - k.lastUse < kIdleRelease) return true;
    std::swap(dropped, k.buffers);
    k.timerArmed = false;
    return false;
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
