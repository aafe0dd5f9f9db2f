/*
 * Finds the capture flag in launch arguments and marks the window URL when told it was given.
 */
#include "core/startup/capture_flag.h"

#include <algorithm>

namespace ruvo::startup {

bool captureRequested(std::span<const std::string> args) {
    return std::any_of(args.begin(), args.end(),
                       [](const std::string& a) { return a == "-capture" || a == "--capture"; });
}

std::vector<std::string> argsAfterProgram(int argc, const char* const* argv) {
    std::vector<std::string> args;
    for (int i = 1; i < argc; ++i) {
        // A null entry is skipped, because building a std::string from a null pointer is undefined
        // behaviour.
        if (argv[i] != nullptr) args.emplace_back(argv[i]);
    }
    return args;
}

std::string windowURL(std::string_view serverUrl, bool capture) {
    std::string url(serverUrl);
    if (capture) url += "#capture";
    return url;
}

}  // namespace ruvo::startup
