/*
 * Sets a WebKit renderer switch in the process environment when modulePath exists.
 */
#include "core/app/nvidia_env.h"

#include <sys/stat.h>

#include <cstdlib>

namespace ruvo::startup {

bool applyNvidiaWorkaround(const std::string& modulePath) {
    const char* current = std::getenv("WEBKIT_DISABLE_DMABUF_RENDERER");
    if (current != nullptr && current[0] != '\0') return false;
    struct stat st {};
    if (::stat(modulePath.c_str(), &st) != 0) return false;
    // Overwrite must be 1: a variable set but empty gets this far, and 0 would leave it empty.
    return ::setenv("WEBKIT_DISABLE_DMABUF_RENDERER", "1", 1) == 0;
}

}  // namespace ruvo::startup
