#include "core/services/config_dir.h"

namespace ruvo::services {

Result<std::string> locateXdgDir(const EnvLookup& env, const std::string& variable, const std::string& homeDefault) {
    const std::string xdg = env(variable);
    if (!xdg.empty()) {
        // A relative value would make the location depend on the working directory; $HOME is
        // deliberately not consulted then, so the mistake shows instead of being papered over.
        if (xdg[0] != '/') return Error("path in $" + variable + " is relative");
        return xdg;
    }
    const std::string home = env("HOME");
    if (!home.empty()) return home + "/" + homeDefault;
    return Error("neither $" + variable + " nor $HOME are defined");
}

Result<std::string> locateConfigDir(const EnvLookup& env) {
    return locateXdgDir(env, "XDG_CONFIG_HOME", ".config");
}

}  // namespace ruvo::services
