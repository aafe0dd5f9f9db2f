/*
 * Checks how the server address is chosen: the RUVO_SERVER variable first, then the config file,
 * then the built-in address. A table pins down what valid accepts; the fixture then writes config
 * files below a temporary directory, runs serverURL with a made-up environment and keeps its
 * warnings. A source that is set but invalid causes a warning and lets the next one be tried,
 * while a missing file or a blank one is passed over in silence.
 */
#include "core/startup/server_choice.h"

#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <filesystem>
#include <fstream>

#include "support/captured_lines.h"
#include "support/scratch_dir.h"

using ruvo::testing::ScratchDir;

namespace ruvo::startup {
namespace {

namespace fs = std::filesystem;

struct ValidCase {
    const char* name;
    std::string url;
    bool ok;
};

class ValidTest : public ::testing::TestWithParam<ValidCase> {};

TEST_P(ValidTest, AcceptsOrRefuses) {
    EXPECT_EQ(valid(GetParam().url), GetParam().ok) << GetParam().url;
}

INSTANTIATE_TEST_SUITE_P(
    Table, ValidTest,
    ::testing::Values(
        ValidCase{"https_host", "https://ruvo.local", true}, ValidCase{"https_host_slash", "https://ruvo.local/", true},
        ValidCase{"http_port_path", "http://127.0.0.1:8080/ui/index.html", true},
        ValidCase{"capital_scheme", "HTTPS://ruvo.local/", true}, ValidCase{"mixed_case_scheme", "hTtP://x", true},
        ValidCase{"query_and_fragment", "https://x/p?a=1&b=%2F#frag/ment?", true},
        ValidCase{"userinfo", "https://user:pw@x:1/", true}, ValidCase{"ipv6", "http://[::1]:8080/", true},
        ValidCase{"ipv6_zone", "http://[fe80::1%25eth0]/", true},
        ValidCase{"percent_escape_upper_lower", "https://x/%2f%2F", true}, ValidCase{"empty_port", "https://x:/", true},
        ValidCase{"ftp", "ftp://x/", false}, ValidCase{"no_scheme", "//x/", false},
        ValidCase{"relative", "/path", false}, ValidCase{"empty", "", false}, ValidCase{"opaque", "https:x", false},
        ValidCase{"one_slash", "https:/x", false}, ValidCase{"three_slashes_empty_host", "https:///path", false},
        ValidCase{"empty_authority", "https://", false}, ValidCase{"port_without_host", "https://:443/", false},
        ValidCase{"userinfo_without_host", "https://user@/", false}, ValidCase{"leading_space", " https://x/", false},
        ValidCase{"trailing_space", "https://x/ ", false}, ValidCase{"trailing_newline", "https://x/\n", false},
        ValidCase{"two_lines", "https://a/\nhttps://b/", false}, ValidCase{"inner_space", "https://x/a b", false},
        ValidCase{"tab", "https://x/\t", false}, ValidCase{"nul", std::string("https://x/\0", 11), false},
        ValidCase{"delete", "https://x/\x7f", false}, ValidCase{"bad_percent_hex", "https://x/%zz", false},
        ValidCase{"truncated_percent", "https://x/%2", false}, ValidCase{"lone_percent_in_host", "https://x%/", false},
        ValidCase{"non_numeric_port", "https://x:abc/", false}, ValidCase{"bad_ipv6", "http://[::g]/", false},
        ValidCase{"unclosed_ipv6", "http://[::1/", false}, ValidCase{"non_ascii", "https://x/\xc3\xa9", false},
        ValidCase{"bracket_in_path", "https://x/[a]", false}, ValidCase{"backslash", "https://x\\y/", false}),
    [](const auto& info) { return std::string(info.param.name); });

// A temporary home with a configuration directory.
class ServerChoiceTest : public ::testing::Test {
protected:
    // Writes <base>/ruvo/server and returns its path.
    std::string writeServerFile(const std::string& base, const std::string& content) {
        fs::create_directories(base + "/ruvo");
        const std::string path = base + "/ruvo/server";
        // The stream is a temporary, destroyed at the end of this statement, so the content is
        // flushed and the file closed before the caller reads it.
        std::ofstream(path, std::ios::binary) << content;
        return path;
    }

