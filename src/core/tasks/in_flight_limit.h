// A bound on the records of one queue that are on their way: put on the queue and not yet
// handled to the end.
//
// The dispatcher hands every record to the pool at once, so the queue's own capacity bounds
// nothing: a page that posts control messages in a tight loop grew the pool's queue without
// limit (100,000 "quarn:drag" cost 53 MB and starved every other task). Counting a record from
// the moment it is posted until its handler returns, and refusing it past the bound, keeps both
// the queue and the pool's share of it small. The GUI thread posts these records, and the
// handlers may need the GUI thread, so a poster is never made to wait: past the bound the record
// is dropped, with one warning per burst of drops.
#pragma once

#include <chrono>
#include <cstddef>
#include <functional>
#include <mutex>
#include <optional>
#include <string>

#include "core/log/log.h"

namespace ruvo {

class InFlightLimit {
public:
    using Clock = std::chrono::steady_clock;
    // Drops less than this apart belong to one burst. A flooding page is not refused without a
    // pause: its messages reach us in batches, between which the handlers catch up, so "until
    // the records have drained" would still have meant hundreds of lines for one flood.
    static constexpr std::chrono::seconds kBurstGap{1};

    // `what` names the records in the warning ("window messages"). `now` is for tests.
    InFlightLimit(std::string what, size_t limit, log::Logger* log = nullptr,
                  std::function<Clock::time_point()> now = {});
    InFlightLimit(const InFlightLimit&) = delete;
    InFlightLimit& operator=(const InFlightLimit&) = delete;
    ~InFlightLimit() = default;

    // Counts one more record on its way, or answers false when `limit` already are. Never waits.
    [[nodiscard]] bool tryAcquire();
    // The record's handler has returned (or the record never reached the queue).
    void release();

    [[nodiscard]] size_t inFlight() const;
    [[nodiscard]] size_t limit() const { return limit_; }
    // Records refused so far.
    [[nodiscard]] size_t dropped() const;

private:
    const std::string what_;
    const size_t limit_;
    log::Logger* log_;
    const std::function<Clock::time_point()> now_;
    mutable std::mutex mu_;  // guards the three below
    size_t inFlight_ = 0;
    size_t dropped_ = 0;
    std::optional<Clock::time_point> lastDrop_;
};

}  // namespace ruvo
