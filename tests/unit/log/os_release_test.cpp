/*
 * Checks how os-release text is turned into the four fields of OsRelease, and how a file is read
 * into them. The table feeds strings straight to parseOsRelease and compares each field. The
 * remaining tests go through readOsRelease, where a missing file is an error but a path that
 * exists and cannot be read as a file gives the default fields.
 */
#include "core/log/os_release.h"

#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <fstream>

#include "support/scratch_dir.h"

using ruvo::testing::ScratchDir;

namespace ruvo {
namespace {

struct Case {
    const char* name;
    std::string content;
    OsRelease expected;
};

class ParseOsReleaseTest : public ::testing::TestWithParam<Case> {};

TEST_P(ParseOsReleaseTest, Parses) {
    const Case& c = GetParam();
    // The fields are compared one by one, so a failure names the one that differs.
    const OsRelease got = parseOsRelease(c.content);
    EXPECT_EQ(got.id, c.expected.id);
    EXPECT_EQ(got.name, c.expected.name);
    EXPECT_EQ(got.version, c.expected.version);
    EXPECT_EQ(got.branding, c.expected.branding);
}

// Id, name and version start as Unknown and branding as empty, so a row shows which keys were
// taken. An empty value still replaces the default: NAME= gives "", not Unknown. Outer double
// quotes go however many there are, inner ones stay: ""x"y"" becomes x"y. Keys must match exactly,
// so a leading space, lower case or a longer name such as IDX is ignored.
INSTANTIATE_TEST_SUITE_P(
    Table, ParseOsReleaseTest,
    ::testing::Values(
        Case{"debian",
             "PRETTY_NAME=\"Debian GNU/Linux 12 (bookworm)\"\nNAME=\"Debian GNU/Linux\"\nVERSION_ID=\"12\"\n"
             "VERSION=\"12 (bookworm)\"\nVERSION_CODENAME=bookworm\nID=debian\n",
             {"debian", "Debian GNU/Linux", "12", "12 (bookworm)"}},
        Case{"empty", "", {"Unknown", "Unknown", "Unknown", ""}},
        Case{"id_lower_cased", "ID=Fedora\n", {"fedora", "Unknown", "Unknown", ""}},
        Case{"later_line_wins", "NAME=first\nNAME=second\n", {"Unknown", "second", "Unknown", ""}},
        Case{"split_at_first_equals", "VERSION=a=b\n", {"Unknown", "Unknown", "Unknown", "a=b"}},
        Case{"every_outer_quote_removed", "NAME=\"\"x\"y\"\"\n", {"Unknown", "x\"y", "Unknown", ""}},
        Case{"single_quotes_kept", "NAME='x'\n", {"Unknown", "'x'", "Unknown", ""}},
        Case{"no_trailing_break", "VERSION_ID=3.19", {"Unknown", "Unknown", "3.19", ""}},
        Case{"lines_without_equals_and_comments", "# comment\nnonsense\nID=arch\n", {"arch", "Unknown", "Unknown", ""}},
        Case{"keys_compared_whole", " ID=x\nid=y\nIDX=z\n", {"Unknown", "Unknown", "Unknown", ""}},
        Case{"empty_value_taken", "NAME=\n", {"Unknown", "", "Unknown", ""}}),
    [](const auto& info) { return std::string(info.param.name); });

TEST(ReadOsRelease, MissingFileIsAnError) {
    Result<OsRelease> r = readOsRelease("/nonexistent-dir-for-ruvo-tests/os-release");
    ASSERT_FALSE(r.ok());
    EXPECT_EQ(r.error().text(), "unable to read system information");
}

TEST(ReadOsRelease, ReadsFileAndUnreadableGivesDefaults) {
    ScratchDir dir;
    const std::string file = dir.path("os-release");
    // The temporary stream is closed at the end of the statement, so the content is written out
    // before the read.
    std::ofstream(file) << "ID=Alpine\nNAME=\"Alpine Linux\"\nVERSION_ID=3.19.1\n";
    Result<OsRelease> r = readOsRelease(file);
    ASSERT_TRUE(r.ok());
    EXPECT_EQ(r->id, "alpine");
    EXPECT_EQ(r->name, "Alpine Linux");
    EXPECT_EQ(r->version, "3.19.1");

    // A directory exists but is not a readable file.
    Result<OsRelease> d = readOsRelease(dir.root());
    ASSERT_TRUE(d.ok());
    EXPECT_EQ(d->id, "Unknown");
    EXPECT_EQ(d->name, "Unknown");
    EXPECT_EQ(d->version, "Unknown");
    EXPECT_EQ(d->branding, "");
}

}  // namespace
}  // namespace ruvo
