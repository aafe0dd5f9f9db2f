#include "core/tasks/worker_pool.h"

#include <system_error>
#include <utility>

#include "core/tasks/tasks.h"

namespace ruvo {

namespace {

// The pool whose worker the calling thread is, for WaitingScope.
thread_local WorkerPool* t_pool = nullptr;

WorkerPool::Limits normalized(WorkerPool::Limits limits) {
    if (limits.core == 0) limits.core = 1;
    if (limits.max < limits.core) limits.max = limits.core;
    return limits;
}

}  // namespace

WorkerPool::WorkerPool(Limits limits) : limits_(normalized(limits)) {
    monitor_ = std::thread([this] { monitorLoop(); });
}

WorkerPool::~WorkerPool() {
    {
        std::lock_guard<std::mutex> lock(mu_);
        stopping_ = true;
    }
    workAvailable_.notify_all();
    monitorWake_.notify_all();
    monitor_.join();
    std::unique_lock<std::mutex> lock(mu_);
    threadsEnded_.wait(lock, [this] { return threads_ == 0; });
}

void WorkerPool::post(std::function<void()> fn) {
    bool wasEmpty = false;
    {
        std::lock_guard<std::mutex> lock(mu_);
        wasEmpty = queue_.empty();
        queue_.push_back(std::move(fn));
        if (idle_ < queue_.size()) growIfStarvedLocked();
    }
    workAvailable_.notify_one();
    if (wasEmpty) monitorWake_.notify_one();
}

size_t WorkerPool::threads() const {
    std::lock_guard<std::mutex> lock(mu_);
    return threads_;
}

size_t WorkerPool::peakThreads() const {
    std::lock_guard<std::mutex> lock(mu_);
    return peak_;
}

void WorkerPool::growIfStarvedLocked() {
    // Idle threads take queued work as they wake; a thread inside a WaitingScope does not, so
    // it is not counted against the core.
    if (!queue_.empty() && idle_ < queue_.size() && threads_ - waiting_ < limits_.core && threads_ < limits_.max) {
        startThreadLocked();
    }
}

void WorkerPool::startThreadLocked() {
    try {
        std::thread([this] { workerLoop(); }).detach();
    } catch (const std::system_error&) {
        // Out of threads for now: the ones alive keep serving the queue, and the monitor tries
        // again while work waits.
        return;
    }
    ++threads_;
    if (threads_ > peak_) peak_ = threads_;
}

void WorkerPool::workerLoop() {
    t_pool = this;
    std::unique_lock<std::mutex> lock(mu_);
    for (;;) {
        bool retire = false;
        while (queue_.empty()) {
            if (stopping_) {
                retire = true;
                break;
            }
            ++idle_;
            const bool woken =
                workAvailable_.wait_for(lock, limits_.idle, [this] { return stopping_ || !queue_.empty(); });
            --idle_;
            if (!woken && threads_ > limits_.core) {
                retire = true;
                break;
            }
        }
        if (retire) break;
        std::function<void()> fn = std::move(queue_.front());
        queue_.pop_front();
        ++started_;
        lock.unlock();
        runTaskBody(fn);
        fn = nullptr;  // the task's captures go before the lock is taken again
        lock.lock();
    }
    --threads_;
    t_pool = nullptr;
    if (threads_ == 0) threadsEnded_.notify_all();
}

void WorkerPool::monitorLoop() {
    std::unique_lock<std::mutex> lock(mu_);
    while (!stopping_) {
        if (queue_.empty()) {
            monitorWake_.wait(lock, [this] { return stopping_ || !queue_.empty(); });
            continue;
        }
        const uint64_t seen = started_;
        if (monitorWake_.wait_for(lock, limits_.stall, [this] { return stopping_; })) break;
        // Work is queued and nothing started for a whole interval: every thread is held by
        // something slow. One more thread per interval, up to the limit.
        if (!queue_.empty() && started_ == seen && idle_ == 0 && threads_ < limits_.max) startThreadLocked();
    }
}

WorkerPool::WaitingScope::WaitingScope() : pool_(t_pool) {
    if (pool_ == nullptr) return;
    std::lock_guard<std::mutex> lock(pool_->mu_);
    ++pool_->waiting_;
    pool_->growIfStarvedLocked();
}

WorkerPool::WaitingScope::~WaitingScope() {
    if (pool_ == nullptr) return;
    std::lock_guard<std::mutex> lock(pool_->mu_);
    --pool_->waiting_;
}

}  // namespace ruvo
