// The one way for other threads to reach the GUI thread (the process's initial thread, which
// runs the GLib/GTK main loop), and the rules that keep toolkit calls on it.
//
// runOnGuiThread waits for the function; postToGuiThread does not. On the GUI thread both run
// the function inline. Otherwise the function is queued to the default main context, in order.
// A failure escaping the function is a panic (fatal report, status 1).
//
// Once the main loop has ended (markLoopEnded) no function runs anywhere but on the GUI thread:
// runOnGuiThread answers GuiRun::NotRun instead of blocking for ever, and postToGuiThread parks
// the function, whose captures (engine objects among them) are then released by the GUI thread
// itself rather than by the thread that posted it.
#pragma once

#include <chrono>
#include <functional>
#include <type_traits>
#include <utility>

#include "core/log/panic_guard.h"

namespace ruvo {

// Records the calling thread as the GUI thread. Called once, first thing in main().
void markGuiThread();
bool onGuiThread();

// Debug builds: an entry point that must run on the GUI thread checks it, and a call from
// another thread is a panic naming the caller. Nothing in release builds.
#ifdef NDEBUG
inline void assertGuiThread() {}
#else
void assertGuiThreadFailed(const char* function);
#define assertGuiThread()                                                    \
    do {                                                                     \
        if (!::ruvo::onGuiThread()) ::ruvo::assertGuiThreadFailed(__func__); \
    } while (false)
#endif

enum class GuiRun {
    Ran,
    // The main loop has ended: the function was not run, and will not be.
    NotRun,
};

[[nodiscard]] GuiRun runOnGuiThread(std::function<void()> fn);
void postToGuiThread(std::function<void()> fn);

// GUI thread. A main loop is about to run: functions queued from now on are served. Functions
// parked by an earlier loop's end are released.
void markLoopStarting();
// GUI thread. The main loop has returned; wakes every runOnGuiThread still waiting with NotRun,
// and releases what was parked so far.
void markLoopEnded();
bool loopEnded();

// The priorities we give main-loop sources, named once.
namespace gui_priority {
// Idle sources at the default priority rather than G_PRIORITY_DEFAULT_IDLE: bridge requests make
// several GUI round trips each, and below redraw priority they waited behind every frame the
// engine painted (measured: 1073 -> 1572 concurrent calls/s from the page).
inline constexpr int kDispatch = 0;  // G_PRIORITY_DEFAULT
// Debounced window events: with the rest of the default-priority work.
inline constexpr int kTimer = 0;  // G_PRIORITY_DEFAULT
}  // namespace gui_priority

// Adds a one-shot source to the default main context that runs `fn` on the GUI thread: at the
// next idle moment, or after `delay`. `fn` is released by the context, after it ran or when the
// source was removed. Answers the source id.
unsigned addIdleSource(int priority, std::function<void()> fn);
unsigned addTimeoutSource(int priority, std::chrono::milliseconds delay, std::function<void()> fn);

// The body of a C callback (a signal handler, a source): an exception must not unwind through the
// C library's frames, so one escaping is a panic, as it is in a task. Answers what `fn` answers.
template <class Fn>
auto inCallback(Fn&& fn) noexcept -> std::invoke_result_t<Fn> {
    return log::panicOnEscape(std::forward<Fn>(fn));
}

}  // namespace ruvo
