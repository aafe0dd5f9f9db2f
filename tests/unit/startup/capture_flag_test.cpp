/*
 * Checks that the capture flag is found among the program's arguments and that it reaches the
 * window's address as a fragment. Matching is exact and case-sensitive, with one or two dashes.
 */
#include "core/startup/capture_flag.h"

#include <gtest/gtest.h>

namespace ruvo::startup {
namespace {

TEST(CaptureFlag, ScansArgumentsAfterTheProgram) {
    struct Case {
        std::vector<std::string> argv;  // program first
        bool expected;
    };
    const std::vector<Case> cases = {
        {{"ruvo"}, false},
        {{"ruvo", "--capture"}, true},
        {{"ruvo", "-capture"}, true},
        {{"ruvo", "a", "--capture", "b"}, true},  // second of three
        {{"ruvo", "--Capture"}, false},
        {{"ruvo", "-Capture"}, false},
        {{"ruvo", "--capture=1"}, false},
        {{"ruvo", "---capture"}, false},
        {{"ruvo", "capture"}, false},
        {{"ruvo", " --capture"}, false},
        {{"--capture"}, false},  // the program name itself is not an argument
    };
    for (const auto& c : cases) {
        std::vector<const char*> argv;
        // Taken by reference because the pointers must stay valid until the call below; a copy's
        // buffer would be gone after its iteration.
        for (const auto& a : c.argv) argv.push_back(a.c_str());
        EXPECT_EQ(captureRequested(argsAfterProgram(static_cast<int>(argv.size()), argv.data())), c.expected)
            << c.argv.back();
    }
}

TEST(CaptureFlag, WindowUrl) {
    EXPECT_EQ(windowURL("https://ruvo.local/", false), "https://ruvo.local/");
    EXPECT_EQ(windowURL("https://ruvo.local/", true), "https://ruvo.local/#capture");
    // The fragment is appended as plain text: no slash is added after a bare host and the scheme
    // keeps its capitals.
    EXPECT_EQ(windowURL("HTTPS://Host", true), "HTTPS://Host#capture");
    EXPECT_EQ(windowURL("https://h/#x", true), "https://h/#x#capture");
}

}  // namespace
}  // namespace ruvo::startup
