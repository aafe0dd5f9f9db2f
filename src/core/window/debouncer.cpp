/*
 * Runs only the newest action by numbering triggers and comparing numbers when a timer fires;
 * superseded timers are not cancelled, they just find a newer number.
 */
#include "core/window/debouncer.h"

#include <thread>
#include <utility>

#include "core/tasks/tasks.h"
#include "core/tasks/worker_pool.h"

namespace ruvo {

Debouncer::Debouncer(std::chrono::milliseconds delay, Timer timer)
    : delay_(delay), timer_(std::move(timer)), generation_(std::make_shared<std::atomic<uint64_t>>(0)) {}

Debouncer::~Debouncer() {
    // A timer still pending must not run its action after the owner is gone.
    ++*generation_;
}

void Debouncer::trigger(std::function<void()> action) {
    const uint64_t mine = ++*generation_;
    // After two quick triggers the first timer holds 1, reads 2 and skips its action.
    timer_(delay_, [generation = generation_, mine, action = std::move(action)] {
        if (generation->load() == mine) action();
    });
}

Debouncer::Timer sleepingTimer() {
    return [](std::chrono::milliseconds delay, std::function<void()> fire) {
        spawnTask([delay, fire = std::move(fire)] {
            {
                // The inner braces end this scope before fire() runs, so it covers only the sleep.
                WorkerPool::WaitingScope waiting;
                std::this_thread::sleep_for(delay);
            }
            fire();
        });
    };
}

}  // namespace ruvo
