// Where the user's configuration lives, found afresh from the environment on every use.
#pragma once

#include <functional>
#include <string>

#include "core/base/result.h"

namespace ruvo::services {

// The value of an environment variable; empty text when it is unset (an empty value counts as
// unset wherever the services read one).
using EnvLookup = std::function<std::string(const std::string& name)>;

// Reads the process environment at the moment of each call.
EnvLookup processEnvironment();

// $XDG_CONFIG_HOME when set (it must be absolute), else $HOME/.config. Fails with
// "path in $XDG_CONFIG_HOME is relative" or "neither $XDG_CONFIG_HOME nor $HOME are defined".
Result<std::string> locateConfigDir(const EnvLookup& env);

}  // namespace ruvo::services
