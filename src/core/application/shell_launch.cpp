#include "core/application/shell_launch.h"

#include <utility>

#include "core/application/quick_capture.h"
#include "core/log/log.h"
#include "core/services/services_registration.h"
#include "core/startup/activation_token.h"
#include "core/startup/capture_flag.h"
#include "core/startup/embedded_ui.h"
#include "core/startup/info_request.h"
#include "core/window/window_settings.h"

namespace ruvo::application {

std::optional<int> answerInfoRequest(int argc, const char* const* argv, std::FILE* out) {
    const startup::InfoRequest info = startup::infoRequested(argc, argv);
    if (info == startup::InfoRequest::None) return std::nullopt;
    const std::string text = info == startup::InfoRequest::Help ? startup::helpText() : startup::versionText();
    std::fputs(text.c_str(), out);
    return std::fflush(out) == 0 ? 0 : 1;
}

ShellLaunch planShellLaunch(int argc, const char* const* argv, const startup::EnvLookup& env,
                            const startup::EnvLookup& initialEnv) {
    ShellLaunch launch;
    launch.server = startup::serverURL(env);
    const bool capture = startup::captureRequested(startup::argsAfterProgram(argc, argv));
    launch.windowUrl = startup::windowURL(launch.server.url, capture);

    AppSettings& settings = launch.settings;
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
    single.additionalData = startup::launchActivationData(initialEnv);
    single.onSecondLaunch = [](const std::vector<std::string>& args, const std::string& workingDir,
                               const std::map<std::string, std::string>& data) {
        quickCapture(args, workingDir, data, [] {
            Application* app = Application::instance();
            return app ? app->currentWindow() : nullptr;
        });
    };
    settings.singleInstance = std::move(single);
    return launch;
}

std::string displayErrorText(const startup::EnvLookup& env) {
    const std::string display = env("DISPLAY");
    const std::string which = !display.empty() ? display : env("WAYLAND_DISPLAY");
    return "cannot open display: " +
           (which.empty() ? std::string("neither DISPLAY nor WAYLAND_DISPLAY is set") : which);
}

int runShell(int argc, const char* const* argv, Platform& platform, const std::function<bool()>& openDisplay) {
    ShellLaunch launch = planShellLaunch(argc, argv, startup::processEnv(), startup::initialProcessEnv());

    if (startup::assets().present()) {
        log::shell().debug("a frontend is embedded but unused; the UI is served by ruvod",
                           {{"reason", std::string("same-origin auth")}});
    }

    Application& app = Application::create(std::move(launch.settings), platform);

    // A second launch has ended inside create(); only the shell that shows a window needs a
    // display, so the check comes after it.
    if (!openDisplay()) log::shell().fatal(Error(displayErrorText(startup::processEnv())));

    app.newWindow(mainWindowSettings(launch.windowUrl));

    log::shell().info("ruvo shell starting", {{"version", std::string(RUVO_VERSION)},
                                              {"server", launch.server.url},
                                              {"server_from", launch.server.from},
                                              {"ui", std::string("from server")}});

    if (Status s = app.run(); !s.ok()) log::shell().fatal(Error(s.error().text()));
    return 0;
}

}  // namespace ruvo::application
