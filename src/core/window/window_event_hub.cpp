/*
 * Keeps two independent tables of callbacks, hooks and listeners, and runs them for a raised
 * event. Both registration paths draw tokens from one counter and go through `add`; both dispatch
 * paths take a snapshot through `copy` and call it with no lock held. One shared event object
 * passes from the hooks to the listener tasks, which is how a cancellation reaches those that have
 * not started.
 */
#include "core/window/window_event_hub.h"

#include <algorithm>
#include <mutex>
#include <utility>

#include "core/window/window_events.h"

namespace ruvo {

std::function<void()> WindowEventHub::add(std::shared_mutex& mu, Lists& lists, uint64_t token, uint32_t eventId,
                                          WindowEventCallback callback) {
    {
        std::unique_lock lock(mu);
        // The shared pointer lets a snapshot keep the callback alive after removal, so a listener
        // removed during dispatch may still run once.
        lists[eventId].push_back({token, std::make_shared<WindowEventCallback>(std::move(callback))});
    }
    // The hub lives as long as its window, and so do the removers handed out for it.
    return [&mu, &lists, token, eventId] {
        std::unique_lock lock(mu);
        auto it = lists.find(eventId);
        if (it == lists.end()) return;
        // A second call finds no matching token and changes nothing.
        std::erase_if(it->second, [&](const Entry& e) { return e.token == token; });
    };
}

std::vector<std::shared_ptr<WindowEventCallback>> WindowEventHub::copy(std::shared_mutex& mu, const Lists& lists,
                                                                       uint32_t eventId) {
    std::shared_lock lock(mu);
    std::vector<std::shared_ptr<WindowEventCallback>> out;
    auto it = lists.find(eventId);
    if (it == lists.end()) return out;
    for (const Entry& e : it->second) out.push_back(e.callback);
    return out;
}

std::function<void()> WindowEventHub::on(uint32_t eventId, WindowEventCallback callback) {
    return add(listenersMutex_, listeners_, nextToken_++, eventId, std::move(callback));
}

std::function<void()> WindowEventHub::registerHook(uint32_t eventId, WindowEventCallback callback) {
    return add(hooksMutex_, hooks_, nextToken_++, eventId, std::move(callback));
}

void WindowEventHub::handle(uint32_t eventId, const Spawner& spawn,
                            const std::function<void(std::string_view)>& deliver) {
    // Shared ownership is needed because listener tasks may still run after `handle` has returned.
    auto event = std::make_shared<WindowEvent>(eventId);
    for (const auto& hook : copy(hooksMutex_, hooks_, eventId)) {
        (*hook)(*event);
        if (event->cancelled()) return;
    }
    for (const auto& listener : copy(listenersMutex_, listeners_, eventId)) {
        // Captures by value, since the loop's snapshot may be gone when the task starts.
        spawn([event, listener] {
            if (!event->cancelled()) (*listener)(*event);
        });
    }
    deliver(events::nameOf(eventId));
}

// Unlike `handle`, does not look at `cancelled()`: an event cancelled before or during the loop
// still reaches the remaining listeners.
void WindowEventHub::callListeners(WindowEvent& event) {
    for (const auto& listener : copy(listenersMutex_, listeners_, event.id())) (*listener)(event);
}

}  // namespace ruvo
