#include "core/application/quick_capture.h"

#include "core/log/log.h"
#include "core/startup/activation_token.h"
#include "core/startup/capture_flag.h"

namespace ruvo::application {

void quickCapture(const std::vector<std::string>& args, const std::string& /*workingDir*/,
                  const std::map<std::string, std::string>& data, const CurrentWindowFn& currentWindow) {
    log::shell().info("second instance", {{"args", args}});
    focusWindow(startup::captureRequested(args), startup::activationToken(data), currentWindow);
}

void focusWindow(bool capture, const std::string& activationToken, const CurrentWindowFn& currentWindow) {
    if (!currentWindow) return;
    const std::shared_ptr<Window> window = currentWindow();
    // A hand-off that arrives before the main window exists has nothing to act on, and is
    // deliberately not kept for later.
    if (!window) return;
    window->restore();
    window->focus(activationToken);
    if (capture) window->executeScript(kCaptureScript);
}

}  // namespace ruvo::application
