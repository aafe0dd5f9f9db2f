/*
 * Moves each callback to the heap, where a GLib timeout source runs it once after the delay and
 * then frees it.
 */
#include "ui/window/glib_timer.h"

#include <glib.h>

#include <utility>

namespace ruvo::ui {

Debouncer::Timer mainLoopTimer() {
    return [](std::chrono::milliseconds delay, std::function<void()> fire) {
        g_timeout_add_full(
            G_PRIORITY_DEFAULT, static_cast<guint>(delay.count()),
            +[](gpointer data) -> gboolean {
                (*static_cast<std::function<void()>*>(data))();
                // Ends the source after one run, which makes GLib call the destroy notify below.
                return G_SOURCE_REMOVE;
            },
            new std::function<void()>(std::move(fire)),
            +[](gpointer data) { delete static_cast<std::function<void()>*>(data); });
    };
}

}  // namespace ruvo::ui
