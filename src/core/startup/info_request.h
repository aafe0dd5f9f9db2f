// "--help" and "--version": the two arguments that answer on standard output and end the
// process before anything else happens. They must work where no shell could run (no display,
// no session bus) and must never reach a running shell as a hand-off, so start-up looks for
// them before it takes any other step.
#pragma once

#include <string>
#include <string_view>

namespace ruvo::startup {

enum class InfoRequest { None, Help, Version };

// The first argument after the program name that is exactly "--help" or "--version", compared
// whole and case-sensitively; None when there is neither. Every other argument keeps its meaning.
InfoRequest infoRequested(int argc, const char* const* argv);

// The usage text, naming the built-in server the shell falls back to.
std::string helpText(std::string_view defaultServer = RUVO_DEFAULT_SERVER);

// "ruvo <version>\n".
std::string versionText(std::string_view version = RUVO_VERSION);

}  // namespace ruvo::startup
