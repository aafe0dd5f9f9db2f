#include "core/services/config_dir.h"

namespace ruvo::services {

Result<std::string> locateConfigDir(const EnvLookup& env) {
    const std::string xdg = env("XDG_CONFIG_HOME");
    if (!xdg.empty()) {
        // A relative value would make the location depend on the working directory; $HOME is
        // deliberately not consulted then, so the mistake shows instead of being papered over.
        if (xdg[0] != '/') return Error("path in $XDG_CONFIG_HOME is relative");
        return xdg;
    }
    const std::string home = env("HOME");
    if (!home.empty()) return home + "/.config";
    return Error("neither $XDG_CONFIG_HOME nor $HOME are defined");
}

}  // namespace ruvo::services
