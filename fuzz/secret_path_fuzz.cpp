// Fuzz target for the secrets key-to-path reduction: whatever the key, the file it names is a
// direct child of the secrets directory, never the directory itself, its parent or a path that
// climbs out of it.
#include <cstdint>
#include <string>
#include <string_view>

#include "core/services/secret_path.h"
#include "fuzz_check.h"

using namespace ruvo;
using ruvo::fuzz::check;

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    const std::string_view key(reinterpret_cast<const char*>(data), size);
    for (const std::string_view configDir : {"/home/u/.config", "/home/u/.config/", "rel/cfg", "/"}) {
        const std::string dir = services::secretsDir(configDir);
        const auto file = services::secretFile(configDir, key);
        if (!file) continue;
        check(file->size() > dir.size() + 1, "the file is longer than the directory");
        check(file->compare(0, dir.size(), dir) == 0, "the file starts with the secrets directory");
        check((*file)[dir.size()] == '/', "the directory is followed by a separator");
        const std::string name = file->substr(dir.size() + 1);
        check(name.find('/') == std::string::npos, "the file is a direct child of the directory");
        check(name != "." && name != "..", "the name is never . or ..");
        check(name.find('\0') == std::string::npos, "no NUL byte in the name");
        check(services::cleanPath(*file) == *file, "the path is already clean");
    }
    return 0;
}
