/*
 * Checks which command-line option counts as a request for information, and what the help and
 * version texts contain. The cases go through requested, which passes a vector on to infoRequested
 * as a count and a pointer; the first whole-word match after the program decides.
 */
#include "core/startup/info_request.h"

#include <gtest/gtest.h>

#include <vector>

using ruvo::startup::InfoRequest;

namespace {

InfoRequest requested(std::vector<const char*> argv) {
    // Unlike the argv of main, this array has no closing null pointer, so the count alone marks
    // its end. For the empty vector the count is 0 and there is not even a program name to skip.
    return ruvo::startup::infoRequested(static_cast<int>(argv.size()), argv.data());
}

}  // namespace

TEST(InfoRequest, OnlyTheWholeOptionsAfterTheProgramCount) {
    struct Case {
        std::vector<const char*> argv;
        InfoRequest expected;
    };
    const std::vector<Case> cases = {
        {{"ruvo"}, InfoRequest::None},
        {{"ruvo", "--help"}, InfoRequest::Help},
        {{"ruvo", "--version"}, InfoRequest::Version},
        {{"ruvo", "--capture", "--help"}, InfoRequest::Help},
        // The first one wins.
        {{"ruvo", "--version", "--help"}, InfoRequest::Version},
        {{"ruvo", "--help", "--version"}, InfoRequest::Help},
        // Everything else keeps its meaning: ignored, or the capture flag.
        {{"ruvo", "-h", "-help", "-version", "-v", "--Help", "--help=1", "help"}, InfoRequest::None},
        {{"ruvo", "--capture"}, InfoRequest::None},
        // The program path is not an argument.
        {{"--help"}, InfoRequest::None},
        {{}, InfoRequest::None},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(requested(c.argv), c.expected)
            << testing::PrintToString(std::vector<std::string>(c.argv.begin(), c.argv.end()));
    }
}

TEST(InfoRequest, TextsNameTheVersionTheBuiltInServerAndTheFlags) {
    EXPECT_EQ(ruvo::startup::versionText("9.8.7"), "ruvo 9.8.7\n");
    EXPECT_EQ(ruvo::startup::versionText(), std::string("ruvo ") + RUVO_VERSION + "\n");
    const std::string help = ruvo::startup::helpText("https://built.in/");
    // Searching backwards from position 0 can match only at the start, so the usage line must come
    // first.
    EXPECT_EQ(help.rfind("Usage: ruvo [--capture]\n", 0), 0U) << help;
    for (const char* needle :
         {"https://built.in/.", "RUVO_SERVER", "ruvo/server", "--capture, -capture", "--version"}) {
        EXPECT_NE(help.find(needle), std::string::npos) << needle;
    }
    EXPECT_EQ(help.back(), '\n');
}
