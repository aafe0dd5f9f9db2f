/*
 * Checks the path of one window event through the hub: handle runs the hooks at once, passes the
 * listeners to a spawner and then delivers the event's name through a callback. A cancelled event
 * stops whatever has not yet run. The tests choose the spawner to control timing: HeldTasks keeps
 * the listeners back until runAll, while an inline spawner runs them during handle.
 */
#include "core/window/window_event_hub.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "core/window/window_events.h"

namespace ev = ruvo::events;
using ruvo::WindowEvent;
using ruvo::WindowEventHub;

namespace {

// Holds listener tasks until the test runs them, to show they do not block delivery.
struct HeldTasks {
    std::vector<std::function<void()>> tasks;
    ruvo::Spawner spawner() {
        // The spawner captures this, so the HeldTasks object must outlive every use of it.
        return [this](std::function<void()> fn) { tasks.push_back(std::move(fn)); };
    }
    void runAll() {
        // A task must not spawn into the same HeldTasks here, because push_back could invalidate
        // the loop's iterators.
        for (auto& t : tasks) t();
        tasks.clear();
    }
};

}  // namespace

TEST(WindowEventHub, HooksInOrderThenListenersThenDelivery) {
    WindowEventHub hub;
    HeldTasks held;
    std::vector<std::string> trace;
    hub.registerHook(ev::kWindowFocus, [&](WindowEvent&) { trace.push_back("hook1"); });
    hub.registerHook(ev::kWindowFocus, [&](WindowEvent&) { trace.push_back("hook2"); });
    hub.on(ev::kWindowFocus, [&](WindowEvent& e) { trace.push_back("listener " + std::to_string(e.id())); });
    hub.on(ev::kWindowLostFocus, [&](WindowEvent&) { trace.push_back("other"); });

    hub.handle(ev::kWindowFocus, held.spawner(), [&](std::string_view name) { trace.push_back(std::string(name)); });
    // Delivery does not wait for listeners.
    EXPECT_EQ(trace, (std::vector<std::string>{"hook1", "hook2", "common:WindowFocus"}));
    held.runAll();
    // The listener sees the numeric id, 1035, where delivery received the name.
    EXPECT_EQ(trace.back(), "listener 1035");
}

TEST(WindowEventHub, ACancellingHookStopsEverything) {
    WindowEventHub hub;
    HeldTasks held;
    // Counts the second hook and the listener together, so zero rules out both.
    int later = 0;
    bool delivered = false;
    hub.registerHook(ev::kWindowClosing, [](WindowEvent& e) { e.cancel(); });
    hub.registerHook(ev::kWindowClosing, [&](WindowEvent&) { ++later; });
    hub.on(ev::kWindowClosing, [&](WindowEvent&) { ++later; });
    hub.handle(ev::kWindowClosing, held.spawner(), [&](std::string_view) { delivered = true; });
    // The counter alone would not show this: a held listener leaves it at zero too, as runAll is
    // not called here.
    EXPECT_TRUE(held.tasks.empty());
    EXPECT_EQ(later, 0);
    EXPECT_FALSE(delivered);
}

TEST(WindowEventHub, ListenerCancelledBeforeItsTurnDoesNotRun) {
    WindowEventHub hub;
    HeldTasks held;
    std::vector<int> ran;
    hub.on(ev::kWindowShow, [&](WindowEvent& e) {
        ran.push_back(1);
        e.cancel();
    });
    hub.on(ev::kWindowShow, [&](WindowEvent&) { ran.push_back(2); });
    hub.handle(ev::kWindowShow, held.spawner(), [](std::string_view) {});
    // The cancel happens only now, after handle has returned, so the second listener is stopped by
    // a check at its turn and not when it was scheduled.
    held.runAll();
    EXPECT_EQ(ran, std::vector<int>{1});
}

TEST(WindowEventHub, RemoversTakeOutExactlyTheirEntry) {
    WindowEventHub hub;
    std::vector<int> ran;
    auto off1 = hub.on(ev::kWindowFilesDropped, [&](WindowEvent&) { ran.push_back(1); });
    // Ignoring the returned remover leaves the listener registered.
    hub.on(ev::kWindowFilesDropped, [&](WindowEvent&) { ran.push_back(2); });
    off1();
    off1();  // removing twice is harmless
    WindowEvent drop(ev::kWindowFilesDropped);
    // callListeners needs no spawner; the listeners have run by the time it returns.
    hub.callListeners(drop);
    EXPECT_EQ(ran, std::vector<int>{2});
}

TEST(WindowEventHub, CallbacksMayRegisterWhileRunning) {
    WindowEventHub hub;
    int added = 0;
    // Each run of this hook adds one more. The first handle adds a hook without running it; the
    // second runs that one, so added becomes 1, and adds another.
    hub.registerHook(ev::kWindowShow,
                     [&](WindowEvent&) { hub.registerHook(ev::kWindowShow, [&](WindowEvent&) { ++added; }); });
    hub.handle(
        ev::kWindowShow, [](std::function<void()> f) { f(); }, [](std::string_view) {});
    EXPECT_EQ(added, 0);  // the list was copied before the hooks ran
    hub.handle(
        ev::kWindowShow, [](std::function<void()> f) { f(); }, [](std::string_view) {});
    EXPECT_EQ(added, 1);
}

TEST(WindowEventHub, UnknownIdDeliversTheEmptyName) {
    WindowEventHub hub;
    // The starting value tells an empty name that was delivered from a callback that never ran.
    std::string got = "unset";
    hub.handle(
        99, [](std::function<void()> f) { f(); }, [&](std::string_view n) { got = std::string(n); });
    EXPECT_EQ(got, "");
}
