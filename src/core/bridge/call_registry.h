// The bound calls that are running now, so that the page can cancel one by its call id and a
// window's calls can all be cancelled when the window goes away.
#pragma once

#include <cstdint>
#include <functional>
#include <map>
#include <mutex>
#include <optional>
#include <set>
#include <string>

namespace ruvo::bridge {

class CallRegistry {
public:
    using CancelAction = std::function<void()>;

    // Identifies one registration, so that a call ending late cannot remove a newer call that
    // reused its id after the window's calls were cancelled.
    using Ticket = uint64_t;

    // Records a call. Nothing when the id is already running; the running entry stays as it was.
    [[nodiscard]] std::optional<Ticket> add(const std::string& callId, std::optional<uint32_t> windowId,
                                            CancelAction cancel);

    // Forgets a call that ended; drops its window's set once it is empty.
    void remove(const std::string& callId, std::optional<uint32_t> windowId, Ticket ticket);

    // Runs the cancel action of a running call. False when the id is not running. The entry
    // stays until the call ends.
    bool cancel(const std::string& callId);

    // Cancels and forgets every running call started from the window, then its set.
    void cancelWindow(uint32_t windowId);

    [[nodiscard]] bool running(const std::string& callId) const;
    [[nodiscard]] size_t runningCount() const;
    [[nodiscard]] size_t windowCount() const;

private:
    // Guards both maps; never held while a cancel action runs.
    struct Entry {
        Ticket ticket;
        CancelAction cancel;
    };
    mutable std::mutex callsMu_;
    Ticket nextTicket_ = 1;
    std::map<std::string, Entry> running_;
    std::map<uint32_t, std::set<std::string>> byWindow_;
};

}  // namespace ruvo::bridge
