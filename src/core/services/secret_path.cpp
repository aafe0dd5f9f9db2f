#include "core/services/secret_path.h"

#include <vector>

#include "core/services/file_ops.h"

namespace ruvo::services {

std::string baseName(std::string_view key) {
    if (key.empty()) return ".";
    while (!key.empty() && key.back() == '/') key.remove_suffix(1);
    if (key.empty()) return "/";
    const auto slash = key.rfind('/');
    return std::string(slash == std::string_view::npos ? key : key.substr(slash + 1));
}

std::string cleanPath(std::string_view path) {
    if (path.empty()) return ".";
    const bool rooted = path.front() == '/';
    std::vector<std::string_view> parts;
    size_t i = 0;
    while (i <= path.size()) {
        size_t end = path.find('/', i);
        if (end == std::string_view::npos) end = path.size();
        const std::string_view part = path.substr(i, end - i);
        i = end + 1;
        if (part.empty() || part == ".") continue;
        if (part == "..") {
            if (!parts.empty() && parts.back() != "..")
                parts.pop_back();
            else if (!rooted)
                parts.push_back(part);
            continue;  // ".." at the root stays at the root
        }
        parts.push_back(part);
    }
    std::string out = rooted ? "/" : "";
    for (size_t k = 0; k < parts.size(); ++k) {
        if (k > 0) out += '/';
        out.append(parts[k]);
    }
    return out.empty() ? "." : out;
}

std::string secretsDir(std::string_view configDir) {
    return cleanPath(std::string(configDir) + "/ruvo/secrets");
}

std::optional<std::string> secretFile(std::string_view configDir, std::string_view key) {
    const std::string base = baseName(key);
    // The file system reads a name only up to a NUL byte, so "..\0x" would open the parent
    // directory and "k\0x" the file of key "k": such a key names no file of its own.
    if (base == "." || base == ".." || base == "/" || base.starts_with(kTempPrefix) ||
        base.find('\0') != std::string::npos)
        return std::nullopt;
    return cleanPath(std::string(configDir) + "/ruvo/secrets/" + base);
}

}  // namespace ruvo::services
