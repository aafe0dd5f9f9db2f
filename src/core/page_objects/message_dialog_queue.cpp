#include "core/page_objects/message_dialog_queue.h"

#include <atomic>
#include <utility>
#include <vector>

namespace ruvo::page_objects {

namespace {

// The dialog's place, freed once: when its answer came, which lets the next one up, or when the
// host let go of the callback without one (torn down with the desktop, say), which only frees
// the place: a host going away must not be asked for more dialogs from inside its own teardown.
class Place {
public:
    using Free = std::function<void(bool next)>;
    explicit Place(Free free) : free_(std::move(free)) {}
    Place(const Place&) = delete;
    Place& operator=(const Place&) = delete;
    ~Place() { release(false); }
    // True the first time: a second report of the same dialog answers nothing.
    bool report() { return !reported_.exchange(true); }
    void release(bool next) {
        Free free;
        {
            std::lock_guard<std::mutex> lock(mu_);
            free = std::exchange(free_, nullptr);
        }
        if (free) free(next);
    }

private:
    std::atomic<bool> reported_{false};
    std::mutex mu_;  // guards free_
    Free free_;
};

}  // namespace

void MessageDialogQueue::show(std::shared_ptr<const MessageDialogPlan> plan, std::optional<uint32_t> attachTo,
                              uint32_t window, Done done) {
    std::vector<Request> due;
    {
        std::lock_guard<std::mutex> lock(mu_);
        PerWindow& w = windows_[window];
        w.waiting.push_back(Request{std::move(plan), attachTo, std::move(done)});
        due = dueLocked(w);
    }
    for (Request& request : due) start(window, std::move(request));
}

std::vector<MessageDialogQueue::Request> MessageDialogQueue::dueLocked(PerWindow& w) const {
    // In the order asked: one that waited goes before one asked for just now.
    std::vector<Request> due;
    while (w.shown < limit_ && !w.waiting.empty()) {
        due.push_back(std::move(w.waiting.front()));
        w.waiting.pop_front();
        ++w.shown;
    }
    return due;
}

void MessageDialogQueue::start(uint32_t window, Request request) {
    std::weak_ptr<MessageDialogQueue*> queue = self_;
    auto place = std::make_shared<Place>([queue, window](bool next) {
        if (auto self = queue.lock()) (*self)->finished(window, next);
    });
    host_.showMessage(*request.plan, request.attachTo,
                      [place, done = std::move(request.done)](std::optional<size_t> chosen) {
                          if (!place->report()) return;
                          done(chosen);
                          place->release(true);
                      });
}

void MessageDialogQueue::finished(uint32_t window, bool next) {
    std::vector<Request> due;
    {
        std::lock_guard<std::mutex> lock(mu_);
        auto it = windows_.find(window);
        if (it == windows_.end()) return;
        PerWindow& w = it->second;
        --w.shown;
        if (next) due = dueLocked(w);
        if (w.shown == 0 && w.waiting.empty()) windows_.erase(it);
    }
    for (Request& request : due) start(window, std::move(request));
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
