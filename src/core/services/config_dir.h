// Where the user's configuration lives, found afresh from the environment on every use.
#pragma once

#include <functional>
#include <string>

#include "core/base/result.h"
#include "core/startup/env_lookup.h"

namespace ruvo::services {

// The process-wide environment lookup (an empty value counts as unset).
using startup::EnvLookup;

// $XDG_CONFIG_HOME when set (it must be absolute), else $HOME/.config. Fails with
// "path in $XDG_CONFIG_HOME is relative" or "neither $XDG_CONFIG_HOME nor $HOME are defined".
Result<std::string> locateConfigDir(const EnvLookup& env);

// The base folder a desktop names in `variable` ($XDG_CONFIG_HOME, $XDG_DATA_HOME, ...) when it
// is set (it must be absolute), else `homeDefault` under $HOME, with the errors above for that
// variable.
Result<std::string> locateXdgDir(const EnvLookup& env, const std::string& variable, const std::string& homeDefault);

}  // namespace ruvo::services
