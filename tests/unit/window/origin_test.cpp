#include "core/window/origin.h"

#include <gtest/gtest.h>

namespace ruvo {
namespace {

// The window's origin must equal, byte for byte, what the engine sends as Origin for a page
// loaded from the server URL; the right-hand column is the engine's (the URL standard's) form.
TEST(Origin, SerialisesAsTheUrlStandardDoes) {
    struct Case {
        const char* url;
        const char* want;
    };
    const Case cases[] = {
        {"https://ruvo.example/app#capture", "https://ruvo.example"},
        {"http://127.0.0.1:9000/x", "http://127.0.0.1:9000"},
        {"HTTPS://Ruvo.EXAMPLE:8443/", "https://ruvo.example:8443"},
        {"http://ruvo.example:80/", "http://ruvo.example"},
        {"https://ruvo.example:443", "https://ruvo.example"},
        {"http://ruvo.example:443/", "http://ruvo.example:443"},
        {"http://ruvo.example:0080/", "http://ruvo.example"},
        // IPv6: in brackets, lower case, shortest form, the first longest zero run compressed.
        {"http://[::1]:8080/", "http://[::1]:8080"},
        {"http://[::1]/", "http://[::1]"},
        {"https://[0:0:0:0:0:0:0:1]:443/", "https://[::1]"},
        {"http://[FE80::ABCD]:8080", "http://[fe80::abcd]:8080"},
        {"http://[2001:db8:0:0:1:0:0:1]/", "http://[2001:db8::1:0:0:1]"},
        {"http://[2001:db8:0:1:1:1:1:1]/", "http://[2001:db8:0:1:1:1:1:1]"},
        {"http://[::ffff:127.0.0.1]:1/", "http://[::ffff:7f00:1]:1"},
        // IPv4 shorthand and international names.
        {"http://127.1:9000/", "http://127.0.0.1:9000"},
        {"http://0x7f.0.0.1/", "http://127.0.0.1"},
        {"http://b%C3%BCcher.example/", "http://xn--bcher-kva.example"},
        {"http://BÜCHER.example/", "http://xn--bcher-kva.example"},
        // Not an http or https URL with a host.
        {"quarn://localhost/", ""},
        {"/relative", ""},
        {"http://[::1", ""},
        {"http://[not-ipv6]/", ""},
        {"http:///path", ""},
    };
    for (const Case& c : cases) EXPECT_EQ(originOf(c.url), c.want) << c.url;
}

TEST(Origin, SameOrigin) {
    struct Case {
        std::string a, b;
        bool same;
    };
    const Case cases[] = {
        {"https://a.example", "https://a.example", true},
        {"https://a.example", "https://A.EXAMPLE", true},
        {"https://a.example:443", "https://a.example", true},
        {"http://a.example:80", "http://a.example", true},
        {"http://a.example:443", "http://a.example", false},
        {"https://a.example:8443", "https://a.example", false},
        {"http://a.example", "https://a.example", false},
        {"http://[::1]:8080", "http://[::1]:8080", true},
        {"http://[::1]:8080", "http://[0::1]:8080/page", true},
        {"http://[::1]", "http://[::1]:8080", false},
        {"http://[::1]:8080", "http://127.0.0.1:8080", false},
        {"https://a.example/", "https://a.example", true},
        {"", "", false},
        {"null", "null", false},
        {"a.example", "a.example", false},
    };
    // Answers are kept and reused: each pair is asked again, right after itself and after the others.
    for (int pass = 0; pass < 2; ++pass) {
        for (const auto& c : cases) {
            EXPECT_EQ(sameOrigin(c.a, c.b), c.same) << c.a << " vs " << c.b;
            EXPECT_EQ(sameOrigin(c.a, c.b), c.same) << c.a << " vs " << c.b << " asked again";
        }
    }
}

}  // namespace
}  // namespace ruvo
