#include "core/window/origin.h"

#include <arpa/inet.h>
#include <gio/gio.h>

#include <array>
#include <cstdint>
#include <cstdio>
#include <optional>
#include <string>

#include "core/base/glib_ptr.h"
#include "core/base/text.h"

namespace ruvo {

namespace {

// The URL standard's form of an IPv6 address: eight 16-bit pieces in lower-case hex without
// leading zeros, the first longest run of two or more zero pieces written as "::". It differs
// from inet_ntop for IPv4-mapped addresses, which the standard writes in hex as well.
std::string ipv6Text(const uint8_t* bytes) {
    std::array<unsigned, 8> piece{};
    for (size_t i = 0; i < 8; ++i) piece[i] = (unsigned{bytes[2 * i]} << 8) | bytes[2 * i + 1];
    size_t runStart = 8;
    size_t runLength = 1;  // only runs longer than this are compressed
    for (size_t i = 0; i < 8;) {
        if (piece[i] != 0) {
            ++i;
            continue;
        }
        size_t j = i;
        while (j < 8 && piece[j] == 0) ++j;
        if (j - i > runLength) {
            runStart = i;
            runLength = j - i;
        }
        i = j;
    }
    std::string out = "[";
    for (size_t i = 0; i < 8; ++i) {
        if (i == runStart) {
            out += i == 0 ? "::" : ":";
            i += runLength - 1;
            continue;
        }
        char buf[8];
        std::snprintf(buf, sizeof buf, "%x", piece[i]);
        out += buf;
        if (i != 7) out += ':';
    }
    return out + "]";
}

// True when the last label of a host is a number, which makes the whole host an IPv4 address
// for the URL standard ("127.1" and "0x7f.0.0.1" name 127.0.0.1).
bool endsInNumber(std::string_view host) {
    if (!host.empty() && host.back() == '.') host.remove_suffix(1);
    const size_t dot = host.rfind('.');
    std::string_view last = dot == std::string_view::npos ? host : host.substr(dot + 1);
    if (last.empty()) return false;
    if (last.size() >= 2 && last[0] == '0' && (last[1] == 'x' || last[1] == 'X')) {
        last.remove_prefix(2);
        for (char c : last) {
            if (!g_ascii_isxdigit(c)) return false;
        }
        return true;
    }
    for (char c : last) {
        if (!g_ascii_isdigit(c)) return false;
    }
    return true;
}

std::optional<std::string> serialiseHost(const std::string& host) {
    if (host.empty()) return std::nullopt;
    if (host.find(':') != std::string::npos) {
        // GUri hands an IPv6 literal back without its brackets.
        GRef<GInetAddress> address = adoptGRef(g_inet_address_new_from_string(host.c_str()));
        if (!address || g_inet_address_get_family(address.get()) != G_SOCKET_FAMILY_IPV6) return std::nullopt;
        return ipv6Text(g_inet_address_to_bytes(address.get()));
    }
    if (endsInNumber(host)) {
        // inet_aton reads the same shorthand forms (fewer parts, octal, hex) as the standard.
        std::string text = host;
        if (text.back() == '.') text.pop_back();
        in_addr address{};
        if (inet_aton(text.c_str(), &address) == 0) return std::nullopt;
        char buf[INET_ADDRSTRLEN];
        return std::string(inet_ntop(AF_INET, &address, buf, sizeof buf));
    }
    // International names in their ASCII form, as the engine sends them; this lower-cases too.
    GUnique<char> ascii(g_hostname_to_ascii(host.c_str()));
    if (!ascii) return std::nullopt;
    return text::asciiLower(ascii.get());
}

}  // namespace

std::optional<Origin> parseOrigin(std::string_view url) {
    GErrorHolder error;
    // Without G_URI_FLAGS_ENCODED the host comes back percent-decoded, as the standard reads it.
    GUriPtr uri(g_uri_parse(std::string(url).c_str(), G_URI_FLAGS_NONE, error.out()));
    if (!uri || g_uri_get_host(uri.get()) == nullptr) return std::nullopt;
    Origin out;
    out.scheme = text::asciiLower(g_uri_get_scheme(uri.get()));
    auto host = serialiseHost(g_uri_get_host(uri.get()));
    if (!host) return std::nullopt;
    out.host = std::move(*host);
    const int port = g_uri_get_port(uri.get());
    const bool isDefault = (out.scheme == "http" && port == 80) || (out.scheme == "https" && port == 443);
    if (port > 0 && !isDefault) out.port = std::to_string(port);
    return out;
}

std::string serialise(const Origin& origin) {
    std::string out = origin.scheme + "://" + origin.host;
    if (!origin.port.empty()) out += ":" + origin.port;
    return out;
}

std::string originOf(std::string_view url) {
    auto origin = parseOrigin(url);
    if (!origin || (origin->scheme != "http" && origin->scheme != "https")) return {};
    return serialise(*origin);
}

bool sameOrigin(std::string_view a, std::string_view b) {
    // Every bridge call compares the page's Origin header with its window's origin, and the
    // window's shown page with its trusted origin, and these stay the same from call to call;
    // parsing them each time was the larger part of what the shell spends on a small call. The
    // answer depends on the two texts alone, so the last few answers are kept.
    struct Answer {
        std::string a;
        std::string b;
        bool same = false;
    };
    constexpr size_t kKept = 4;
    thread_local std::array<std::optional<Answer>, kKept> kept;
    thread_local size_t next = 0;
    for (const auto& k : kept) {
        if (k && k->a == a && k->b == b) return k->same;
    }
    const auto x = parseOrigin(a);
    const auto y = parseOrigin(b);
    const bool same = x && y && *x == *y;
    kept[next] = Answer{std::string(a), std::string(b), same};
    next = (next + 1) % kKept;
    return same;
}

}  // namespace ruvo
