/*
 * Picks the server URL from the environment, a config file or the built-in default, in that order,
 * and checks the first two against a hand-written URL grammar. valid() cuts the text into scheme,
 * authority, fragment, query and path, and the character predicates judge the pieces, mostly
 * through allCharsOk(). The pieces are views into the caller's text, so that text must outlive the
 * call. serverURL() drives the choice and reaches the file through configuredServer(), which gets
 * its path from configFile().
 */
#include "core/startup/server_choice.h"

#include <arpa/inet.h>

#include <cstring>
#include <fstream>
#include <sstream>
#include <vector>

#include "core/base/text.h"

namespace ruvo::startup {

namespace {

bool isAlpha(char c) {
    return (c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z');
}
bool isDigit(char c) {
    return c >= '0' && c <= '9';
}
bool isHex(char c) {
    return isDigit(c) || (c >= 'A' && c <= 'F') || (c >= 'a' && c <= 'f');
}
bool isUnreserved(char c) {
    return isAlpha(c) || isDigit(c) || c == '-' || c == '.' || c == '_' || c == '~';
}
bool isSubDelim(char c) {
    // strchr() also matches the terminating NUL of its list, so without the first test '\0' would
    // count as a delimiter.
    return c != '\0' && std::strchr("!$&'()*+,;=", c) != nullptr;
}

// Every character of `part` is allowed by `allowed` or starts a well-formed percent escape.
template <class Pred>
bool allCharsOk(std::string_view part, Pred allowed) {
    for (size_t i = 0; i < part.size(); ++i) {
        const char c = part[i];
        if (c == '%') {
            // Both hex digits must lie inside the part: "%4" has size 2 and fails at i = 0, while
            // "%41" has size 3 and goes on.
            if (i + 2 >= part.size()) return false;
            if (!isHex(part[i + 1]) || !isHex(part[i + 2])) return false;
            i += 2;
        } else if (!allowed(c)) {
            return false;
        }
    }
    return true;
}

bool pathChar(char c) {
    return isUnreserved(c) || isSubDelim(c) || c == ':' || c == '@' || c == '/';
}
bool queryChar(char c) {
    return pathChar(c) || c == '?';
}
bool userinfoChar(char c) {
    return isUnreserved(c) || isSubDelim(c) || c == ':';
}
bool regNameChar(char c) {
    // ':' is left out, so "a:b:80", split at its last colon, fails on the host "a:b".
    return isUnreserved(c) || isSubDelim(c);
}

bool equalsIgnoreCase(std::string_view a, std::string_view b) {
    if (a.size() != b.size()) return false;
    for (size_t i = 0; i < a.size(); ++i) {
        const auto lower = [](char c) { return c >= 'A' && c <= 'Z' ? static_cast<char>(c - 'A' + 'a') : c; };
        if (lower(a[i]) != lower(b[i])) return false;
    }
    return true;
}

// "[" IPv6 address, optionally with a "%25" zone, "]" (RFC 6874), or "[v" hex "." chars "]".
bool validIpLiteral(std::string_view literal) {
    if (literal.size() < 2 || literal.front() != '[' || literal.back() != ']') return false;
    std::string_view inside = literal.substr(1, literal.size() - 2);
    if (!inside.empty() && (inside[0] == 'v' || inside[0] == 'V')) {
        const size_t dot = inside.find('.');
        // At least one hex digit must stand between 'v' and the dot, and something after it:
        // "v1.x" has its dot at 2 and passes, "v.x" has it at 1 and fails.
        if (dot == std::string_view::npos || dot < 2 || dot + 1 == inside.size()) return false;
        for (char c : inside.substr(1, dot - 1)) {
            if (!isHex(c)) return false;
        }
        for (char c : inside.substr(dot + 1)) {
            if (!userinfoChar(c)) return false;
        }
        return true;
    }
    // The zone is checked and cut off first, because inet_pton() takes a bare address:
    // "fe80::1%25eth0" leaves "fe80::1" to parse.
    const size_t zone = inside.find("%25");
    if (zone != std::string_view::npos) {
        const std::string_view zoneId = inside.substr(zone + 3);
        if (zoneId.empty() || !allCharsOk(zoneId, isUnreserved)) return false;
        inside = inside.substr(0, zone);
    }
    unsigned char buf[16];
    return inet_pton(AF_INET6, std::string(inside).c_str(), buf) == 1;
}

bool validAuthority(std::string_view authority) {
    // With the last '@' as the split, an earlier one stays in the user part, where userinfoChar
    // refuses it: "a@b@c" fails.
    const size_t at = authority.rfind('@');
    if (at != std::string_view::npos) {
        if (!allCharsOk(authority.substr(0, at), userinfoChar)) return false;
        authority = authority.substr(at + 1);
    }
    std::string_view host = authority;
    std::string_view port;
    if (!authority.empty() && authority.front() == '[') {
        // Colons inside the brackets belong to the address, so a port is looked for only after the
        // ']'.
        const size_t close = authority.find(']');
        if (close == std::string_view::npos) return false;
        host = authority.substr(0, close + 1);
        const std::string_view rest = authority.substr(close + 1);
        if (!rest.empty()) {
            if (rest.front() != ':') return false;
            port = rest.substr(1);
        }
        if (!validIpLiteral(host)) return false;
    } else {
        const size_t colon = authority.rfind(':');
        if (colon != std::string_view::npos) {
            host = authority.substr(0, colon);
            port = authority.substr(colon + 1);
        }
        if (!allCharsOk(host, regNameChar)) return false;
    }
    // A server URL names a machine: "https://:443/" and "https://user@/" have none.
    if (host.empty()) return false;
    for (char c : port) {
        if (!isDigit(c)) return false;
    }
    return true;
}

// Removes duplicate separators and "." elements; ".." is left alone, because resolving it
// without the file system could step over a symbolic link.
std::string cleanPath(const std::string& path) {
    std::string out;
    const bool absolute = !path.empty() && path.front() == '/';
    size_t start = 0;
    // "/a//./b/" yields the elements "", "a", "", ".", "b" and "", of which "a" and "b" are kept,
    // giving "/a/b".
    while (start <= path.size()) {
        size_t end = path.find('/', start);
        if (end == std::string::npos) end = path.size();
        const std::string_view element(path.data() + start, end - start);
        start = end + 1;
        if (element.empty() || element == ".") continue;
        if (!out.empty()) out += '/';
        out += element;
    }
    if (absolute) return "/" + out;
    return out.empty() ? "." : out;
}

}  // namespace

bool valid(std::string_view url) {
    // Control characters, white space and anything outside printable ASCII: a strict parser
    // refuses them, and they would make the window load something other than what the log shows.
    for (char c : url) {
        // Plain char may be signed; the cast keeps bytes from 0x80 up from comparing as negative.
        const auto b = static_cast<unsigned char>(c);
        if (b <= 0x20 || b >= 0x7f) return false;
    }
    const size_t colon = url.find(':');
    if (colon == std::string_view::npos || colon == 0) return false;
    const std::string_view scheme = url.substr(0, colon);
    if (!equalsIgnoreCase(scheme, "http") && !equalsIgnoreCase(scheme, "https")) return false;

    std::string_view rest = url.substr(colon + 1);
    if (rest.substr(0, 2) != "//") return false;
    rest.remove_prefix(2);

    const size_t authorityEnd = rest.find_first_of("/?#");
    const std::string_view authority = rest.substr(0, authorityEnd);
    if (!validAuthority(authority)) return false;
    if (authorityEnd == std::string_view::npos) return true;
    rest = rest.substr(authorityEnd);

    std::string_view fragment;
    // The fragment must come off before the query is sought, since it may hold a '?' itself:
    // "/a#b?c" has no query.
    const size_t hash = rest.find('#');
    if (hash != std::string_view::npos) {
        fragment = rest.substr(hash + 1);
        rest = rest.substr(0, hash);
        if (!allCharsOk(fragment, queryChar)) return false;
    }
    std::string_view query;
    const size_t question = rest.find('?');
    if (question != std::string_view::npos) {
        query = rest.substr(question + 1);
        rest = rest.substr(0, question);
        if (!allCharsOk(query, queryChar)) return false;
    }
    return allCharsOk(rest, pathChar);
}

std::string configFile(const EnvLookup& env) {
    std::string base = env("XDG_CONFIG_HOME");
    if (base.empty()) {
        const std::string home = env("HOME");
        // The empty path tells configuredServer() that there is no file to try.
        if (home.empty()) return {};
        base = home + "/.config";
    }
    return cleanPath(base + "/ruvo/server");
}

ConfiguredServer configuredServer(const EnvLookup& env) {
    ConfiguredServer result;
    result.path = configFile(env);
    if (result.path.empty()) return result;
    std::ifstream in(result.path, std::ios::binary);
    // The path stays filled in although the content is empty.
    if (!in) return result;
    std::ostringstream text;
    text << in.rdbuf();
    // A directory opens but reads nothing, which leaves the content empty like any other failure.
    if (in.bad()) return result;
    // Only the ends are trimmed: a second line of text stays in the content, and valid() refuses
    // it for the line break.
    result.content = std::string(text::trimSpace(text.str()));
    return result;
}

ServerChoice serverURL(const EnvLookup& env, log::Logger& log, std::string_view defaultServer) {
    const std::string fromEnv = env("RUVO_SERVER");
    if (!fromEnv.empty()) {
        // The variable is not trimmed as the file is, so a trailing space makes it invalid and the
        // choice moves on to the file.
        if (valid(fromEnv)) return {fromEnv, "RUVO_SERVER"};
        log.warn("invalid RUVO_SERVER, ignoring it", {{"value", fromEnv}});
    }
    const ConfiguredServer file = configuredServer(env);
    if (!file.content.empty()) {
        if (valid(file.content)) return {file.content, file.path};
        log.warn("invalid server in config file, ignoring it", {{"path", file.path}, {"value", file.content}});
    }
    // The default is returned as given, without a call to valid().
    return {std::string(defaultServer), kBuiltInLabel};
}

}  // namespace ruvo::startup
