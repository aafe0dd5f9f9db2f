// Where a download from the page is saved, and what the person is told about it: the choices a
// browser makes, kept apart from the engine so they can be tested without one.
#pragma once

#include <functional>
#include <string>

#include "core/base/result.h"
#include "core/services/config_dir.h"

namespace ruvo::services {

// The folder downloads go to: the desktop's download folder (`xdgDownloadDir`, as the user's
// special folders name it; "" when none is configured), else the home folder. A configured
// folder that does not exist yet is created (0700), as browsers do; failing that, the download
// fails rather than landing somewhere the person would not look.
Result<std::string> downloadFolder(const std::string& xdgDownloadDir, const EnvLookup& env);

// The file name a download may take from what the server or the page suggested: its last path
// element, without control characters or leading dots (a download never hides itself or lands
// as "." or ".."); "download" when nothing usable is left.
std::string safeDownloadName(const std::string& suggested);

// `folder`/`name`, or the first of "name (2).ext", "name (3).ext", ... for which `exists` is
// false, so that a download never replaces a file the person already has.
std::string uniqueDownloadPath(const std::string& folder, const std::string& name,
                               const std::function<bool(const std::string&)>& exists);

// The desktop notification for a download: its title and body.
struct DownloadNotice {
    std::string title;
    std::string body;
};
// A download saved at `path`.
DownloadNotice downloadSavedNotice(const std::string& path);
// A download that failed; `name` is the file it was to become ("" when none was chosen yet).
DownloadNotice downloadFailedNotice(const std::string& name, const std::string& reason);

}  // namespace ruvo::services
