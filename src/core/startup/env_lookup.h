// Reading the environment through a function, so start-up decisions can be tested without
// touching the test process's own environment.
#pragma once

#include <functional>
#include <map>
#include <string>

namespace ruvo::startup {

// The value of a variable, or empty text when it is unset (start-up never needs to tell the two
// apart: an empty value counts as unset everywhere it reads one).
using EnvLookup = std::function<std::string(const std::string& name)>;

// Reads the process environment.
EnvLookup processEnv();

// Reads the environment the process was started with (/proc/self/environ), whatever has been
// unset since. GTK takes the launcher's DESKTOP_STARTUP_ID and XDG_ACTIVATION_TOKEN out of the
// environment in a library constructor, before main() runs, so that child processes do not
// inherit them; a second launch still needs them to pass on. Empty when the file cannot be read.
EnvLookup initialProcessEnv();

// Reads a fixed table (tests).
EnvLookup fixedEnv(std::map<std::string, std::string> vars);

}  // namespace ruvo::startup
