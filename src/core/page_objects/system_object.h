// The runtime's System object (object 8): dark-mode preference, the environment record, the
// capabilities record and the flag map. It needs no target window.
#pragma once

#include <functional>
#include <optional>
#include <string>

#include "core/bridge/runtime_dispatcher.h"
#include "core/log/build_info.h"
#include "core/startup/env_lookup.h"

namespace ruvo::page_objects {

struct Capabilities {
    bool hasNativeDrag = false;
    int gtkVersion = 0;
    std::string webkitVersion;
};

struct SystemObjectSources {
    log::ToolkitVersions compiled;  // versions built against
    log::ToolkitVersions runtime;   // versions running with
    // False before the platform application exists: dark mode then answers false.
    std::function<bool()> applicationExists;
    // The dark-mode query; the default asks the desktop's settings portal on the session bus.
    std::function<bool()> prefersDark;
    // The capabilities record, filled when the window is created; nullopt before.
    std::function<std::optional<Capabilities>()> capabilities;
    startup::EnvLookup env;  // default: the process environment
    std::string osReleasePath = "/etc/os-release";
};

// The environment record ("OS", "Arch", "Debug", "OSInfo", "PlatformInfo").
json::OrderedJson environmentRecord(const SystemObjectSources& sources);

// Asks "org.freedesktop.portal.Settings.Read" for the appearance colour scheme; true only for
// the value 1 (prefer dark). Any failure answers false.
bool portalPrefersDark();

bridge::ObjectHandler makeSystemHandler(SystemObjectSources sources);

}  // namespace ruvo::page_objects
