// Waiting in tests for something another thread or process brings about.
#pragma once

#include <chrono>
#include <thread>

namespace ruvo::testing {

// Polls `done` until it holds or `limit` has passed, and answers whether it held. The limit is
// generous by default: it only bounds a failing test, and loaded CI machines are slow.
template <class Pred>
bool eventually(Pred done, std::chrono::milliseconds limit = std::chrono::seconds(5),
                std::chrono::milliseconds every = std::chrono::milliseconds(2)) {
    const auto deadline = std::chrono::steady_clock::now() + limit;
    while (!done()) {
        if (std::chrono::steady_clock::now() > deadline) return false;
        std::this_thread::sleep_for(every);
    }
    return true;
}

}  // namespace ruvo::testing
