// Scripts for a page that has not yet said it is ready.
//
// The page's runtime posts "quarn:runtime:ready" once it has installed itself; a script the shell
// runs before that (an event delivery, the capture script) would find no runtime to talk to. So a
// window queues such scripts here until the handshake, then runs them in the order they came.
//
// Ready belongs to one document. Once the window shows another one (a reload, a link to a foreign
// site) the flag is cleared, and scripts wait again for a ready signal from the new document,
// which only the server's page can give (the window hears no control messages from other
// pages): the shell's event deliveries and the capture script never run in a page that is not
// the server's. A ready signal is counted for the document that was shown when it was posted, so
// one posted just before a navigation and handled after it makes nothing ready.
//
// The queue is bounded. A page that never signals ready (a login page, a broken build) would
// otherwise collect one entry for every window event delivered to it for as long as the shell
// runs. When a new script does not fit, the oldest entries go first: event deliveries are
// snapshots of state, and the newest say the most about the present.
#pragma once

#include <cstddef>
#include <cstdint>
#include <deque>
#include <functional>
#include <mutex>
#include <optional>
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

    // The window shows a new document: not ready until it says so. Queued scripts stay queued.
    void documentChanged();
    // The document shown now posted its ready signal (called when the signal is received, before
    // it is handled; see markReady).
    void readySignalled();

    // Sets the ready flag for the document the last ready signal came from and takes the queued
    // scripts, which the caller runs in this order. They are returned rather than run here so the
    // caller can do its own ready steps first; a script submitted meanwhile may run before them.
    // Nothing when that document is no longer shown; an empty list when it was ready already.
    // Before any document has been shown, the first call counts for none in particular.
    [[nodiscard]] std::optional<std::vector<std::string>> markReady();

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
    uint64_t document_ = 0;   // counts the documents shown
    uint64_t signalled_ = 0;  // the document the last ready signal came from
    std::deque<std::string> queue_;
    size_t bytes_ = 0;
    size_t dropped_ = 0;
    size_t droppedReported_ = 0;  // dropped_ when the last wait ended
    bool overflowWarned_ = false;
};

}  // namespace ruvo
