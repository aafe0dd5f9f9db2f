#include "core/tasks/in_flight_limit.h"

#include <cstdint>
#include <utility>

namespace ruvo {

InFlightLimit::InFlightLimit(std::string what, size_t limit, log::Logger* log, std::function<Clock::time_point()> now)
    : what_(std::move(what)),
      limit_(limit == 0 ? 1 : limit),
      log_(log),
      now_(now ? std::move(now) : [] { return Clock::now(); }) {}

bool InFlightLimit::tryAcquire() {
    bool warn = false;
    {
        std::lock_guard<std::mutex> lock(mu_);
        if (inFlight_ < limit_) {
            ++inFlight_;
            return true;
        }
        ++dropped_;
        // A page in a loop keeps the records at the bound for as long as it loops; one line for
        // the whole burst, not one for every record refused.
        const Clock::time_point now = now_();
        warn = !lastDrop_ || now - *lastDrop_ >= kBurstGap;
        lastDrop_ = now;
    }
    if (warn) {
        log::Logger& out = log_ != nullptr ? *log_ : log::layer();
        out.warn("too many " + what_ + " waiting to be handled, dropping the rest of this burst",
                 {{"limit", static_cast<uint64_t>(limit_)}});
    }
    return false;
}

void InFlightLimit::release() {
    std::lock_guard<std::mutex> lock(mu_);
    if (inFlight_ > 0) --inFlight_;
}

size_t InFlightLimit::inFlight() const {
    std::lock_guard<std::mutex> lock(mu_);
    return inFlight_;
}

size_t InFlightLimit::dropped() const {
    std::lock_guard<std::mutex> lock(mu_);
    return dropped_;
}

}  // namespace ruvo
