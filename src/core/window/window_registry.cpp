/*
 * Holds the open windows by id behind a reader-writer lock. Lookups hand out shared pointers, so a
 * window that was found stays alive even if another thread removes it right afterwards.
 */
#include <mutex>

#include "core/window/window.h"

namespace ruvo {

// `window` must not be null, as its id is read here. A window with an id already present replaces
// the earlier one.
void WindowRegistry::add(std::shared_ptr<Window> window) {
    std::unique_lock lock(mu_);
    const uint32_t id = window->id();
    windows_[id] = std::move(window);
}

void WindowRegistry::remove(uint32_t id) {
    std::unique_lock lock(mu_);
    windows_.erase(id);
}

void WindowRegistry::clear() {
    std::unique_lock lock(mu_);
    windows_.clear();
}

std::shared_ptr<Window> WindowRegistry::byId(uint32_t id) const {
    std::shared_lock lock(mu_);
    auto it = windows_.find(id);
    return it == windows_.end() ? nullptr : it->second;
}

// Walks all windows with the lock held; if two share a name, the first in map order is returned.
std::shared_ptr<Window> WindowRegistry::byName(const std::string& name) const {
    std::shared_lock lock(mu_);
    for (const auto& [id, w] : windows_) {
        if (w->name() == name) return w;
    }
    return nullptr;
}

std::shared_ptr<Window> WindowRegistry::any() const {
    std::shared_lock lock(mu_);
    return windows_.empty() ? nullptr : windows_.begin()->second;
}

// The result is a snapshot, so callers can loop over it while windows are added or removed.
std::vector<std::shared_ptr<Window>> WindowRegistry::all() const {
    std::shared_lock lock(mu_);
    std::vector<std::shared_ptr<Window>> out;
    out.reserve(windows_.size());
    for (const auto& [id, w] : windows_) out.push_back(w);
    return out;
}

std::vector<uint32_t> WindowRegistry::ids() const {
    std::shared_lock lock(mu_);
    std::vector<uint32_t> out;
    for (const auto& [id, w] : windows_) out.push_back(id);
    return out;
}

bool WindowRegistry::empty() const {
    std::shared_lock lock(mu_);
    return windows_.empty();
}

// Takes no lock itself, because `byId` does and locking `mu_` twice on one thread is undefined. If
// `activeId` names 7 but 7 has been removed, the answer is window 1, or null when that is gone
// too.
std::shared_ptr<Window> WindowRegistry::current(const std::function<std::optional<uint32_t>()>& activeId) const {
    std::optional<uint32_t> id = activeId ? activeId() : std::nullopt;
    if (id) {
        if (auto w = byId(*id)) return w;
    }
    return byId(1);
}

// Numbering is process-wide and starts at 1, the id `current` falls back to.
uint32_t nextWindowId() {
    static std::mutex mu;
    static uint32_t next = 1;
    std::lock_guard<std::mutex> lock(mu);
    return next++;
}

}  // namespace ruvo
