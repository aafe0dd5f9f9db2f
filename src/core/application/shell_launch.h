// How the shell starts: what main() decides besides the toolkit calls. Which answer the
// command line asks for before anything else, which server the window shows, the application
// and single-instance settings, the main window's URL, the start-up log line and the text of
// the fatal error when no display can be opened. main() keeps only what must touch the process
// or the toolkit itself, and hands its toolkit's init to runShell.
#pragma once

#include <cstdio>
#include <functional>
#include <optional>
#include <string>

#include "core/application/application.h"
#include "core/application/platform.h"
#include "core/startup/env_lookup.h"
#include "core/startup/server_choice.h"

namespace ruvo::application {

// For "--help" and "--version" (see startup::infoRequested): writes the text to `out` and
// returns the process's exit status, 0, or 1 when the text could not be written. Nothing when
// the command line asks for neither. Needs no display, bus or lock, and so runs first.
std::optional<int> answerInfoRequest(int argc, const char* const* argv, std::FILE* out = stdout);

// What the shell is started with, decided before the application exists.
struct ShellLaunch {
    startup::ServerChoice server;
    // The server's URL, opening the capture view when the command line carries the flag.
    std::string windowUrl;
    AppSettings settings;
};

// Chooses the server from `env`, reads the capture flag from the arguments after the program,
// and fills in the application's settings: the full command line, the shell's services and the
// single-instance lock, whose second launch hands over the activation token found in
// `initialEnv` and whose running shell answers a hand-off with application::quickCapture.
ShellLaunch planShellLaunch(int argc, const char* const* argv, const startup::EnvLookup& env,
                            const startup::EnvLookup& initialEnv);

// "cannot open display: " and DISPLAY, else WAYLAND_DISPLAY, else the note that neither is set.
std::string displayErrorText(const startup::EnvLookup& env);

// Builds the application on `platform`, calls `openDisplay` (the toolkit's init; false when no
// display can be opened, which is fatal), shows the main window and runs until the application
// quits. Returns the process's exit status; any failure ends the process with a fatal line.
// A second launch ends inside, before `openDisplay`: only the shell that shows a window needs a
// display.
int runShell(int argc, const char* const* argv, Platform& platform, const std::function<bool()>& openDisplay);

}  // namespace ruvo::application
