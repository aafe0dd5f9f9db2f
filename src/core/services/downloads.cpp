#include "core/services/downloads.h"

#include <glib.h>

#include <array>
#include <string_view>

#include "core/base/glib_ptr.h"
#include "core/services/file_ops.h"

namespace ruvo::services {

namespace {

// Extensions that belong together, so "data.tar.gz" becomes "data (2).tar.gz", not
// "data.tar (2).gz".
constexpr std::array<std::string_view, 5> kDoubleExtensions = {".tar.gz", ".tar.bz2", ".tar.xz", ".tar.zst", ".tar.lz"};

// Where the extension starts in `name` (its size when there is none). A name that is all
// extension (".profile" cannot happen here, leading dots are gone) keeps it whole.
size_t extensionStart(const std::string& name) {
    for (std::string_view ext : kDoubleExtensions) {
        if (name.size() > ext.size() && name.compare(name.size() - ext.size(), ext.size(), ext) == 0) {
            return name.size() - ext.size();
        }
    }
    const size_t dot = name.rfind('.');
    return dot == std::string::npos || dot == 0 ? name.size() : dot;
}

std::string baseName(const std::string& path) {
    const size_t slash = path.rfind('/');
    return slash == std::string::npos ? path : path.substr(slash + 1);
}

}  // namespace

Result<std::string> downloadFolder(const std::string& xdgDownloadDir, const EnvLookup& env) {
    if (!xdgDownloadDir.empty()) {
        if (Status made = makeDirectories(xdgDownloadDir, 0700); !made.ok()) {
            return Error::wrap("download folder: ", made.error());
        }
        return xdgDownloadDir;
    }
    const std::string home = env("HOME");
    if (home.empty()) return Error("download folder: neither a download folder nor $HOME is defined");
    return home;
}

std::string safeDownloadName(const std::string& suggested) {
    // Both separators: a name suggested by a page may come from any system.
    const size_t cut = suggested.find_last_of("/\\");
    std::string name = cut == std::string::npos ? suggested : suggested.substr(cut + 1);
    // A name of valid UTF-8 only, so the file name, the log line and the notification agree.
    GUnique<char> valid(g_utf8_make_valid(name.data(), static_cast<gssize>(name.size())));
    name = valid.get();
    std::string clean;
    for (unsigned char c : name) {
        if (c < 0x20 || c == 0x7f) continue;
        clean += static_cast<char>(c);
    }
    const size_t first = clean.find_first_not_of(". ");
    clean = first == std::string::npos ? "" : clean.substr(first);
    while (!clean.empty() && clean.back() == ' ') clean.pop_back();
    return clean.empty() ? "download" : clean;
}

std::string uniqueDownloadPath(const std::string& folder, const std::string& name,
                               const std::function<bool(const std::string&)>& exists) {
    const std::string dir = !folder.empty() && folder.back() == '/' ? folder : folder + "/";
    std::string candidate = dir + name;
    const size_t ext = extensionStart(name);
    for (int n = 2; exists(candidate); ++n) {
        candidate = dir + name.substr(0, ext) + " (" + std::to_string(n) + ")" + name.substr(ext);
    }
    return candidate;
}

DownloadNotice downloadSavedNotice(const std::string& path) {
    const size_t slash = path.rfind('/');
    const std::string folder = slash == std::string::npos || slash == 0 ? "/" : path.substr(0, slash);
    return {"Download finished", baseName(path) + " was saved in " + folder};
}

DownloadNotice downloadFailedNotice(const std::string& name, const std::string& reason) {
    const std::string what = name.empty() ? "A download" : baseName(name);
    return {"Download failed", what + " could not be saved: " + reason};
}

}  // namespace ruvo::services
