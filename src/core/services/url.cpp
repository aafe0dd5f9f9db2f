#include "core/services/url.h"

#include <algorithm>

#include "core/log/quote.h"

namespace ruvo::services {

namespace {

enum class Part { Path, Host, Zone, UserPassword, QueryComponent, Fragment };

bool isHex(char c) {
    return (c >= '0' && c <= '9') || (c >= 'a' && c <= 'f') || (c >= 'A' && c <= 'F');
}

int hexValue(char c) {
    if (c >= '0' && c <= '9') return c - '0';
    if (c >= 'a' && c <= 'f') return c - 'a' + 10;
    return c - 'A' + 10;
}

bool isAlnum(unsigned char c) {
    return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9');
}

bool oneOf(unsigned char c, std::string_view set) {
    return set.find(static_cast<char>(c)) != std::string_view::npos;
}

// Whether a byte must be percent-escaped to stand in the given part.
bool mustEscape(unsigned char c, Part part) {
    if (isAlnum(c)) return false;
    // Sub-delimiters may stand in a registered name; ":" and "[ ]" belong to port and IPv6
    // literals, which the host text includes. "<", ">" and '"' are let through because a host
    // cannot carry escapes for ASCII bytes at all.
    if ((part == Part::Host || part == Part::Zone) && oneOf(c, "!$&'()*+,;=:[]<>\"")) return false;
    if (oneOf(c, "-_.~")) return false;
    if (oneOf(c, "$&+,/:;=?@")) {
        switch (part) {
            // The path is handled as a whole, so "/", ";" and "," may stand; only "?" would
            // start the query.
            case Part::Path:
                return c == '?';
            // ":" separates user from password, "@" ends the user information.
            case Part::UserPassword:
                return oneOf(c, "@/?:");
            case Part::QueryComponent:
                return true;
            case Part::Fragment:
                return false;
            default:
                break;
        }
    }
    return !(part == Part::Fragment && oneOf(c, "!()*"));
}

std::string escape(std::string_view s, Part part) {
    static constexpr char kHex[] = "0123456789ABCDEF";
    std::string out;
    out.reserve(s.size());
    for (const char ch : s) {
        const auto c = static_cast<unsigned char>(ch);
        if (c == ' ' && part == Part::QueryComponent) {
            out += '+';
        } else if (mustEscape(c, part)) {
            out += '%';
            out += kHex[c >> 4];
            out += kHex[c & 15];
        } else {
            out += ch;
        }
    }
    return out;
}

Error escapeError(std::string_view s) {
    return Error("invalid URL escape " + log::quote(s));
}

Result<std::string> unescape(std::string_view s, Part part) {
    for (size_t i = 0; i < s.size();) {
        const auto c = static_cast<unsigned char>(s[i]);
        if (c == '%') {
            if (i + 2 >= s.size() || !isHex(s[i + 1]) || !isHex(s[i + 2])) {
                return escapeError(s.substr(i, std::min<size_t>(3, s.size() - i)));
            }
            const std::string_view esc = s.substr(i, 3);
            // A host may escape only bytes beyond ASCII, and "%25" (the zone separator of an
            // IPv6 literal).
            if (part == Part::Host && hexValue(s[i + 1]) < 8 && esc != "%25") return escapeError(esc);
            if (part == Part::Zone) {
                // Bytes beyond ASCII may stand raw in a zone, so their escapes must be accepted
                // too: writing a URL back escapes them, and what we write has to parse again.
                const auto v = static_cast<unsigned char>(hexValue(s[i + 1]) << 4 | hexValue(s[i + 2]));
                if (v < 0x80 && esc != "%25" && v != ' ' && mustEscape(v, Part::Host)) return escapeError(esc);
            }
            i += 3;
            continue;
        }
        if ((part == Part::Host || part == Part::Zone) && c < 0x80 && mustEscape(c, part)) {
            return Error("invalid character " + log::quote(s.substr(i, 1)) + " in host name");
        }
        ++i;
    }
    std::string out;
    out.reserve(s.size());
    for (size_t i = 0; i < s.size(); ++i) {
        if (s[i] == '%') {
            out += static_cast<char>(hexValue(s[i + 1]) << 4 | hexValue(s[i + 2]));
            i += 2;
        } else if (s[i] == '+' && part == Part::QueryComponent) {
            out += ' ';
        } else {
            out += s[i];
        }
    }
    return out;
}

// True when every byte may stand as it is, escapes included: then a raw path or fragment is
// kept as written.
bool validEncoded(std::string_view s, Part part) {
    return std::all_of(s.begin(), s.end(), [part](char ch) {
        const auto c = static_cast<unsigned char>(ch);
        // Sub-delimiters, ":", "@", brackets (left alone by browsers) and escapes.
        return oneOf(c, "!$&'()*+,;=:@[]%") || !mustEscape(c, part);
    });
}

bool hasControlByte(std::string_view s) {
    return std::any_of(s.begin(), s.end(), [](char ch) {
        const auto c = static_cast<unsigned char>(ch);
        return c < 0x20 || c == 0x7F;
    });
}

struct SchemeSplit {
    std::string scheme;
    std::string_view rest;
};

Result<SchemeSplit> splitScheme(std::string_view text) {
    for (size_t i = 0; i < text.size(); ++i) {
        const char c = text[i];
        if ((c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z')) continue;
        if ((c >= '0' && c <= '9') || c == '+' || c == '-' || c == '.') {
            if (i == 0) return SchemeSplit{"", text};
            continue;
        }
        if (c == ':') {
            if (i == 0) return Error("missing protocol scheme");
            return SchemeSplit{std::string(text.substr(0, i)), text.substr(i + 1)};
        }
        return SchemeSplit{"", text};  // not a scheme character: the text has no scheme
    }
    return SchemeSplit{"", text};
}

bool validOptionalPort(std::string_view port) {
    if (port.empty()) return true;
    if (port[0] != ':') return false;
    return std::all_of(port.begin() + 1, port.end(), [](char c) { return c >= '0' && c <= '9'; });
}

Result<std::string> parseHost(std::string_view host) {
    if (!host.empty() && host[0] == '[') {
        const auto close = host.rfind(']');
        if (close == std::string_view::npos) return Error("missing ']' in host");
        const std::string_view colonPort = host.substr(close + 1);
        if (!validOptionalPort(colonPort)) return Error("invalid port " + log::quote(colonPort) + " after host");
        const auto zone = host.substr(0, close).find("%25");
        if (zone != std::string_view::npos) {
            RUVO_ASSIGN_OR_RETURN(const std::string before, unescape(host.substr(0, zone), Part::Host));
            RUVO_ASSIGN_OR_RETURN(const std::string zoneText, unescape(host.substr(zone, close - zone), Part::Zone));
            RUVO_ASSIGN_OR_RETURN(const std::string after, unescape(host.substr(close), Part::Host));
            return before + zoneText + after;
        }
    } else if (const auto colon = host.rfind(':'); colon != std::string_view::npos) {
        const std::string_view colonPort = host.substr(colon);
        if (!validOptionalPort(colonPort)) return Error("invalid port " + log::quote(colonPort) + " after host");
    }
    return unescape(host, Part::Host);
}

bool validUserinfo(std::string_view s) {
    return std::all_of(s.begin(), s.end(), [](char ch) {
        const auto c = static_cast<unsigned char>(ch);
        return isAlnum(c) || oneOf(c, "-._:~!$&'()*+,;=%@");
    });
}

Status parseAuthority(std::string_view authority, Url& url) {
    const auto at = authority.rfind('@');
    RUVO_ASSIGN_OR_RETURN(url.host, parseHost(at == std::string_view::npos ? authority : authority.substr(at + 1)));
    if (at == std::string_view::npos) return {};
    const std::string_view userinfo = authority.substr(0, at);
    if (!validUserinfo(userinfo)) return Error("invalid userinfo");
    url.hasUser = true;
    const auto colon = userinfo.find(':');
    RUVO_ASSIGN_OR_RETURN(url.username, unescape(userinfo.substr(0, colon), Part::UserPassword));
    if (colon != std::string_view::npos) {
        RUVO_ASSIGN_OR_RETURN(url.password, unescape(userinfo.substr(colon + 1), Part::UserPassword));
        url.hasPassword = true;
    }
    return {};
}

// Keeps the received escaping of a path or fragment only when it differs from what escaping
// the decoded text would give; writing back then decides whether it is still usable.
Status setEscaped(std::string_view raw, Part part, std::string& decoded, std::string& rawOut) {
    RUVO_ASSIGN_OR_RETURN(decoded, unescape(raw, part));
    rawOut = escape(decoded, part) == raw ? std::string() : std::string(raw);
    return {};
}

Status parseReference(std::string_view text, Url& url) {
    if (text == "*") {
        url.path = "*";
        return {};
    }
    auto split = splitScheme(text);
    if (!split.ok()) return split.error();
    url.scheme = split->scheme;
    std::transform(url.scheme.begin(), url.scheme.end(), url.scheme.begin(),
                   [](char c) { return (c >= 'A' && c <= 'Z') ? static_cast<char>(c + 32) : c; });
    std::string_view rest = split->rest;

    if (!rest.empty() && rest.back() == '?' && std::count(rest.begin(), rest.end(), '?') == 1) {
        url.forceQuery = true;
        rest.remove_suffix(1);
    } else if (const auto q = rest.find('?'); q != std::string_view::npos) {
        url.rawQuery = std::string(rest.substr(q + 1));
        rest = rest.substr(0, q);
    }

    if (rest.empty() || rest[0] != '/') {
        if (!url.scheme.empty()) {
            // "mailto:a@b": a rootless path after a scheme is kept opaque.
            url.opaque = std::string(rest);
            return {};
        }
        // "cache:foo/bar" would read as a scheme; a relative path may not look like one.
        if (rest.substr(0, rest.find('/')).find(':') != std::string_view::npos) {
            return Error("first path segment in URL cannot contain colon");
        }
    }

    if ((!url.scheme.empty() || rest.substr(0, 3) != "///") && rest.substr(0, 2) == "//") {
        std::string_view authority = rest.substr(2);
        rest = {};
        if (const auto slash = authority.find('/'); slash != std::string_view::npos) {
            rest = authority.substr(slash);
            authority = authority.substr(0, slash);
        }
        RUVO_TRY(parseAuthority(authority, url));
    } else if (!url.scheme.empty() && !rest.empty() && rest[0] == '/') {
        url.omitHost = true;
    }
    return setEscaped(rest, Part::Path, url.path, url.rawPath);
}

std::string escapedPath(const Url& url) {
    if (!url.rawPath.empty() && validEncoded(url.rawPath, Part::Path)) {
        auto decoded = unescape(url.rawPath, Part::Path);
        if (decoded.ok() && *decoded == url.path) return url.rawPath;
    }
    if (url.path == "*") return "*";
    return escape(url.path, Part::Path);
}

std::string escapedFragment(const Url& url) {
    if (!url.rawFragment.empty() && validEncoded(url.rawFragment, Part::Fragment)) {
        auto decoded = unescape(url.rawFragment, Part::Fragment);
        if (decoded.ok() && *decoded == url.fragment) return url.rawFragment;
    }
    return escape(url.fragment, Part::Fragment);
}

}  // namespace

Result<Url> parseUrl(std::string_view text) {
    auto fail = [&](const Error& reason) { return Error("parse " + log::quote(text) + ": " + reason.text(), reason); };
    // Control characters are refused anywhere, the fragment included: nothing downstream should
    // ever see a line break or escape sequence from a link.
    if (hasControlByte(text)) return fail(Error("invalid control character in URL"));

    const auto hash = text.find('#');
    Url url;
    auto parsed = parseReference(text.substr(0, hash), url);
    if (!parsed.ok()) return fail(parsed.error());
    if (hash != std::string_view::npos) {
        auto fragment = setEscaped(text.substr(hash + 1), Part::Fragment, url.fragment, url.rawFragment);
        if (!fragment.ok()) return fail(fragment.error());
    }
    return url;
}

std::string toString(const Url& url) {
    std::string out;
    if (!url.scheme.empty()) out += url.scheme + ":";
    if (!url.opaque.empty()) {
        out += url.opaque;
    } else {
        bool authority = false;
        if (!url.scheme.empty() || !url.host.empty() || url.hasUser) {
            if (!(url.omitHost && url.host.empty() && !url.hasUser)) {
                if (!url.host.empty() || !url.path.empty() || url.hasUser) {
                    out += "//";
                    authority = true;
                }
                if (url.hasUser) {
                    out += escape(url.username, Part::UserPassword);
                    if (url.hasPassword) out += ":" + escape(url.password, Part::UserPassword);
                    out += "@";
                }
                if (!url.host.empty()) out += escape(url.host, Part::Host);
            }
        }
        std::string path = escapedPath(url);
        // Without an authority before it, a path starting "//" would read back as one; its
        // second slash escaped, it reads back as the same path.
        if (!authority && path.starts_with("//")) path.replace(1, 1, "%2F");
        if (!path.empty() && path[0] != '/' && !url.host.empty()) out += "/";
        // A first segment with ":" would read as a scheme; "./" keeps it a path.
        if (out.empty() && path.substr(0, path.find('/')).find(':') != std::string::npos) out += "./";
        out += path;
    }
    if (url.forceQuery || !url.rawQuery.empty()) out += "?" + url.rawQuery;
    if (!url.fragment.empty()) out += "#" + escapedFragment(url);
    return out;
}

}  // namespace ruvo::services
