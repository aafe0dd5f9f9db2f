// A trailing-edge debouncer: each trigger replaces the pending action, and only the action of
// the last trigger in a burst runs, one delay after that trigger.
//
// The timer is injected so that the window can run it on the GUI thread's main loop and unit
// tests can fire it by hand. A generation counter decides whether a fired timer is still the
// latest one; timers of older triggers do nothing. The counter outlives the debouncer, so a
// timer that fires after the window is gone does nothing either.
#pragma once

#include <atomic>
#include <chrono>
#include <cstdint>
#include <functional>
#include <memory>

namespace ruvo {

class Debouncer {
public:
    // Calls `fire` once after `delay`.
    using Timer = std::function<void(std::chrono::milliseconds delay, std::function<void()> fire)>;

    Debouncer(std::chrono::milliseconds delay, Timer timer);
    ~Debouncer();
    Debouncer(const Debouncer&) = delete;
    Debouncer& operator=(const Debouncer&) = delete;

    void trigger(std::function<void()> action);
    [[nodiscard]] std::chrono::milliseconds delay() const { return delay_; }

private:
    std::chrono::milliseconds delay_;
    Timer timer_;
    std::shared_ptr<std::atomic<uint64_t>> generation_;
};

// A timer on a task of its own (sleep, then fire); used where no main loop is at hand.
Debouncer::Timer sleepingTimer();

}  // namespace ruvo
