// The invariant check every fuzz target uses: a broken invariant aborts, which libFuzzer and
// the seed driver both report as a failure with the input that caused it.
#pragma once

#include <cstdio>
#include <cstdlib>

namespace ruvo::fuzz {

inline void check(bool condition, const char* what) {
    if (!condition) {
        std::fprintf(stderr, "invariant broken: %s\n", what);
        std::abort();
    }
}

}  // namespace ruvo::fuzz
