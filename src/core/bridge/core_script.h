// The bootstrap script run in every loaded page before the page's runtime library arrives. It
// installs the page's half of the bridge: the global window._quarn with its flags, the invoke
// function that posts to the "external" message handler, the build's environment, and the
// window's settings, then fires "quarn:runtime-config-ready" once the current task is done.
#pragma once

#include <string>

#include "core/json/classic_json.h"

namespace ruvo::bridge {

// The platform names the page sees, in the runtime library's vocabulary.
inline constexpr const char* kPlatformOS = "linux";
#if defined(__x86_64__)
inline constexpr const char* kPlatformArch = "amd64";
#elif defined(__aarch64__)
inline constexpr const char* kPlatformArch = "arm64";
#elif defined(__i386__)
inline constexpr const char* kPlatformArch = "386";
#else
inline constexpr const char* kPlatformArch = "unknown";
#endif
// This build carries the debug profile: the page's environment reports it.
inline constexpr bool kDebugBuild = true;

struct CoreScriptSettings {
    json::Json flags = json::Json::object();  // the application's flag map; empty in this shell
    bool enableFileDrop = false;
    bool frameless = false;
    bool resizable = true;
};

std::string buildCoreScript(const CoreScriptSettings& settings);

}  // namespace ruvo::bridge
