/*
 * An os-release file is read whole into memory and parsed line by line into a struct whose preset
 * defaults stand for whatever was not found.
 */
#include "core/log/os_release.h"

#include <sys/stat.h>

#include <cctype>
#include <cerrno>
#include <fstream>
#include <sstream>

#include "core/base/text.h"

namespace ruvo {

namespace {

std::string_view trimQuotes(std::string_view v) {
    while (!v.empty() && v.front() == '"') v.remove_prefix(1);
    while (!v.empty() && v.back() == '"') v.remove_suffix(1);
    return v;
}

}  // namespace

OsRelease parseOsRelease(std::string_view content) {
    OsRelease info;
    size_t start = 0;
    // With "ID=a" the line ends at 4 and start becomes 5, past the size, which ends the loop. Text
    // ending in a line break yields one last empty line, skipped for having no "=".
    while (start <= content.size()) {
        size_t end = content.find('\n', start);
        if (end == std::string_view::npos) end = content.size();
        const std::string_view line = content.substr(start, end - start);
        start = end + 1;

        const size_t eq = line.find('=');
        if (eq == std::string_view::npos) continue;
        const std::string_view key = line.substr(0, eq);
        const std::string_view value = trimQuotes(line.substr(eq + 1));
        if (key == "ID") {
            info.id = text::asciiLower(value);
        } else if (key == "NAME") {
            info.name = std::string(value);
        } else if (key == "VERSION_ID") {
            info.version = std::string(value);
        } else if (key == "VERSION") {
            info.branding = std::string(value);
        }
    }
    return info;
}

Result<OsRelease> readOsRelease(const std::string& path) {
    struct stat st {};
    // Only ENOENT is an error; another stat failure, such as a denied directory, falls through to
    // the open below and ends in the defaults.
    if (::stat(path.c_str(), &st) != 0 && errno == ENOENT) {
        return Error("unable to read system information");
    }
    std::ifstream in(path, std::ios::binary);
    if (!in) return OsRelease{};
    std::ostringstream text;
    text << in.rdbuf();
    // An empty file sets failbit on the output stream, not badbit on this one, so it is parsed as
    // empty text.
    if (in.bad()) return OsRelease{};
    return parseOsRelease(text.str());
}

}  // namespace ruvo
