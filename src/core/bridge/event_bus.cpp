/*
 * Carries an emitted event through three stages: hooks run in turn on the emitting thread, then
 * listeners run on tasks, and a queue feeds the script to the windows. The event is shared by all
 * stages, and each checks its cancelled state as it goes. Hooks, listeners, the queue and the task
 * count each have their own lock.
 */
#include "core/bridge/event_bus.h"

#include <algorithm>

#include "core/tasks/tasks.h"
#include "core/window/window_events.h"

namespace ruvo::bridge {

EventBus::EventBus(const WindowRegistry& windows) : windows_(windows) {}

// Waits for the tasks started through spawnOwned, since they use this object's members.
EventBus::~EventBus() {
    std::unique_lock<std::mutex> lock(tasksMu_);
    tasksCv_.wait(lock, [&] { return tasks_ == 0; });
}

void EventBus::spawnOwned(std::function<void()> fn) {
    {
        // Counted before the task is spawned, so the destructor cannot see zero while one is about
        // to start.
        std::lock_guard<std::mutex> lock(tasksMu_);
        ++tasks_;
    }
    spawnTask([this, fn = std::move(fn)] {
        fn();
        std::lock_guard<std::mutex> lock(tasksMu_);
        // Notified with the mutex held, so the destructor cannot finish and destroy the condition
        // variable during the call.
        if (--tasks_ == 0) tasksCv_.notify_all();
    });
}

bool EventBus::emit(const std::shared_ptr<BridgeEvent>& event) {
    // Hooks run outside their lock on a copy, so a hook may register or remove hooks.
    std::vector<Hook> hooks;
    {
        std::shared_lock lock(hooksMu_);
        auto it = hooks_.find(event->name);
        if (it != hooks_.end()) hooks = it->second;
    }
    for (const auto& h : hooks) {
        h.cb(event);
        // A cancelling hook ends the emit: later hooks, listeners and pages do not get the event.
        if (event->isCancelled()) return true;
    }
    const bool cancelledByHooks = event->isCancelled();
    spawnOwned([this, event] { runListeners(event); });
    bool startDelivery = false;
    {
        std::lock_guard<std::mutex> lock(queueMu_);
        // Tested before the push and under the same lock, so just one emitter starts a delivery
        // task. If B is emitted while A is being delivered, A is still at the front and B is only
        // queued.
        startDelivery = queue_.empty();
        queue_.push_back(event);
    }
    if (startDelivery) spawnOwned([this] { deliverQueued(); });
    return cancelledByHooks;
}

void EventBus::runListeners(const std::shared_ptr<BridgeEvent>& event) {
    std::unique_lock lock(listenersMu_);
    auto it = listeners_.find(event->name);
    if (it == listeners_.end()) return;
    auto& list = it->second;
    for (auto& l : list) {
        // A count of 2 goes to 1, then 0, and the listener is erased below; -1 is never lowered
        // and never equals 0, so it stays. This counting is why the lock is exclusive.
        if (l.remaining > 0) --l.remaining;
        spawnTask([cb = l.cb, event] {
            // Checked when the task runs, so a listener that cancels the event can still silence
            // others that have not started.
            if (!event->isCancelled()) cb(event);
        });
    }
    list.erase(std::remove_if(list.begin(), list.end(), [](const Listener& l) { return l.remaining == 0; }),
               list.end());
}

void EventBus::deliverQueued() {
    // One delivery task at a time: the task that found the queue empty keeps going until it is
    // empty again, so pages see events strictly in emit order.
    for (;;) {
        std::shared_ptr<BridgeEvent> event;
        {
            std::lock_guard<std::mutex> lock(queueMu_);
            if (queue_.empty()) return;
            event = queue_.front();
        }
        deliverToPages(event);
        std::lock_guard<std::mutex> lock(queueMu_);
        // Popped only after delivery, which keeps the queue non-empty meanwhile and stops emit
        // from starting a second task.
        queue_.pop_front();
        if (queue_.empty()) return;
    }
}

void EventBus::deliverToPages(const std::shared_ptr<BridgeEvent>& event) {
    const std::string script = events::pageDeliveryScript(events::eventJson(event->name, event->data, event->sender));
    for (const auto& w : windows_.all()) {
        // Checked before each window, so a cancel from a listener during delivery spares the
        // windows not yet reached.
        if (event->isCancelled()) return;
        w->executeScript(script);
    }
}

std::function<void()> EventBus::on(const std::string& name, Callback cb) {
    return onMultiple(name, std::move(cb), -1);
}

std::function<void()> EventBus::onMultiple(const std::string& name, Callback cb, int count) {
    const uint64_t id = nextId_++;
    {
        std::unique_lock lock(listenersMu_);
        listeners_[name].push_back(Listener{id, std::move(cb), count});
    }
    // The returned function captures this, so it must not be called after the bus is gone. Calling
    // it twice is harmless, as the id is no longer found.
    return [this, name, id] {
        std::unique_lock lock(listenersMu_);
        auto it = listeners_.find(name);
        if (it == listeners_.end()) return;
        auto& list = it->second;
        list.erase(std::remove_if(list.begin(), list.end(), [id](const Listener& l) { return l.id == id; }),
                   list.end());
    };
}

// Drops listeners only; hooks of the same name stay registered.
void EventBus::off(const std::string& name) {
    std::unique_lock lock(listenersMu_);
    listeners_.erase(name);
}

void EventBus::offAll() {
    std::unique_lock lock(listenersMu_);
    listeners_.clear();
}

std::function<void()> EventBus::registerHook(const std::string& name, Callback cb) {
    const uint64_t id = nextId_++;
    {
        std::unique_lock lock(hooksMu_);
        hooks_[name].push_back(Hook{id, std::move(cb)});
    }
    // Removing a hook does not affect an emit that has already copied the list: the hook may still
    // run for that event.
    return [this, name, id] {
        std::unique_lock lock(hooksMu_);
        auto it = hooks_.find(name);
        if (it == hooks_.end()) return;
        auto& list = it->second;
        list.erase(std::remove_if(list.begin(), list.end(), [id](const Hook& h) { return h.id == id; }), list.end());
    };
}

}  // namespace ruvo::bridge
