// One shell per desktop session. The first launch takes a well-known name on the session bus and
// listens for hand-offs; a later launch finds the name taken, sends its command line and working
// directory to the owner and ends.
#pragma once

#include <array>
#include <cstdint>
#include <functional>
#include <map>
#include <string>
#include <vector>

#include "core/base/result.h"
#include "core/instance/handoff_message.h"
#include "core/instance/handoff_seal.h"

namespace ruvo::instance {

struct SingleInstanceSettings {
    // Reverse-DNS identifier fixed at build time; the bus names derive from it.
    std::string uniqueId;
    // Called on the listener thread, one hand-off at a time, for every message received.
    std::function<void(const std::vector<std::string>& args, const std::string& workingDir,
                       const std::map<std::string, std::string>& data)>
        onSecondLaunch;
    // The status a second launch ends with, whether the hand-off worked or not.
    int exitCode = 0;
    std::map<std::string, std::string> additionalData;
    // All zero: payloads are plain JSON. Anything else: payloads are sealed with AES-256-GCM.
    std::array<uint8_t, 32> key{};
};

// Takes the single-instance lock. Returns OK when this process now holds it: the hand-off object
// is exported, the listener runs, and the connection stays open until the process ends.
// When another shell holds it, sends it the hand-off and ends this process with
// settings.exitCode; a failed hand-off is logged first as "failed to notify first instance: …".
// Any other failure (empty identifier, no session bus, a refused name or export) is returned;
// the caller treats it as fatal.
Status acquireOrHandOff(const SingleInstanceSettings& settings, const std::vector<std::string>& argv);

// The payload a second launch sends: the encoded message, sealed when a key is configured.
Result<std::string> buildPayload(const SingleInstanceSettings& settings, const std::vector<std::string>& argv,
                                 const std::string& workingDir);

// Builds the payload from argv and the current directory and delivers it to the owner of the
// lock over a new connection. OK means the owner has queued it.
Status notifyFirstInstance(const SingleInstanceSettings& settings, const std::vector<std::string>& argv);

// The current working directory, or "" when it cannot be determined.
std::string currentWorkingDir();

}  // namespace ruvo::instance
