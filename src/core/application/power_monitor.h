// Watches the login manager on the system bus for the system going to sleep and waking up.
//
// Runs on a thread of its own with a private bus connection and main context, so it never
// touches the GUI thread's loop. Without a system bus, or without a login manager on it, it
// writes one warning and ends; the shell runs on without sleep/wake events.
#pragma once

#include <atomic>
#include <functional>
#include <memory>
#include <thread>

#include "core/log/log.h"

namespace ruvo::application {

class PowerMonitor {
public:
    // Called on the monitor's thread: true when the system is about to sleep, false when it
    // has woken up.
    using Callback = std::function<void(bool sleeping)>;

    PowerMonitor(log::Logger& log, Callback onPowerEvent);
    PowerMonitor(const PowerMonitor&) = delete;
    PowerMonitor& operator=(const PowerMonitor&) = delete;
    // Stops the thread and waits for it.
    ~PowerMonitor();

    // Starts the thread (once).
    void start();
    // Ends the watch: the connection is closed and the thread returns. Safe to call at any time,
    // also before the thread has got as far as watching, and more than once.
    void stop();

    // True while the thread runs (it ends by itself after a warning).
    [[nodiscard]] bool running() const { return running_.load(); }
    // True once the signal subscription is in place (tests wait for it).
    [[nodiscard]] bool watching() const { return watching_.load(); }

private:
    struct State;
    void run();

    log::Logger& log_;
    Callback onPowerEvent_;
    std::shared_ptr<State> state_;
    std::thread thread_;
    std::atomic<bool> running_{false};
    std::atomic<bool> watching_{false};
};

}  // namespace ruvo::application
