/*
 * Holds scripts in a bounded queue until the shown document is ready, then hands them over in one
 * batch. documentChanged advances a counter, readySignalled copies it, and markReady succeeds only
 * while the two still match; one mutex guards this state.
 */
#include "core/window/pending_scripts.h"

#include <utility>

namespace ruvo {

PendingScripts::PendingScripts(Runner run, log::Logger& log, Limits limits)
    : run_(std::move(run)), log_(log), limits_(limits) {}

bool PendingScripts::makeRoomLocked(size_t incoming) {
    // A script over maxBytes is refused before the loop, since evicting for it would empty the
    // queue for nothing.
    if (incoming > limits_.maxBytes || limits_.maxScripts == 0) return false;
    // With maxBytes 100, bytes_ 90 and incoming 30, fronts of 15 and 10 go: 75 + 30 is still too
    // much, 65 + 30 fits.
    while (!queue_.empty() && (queue_.size() + 1 > limits_.maxScripts || bytes_ + incoming > limits_.maxBytes)) {
        bytes_ -= queue_.front().size();
        queue_.pop_front();
        ++dropped_;
    }
    return true;
}

void PendingScripts::submit(std::string script) {
    std::unique_lock lock(mu_);
    if (ready_) {
        // Released first so that a runner calling back into this object does not deadlock on mu_.
        lock.unlock();
        run_(script);
        return;
    }
    const size_t droppedBefore = dropped_;
    if (makeRoomLocked(script.size())) {
        bytes_ += script.size();
        queue_.push_back(std::move(script));
    } else {
        // Larger than the whole budget: keeping it would break the bound by itself.
        ++dropped_;
    }
    // One line per burst: a page that never gets ready would otherwise log once for every
    // event delivered to it.
    const bool warn = dropped_ != droppedBefore && !overflowWarned_;
    // Set before unlocking, so concurrent submits cannot both log; markReady clears it.
    overflowWarned_ = overflowWarned_ || warn;
    lock.unlock();
    if (warn) {
        log_.warn("page runtime not ready: pending script queue full, dropping oldest scripts",
                  {{"max_scripts", static_cast<uint64_t>(limits_.maxScripts)},
                   {"max_bytes", static_cast<uint64_t>(limits_.maxBytes)}});
    }
}

void PendingScripts::documentChanged() {
    std::lock_guard lock(mu_);
    ready_ = false;
    ++document_;
}

void PendingScripts::readySignalled() {
    std::lock_guard lock(mu_);
    signalled_ = document_;
}

std::optional<std::vector<std::string>> PendingScripts::markReady() {
    std::vector<std::string> taken;
    size_t dropped = 0;
    {
        std::lock_guard lock(mu_);
        // A signal from document 1 handled in document 2 compares 1 with 2 and leaves the queue
        // untouched.
        if (signalled_ != document_) return std::nullopt;
        if (ready_) return taken;
        ready_ = true;
        taken.assign(std::make_move_iterator(queue_.begin()), std::make_move_iterator(queue_.end()));
        queue_.clear();
        bytes_ = 0;
        // Counted per wait: a page shown again after another reports only its own losses.
        dropped = dropped_ - droppedReported_;
        // With dropped_ at 7 and droppedReported_ at 5, this wait lost 2; the next starts from 7.
        droppedReported_ = dropped_;
        overflowWarned_ = false;
    }
    if (dropped > 0) {
        log_.warn("page runtime ready: scripts dropped while waiting for it",
                  {{"dropped", static_cast<uint64_t>(dropped)}, {"delivered", static_cast<uint64_t>(taken.size())}});
    }
    return taken;
}

bool PendingScripts::ready() const {
    std::lock_guard lock(mu_);
    return ready_;
}

size_t PendingScripts::queuedCount() const {
    std::lock_guard lock(mu_);
    return queue_.size();
}

size_t PendingScripts::queuedBytes() const {
    std::lock_guard lock(mu_);
    return bytes_;
}

size_t PendingScripts::droppedCount() const {
    std::lock_guard lock(mu_);
    return dropped_;
}

}  // namespace ruvo
