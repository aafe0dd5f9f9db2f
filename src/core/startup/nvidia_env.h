// Rendering workaround for machines with the NVIDIA kernel module, applied first thing in main.
#pragma once

#include <string>

namespace ruvo::startup {

inline constexpr const char* kNvidiaModulePath = "/sys/module/nvidia";

// Sets WEBKIT_DISABLE_DMABUF_RENDERER=1 in the process environment when it is unset or empty and
// `modulePath` exists: the web engine's DMA-BUF renderer shows blank or corrupt pages with the
// proprietary driver. A value the user set, even "0", is left alone. Must run before any thread
// starts (setenv is not thread-safe) and before the web engine is loaded. Returns whether it
// set the variable.
bool applyNvidiaWorkaround(const std::string& modulePath = kNvidiaModulePath);

}  // namespace ruvo::startup
