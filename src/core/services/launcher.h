// Hands a URL to the desktop's opener program, xdg-open, without waiting for it.
#pragma once

#include <functional>
#include <string>

#include "core/base/result.h"
#include "core/services/config_dir.h"

namespace ruvo::services {

// Starts the opener for an already validated URL. Failing means nothing was started.
using Launcher = std::function<Status(const std::string& url)>;

// Looks `program` up in the directories of $PATH, read afresh on each call. Relative entries
// (".", the empty entry) are never used: a program found only there fails with
// `exec: "<program>": cannot run executable found relative to current directory`; one found
// nowhere with `exec: "<program>": executable file not found in $PATH`.
Result<std::string> findInPath(const std::string& program, const EnvLookup& env);

// Starts `path` with argv {argv0, arg}: stdin, stdout and stderr on /dev/null, no other
// descriptors, default signal handling, the shell's environment, working directory and
// process group. Returns once the process runs; a detached thread per child waits for it, so
// no ended child is left behind. Returns the child's pid.
Result<int> startDetached(const std::string& path, const std::string& argv0, const std::string& arg);

// The opener: xdg-open found through $PATH, given the URL as its only argument.
Launcher xdgOpenLauncher(EnvLookup env = {});

}  // namespace ruvo::services
