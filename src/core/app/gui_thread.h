// The one way for other threads to reach the GUI thread (the process's initial thread, which
// runs the GLib/GTK main loop).
//
// runOnGuiThread waits for the function; postToGuiThread does not. On the GUI thread both run
// the function inline. Otherwise the function is queued to idle dispatch on the default main
// context, in order. A failure escaping the function is a panic (fatal report, status 1).
// After the main loop has ended (markLoopEnded), runOnGuiThread runs the function on the
// calling thread instead of blocking for ever, and postToGuiThread drops it.
#pragma once

#include <functional>

namespace ruvo {

// Records the calling thread as the GUI thread. Called once, first thing in main().
void markGuiThread();
bool onGuiThread();

void runOnGuiThread(std::function<void()> fn);
void postToGuiThread(std::function<void()> fn);

// Called when the main loop has returned; wakes every runOnGuiThread still waiting.
void markLoopEnded();
bool loopEnded();

// The priorities we queue GUI work at, named once.
namespace gui_priority {
// Idle sources at the default priority rather than G_PRIORITY_DEFAULT_IDLE: bridge requests make
// several GUI round trips each, and below redraw priority they waited behind every frame the
// engine painted (measured: 1073 -> 1572 concurrent calls/s from the page).
inline constexpr int kDispatch = 0;  // G_PRIORITY_DEFAULT
}

}  // namespace ruvo
