// The quick-capture flag of a first launch and the window URL it leads to.
#pragma once

#include <span>
#include <string>
#include <string_view>
#include <vector>

namespace ruvo::startup {

// True when any of `args` is exactly "-capture" or "--capture" (case-sensitive, compared whole:
// "--capture=1" and "-Capture" do not count). The one reader of the flag: a first launch passes
// the arguments after the program name, the second-launch handler every argument it was handed,
// the program path included.
bool captureRequested(std::span<const std::string> args);

// The arguments after the program name, as a first launch reads them.
std::vector<std::string> argsAfterProgram(int argc, const char* const* argv);

// The URL the main window loads: the server URL unchanged, with "#capture" appended when capture
// is on. A fragment already present is kept, so ".../#x" becomes ".../#x#capture"; the page
// reads the last one.
std::string windowURL(std::string_view serverUrl, bool capture);

}  // namespace ruvo::startup
