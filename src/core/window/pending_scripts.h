// Scripts for a page that has not yet said it is ready.
//
// The page's runtime posts "quarn:runtime:ready" once it has installed itself; a script the shell
// runs before that (an event delivery, the capture script) would find no runtime to talk to. So a
// window queues such scripts here until the handshake, then runs them in the order they came.
// The ready flag is set once and never cleared: after it, every script runs at once, whatever
// page is loaded at that moment.
//
// The queue is bounded. A page that never signals ready (a login page, a broken build) would
// otherwise collect one entry for every window event delivered to it for as long as the shell
// runs. When a new script does not fit, the oldest entries go first: event deliveries are
// snapshots of state, and the newest say the most about the present.
#pragma once

#include <cstddef>
#include <deque>
#include <functional>
#include <mutex>
#include <string>
#include <vector>

#include "core/log/log.h"

namespace ruvo {

struct PendingScriptLimits {
    size_t maxScripts = 1024;
    size_t maxBytes = size_t{8} << 20;  // 8 MiB of script text
};

class PendingScripts {
public:
    using Limits = PendingScriptLimits;

    // `run` hands one script to the engine; it is always called without the lock held.
    using Runner = std::function<void(const std::string& script)>;

    explicit PendingScripts(Runner run, log::Logger& log = log::layer(), Limits limits = Limits{});
    PendingScripts(const PendingScripts&) = delete;
    PendingScripts& operator=(const PendingScripts&) = delete;
    ~PendingScripts() = default;

    // Runs the script now when the page is ready, else appends it to the queue.
    void submit(std::string script);

    // Sets the ready flag (once; later calls change nothing) and takes the queued scripts, which
    // the caller runs in this order. They are returned rather than run here so the caller can
    // do its own ready steps first; a script submitted meanwhile may run before them.
    [[nodiscard]] std::vector<std::string> markReady();

    [[nodiscard]] bool ready() const;
    [[nodiscard]] size_t queuedCount() const;
    [[nodiscard]] size_t queuedBytes() const;
    // Scripts dropped so far because the queue was full.
    [[nodiscard]] size_t droppedCount() const;

private:
    // Makes room for `incoming` bytes; returns false when the script can never fit.
    bool makeRoomLocked(size_t incoming);

    const Runner run_;
    log::Logger& log_;
    const Limits limits_;

    mutable std::mutex mu_;  // guards everything below
    bool ready_ = false;
    std::deque<std::string> queue_;
    size_t bytes_ = 0;
    size_t dropped_ = 0;
    bool overflowWarned_ = false;
};

}  // namespace ruvo
