// Background tasks of the window layer.
//
// A task is a detached thread. A failure escaping a task is never silent: it becomes the panic
// report ("panic error: ..." with a stack trace) and the process ends with status 1, the same
// rule that the GUI-thread dispatch follows.
#pragma once

#include <functional>
#include <memory>
#include <utility>

#include "core/base/bounded_queue.h"

namespace ruvo {

// Starts `fn` on a thread of its own and returns at once.
void spawnTask(std::function<void()> fn);

// Runs `fn` as a task body would: an escaping exception becomes the panic report. Exposed for
// code that already is on a thread of its own (a dispatcher loop, a test).
void runTaskBody(const std::function<void()>& fn);

// Starts one dispatcher task for `queue`: it takes each record as it comes and starts a new task
// that hands it to `handle`, so records of one kind are handled concurrently and in no fixed
// order. The dispatcher ends when the queue is closed and drained. The queue must outlive it.
template <class T>
void startDispatcher(BoundedQueue<T>& queue, std::function<void(T)> handle) {
    auto shared = std::make_shared<std::function<void(T)>>(std::move(handle));
    spawnTask([&queue, shared] {
        while (auto item = queue.pop()) {
            spawnTask([shared, record = std::move(*item)]() mutable { (*shared)(std::move(record)); });
        }
    });
}

}  // namespace ruvo
