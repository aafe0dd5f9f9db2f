/*
 * Checks the log lines that describe the build and the operating system. The first test reads the
 * attribute list from buildInfoAttrs, then the line that logBuildInfo sends to a captured sink.
 * The other two hand logPlatformInfo a path, one to a file written on the spot and one that does
 * not exist. The clock part is cut off before lines are compared, since it changes from run to
 * run.
 */
#include "core/log/build_info.h"

#include <gtest/gtest.h>
#include <unistd.h>

#include <chrono>
#include <condition_variable>
#include <fstream>
#include <mutex>

#include "support/captured_lines.h"

namespace ruvo::log {
namespace {

using Lines = testing::CapturedLines;

// Drops the "h:mmAM " time in front of a format B line.
std::string withoutTime(const std::string& line) {
    // Without a space, find gives npos and npos + 1 wraps to 0, so the whole line comes back.
    return line.substr(line.find(' ') + 1);
}

TEST(BuildInfo, QuarnAndCompilerFirstThenSettings) {
    const Attrs attrs = buildInfoAttrs();
    ASSERT_GE(attrs.size(), 3u);
    EXPECT_EQ(attrs[0].key, "Quarn");
    EXPECT_EQ(std::get<std::string>(attrs[0].value), RUVO_VERSION);
    EXPECT_EQ(attrs[1].key, "Compiler");
    EXPECT_FALSE(std::get<std::string>(attrs[1].value).empty());
    EXPECT_NE(std::get<std::string>(attrs[1].value), "unknown");

    Lines out;
    {
        Logger log(Format::Layer, out.sink(), false);
        logBuildInfo(log);
        const std::string line = withoutTime(out.waitFirst());
        EXPECT_EQ(line.rfind("INF Build Info: Quarn=" RUVO_VERSION " Compiler=", 0), 0u) << line;
        EXPECT_NE(line.find(" build_type="), std::string::npos) << line;
    }
}

TEST(PlatformInfo, LineFromFileAndVersions) {
    // mkstemp overwrites the X's in place, so this must be a writable array.
    char path[] = "/tmp/ruvo-platform-XXXXXX";
    const int fd = mkstemp(path);
    ASSERT_GE(fd, 0);
    close(fd);
    // The temporary stream closes at the end of the statement, so the text is on disk before it is
    // read. ID=Debian is expected back as debian.
    std::ofstream(path) << "NAME=\"Debian GNU/Linux\"\nVERSION_ID=\"12\"\nVERSION=\"12 (bookworm)\"\nID=Debian\n";
    Lines out;
    Logger log(Format::Layer, out.sink(), false);
    logPlatformInfo(log, {{4, 8, 3}, {2, 40, 5}}, path);
    EXPECT_EQ(withoutTime(out.waitFirst()),
              "INF Platform Info: ID=debian Name=Debian GNU/Linux Version=12 Branding=12 (bookworm) GTK=4.8.3 "
              "WebKitGTK=2.40.5\n");
    unlink(path);
}

TEST(PlatformInfo, MissingFileWritesErrorLineInstead) {
    Lines out;
    Logger log(Format::Layer, out.sink(), false);
    logPlatformInfo(log, {{4, 8, 3}, {2, 40, 5}}, "/nonexistent-dir-for-ruvo-tests/os-release");
    // The error line is written by the caller, before logPlatformInfo returns.
    ASSERT_EQ(out.lines.size(), 1u);
    EXPECT_EQ(withoutTime(out.lines[0]), "ERR error getting OS info: unable to read system information\n");
}

}  // namespace
}  // namespace ruvo::log
