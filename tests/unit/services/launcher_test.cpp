/*
 * Checks the way from a URL to a running opener: findInPath picks the program from PATH,
 * xdgOpenLauncher wraps the lookup and the start in a Launcher, and startDetached starts a program
 * without waiting and returns its pid. Shell scripts in a scratch directory play the opener and
 * leave files that the tests poll for. Entries in /proc show whether ended children were
 * collected. PATH is injected through pathEnv, but the working directory is shared by the process,
 * so FindInPath has to put it back.
 */
#include "core/services/launcher.h"

#include <dirent.h>
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <chrono>
#include <fstream>
#include <map>
#include <thread>

#include "support/eventually.h"
#include "support/scratch_dir.h"

using ruvo::testing::eventually;

namespace ruvo::services {
namespace {

using namespace std::chrono_literals;
using ruvo::testing::ScratchDir;

EnvLookup pathEnv(const std::string& path) {
    return [path](const std::string& name) { return name == "PATH" ? path : std::string(); };
}

// The chmod makes the mode exact whatever the umask is. Passing 0644 gives a file that is present
// but cannot be executed.
void makeExecutable(const std::string& path, const std::string& body, mode_t mode = 0755) {
    ScratchDir::write(path, body);
    ::chmod(path.c_str(), mode);
}

// Waits for a file to appear (the fake opener writes it), up to a limit.
std::optional<std::string> waitForFile(const std::string& path, std::chrono::milliseconds limit = 5s) {
    // Existence is taken to mean complete, so the writer must move a finished file into place, as
    // the fake opener does with mv.
    if (!eventually([&] { return ScratchDir::exists(path); }, limit)) return std::nullopt;
    return ScratchDir::read(path);
}

// The state letter of a process ('Z' for a zombie), or nothing when it is gone.
std::optional<char> processState(int pid) {
    std::ifstream in("/proc/" + std::to_string(pid) + "/stat");
    std::string stat;
    if (!std::getline(in, stat)) return std::nullopt;
    // The program name stands in parentheses and may itself contain spaces or ")", so the last ")"
    // is the reliable mark. In "42 (sh) S 1" it is at index 6 and the state letter at 8.
    const auto close = stat.rfind(')');
    if (close == std::string::npos || close + 2 >= stat.size()) return std::nullopt;
    return stat[close + 2];
}

// Children of this process that have ended but were not waited for.
int zombieChildren() {
    int count = 0;
    DIR* proc = ::opendir("/proc");
    // -1 makes a comparison with 0 fail, so an unreadable /proc cannot pass for "no zombies".
    if (proc == nullptr) return -1;
    while (const dirent* e = ::readdir(proc)) {
        const std::string name = e->d_name;
        // Process directories have names made of digits alone; other entries of /proc are skipped.
        if (name.find_first_not_of("0123456789") != std::string::npos) continue;
        std::ifstream in("/proc/" + name + "/stat");
        std::string stat;
        // A process may vanish between the listing and this read, which is no error.
        if (!std::getline(in, stat)) continue;
        const auto close = stat.rfind(')');
        if (close == std::string::npos) continue;
        char state = 0;
        int ppid = 0;
        if (std::sscanf(stat.c_str() + close + 2, "%c %d", &state, &ppid) == 2 && ppid == ::getpid() && state == 'Z') {
            ++count;
        }
    }
    ::closedir(proc);
    return count;
}

// Lays out one directory per outcome of a PATH entry: nothing there, a program, a file without
// execute permission, and a directory bearing the program's name. The working directory and "rel"
// hold a runnable xdg-open too, so relative entries really find something that must be refused.
class FindInPath : public ::testing::Test {
protected:
    void SetUp() override {
        ASSERT_EQ(::mkdir(t.path("empty").c_str(), 0755), 0);
        ASSERT_EQ(::mkdir(t.path("bin").c_str(), 0755), 0);
        ASSERT_EQ(::mkdir(t.path("plain").c_str(), 0755), 0);
        ASSERT_EQ(::mkdir(t.path("dir").c_str(), 0755), 0);
        ASSERT_EQ(::mkdir(t.path("dir/xdg-open").c_str(), 0755), 0);
        ASSERT_EQ(::mkdir(t.path("rel").c_str(), 0755), 0);
        makeExecutable(t.path("bin/xdg-open"), "#!/bin/sh\n");
        makeExecutable(t.path("plain/xdg-open"), "#!/bin/sh\n", 0644);  // not executable
        makeExecutable(t.path("rel/xdg-open"), "#!/bin/sh\n");
        makeExecutable(t.path("xdg-open"), "#!/bin/sh\n");  // in the working directory
        ASSERT_NE(::getcwd(oldCwd, sizeof oldCwd), nullptr);
        ASSERT_EQ(::chdir(t.root().c_str()), 0);
    }
    // Runs before t is destroyed, so the process is not left standing in a removed directory.
    void TearDown() override { ASSERT_EQ(::chdir(oldCwd), 0); }

