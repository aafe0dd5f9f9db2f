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

// Reads a fixed table (tests).
EnvLookup fixedEnv(std::map<std::string, std::string> vars);

}  // namespace ruvo::startup
