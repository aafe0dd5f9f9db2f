// A pool of worker threads for the shell's background tasks.
//
// A thread per task made a burst of bridge calls cost a thread creation each, and a thousand
// concurrent calls a thousand stacks and malloc arenas that stayed resident afterwards. The pool
// keeps a few threads for quick work and adds threads only for work that waits:
//
// - A task that is about to wait for something outside the pool (a person answering a dialog,
//   room in a full queue, a timer) says so with a WaitingScope. While it waits it does not
//   count as a worker, so a new thread is started if quick work would otherwise find none.
// - Work that waits without saying so (a slow service method) is caught by a monitor: while
//   tasks are queued and none has started for `stall`, one more thread is started.
//
// Either way the pool never exceeds `max` threads; threads beyond `core` end after `idle`
// without work. Tasks start in the order they were posted, and run concurrently.
#pragma once

#include <chrono>
#include <condition_variable>
#include <cstddef>
#include <cstdint>
#include <deque>
#include <functional>
#include <mutex>
#include <thread>

namespace ruvo {

class WorkerPool {
public:
    struct Limits {
        size_t core = 4;
        size_t max = 256;
        std::chrono::milliseconds stall{50};
        std::chrono::milliseconds idle{5000};
    };

    explicit WorkerPool(Limits limits);
    // Lets the queued tasks run, then waits for every thread to end.
    ~WorkerPool();
    WorkerPool(const WorkerPool&) = delete;
    WorkerPool& operator=(const WorkerPool&) = delete;

    // Queues `fn`; a failure escaping it becomes the panic report, as for any task.
    void post(std::function<void()> fn);

    [[nodiscard]] size_t threads() const;
    [[nodiscard]] size_t peakThreads() const;

    // Marks the calling thread's task as waiting, for as long as the scope lives. Does nothing
    // on a thread that is not a worker of a pool (the GUI thread, a test's own thread).
    class WaitingScope {
    public:
        WaitingScope();
        ~WaitingScope();
        WaitingScope(const WaitingScope&) = delete;
        WaitingScope& operator=(const WaitingScope&) = delete;

    private:
        WorkerPool* pool_;
    };

private:
    void workerLoop();
    void monitorLoop();
    // Starts a thread when queued work would otherwise wait for a busy or waiting one.
    void growIfStarvedLocked();
    void startThreadLocked();

    const Limits limits_;
    mutable std::mutex mu_;  // guards everything below
    std::condition_variable workAvailable_;
    std::condition_variable monitorWake_;
    std::condition_variable threadsEnded_;
    std::deque<std::function<void()>> queue_;
    size_t threads_ = 0;  // worker threads alive
    size_t idle_ = 0;     // of those, waiting for a task
    size_t waiting_ = 0;  // of those, inside a WaitingScope
    size_t peak_ = 0;
    uint64_t started_ = 0;  // tasks taken off the queue, for the monitor's progress check
    bool stopping_ = false;
    std::thread monitor_;
};

}  // namespace ruvo
