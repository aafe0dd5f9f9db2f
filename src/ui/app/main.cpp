// The shell's entry point: choose the server, read the capture flag, build the application and
// its window on the server's web UI, and run until the window closes.
#include <gtk/gtk.h>
#include <malloc.h>

#include <cstdio>
#include <string>
#include <vector>

#include "core/application/application.h"
#include "core/application/quick_capture.h"
#include "core/log/log.h"
#include "core/services/services_registration.h"
#include "core/startup/activation_token.h"
#include "core/startup/capture_flag.h"
#include "core/startup/embedded_ui.h"
#include "core/startup/env_lookup.h"
#include "core/startup/info_request.h"
#include "core/startup/nvidia_env.h"
#include "core/startup/server_choice.h"
#include "core/tasks/gui_thread.h"
#include "core/window/window_settings.h"
#include "ui/app/gtk_platform.h"

int main(int argc, char** argv) {
    using namespace ruvo;

    // Before anything else: these must answer without a display, a bus or the lock, and must
    // never be handed to a running shell.
    if (const startup::InfoRequest info = startup::infoRequested(argc, argv); info != startup::InfoRequest::None) {
        const std::string text = info == startup::InfoRequest::Help ? startup::helpText() : startup::versionText();
        std::fputs(text.c_str(), stdout);
        return std::fflush(stdout) == 0 ? 0 : 1;
    }

    startup::applyNvidiaWorkaround();
    markGuiThread();
    // Request bodies and answers of several megabytes pass through the bridge. glibc raises its
    // mmap threshold each time such a buffer is freed, after which the next ones come from the
    // heap arenas of whichever worker thread served them, and stay resident after they are
    // freed (measured: the shell's peak resident memory 30 MB above the bare engine's after a
    // few 3 MiB calls). A fixed threshold keeps large buffers in their own mappings, returned to
    // the system the moment they are freed. At 128 KiB it also sent the toolkit's and the
    // engine's start-up allocations to mmap and cost about 150 ms of start-up; at 1 MiB the
    // memory gain is the same and the start-up cost is gone.
    mallopt(M_MMAP_THRESHOLD, 1024 * 1024);

    const startup::ServerChoice server = startup::serverURL();
    const bool capture = startup::captureRequested(startup::argsAfterProgram(argc, argv));

    application::AppSettings settings;
    settings.name = "ruvo";
    settings.description = "A personal operating system";
    settings.argv.assign(argv, argv + argc);
    settings.bindServices = services::bindShellServices;
    instance::SingleInstanceSettings single;
    single.uniqueId = RUVO_UNIQUE_ID;
    single.exitCode = 0;
    // Only a second launch sends this: it shows no window, so the running shell needs the token
    // its launcher gave it to be allowed to bring its own window forward. GTK has already taken
    // the token out of the environment, hence the environment as the process started.
    single.additionalData = startup::launchActivationData(startup::initialProcessEnv());
    single.onSecondLaunch = [](const std::vector<std::string>& args, const std::string& workingDir,
                               const std::map<std::string, std::string>& data) {
        application::quickCapture(args, workingDir, data, [] {
            application::Application* app = application::Application::instance();
            return app ? app->currentWindow() : nullptr;
        });
    };
    settings.singleInstance = std::move(single);

    if (startup::assets().present()) {
        log::shell().debug("a frontend is embedded but unused; the UI is served by ruvod",
                           {{"reason", std::string("same-origin auth")}});
    }

    const std::string url = startup::windowURL(server.url, capture);

    // Never destroyed, like the application that uses it.
    auto* platform = new ui::GtkPlatform;  // NOLINT(cppcoreguidelines-owning-memory)
    application::Application& app = application::Application::create(std::move(settings), *platform);

    // A second launch has ended inside create(); only the shell that shows a window needs a
    // display, so the check comes after it.
    if (!gtk_init_check()) {
        const startup::EnvLookup env = startup::processEnv();
        const std::string display = env("DISPLAY");
        const std::string which = !display.empty() ? display : env("WAYLAND_DISPLAY");
        log::shell().fatal(Error("cannot open display: " +
                                 (which.empty() ? std::string("neither DISPLAY nor WAYLAND_DISPLAY is set") : which)));
    }

    app.newWindow(mainWindowSettings(url));

    log::shell().info("ruvo shell starting", {{"version", std::string(RUVO_VERSION)},
                                              {"server", server.url},
                                              {"server_from", server.from},
                                              {"ui", std::string("from server")}});

    if (Status s = app.run(); !s.ok()) log::shell().fatal(Error(s.error().text()));
    return 0;
}