    // Runs serverURL and records the warning lines.
    ServerChoice choose(std::map<std::string, std::string> env) {
        testing::CapturedLines out;
        log::Logger log(log::Format::Shell, out.sink());
        ServerChoice choice = serverURL(fixedEnv(std::move(env)), log, "https://built.in/");
        // Copied before the local capture goes away; each call replaces the warnings of the one
        // before.
        warnings_ = out.lines;
        return choice;
    }

    // The part of a format A line after the date, time and level.
    static std::string body(const std::string& line) { return line.substr(std::string("2026/01/01 00:00:00 ").size()); }

    // Must stay declared before root_, since members are initialised in declaration order and
    // root_ takes its value from this one.
    ScratchDir home_;
    const std::string root_ = home_.root();
    std::vector<std::string> warnings_;
};

// A non-empty XDG_CONFIG_HOME wins over HOME, which gets .config added; with neither, the path is
// empty. The value is tidied but not resolved: //cfg/./x// becomes /cfg/x, while /a/../b keeps its
// dots and rel/dir stays relative.
TEST_F(ServerChoiceTest, ConfigFileLocation) {
    struct Case {
        std::map<std::string, std::string> env;
        std::string expected;
    };
    const std::vector<Case> cases = {
        {{{"XDG_CONFIG_HOME", "/cfg"}, {"HOME", "/home/u"}}, "/cfg/ruvo/server"},
        {{{"XDG_CONFIG_HOME", "//cfg/./x//"}}, "/cfg/x/ruvo/server"},
        {{{"XDG_CONFIG_HOME", "rel/dir"}}, "rel/dir/ruvo/server"},
        {{{"XDG_CONFIG_HOME", "/a/../b"}}, "/a/../b/ruvo/server"},
        {{{"XDG_CONFIG_HOME", ""}, {"HOME", "/home/u/"}}, "/home/u/.config/ruvo/server"},
        {{{"XDG_CONFIG_HOME", ""}}, ""},
        {{}, ""},
    };
    for (const auto& c : cases) EXPECT_EQ(configFile(fixedEnv(c.env)), c.expected);
}

TEST_F(ServerChoiceTest, ConfiguredServerTrimsAndIsSilentOnFailure) {
    const std::string path = writeServerFile(root_, "  \t https://a.b/ \n\n\r\n");
    EXPECT_EQ(configuredServer(fixedEnv({{"XDG_CONFIG_HOME", root_}})).content, "https://a.b/");
    EXPECT_EQ(configuredServer(fixedEnv({{"XDG_CONFIG_HOME", root_}})).path, path);

    // A file that cannot be read still has its path reported, with empty content; the path is
    // empty only when the environment gives no place to look.
    const ConfiguredServer missing = configuredServer(fixedEnv({{"XDG_CONFIG_HOME", root_ + "/none"}}));
    EXPECT_EQ(missing.path, root_ + "/none/ruvo/server");
    EXPECT_EQ(missing.content, "");

    fs::create_directories(root_ + "/dir/ruvo/server");  // a directory where the file should be
    EXPECT_EQ(configuredServer(fixedEnv({{"XDG_CONFIG_HOME", root_ + "/dir"}})).content, "");

    const ConfiguredServer none = configuredServer(fixedEnv({}));
    EXPECT_EQ(none.path, "");
    EXPECT_EQ(none.content, "");
}

TEST_F(ServerChoiceTest, SourceOrder) {
    const std::string good = writeServerFile(root_ + "/good", "   https://from.file/  \n\n  \n");
    // Trimming touches only the ends, so the newline between the two addresses stays and makes the
    // whole value invalid; the first line is not picked out.
    const std::string twoLines = writeServerFile(root_ + "/two", "https://a/\nhttps://b/\n");
    writeServerFile(root_ + "/blank", " \n\t\n");
    // The space and the quotes in this directory name make the logger quote the path and escape
    // the inner quotes, while the plain path of the two-line file is logged bare.
    const std::string spaced = writeServerFile(root_ + "/with space \"q\"", "ftp://x/");

    struct Case {
        const char* name;
        std::map<std::string, std::string> env;
        ServerChoice expected;
        std::vector<std::string> warnings;  // without date and time
    };
    const std::vector<Case> cases = {
        {"env_wins",
         {{"RUVO_SERVER", "HTTPS://Env.Host/"}, {"XDG_CONFIG_HOME", root_ + "/good"}},
         {"HTTPS://Env.Host/", "RUVO_SERVER"},
         {}},
        {"env_not_trimmed",
         {{"RUVO_SERVER", " https://env/"}, {"XDG_CONFIG_HOME", root_ + "/good"}},
         {"https://from.file/", good},
         {"WARN invalid RUVO_SERVER, ignoring it value=\" https://env/\"\n"}},
        {"file_with_spaces_and_blank_lines", {{"XDG_CONFIG_HOME", root_ + "/good"}}, {"https://from.file/", good}, {}},
        {"file_two_lines_invalid",
         {{"XDG_CONFIG_HOME", root_ + "/two"}},
         {"https://built.in/", "built-in default"},
         {"WARN invalid server in config file, ignoring it path=" + twoLines + " value=\"https://a/\\nhttps://b/\"\n"}},
        {"both_invalid_two_warnings",
         {{"RUVO_SERVER", "ftp://x"}, {"XDG_CONFIG_HOME", root_ + "/with space \"q\""}},
         {"https://built.in/", "built-in default"},
         {"WARN invalid RUVO_SERVER, ignoring it value=ftp://x\n",
          "WARN invalid server in config file, ignoring it path=\"" + root_ + "/with space \\\"q\\\"/ruvo/server\"" +
              " value=ftp://x/\n"}},
        {"blank_file_silent", {{"XDG_CONFIG_HOME", root_ + "/blank"}}, {"https://built.in/", "built-in default"}, {}},
        {"missing_file_silent", {{"XDG_CONFIG_HOME", root_ + "/none"}}, {"https://built.in/", "built-in default"}, {}},
        {"xdg_empty_home_unset_silent", {{"XDG_CONFIG_HOME", ""}}, {"https://built.in/", "built-in default"}, {}},
        {"home_fallback", {{"HOME", root_ + "/homedir"}}, {"https://built.in/", "built-in default"}, {}},
    };
    // A file under $HOME/.config is found too.
    const std::string homeFile = writeServerFile(root_ + "/home2/.config", "http://home.file:1/");
    // The home_fallback row has no file under its HOME, so this call covers the case where one
    // exists.
    EXPECT_EQ(choose({{"HOME", root_ + "/home2"}}).from, homeFile);

    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        const ServerChoice got = choose(c.env);
        EXPECT_EQ(got.url, c.expected.url);
        EXPECT_EQ(got.from, c.expected.from);
        // Stops the test on a mismatch, because the loop below uses the number of actual warnings
        // to index the expected ones and would run past their end if there were more.
        ASSERT_EQ(warnings_.size(), c.warnings.size());
        for (size_t i = 0; i < warnings_.size(); ++i) EXPECT_EQ(body(warnings_[i]), c.warnings[i]);
    }
}

TEST_F(ServerChoiceTest, BuiltInUrlIsNotValidated) {
    log::Logger log(log::Format::Shell, [](std::string_view) {});
    // This text has spaces and no scheme, yet it comes back unchanged, as there is no further
    // source to fall back on.
    const ServerChoice got = serverURL(fixedEnv({}), log, "not a url");
    EXPECT_EQ(got.url, "not a url");
    EXPECT_EQ(got.from, "built-in default");
}

}  // namespace
}  // namespace ruvo::startup
