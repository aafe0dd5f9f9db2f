// Events emitted by pages (and by shell code): shell-side hooks may cancel an event, shell-side
// listeners receive it, and then it is delivered to the page of every open window, the
// sender's own page included, strictly in emit order by one delivery task at a time.
//
// The shell itself registers no hooks or listeners, so a page's event comes straight back to
// the pages; the rules below still fix the order in which things happen.
#pragma once

#include <atomic>
#include <condition_variable>
#include <cstdint>
#include <deque>
#include <functional>
#include <map>
#include <memory>
#include <mutex>
#include <shared_mutex>
#include <string>
#include <vector>

#include "core/window/window.h"

namespace ruvo::bridge {

struct BridgeEvent {
    std::string name;
    std::string data;    // serialised JSON; empty: none (delivered as null)
    std::string sender;  // the emitting window's name; empty for shell events
    std::atomic<bool> cancelled{false};

    void cancel() { cancelled.store(true); }
    [[nodiscard]] bool isCancelled() const { return cancelled.load(); }
};

class EventBus {
public:
    using Callback = std::function<void(const std::shared_ptr<BridgeEvent>&)>;

    explicit EventBus(const WindowRegistry& windows);
    // Waits for the bus's own tasks (listener walks, page delivery), which use the bus.
    ~EventBus();
    EventBus(const EventBus&) = delete;
    EventBus& operator=(const EventBus&) = delete;

    // Hooks, listeners, then queued for the pages. Answers whether a hook cancelled the event.
    bool emit(const std::shared_ptr<BridgeEvent>& event);

    // An unlimited listener; the answer removes exactly that listener.
    std::function<void()> on(const std::string& name, Callback cb);
    // A listener removed after `count` deliveries.
    std::function<void()> onMultiple(const std::string& name, Callback cb, int count);
    void off(const std::string& name);
    void offAll();
    // Hooks run in order on the emitting task and may cancel; the answer removes the hook.
    std::function<void()> registerHook(const std::string& name, Callback cb);

private:
    struct Listener {
        uint64_t id;
        Callback cb;
        int remaining;  // -1: unlimited
    };
    struct Hook {
        uint64_t id;
        Callback cb;
    };

    void runListeners(const std::shared_ptr<BridgeEvent>& event);
    void deliverQueued();
    void deliverToPages(const std::shared_ptr<BridgeEvent>& event);
    // Starts a task that uses the bus; the destructor waits for all of them.
    void spawnOwned(std::function<void()> fn);

    const WindowRegistry& windows_;
    std::atomic<uint64_t> nextId_{1};
    std::shared_mutex listenersMu_;
    std::map<std::string, std::vector<Listener>> listeners_;
    std::shared_mutex hooksMu_;
    std::map<std::string, std::vector<Hook>> hooks_;
    std::mutex queueMu_;
    std::deque<std::shared_ptr<BridgeEvent>> queue_;
    std::mutex tasksMu_;
    std::condition_variable tasksCv_;
    int tasks_ = 0;  // guarded by tasksMu_
};

}  // namespace ruvo::bridge
