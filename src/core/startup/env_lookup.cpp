/*
 * Builds the three lookup functions that start-up reads variables through. One asks getenv() on
 * each call and so sees later changes; the other two answer from a map captured when they were
 * made.
 */
#include "core/startup/env_lookup.h"

#include <cstdlib>
#include <fstream>
#include <iterator>

namespace ruvo::startup {

EnvLookup processEnv() {
    return [](const std::string& name) {
        const char* v = std::getenv(name.c_str());
        return v != nullptr ? std::string(v) : std::string();
    };
}

EnvLookup initialProcessEnv() {
    // NUL-separated NAME=value entries, exactly as the process was started.
    std::ifstream file("/proc/self/environ", std::ios::binary);
    const std::string block((std::istreambuf_iterator<char>(file)), std::istreambuf_iterator<char>());
    std::map<std::string, std::string> vars;
    for (size_t start = 0; start < block.size();) {
        size_t end = block.find('\0', start);
        // A last entry without its NUL still counts: end becomes the block's size, start then
        // passes it and the loop stops.
        if (end == std::string::npos) end = block.size();
        const std::string entry = block.substr(start, end - start);
        // The split is at the first '=', so "A=b=c" gives A the value "b=c".
        const size_t eq = entry.find('=');
        // The first of duplicate names wins, as getenv() would have answered.
        if (eq != std::string::npos) vars.emplace(entry.substr(0, eq), entry.substr(eq + 1));
        start = end + 1;
    }
    return fixedEnv(std::move(vars));
}

EnvLookup fixedEnv(std::map<std::string, std::string> vars) {
    return [vars = std::move(vars)](const std::string& name) {
        auto it = vars.find(name);
        return it != vars.end() ? it->second : std::string();
    };
}

}  // namespace ruvo::startup
