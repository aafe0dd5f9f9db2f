#include "core/bridge/http.h"

#include <glib.h>
#include <gtest/gtest.h>

#include <optional>
#include <string>

#include "core/base/glib_ptr.h"

namespace ruvo::http {
namespace {

// What the full parse makes of an address's path: the answer the shortcut must agree with.
std::optional<std::string> parsedPath(const std::string& uri) {
    GUriPtr parsed(g_uri_parse(uri.c_str(), G_URI_FLAGS_ENCODED, nullptr));
    if (!parsed) return std::nullopt;
    GUnique<char> path(g_uri_unescape_string(g_uri_get_path(parsed.get()), nullptr));
    if (!path || g_uri_get_query(parsed.get()) != nullptr) return std::nullopt;
    return std::string(path.get());
}

TEST(PlainLocalPath, TakesOnlyAddressesWhoseParseItCanSpare) {
    struct Case {
        std::string uri;
        bool plain;  // the shortcut answers rather than leaving it to the parse
    };
    const Case cases[] = {
        {"quarn://localhost/quarn/runtime", true},
        {"quarn://localhost/quarn/runtime.js", true},
        {"quarn://localhost/", true},
        {"quarn://localhost/a-b_c/d.e", true},
        // Dot segments, which the parse removes.
        {"quarn://localhost/quarn/../runtime", false},
        {"quarn://localhost/./quarn/runtime", false},
        {"quarn://localhost/quarn/.", false},
        {"quarn://localhost/quarn/..", false},
        // Escapes, queries, fragments, ports, user info and other hosts.
        {"quarn://localhost/quarn/run%74ime", false},
        {"quarn://localhost/quarn/runtime?object=1", false},
        {"quarn://localhost/quarn/runtime#x", false},
        {"quarn://localhost:80/quarn/runtime", false},
        {"quarn://user@localhost/quarn/runtime", false},
        {"quarn://localhost.evil/quarn/runtime", false},
        {"QUARN://localhost/quarn/runtime", false},
        {"quarn://LOCALHOST/quarn/runtime", false},
        {"quarn://localhost", false},
        {"quarn:/localhost/quarn/runtime", false},
        {"quarn://localhost/quarn runtime", false},
        {"quarn://localhost/quarn/runtime;x", false},
    };
    for (const auto& c : cases) {
        const auto plain = plainLocalPath(c.uri);
        EXPECT_EQ(plain.has_value(), c.plain) << c.uri;
        if (plain) {
            EXPECT_EQ(std::optional<std::string>(std::string(*plain)), parsedPath(c.uri)) << c.uri;
        }
    }
}

}  // namespace
}  // namespace ruvo::http
