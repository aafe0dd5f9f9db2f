/*
 * Build facts become log attributes here from macros fixed at compile time, and platform facts
 * from an os-release file read at call time plus version numbers the caller supplies. Each logging
 * function builds its attribute list and hands it to the logger as one record.
 */
#include "core/log/build_info.h"

#include <cstdio>

// Passed by the build; the fallbacks keep a stray compile of this file honest about what it
// does not know.
#ifndef RUVO_VERSION
#define RUVO_VERSION "unknown"
#endif
#ifndef RUVO_COMPILER
#define RUVO_COMPILER "unknown"
#endif
#ifndef RUVO_BUILD_TYPE
#define RUVO_BUILD_TYPE "unknown"
#endif
#ifndef RUVO_SYSTEM
#define RUVO_SYSTEM "unknown"
#endif
#ifndef RUVO_ARCH
#define RUVO_ARCH "unknown"
#endif

namespace ruvo::log {

namespace {

// Three ints take at most 11 characters each, so with two dots and the terminator 36 of the 48
// bytes suffice; 4, 14, 2 gives "4.14.2".
std::string versionText(const LibraryVersion& v) {
    char buf[48];
    std::snprintf(buf, sizeof buf, "%d.%d.%d", v.major, v.minor, v.micro);
    return buf;
}

}  // namespace

Attrs buildInfoAttrs() {
    return {
        {"Quarn", std::string(RUVO_VERSION)},         {"Compiler", std::string(RUVO_COMPILER)},
        {"build_type", std::string(RUVO_BUILD_TYPE)}, {"cxx_standard", int64_t{__cplusplus}},
        {"system", std::string(RUVO_SYSTEM)},         {"arch", std::string(RUVO_ARCH)},
    };
}

void logBuildInfo(Logger& log) {
    log.infoAsync("Build Info:", buildInfoAttrs());
}

Attrs platformInfoAttrs(const OsRelease& os, const ToolkitVersions& versions) {
    return {
        {"ID", os.id},
        {"Name", os.name},
        {"Version", os.version},
        {"Branding", os.branding},
        {"GTK", versionText(versions.gtk)},
        {"WebKitGTK", versionText(versions.webkit)},
    };
}

// The failure line goes through error(), which writes on the calling thread, while the success
// line may be left to the background runner.
void logPlatformInfo(Logger& log, const ToolkitVersions& versions, const std::string& osReleasePath) {
    Result<OsRelease> os = readOsRelease(osReleasePath);
    if (!os.ok()) {
        log.error(Error::wrap("error getting OS info: ", os.error()).text());
        return;
    }
    log.infoAsync("Platform Info:", platformInfoAttrs(*os, versions));
}

}  // namespace ruvo::log
