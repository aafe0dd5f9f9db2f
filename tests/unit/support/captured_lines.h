// Collects the lines a logger hands to its sink, for tests that check what was written,
// including lines written later by a background task.
#pragma once

#include <chrono>
#include <condition_variable>
#include <mutex>
#include <string>
#include <string_view>
#include <vector>

#include "core/log/log.h"

namespace ruvo::testing {

struct CapturedLines {
    std::mutex mu;
    std::condition_variable cv;
    std::vector<std::string> lines;

    log::LineSink sink() {
        return [this](std::string_view line) {
            std::lock_guard<std::mutex> lock(mu);
            lines.emplace_back(line);
            cv.notify_all();
        };
    }
    // The lines so far, while a background task may still be adding more.
    std::vector<std::string> snapshot() {
        std::lock_guard<std::mutex> lock(mu);
        return lines;
    }
    // True once at least n lines arrived, false after five seconds without them.
    bool waitFor(size_t n) {
        std::unique_lock<std::mutex> lock(mu);
        return cv.wait_for(lock, std::chrono::seconds(5), [&] { return lines.size() >= n; });
    }
    // The first line, or "" when none arrived within five seconds.
    std::string waitFirst() {
        if (!waitFor(1)) return {};
        std::lock_guard<std::mutex> lock(mu);
        return lines.front();
    }
};

}  // namespace ruvo::testing
