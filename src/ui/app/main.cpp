// The shell's entry point: the steps that must touch the process or the toolkit itself. What the
// shell starts with and how it runs is decided in the core (core/application/shell_launch.h).
#include <gtk/gtk.h>
#include <malloc.h>

#include <optional>

#include "core/application/shell_launch.h"
#include "core/startup/nvidia_env.h"
#include "core/tasks/gui_thread.h"
#include "ui/app/gtk_platform.h"

int main(int argc, char** argv) {
    using namespace ruvo;

    // Before anything else: these must answer without a display, a bus or the lock, and must
    // never be handed to a running shell.
    if (const std::optional<int> status = application::answerInfoRequest(argc, argv)) return *status;

    // Before any thread starts and before the web engine is loaded: it sets an environment
    // variable the engine reads once.
    startup::applyNvidiaWorkaround();
    markGuiThread();
    // Request bodies and answers of several megabytes pass through the bridge. glibc raises its
    // mmap threshold each time such a buffer is freed, after which the next ones come from the
    // heap arenas of whichever worker thread served them, and stay resident after they are
    // freed (measured: the shell's peak resident memory 30 MB above the bare engine's after a
    // few 3 MiB calls). A fixed threshold keeps large buffers in their own mappings, returned to
    // the system the moment they are freed. At 128 KiB it also sent the toolkit's and the
    // engine's start-up allocations to mmap and cost about 150 ms of start-up; at 1 MiB the
    // memory gain is the same and the start-up cost is gone. The few large buffers worth reusing
    // from one call to the next are kept, bounded, by core/base/large_buffers.h instead.
    mallopt(M_MMAP_THRESHOLD, 1024 * 1024);

    // Never destroyed, like the application that uses it.
    auto* platform = new ui::GtkPlatform;  // NOLINT(cppcoreguidelines-owning-memory)
    return application::runShell(argc, argv, *platform, [] { return gtk_init_check() != FALSE; });
}
