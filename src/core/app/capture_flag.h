// The quick-capture flag of a first launch and the window URL it leads to.
#pragma once

#include <string>
#include <string_view>
#include <vector>

namespace ruvo::startup {

// True when any argument after the program name is exactly "-capture" or "--capture"
// (case-sensitive, compared whole: "--capture=1" and "-Capture" do not count).
bool captureRequested(int argc, const char* const* argv);
bool captureRequested(const std::vector<std::string>& argsAfterProgram);

// The URL the main window loads: the server URL unchanged, with "#capture" appended when capture
// is on. A fragment already present is kept, so ".../#x" becomes ".../#x#capture"; the page
// reads the last one.
std::string windowURL(std::string_view serverUrl, bool capture);

}  // namespace ruvo::startup
