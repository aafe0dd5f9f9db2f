#include "core/startup/activation_token.h"

namespace ruvo::startup {

std::map<std::string, std::string> launchActivationData(const EnvLookup& env) {
    // The Wayland token comes first: a launcher that sets both means the compositor's one.
    for (const char* name : {"XDG_ACTIVATION_TOKEN", "DESKTOP_STARTUP_ID"}) {
        std::string token = env(name);
        if (!token.empty()) return {{kActivationTokenKey, std::move(token)}};
    }
    return {};
}

std::string activationToken(const std::map<std::string, std::string>& data) {
    const auto it = data.find(kActivationTokenKey);
    return it == data.end() ? std::string() : it->second;
}

}  // namespace ruvo::startup
