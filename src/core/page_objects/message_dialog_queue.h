// At most a few message dialogs of one window on the screen at once; the rest wait their turn.
//
// Every message dialog is a toolkit window of its own, and a page can ask for hundreds at once:
// three hundred took the shell to 2-3 GB resident and kept the GUI thread so busy building and
// drawing them that an ordinary call waited 15-29 s. Nobody answers three hundred dialogs at
// once anyway. So a window shows at most kShownPerWindow; the others wait here, in the order
// they were asked for, as records that hold no thread (the call is answered later, from the
// dialog's callback), and each one answered or closed lets the next one up.
//
// Safe from any thread: requests arrive on the bridge's tasks, answers on the GUI thread.
#pragma once

#include <cstddef>
#include <cstdint>
#include <deque>
#include <functional>
#include <map>
#include <memory>
#include <mutex>
#include <optional>
#include <vector>

#include "core/page_objects/desktop.h"
#include "core/page_objects/dialog_plan.h"

namespace ruvo::page_objects {

class MessageDialogQueue {
public:
    static constexpr size_t kShownPerWindow = 8;

    using Done = std::function<void(std::optional<size_t>)>;

    explicit MessageDialogQueue(DialogHost& host, size_t shownPerWindow = kShownPerWindow)
        : host_(host), limit_(shownPerWindow) {}
    MessageDialogQueue(const MessageDialogQueue&) = delete;
    MessageDialogQueue& operator=(const MessageDialogQueue&) = delete;
    ~MessageDialogQueue() = default;

    // Shows the dialog now when fewer than the limit of `window`'s are up, else once its turn
    // comes. `done` runs once, as DialogHost::showMessage says. A dialog whose callback the host
    // drops without running it frees its place; the next one comes up with the next answer or
    // the next dialog asked for.
    void show(std::shared_ptr<const MessageDialogPlan> plan, std::optional<uint32_t> attachTo, uint32_t window,
              Done done);

    // How many of `window`'s dialogs are up, and how many wait.
    [[nodiscard]] size_t shown(uint32_t window) const;
    [[nodiscard]] size_t waiting(uint32_t window) const;

private:
    struct Request {
        std::shared_ptr<const MessageDialogPlan> plan;
        std::optional<uint32_t> attachTo;
        Done done;
    };
    struct PerWindow {
        size_t shown = 0;
        std::deque<Request> waiting;
    };

    // Takes the waiting dialogs that have a place now, in order, counting them as shown.
    std::vector<Request> dueLocked(PerWindow& w) const;
    // Hands the dialog to the host, with a `done` that lets the next one up.
    void start(uint32_t window, Request request);
    // One of `window`'s dialogs has gone; with `next`, the waiting ones take the free places.
    void finished(uint32_t window, bool next);

    DialogHost& host_;
    const size_t limit_;
    mutable std::mutex mu_;  // guards windows_
    std::map<uint32_t, PerWindow> windows_;
    // Lets a dialog's callback that outlives the queue find it gone.
    std::shared_ptr<MessageDialogQueue*> self_ = std::make_shared<MessageDialogQueue*>(this);
};

}  // namespace ruvo::page_objects
