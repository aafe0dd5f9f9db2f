/*
 * Scans the arguments for a request that only needs text, and builds the two texts as strings.
 * Nothing here prints or exits; that is left to the caller.
 */
#include "core/startup/info_request.h"

namespace ruvo::startup {

InfoRequest infoRequested(int argc, const char* const* argv) {
    // Starts at 1 to skip the program name. The first match decides, so "--version --help" gives
    // Version.
    for (int i = 1; i < argc; ++i) {
        // A string_view must not be built from a null pointer.
        if (argv[i] == nullptr) continue;
        const std::string_view arg = argv[i];
        if (arg == "--help") return InfoRequest::Help;
        if (arg == "--version") return InfoRequest::Version;
    }
    return InfoRequest::None;
}

std::string helpText(std::string_view defaultServer) {
    std::string text =
        "Usage: ruvo [--capture]\n"
        "       ruvo --help | --version\n"
        "\n"
        "Opens the web interface of your ruvo server in a desktop window. One shell runs per\n"
        "desktop session: launching it again brings its window forward.\n"
        "\n"
        "Options:\n"
        "  --capture, -capture  open the page's quick-capture view\n"
        "  --help               show this text and exit\n"
        "  --version            show the version and exit\n"
        "\n"
        "The server is the first valid http(s) URL of: the environment variable RUVO_SERVER,\n"
        "the file $XDG_CONFIG_HOME/ruvo/server (default ~/.config/ruvo/server), and the\n"
        "built-in ";
    // The server lands between "built-in " and the full stop that opens the next literal.
    text += defaultServer;
    text +=
        ".\n"
        "Secrets are kept in $XDG_CONFIG_HOME/ruvo/secrets/, readable by you only.\n"
        "See ruvo(1) for details and exit statuses.\n";
    return text;
}

std::string versionText(std::string_view version) {
    std::string text = "ruvo ";
    text += version;
    text += '\n';
    return text;
}

}  // namespace ruvo::startup
