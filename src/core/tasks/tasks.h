// Background tasks of the window layer.
//
// Tasks run on one process-wide worker pool (core/tasks/worker_pool.h): a few threads for quick
// work, more only while tasks wait. A task that is about to wait for something outside the
// pool says so with a WorkerPool::WaitingScope. A failure escaping a task is never silent: it
// becomes the panic report ("panic error: ..." with a stack trace) and the process ends with
// status 1, the same rule that the GUI-thread dispatch follows.
#pragma once

#include <functional>
#include <memory>
#include <thread>
#include <utility>

#include "core/tasks/bounded_queue.h"

namespace ruvo {

class WorkerPool;

// Queues `fn` on the shared pool and returns at once.
void spawnTask(std::function<void()> fn);

// The shared pool behind spawnTask, created on first use and kept for the life of the process.
WorkerPool& taskPool();

// Runs `fn` as a task body would: an escaping exception becomes the panic report. Exposed for
// code that already is on a thread of its own (a dispatcher loop, a test).
void runTaskBody(const std::function<void()>& fn);

// Starts one dispatcher for `queue`: it takes each record as it comes and hands it to `handle`
// as a task of its own, so records of one kind are handled concurrently and in no fixed order.
// The dispatcher spends its life waiting for records, so it has a thread of its own rather than
// a worker of the pool. It ends when the queue is closed and drained; the caller joins the
// thread it returns. The queue must outlive it.
// `spawn` starts each task (default: spawnTask), so that an owner can keep count of them.
template <class T>
[[nodiscard]] std::thread startDispatcher(BoundedQueue<T>& queue, std::function<void(T)> handle,
                                          std::function<void(std::function<void()>)> spawn = spawnTask) {
    auto shared = std::make_shared<std::function<void(T)>>(std::move(handle));
    return std::thread([&queue, shared, spawn = std::move(spawn)] {
        runTaskBody([&] {
            while (auto item = queue.pop()) {
                spawn([shared, record = std::move(*item)]() mutable { (*shared)(std::move(record)); });
            }
        });
    });
}

}  // namespace ruvo
