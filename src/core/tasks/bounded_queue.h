// A first-in-first-out queue with a fixed capacity, shared between threads.
//
// The GUI thread's native handlers put records on these queues and one dispatcher per queue
// takes them off. A full queue makes push() wait for room: the handlers accept that short wait
// rather than lose an event. close() wakes everybody: pushes after it are refused, pops drain
// what is left and then answer nothing.
#pragma once

#include <condition_variable>
#include <cstddef>
#include <deque>
#include <mutex>
#include <optional>
#include <utility>

#include "core/tasks/worker_pool.h"

namespace ruvo {

template <class T>
class BoundedQueue {
public:
    explicit BoundedQueue(size_t capacity) : capacity_(capacity == 0 ? 1 : capacity) {}
    BoundedQueue(const BoundedQueue&) = delete;
    BoundedQueue& operator=(const BoundedQueue&) = delete;
    ~BoundedQueue() = default;

    // Waits while the queue is full. Answers false (and drops the item) once closed.
    bool push(T item) {
        std::unique_lock<std::mutex> lock(itemsMutex_);
        std::optional<WorkerPool::WaitingScope> waiting;
        if (!closed_ && items_.size() >= capacity_) {
            // Room may take as long as the consumer needs; the pool serves other tasks meanwhile.
            lock.unlock();
            waiting.emplace();
            lock.lock();
        }
        notFull_.wait(lock, [&] { return closed_ || items_.size() < capacity_; });
        if (closed_) return false;
        items_.push_back(std::move(item));
        lock.unlock();
        notEmpty_.notify_one();
        return true;
    }

    // Never waits: answers false when the queue is full or closed, and then leaves `item` with
    // the caller. For posters that must not block (the GUI thread).
    bool tryPush(T& item) {
        std::unique_lock<std::mutex> lock(itemsMutex_);
        if (closed_ || items_.size() >= capacity_) return false;
        items_.push_back(std::move(item));
        lock.unlock();
        notEmpty_.notify_one();
        return true;
    }

    // Waits for an item. Answers nothing once the queue is closed and empty.
    std::optional<T> pop() {
        std::unique_lock<std::mutex> lock(itemsMutex_);
        notEmpty_.wait(lock, [&] { return closed_ || !items_.empty(); });
        if (items_.empty()) return std::nullopt;
        T item = std::move(items_.front());
        items_.pop_front();
        lock.unlock();
        notFull_.notify_one();
        return item;
    }

    void close() {
        {
            std::lock_guard<std::mutex> lock(itemsMutex_);
            closed_ = true;
        }
        notFull_.notify_all();
        notEmpty_.notify_all();
    }

    [[nodiscard]] size_t capacity() const { return capacity_; }
    [[nodiscard]] size_t size() const {
        std::lock_guard<std::mutex> lock(itemsMutex_);
        return items_.size();
    }

private:
    const size_t capacity_;
    mutable std::mutex itemsMutex_;  // guards items_ and closed_
    std::condition_variable notFull_;
    std::condition_variable notEmpty_;
    std::deque<T> items_;
    bool closed_ = false;
};

}  // namespace ruvo
