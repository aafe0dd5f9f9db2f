#include "core/page_objects/message_dialog_queue.h"

#include <atomic>
#include <utility>

namespace ruvo::page_objects {

namespace {

// Frees the dialog's place once, when its answer came or when the host let go of the callback
// without one.
class Place {
public:
    explicit Place(std::function<void()> free) : free_(std::move(free)) {}
    Place(const Place&) = delete;
    Place& operator=(const Place&) = delete;
    ~Place() { release(); }
    // True the first time: a second report of the same dialog answers nothing.
    bool report() { return !reported_.exchange(true); }
    void release() {
        std::function<void()> free;
        {
            std::lock_guard<std::mutex> lock(mu_);
            free = std::exchange(free_, nullptr);
        }
        if (free) free();
    }

private:
    std::atomic<bool> reported_{false};
    std::mutex mu_;  // guards free_
    std::function<void()> free_;
};

}  // namespace

void MessageDialogQueue::show(std::shared_ptr<const MessageDialogPlan> plan, std::optional<uint32_t> attachTo,
                              uint32_t window, Done done) {
    Request request{std::move(plan), attachTo, std::move(done)};
    {
        std::lock_guard<std::mutex> lock(mu_);
        PerWindow& w = windows_[window];
        if (w.shown >= limit_) {
            w.waiting.push_back(std::move(request));
            return;
        }
        ++w.shown;
    }
    start(window, std::move(request));
}

void MessageDialogQueue::start(uint32_t window, Request request) {
    std::weak_ptr<MessageDialogQueue*> queue = self_;
    auto place = std::make_shared<Place>([queue, window] {
        if (auto self = queue.lock()) (*self)->finished(window);
    });
    host_.showMessage(*request.plan, request.attachTo,
                      [place, done = std::move(request.done)](std::optional<size_t> chosen) {
                          if (!place->report()) return;
                          done(chosen);
                          place->release();
                      });
}

void MessageDialogQueue::finished(uint32_t window) {
    std::optional<Request> next;
    {
        std::lock_guard<std::mutex> lock(mu_);
        auto it = windows_.find(window);
        if (it == windows_.end()) return;
        PerWindow& w = it->second;
        if (w.waiting.empty()) {
            if (--w.shown == 0) windows_.erase(it);
            return;
        }
        // The place passes to the next in line, so the count stays.
        next = std::move(w.waiting.front());
        w.waiting.pop_front();
    }
    start(window, std::move(*next));
}

size_t MessageDialogQueue::shown(uint32_t window) const {
    std::lock_guard<std::mutex> lock(mu_);
    auto it = windows_.find(window);
    return it == windows_.end() ? 0 : it->second.shown;
}

size_t MessageDialogQueue::waiting(uint32_t window) const {
    std::lock_guard<std::mutex> lock(mu_);
    auto it = windows_.find(window);
    return it == windows_.end() ? 0 : it->second.waiting.size();
}

}  // namespace ruvo::page_objects
