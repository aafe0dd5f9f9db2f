/*
 * Both overloads stop at the first match and share one comparison, so the two argument forms
 * accept the same spellings.
 */
#include "core/app/capture_flag.h"

namespace ruvo::startup {

namespace {
bool isCaptureFlag(std::string_view arg) {
    return arg == "-capture" || arg == "--capture";
}
}  // namespace

bool captureRequested(int argc, const char* const* argv) {
    // Starts at 1 to skip the program name; with argc 0 or 1 the loop never runs and the answer is
    // false.
    for (int i = 1; i < argc; ++i) {
        if (argv[i] != nullptr && isCaptureFlag(argv[i])) return true;
    }
    return false;
}

bool captureRequested(const std::vector<std::string>& argsAfterProgram) {
    for (const auto& arg : argsAfterProgram) {
        if (isCaptureFlag(arg)) return true;
    }
    return false;
}

std::string windowURL(std::string_view serverUrl, bool capture) {
    std::string url(serverUrl);
    if (capture) url += "#capture";
    return url;
}

}  // namespace ruvo::startup
