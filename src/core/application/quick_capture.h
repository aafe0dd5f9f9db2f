// What the running shell does when the shell is launched again: bring its window back to the
// front and, when the new launch asked for quick capture, switch the page to its capture view.
#pragma once

#include <functional>
#include <map>
#include <memory>
#include <string>
#include <vector>

#include "core/window/window.h"

namespace ruvo::application {

// Returns the current window (the active one, else the main one), or null when there is none.
// An empty function stands for "no application object yet".
using CurrentWindowFn = std::function<std::shared_ptr<Window>()>;

// The script that opens the page's capture view on a running shell.
inline constexpr const char* kCaptureScript = "location.hash = 'capture';";

// The second-launch handler: logs "second instance" with the received arguments and focuses
// the current window, with the launch's activation token when the data carries one, and with
// the capture view when the arguments carry the capture flag. Runs on the single-instance
// listener thread; the working directory and any other data are unused.
void quickCapture(const std::vector<std::string>& args, const std::string& workingDir,
                  const std::map<std::string, std::string>& data, const CurrentWindowFn& currentWindow);

// Restores and focuses the current window (with `activationToken` when not empty), each step
// finished on the GUI thread before the next; with `capture`, then runs the capture script
// (queued until the page is ready, never waited for). Does nothing when there is no window yet.
void focusWindow(bool capture, const std::string& activationToken, const CurrentWindowFn& currentWindow);

}  // namespace ruvo::application
