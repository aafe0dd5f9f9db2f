// A window's event hooks and listeners, and the handling of one raised window event.
//
// Hooks run in registration order on the handling task and may cancel the event; listeners each
// run on a task of their own; the page then receives the event's name. Each list has its own
// reader-writer lock and is copied before callbacks run, so a callback may add or remove
// entries.
#pragma once

#include <atomic>
#include <cstdint>
#include <functional>
#include <map>
#include <memory>
#include <shared_mutex>
#include <string>
#include <string_view>
#include <vector>

namespace ruvo {

class WindowEvent {
public:
    explicit WindowEvent(uint32_t id) : id_(id) {}

    [[nodiscard]] uint32_t id() const { return id_; }
    void cancel() { cancelled_.store(true); }
    [[nodiscard]] bool cancelled() const { return cancelled_.load(); }

    // Context of "common:WindowFilesDropped", filled in by the window before listeners run.
    // NOLINTBEGIN(cppcoreguidelines-non-private-member-variables-in-classes)
    std::vector<std::string> droppedFiles;
    std::string dropTargetDetails;
    // NOLINTEND(cppcoreguidelines-non-private-member-variables-in-classes)

private:
    uint32_t id_;
    std::atomic<bool> cancelled_{false};
};

using WindowEventCallback = std::function<void(WindowEvent&)>;
// Starts a function on a task of its own (spawnTask in the shell; inline in tests).
using Spawner = std::function<void(std::function<void()>)>;

class WindowEventHub {
public:
    // Adds a listener; answers an action that removes exactly this listener.
    std::function<void()> on(uint32_t eventId, WindowEventCallback callback);
    // Adds a hook; answers an action that removes exactly this hook.
    std::function<void()> registerHook(uint32_t eventId, WindowEventCallback callback);

    // Handles one raised event: hooks in order on the calling task, stopping as soon as one
    // cancels (then nothing else happens); then one task per listener, skipped when the event
    // has been cancelled by the time it runs; then, without waiting for the listeners,
    // `deliver` with the event's built-in name ("" for an id without one).
    void handle(uint32_t eventId, const Spawner& spawn, const std::function<void(std::string_view name)>& deliver);

    // Calls the listeners of `event` one after the other on the calling task; no hooks run.
    void callListeners(WindowEvent& event);

private:
    struct Entry {
        uint64_t token;
        std::shared_ptr<WindowEventCallback> callback;
    };
    using Lists = std::map<uint32_t, std::vector<Entry>>;

    static std::function<void()> add(std::shared_mutex& mu, Lists& lists, uint64_t token, uint32_t eventId,
                                     WindowEventCallback callback);
    static std::vector<std::shared_ptr<WindowEventCallback>> copy(std::shared_mutex& mu, const Lists& lists,
                                                                  uint32_t eventId);

    std::atomic<uint64_t> nextToken_{1};
    std::shared_mutex listenersMutex_;  // guards listeners_
    Lists listeners_;
    std::shared_mutex hooksMutex_;  // guards hooks_
    Lists hooks_;
};

}  // namespace ruvo
