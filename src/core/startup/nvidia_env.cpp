/*
 * Switches a renderer off through the environment when a module path exists; a stat() failure of
 * whatever cause counts as absent.
 */
#include "core/startup/nvidia_env.h"

#include <sys/stat.h>

#include <cstdlib>

#include "core/startup/env_lookup.h"

namespace ruvo::startup {

bool applyNvidiaWorkaround(const std::string& modulePath) {
    if (!processEnv()("WEBKIT_DISABLE_DMABUF_RENDERER").empty()) return false;
    struct stat st {};
    if (::stat(modulePath.c_str(), &st) != 0) return false;
    return ::setenv("WEBKIT_DISABLE_DMABUF_RENDERER", "1", 1) == 0;
}

}  // namespace ruvo::startup
