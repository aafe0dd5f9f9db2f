/*
 * Builds the lookups start-up reads variables through: one asks the process at each call, the
 * other searches its own table.
 */
#include "core/app/env_lookup.h"

#include <cstdlib>

namespace ruvo::startup {

EnvLookup processEnv() {
    return [](const std::string& name) {
        const char* v = std::getenv(name.c_str());
        return v != nullptr ? std::string(v) : std::string();
    };
}

EnvLookup fixedEnv(std::map<std::string, std::string> vars) {
    // The table moves into the closure, so the lookup outlives this call.
    return [vars = std::move(vars)](const std::string& name) {
        auto it = vars.find(name);
        return it != vars.end() ? it->second : std::string();
    };
}

}  // namespace ruvo::startup
