/*
 * Runs task bodies behind a catch-all, as an exception leaving a thread would call std::terminate.
 */
#include "core/base/tasks.h"

#include <exception>
#include <thread>

#include "core/log/log.h"

namespace ruvo {

void runTaskBody(const std::function<void()>& fn) {
    try {
        fn();
    } catch (const std::exception& e) {
        log::panic(e.what());
    } catch (...) {
        log::panic("unknown exception");
    }
}

void spawnTask(std::function<void()> fn) {
    // Nothing joins the thread, so whatever fn refers to must outlive it.
    std::thread([fn = std::move(fn)] { runTaskBody(fn); }).detach();
}

}  // namespace ruvo
