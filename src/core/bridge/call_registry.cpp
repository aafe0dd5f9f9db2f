/*
 * Tracks running calls in a map by call id and, beside it, a set of ids for each window, with one
 * mutex over both. A caller keeps the ticket from add and hands it back to remove when the call
 * ends. cancel leaves the entry for that remove, while cancelWindow takes entries out itself, so
 * the remove that follows finds no entry or a newer ticket and changes nothing.
 */
#include "core/bridge/call_registry.h"

#include <vector>

namespace ruvo::bridge {

std::optional<CallRegistry::Ticket> CallRegistry::add(const std::string& callId, std::optional<uint32_t> windowId,
                                                      CancelAction cancel) {
    std::lock_guard<std::mutex> lock(callsMu_);
    const Ticket ticket = nextTicket_++;
    // emplace never overwrites, so a duplicate id returns here before the window's set is touched.
    if (!running_.emplace(callId, Entry{ticket, std::move(cancel)}).second) return std::nullopt;
    if (windowId) byWindow_[*windowId].insert(callId);
    return ticket;
}

void CallRegistry::remove(const std::string& callId, std::optional<uint32_t> windowId, Ticket ticket) {
    std::lock_guard<std::mutex> lock(callsMu_);
    auto entry = running_.find(callId);
    // Say "a" ran with ticket 1, its window was cancelled, and "a" was added again with ticket 2:
    // the late remove with ticket 1 stops here and the new call stays cancellable.
    if (entry == running_.end() || entry->second.ticket != ticket) return;
    running_.erase(entry);
    if (!windowId) return;
    auto it = byWindow_.find(*windowId);
    if (it == byWindow_.end()) return;
    it->second.erase(callId);
    if (it->second.empty()) byWindow_.erase(it);
}

bool CallRegistry::cancel(const std::string& callId) {
    CancelAction action;
    {
        std::lock_guard<std::mutex> lock(callsMu_);
        auto it = running_.find(callId);
        if (it == running_.end()) return false;
        // Copied, not moved, because the entry stays registered and a second cancel must still
        // find its action.
        action = it->second.cancel;
    }
    if (action) action();
    return true;
}

void CallRegistry::cancelWindow(uint32_t windowId) {
    // The actions are collected under the lock and run after it is released: an action runs
    // the call's cancel callbacks, and one of those reaching back into the registry must not
    // deadlock.
    std::vector<CancelAction> actions;
    {
        std::lock_guard<std::mutex> lock(callsMu_);
        auto calls = byWindow_.find(windowId);
        if (calls == byWindow_.end()) return;
        for (const auto& id : calls->second) {
            auto it = running_.find(id);
            if (it == running_.end()) continue;
            actions.push_back(std::move(it->second.cancel));
            running_.erase(it);
        }
        byWindow_.erase(calls);
    }
    for (auto& action : actions) {
        if (action) action();
    }
}

bool CallRegistry::running(const std::string& callId) const {
    std::lock_guard<std::mutex> lock(callsMu_);
    return running_.count(callId) != 0;
}

size_t CallRegistry::runningCount() const {
    std::lock_guard<std::mutex> lock(callsMu_);
    return running_.size();
}

size_t CallRegistry::windowCount() const {
    std::lock_guard<std::mutex> lock(callsMu_);
    return byWindow_.size();
}

}  // namespace ruvo::bridge
