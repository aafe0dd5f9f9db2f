// The window layer's two start-up lines about the build and the platform ("Build Info:",
// "Platform Info:"), written through the info shorthand so construction does not wait for them.
#pragma once

#include <string>

#include "core/log/log.h"
#include "core/log/os_release.h"

namespace ruvo::log {

struct LibraryVersion {
    int major = 0;
    int minor = 0;
    int micro = 0;
};

// The toolkit versions the executable was built against. The core never sees the toolkit's
// headers, so the UI layer fills this from GTK_*_VERSION and WEBKIT_*_VERSION.
struct ToolkitVersions {
    LibraryVersion gtk;
    LibraryVersion webkit;
};

// "Quarn" and "Compiler" first, then the build settings recorded at compile time.
Attrs buildInfoAttrs();
void logBuildInfo(Logger& log);

// "ID", "Name", "Version", "Branding", "GTK", "WebKitGTK".
Attrs platformInfoAttrs(const OsRelease& os, const ToolkitVersions& versions);
// Writes "Platform Info:", or, when the os-release file is missing, the error line
// "error getting OS info: unable to read system information" instead.
void logPlatformInfo(Logger& log, const ToolkitVersions& versions, const std::string& osReleasePath = kOsReleasePath);

}  // namespace ruvo::log
