// Where the shell keeps the data a person expects to outlive a restart (the web view's cookies),
// found afresh from the environment on every use, like the configuration folder.
#pragma once

#include <string>

#include "core/base/result.h"
#include "core/services/config_dir.h"

namespace ruvo::services {

// $XDG_DATA_HOME when set (it must be absolute), else $HOME/.local/share. Fails with
// "path in $XDG_DATA_HOME is relative" or "neither $XDG_DATA_HOME nor $HOME are defined".
Result<std::string> locateDataDir(const EnvLookup& env);

// The engine's cookie database: ruvo/cookies.sqlite under the data folder. The folders on the
// way are created owner-only (0700), the ruvo folder is made owner-only when it is not (it also
// holds the engine's site storage), and the file itself is created empty with mode 0600 when it
// is missing, so that the engine's SQLite store, which keeps an existing file's mode for the
// file and its journals, never holds a sign-in cookie in a file other users can read. An
// existing file keeps the mode the person gave it.
Result<std::string> prepareCookieStore(const EnvLookup& env);

}  // namespace ruvo::services
