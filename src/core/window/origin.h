// Web origins as the URL standard writes them, so that the shell's idea of a page's origin is
// byte for byte what the engine puts in an Origin header: "scheme://host[:port]" with the
// scheme and host in lower case, an IPv6 host in brackets and in its shortest form, an IPv4
// host in dotted decimal, an international name in its ASCII form, and no port when it is the
// scheme's default (80 for http, 443 for https).
#pragma once

#include <optional>
#include <string>
#include <string_view>

namespace ruvo {

struct Origin {
    std::string scheme;  // lower case
    std::string host;    // serialised: "[::1]", "127.0.0.1", "xn--bcher-kva.example"
    std::string port;    // decimal; "" for none or the scheme's default

    bool operator==(const Origin&) const = default;
};

// The origin of an absolute URL (or of a serialised origin) with a host; nothing for text that
// does not parse or names no host.
std::optional<Origin> parseOrigin(std::string_view url);

std::string serialise(const Origin& origin);

// The serialised origin of an http or https URL; "" for any other URL or one that does not parse.
std::string originOf(std::string_view url);

// Whether two URLs or serialised origins have the same origin. Text without one (such as the
// "null" origin of a sandboxed page) is the same as nothing.
bool sameOrigin(std::string_view a, std::string_view b);

}  // namespace ruvo