    ScratchDir t;
    char oldCwd[4096]{};
};

TEST_F(FindInPath, UsesOnlyAbsoluteEntries) {
    const std::string notFound = R"(exec: "xdg-open": executable file not found in $PATH)";
    const std::string relative = R"(exec: "xdg-open": cannot run executable found relative to current directory)";
    // A relative hit is passed over when an absolute one follows, and otherwise decides which
    // error is given. A trailing colon adds an empty entry, which means the working directory,
    // whereas a wholly empty PATH has no entries and gives the plain "not found".
    const struct {
        std::string path;
        std::string found;  // or the error
        bool ok;
    } cases[] = {
        {t.path("empty") + ":" + t.path("bin"), t.path("bin/xdg-open"), true},
        {t.path("plain") + ":" + t.path("dir") + ":" + t.path("bin"), t.path("bin/xdg-open"), true},
        {".:" + t.path("bin"), t.path("bin/xdg-open"), true},  // a relative hit never wins
        {":" + t.path("bin"), t.path("bin/xdg-open"), true},
        {"", notFound, false},
        {t.path("empty"), notFound, false},
        {t.path("plain") + ":" + t.path("dir"), notFound, false},
        {"rel", relative, false},
        {t.path("empty") + ":.", relative, false},
        {t.path("empty") + ":", relative, false},  // the empty entry is the working directory
    };
    for (const auto& c : cases) {
        auto r = findInPath("xdg-open", pathEnv(c.path));
        if (c.ok) {
            ASSERT_TRUE(r.ok()) << c.path << ": " << r.error().text();
            EXPECT_EQ(*r, c.found) << c.path;
        } else {
            ASSERT_FALSE(r.ok()) << c.path;
            EXPECT_EQ(r.error().text(), c.found) << c.path;
        }
    }
}

// The script moves "fds" into place before "args", so once "args" is visible both are complete. It
// reads its streams through /proc/$$, the shell's own pid, because readlink's standard output is
// the pipe of the command substitution.
class FakeOpener : public ::testing::Test {
protected:
    void SetUp() override {
        ASSERT_EQ(::mkdir(t.path("bin").c_str(), 0755), 0);
        // Records its arguments one per line and where its standard streams lead, then stays
        // alive a while so that the caller is seen not to wait for it.
        makeExecutable(t.path("bin/xdg-open"),
                       "#!/bin/sh\n"
                       "for a in \"$@\"; do printf '%s\\n' \"$a\"; done > '" +
                           t.path("args.tmp") +
                           "'\n"
                           "echo $# >> '" +
                           t.path("args.tmp") +
                           "'\n"
                           "f0=$(readlink /proc/$$/fd/0); f1=$(readlink /proc/$$/fd/1); f2=$(readlink /proc/$$/fd/2)\n"
                           "printf '%s\\n%s\\n%s\\n' \"$f0\" \"$f1\" \"$f2\" > '" +
                           t.path("fds.tmp") +
                           "'\n"
                           "mv '" +
                           t.path("fds.tmp") + "' '" + t.path("fds") +
                           "'\n"
                           "mv '" +
                           t.path("args.tmp") + "' '" + t.path("args") +
                           "'\n"
                           "sleep 1\n");
    }
    ScratchDir t;
};

TEST_F(FakeOpener, StartsTheOpenerWithTheUrlAsItsOnlyArgument) {
    Launcher launch = xdgOpenLauncher(pathEnv(t.path("bin")));
    // Text that a shell would split, expand or run: it must arrive as one untouched argument.
    const std::string url = "https://example.com/a b;$(touch " + t.path("pwned") + ")|`id`";
    const auto started = std::chrono::steady_clock::now();
    ASSERT_TRUE(launch(url).ok());
    // A launcher that waited for the opener to end would need at least the full second.
    EXPECT_LT(std::chrono::steady_clock::now() - started, 800ms);  // the opener sleeps 1 s

    auto args = waitForFile(t.path("args"));
    ASSERT_TRUE(args.has_value());
    // The final 1 is the script's argument count: the spaces and shell characters did not split
    // the URL.
    EXPECT_EQ(*args, url + "\n1\n");
    EXPECT_EQ(waitForFile(t.path("fds")), "/dev/null\n/dev/null\n/dev/null\n");
    EXPECT_FALSE(ScratchDir::exists(t.path("pwned")));
}

TEST_F(FakeOpener, LeavesNoEndedChildBehind) {
    // Called directly because a Launcher answers with a Status, and this test needs the pid.
    auto pid = startDetached(t.path("bin/xdg-open"), "xdg-open", "https://example.com/");
    ASSERT_TRUE(pid.ok());
    ASSERT_TRUE(waitForFile(t.path("args")).has_value());
    // The opener ends after its one-second sleep; its reaper must collect it promptly.
    eventually([&] { return !processState(*pid).has_value(); });
    // A zombie still has its /proc entry, with state Z, so an empty result proves that the process
    // has ended and was also waited for.
    EXPECT_FALSE(processState(*pid).has_value()) << "state " << processState(*pid).value_or('?');
    // Catches an uncollected child other than the returned pid as well.
    EXPECT_EQ(zombieChildren(), 0);
}

TEST_F(FakeOpener, FailsWhenNothingCanBeStarted) {
    ASSERT_EQ(::mkdir(t.path("none").c_str(), 0755), 0);
    auto missing = xdgOpenLauncher(pathEnv(t.path("none")))("https://example.com/");
    ASSERT_FALSE(missing.ok());
    EXPECT_EQ(missing.error().text(), R"(exec: "xdg-open": executable file not found in $PATH)");

    // Found and executable, but not a program the system can run.
    makeExecutable(t.path("none/xdg-open"),
                   "\x7f"
                   "ELF garbage");
    // The lookup succeeds this time and the exec itself fails in the new process, so the reason
    // has to travel back to the caller before the launcher returns.
    auto broken = xdgOpenLauncher(pathEnv(t.path("none")))("https://example.com/");
    ASSERT_FALSE(broken.ok());
    EXPECT_EQ(broken.error().text(), "start " + t.path("none/xdg-open") + ": exec format error");
    // A child that never became the opener must be collected too.
    EXPECT_EQ(zombieChildren(), 0);
}

}  // namespace
}  // namespace ruvo::services
