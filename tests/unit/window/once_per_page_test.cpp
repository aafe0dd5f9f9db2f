/*
 * Puts a series of page addresses to one OncePerPage object, which remembers the last page between
 * calls. The order of the rows therefore matters: an address gets a yes when it differs from the
 * one asked just before, even if it was seen earlier.
 */
#include "core/window/once_per_page.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace ruvo {
namespace {

TEST(OncePerPage, SaysYesOnceForEachPageShown) {
    OncePerPage once;
    struct Ask {
        std::string page;
        bool first;
    };
    const std::vector<Ask> asks = {
        {"https://foreign.example/a", true},
        {"https://foreign.example/a", false},
        {"https://foreign.example/a", false},
        {"https://foreign.example/b", true},
        {"https://foreign.example/b", false},
        {"https://foreign.example/a", true},  // shown again after b
        {"", true},
        {"", false},
    };
    for (const auto& ask : asks) EXPECT_EQ(once.first(ask.page), ask.first) << ask.page;
}

}  // namespace
}  // namespace ruvo
