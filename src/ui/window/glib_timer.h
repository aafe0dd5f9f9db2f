// A one-shot timer on the GUI thread's main loop, for the window's event debouncers: the resize
// handlers run on the GUI thread, and so does the debounced action.
#pragma once

#include "core/window/debouncer.h"

namespace ruvo::ui {

Debouncer::Timer mainLoopTimer();

}  // namespace ruvo::ui
