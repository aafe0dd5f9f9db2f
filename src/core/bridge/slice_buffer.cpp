#include "core/bridge/slice_buffer.h"

#include <utility>

#include "core/tasks/gui_thread.h"

namespace ruvo::bridge::slice_buffer {

namespace {

// Only ever touched on the GUI thread, so it needs no lock.
std::string& kept() {
    static std::string buffer;
    return buffer;
}

bool holdsOne() {
    return kept().capacity() >= kMinKept;
}

}  // namespace

std::string take(size_t capacity) {
    // Nothing kept leaves an inline capacity below kMinKept, so the size check says both.
    if (capacity >= kMinKept && onGuiThread() && kept().capacity() >= capacity) {
        std::string buffer = std::move(kept());
        kept() = std::string();
        buffer.clear();
        return buffer;
    }
    std::string buffer;
    buffer.reserve(capacity);
    return buffer;
}

void giveBack(std::string buffer) {
    if (!onGuiThread() || holdsOne()) return;
    if (buffer.capacity() < kMinKept || buffer.capacity() > kMaxKept) return;
    buffer.clear();
    kept() = std::move(buffer);
}

size_t keptCapacity() {
    return onGuiThread() && holdsOne() ? kept().capacity() : 0;
}

}  // namespace ruvo::bridge::slice_buffer
