#include "core/startup/update_swap.h"

#include <gtest/gtest.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <atomic>
#include <filesystem>
#include <fstream>
#include <regex>
#include <sstream>
#include <thread>

#include "support/eventually.h"
#include "support/scratch_dir.h"

using ruvo::testing::eventually;

using ruvo::testing::ScratchDir;

namespace ruvo::startup {
namespace {

namespace fs = std::filesystem;
using namespace std::chrono_literals;

constexpr const char* kVars[] = {"QUARN_UPDATER_HELPER", "QUARN_UPDATER_HELPER_TARGET", "QUARN_UPDATER_HELPER_NEW",
                                 "QUARN_UPDATER_HELPER_PID", "QUARN_UPDATER_HELPER_LOG"};

std::string readFile(const std::string& path) {
    std::ifstream in(path, std::ios::binary);
    std::ostringstream s;
    s << in.rdbuf();
    return s.str();
}

void writeFile(const std::string& path, const std::string& content, mode_t mode) {
    std::ofstream(path, std::ios::binary | std::ios::trunc) << content;
    ASSERT_EQ(chmod(path.c_str(), mode), 0);
}

mode_t modeOf(const std::string& path) {
    struct stat st {};
    EXPECT_EQ(stat(path.c_str(), &st), 0) << path;
    return st.st_mode & 07777;
}

// Waits for a file to appear (a started program writes it).
bool waitForFile(const std::string& path) {
    return eventually([&] { return fs::exists(path) && !readFile(path).empty(); });
}

// A target program and its replacement: both are shell scripts that leave a marker file, so a
// test can tell which one was started.
class UpdateSwapTest : public ::testing::Test {
protected:
    void SetUp() override {
        root_ = dir_.root();
        fs::create_directories(root_ + "/app");
        fs::create_directories(root_ + "/quarn-update-abc");
        target_ = root_ + "/app/ruvo";
        newFile_ = root_ + "/quarn-update-abc/ruvo.new";
        oldScript_ = "#!/bin/sh\necho old > " + root_ + "/marker-old\n";
        newScript_ = "#!/bin/sh\necho new > " + root_ + "/marker-new\n";
        writeFile(target_, oldScript_, 0750);
        writeFile(newFile_, newScript_, 0700);
        for (const char* v : kVars) unsetenv(v);
        setenv("QUARN_UPDATER_HELPER", "1", 1);
        setenv("QUARN_UPDATER_HELPER_TARGET", target_.c_str(), 1);
        setenv("QUARN_UPDATER_HELPER_NEW", newFile_.c_str(), 1);
        setenv("QUARN_UPDATER_HELPER_LOG", (root_ + "/update.log").c_str(), 1);
    }
    void TearDown() override {
        for (const char* v : kVars) unsetenv(v);
        unsetenv("TMPDIR");
    }

    static Timings fast() {
        Timings t;
        t.waitLimit = 300ms;
        t.pollInterval = 10ms;
        t.replaceAttempts = 3;
        t.retryDelay = 5ms;
        return t;
    }

    // Runs the mode, reaping whatever it started.
    Outcome run(const Timings& timings = fast()) {
        std::optional<Outcome> out = runIfRequested(timings);
        EXPECT_TRUE(out.has_value());
        if (!out) return {};
        if (out->started > 0) {
            int status = 0;
            EXPECT_EQ(waitpid(out->started, &status, 0), out->started);
            EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0);
        }
        return *out;
    }

    void expectTargetUntouched() {
        EXPECT_EQ(readFile(target_), oldScript_);
        EXPECT_EQ(modeOf(target_), 0750u);
        EXPECT_FALSE(fs::exists(root_ + "/marker-new"));
    }

    ScratchDir dir_;
    std::optional<ScratchDir> shmDir_;
    std::string root_, target_, newFile_, oldScript_, newScript_;
};

TEST_F(UpdateSwapTest, OnlyTheValueOneEnablesTheMode) {
    for (const char* value : {"true", "0", "", "1 "}) {
        setenv("QUARN_UPDATER_HELPER", value, 1);
        EXPECT_FALSE(runIfRequested(fast()).has_value()) << value;
    }
    expectTargetUntouched();
}

TEST_F(UpdateSwapTest, SwapsStartsAndCleansUp) {
    setenv("QUARN_UPDATER_HELPER_PID", "0", 1);  // none
    const Outcome out = run();
    EXPECT_EQ(out.exitCode, kDone);
    ASSERT_GT(out.started, 0);
    EXPECT_TRUE(waitForFile(root_ + "/marker-new"));
    EXPECT_FALSE(fs::exists(root_ + "/marker-old"));
    EXPECT_EQ(readFile(target_), newScript_);
    EXPECT_EQ(modeOf(target_), 0750u);  // the target's own bits, not the new file's 0700
    EXPECT_FALSE(fs::exists(target_ + ".bak"));
    EXPECT_FALSE(fs::exists(root_ + "/quarn-update-abc"));
    for (const char* v : kVars) EXPECT_EQ(getenv(v), nullptr) << v;

    const std::string log = readFile(root_ + "/update.log");
    std::istringstream lines(log);
    std::string line;
    int count = 0;
    while (std::getline(lines, line)) {
        ++count;
        EXPECT_TRUE(std::regex_match(line, std::regex(R"(\d{4}-\d\d-\d\dT\d\d:\d\d:\d\d(Z|[+-]\d\d:\d\d): .+)")))
            << line;
    }
    EXPECT_GE(count, 4);
    EXPECT_NE(log.find("target replaced"), std::string::npos);
}

TEST_F(UpdateSwapTest, KeepsADirectoryNotNamedAsTheUpdatersOwn) {
    const std::string other = root_ + "/downloads/ruvo.new";
    fs::create_directories(root_ + "/downloads");
    writeFile(other, newScript_, 0700);
    writeFile(root_ + "/downloads/keep", "x", 0600);
    setenv("QUARN_UPDATER_HELPER_NEW", other.c_str(), 1);
    EXPECT_EQ(run().exitCode, kDone);
    EXPECT_TRUE(fs::exists(root_ + "/downloads/keep"));
    EXPECT_TRUE(fs::exists(root_ + "/quarn-update-abc"));
}

TEST_F(UpdateSwapTest, DefaultLogFileInTmpdir) {
    unsetenv("QUARN_UPDATER_HELPER_LOG");
    setenv("TMPDIR", root_.c_str(), 1);
    EXPECT_EQ(run().exitCode, kDone);
    const std::string log = root_ + "/quarn-update-" + std::to_string(getpid()) + ".log";
    EXPECT_NE(readFile(log).find("update finished"), std::string::npos);
}

TEST_F(UpdateSwapTest, ALinkAtTheLogPathIsNotFollowed) {
    // Someone placed a link where the log file goes, pointing at a file of the user's.
    const std::string victim = root_ + "/victim";
    writeFile(victim, "precious\n", 0600);
    fs::create_symlink(victim, root_ + "/update.log");
    EXPECT_EQ(run().exitCode, kDone);
    EXPECT_EQ(readFile(victim), "precious\n");
    EXPECT_TRUE(fs::is_symlink(root_ + "/update.log"));
    EXPECT_EQ(readFile(target_), newScript_);
}

TEST_F(UpdateSwapTest, MissingVariablesEndWithTwo) {
    for (const char* var : {"QUARN_UPDATER_HELPER_NEW", "QUARN_UPDATER_HELPER_TARGET"}) {
        const std::string saved = getenv(var);
        setenv(var, "", 1);
        EXPECT_EQ(run().exitCode, kMissingVariables) << var;
        setenv(var, saved.c_str(), 1);
        expectTargetUntouched();
        EXPECT_TRUE(fs::exists(newFile_));
        EXPECT_FALSE(fs::exists(root_ + "/update.log"));
    }
}

TEST_F(UpdateSwapTest, TargetOrNewFileMissing) {
    setenv("QUARN_UPDATER_HELPER_TARGET", (root_ + "/app/absent").c_str(), 1);
    EXPECT_EQ(run().exitCode, kTargetMissing);
    setenv("QUARN_UPDATER_HELPER_TARGET", target_.c_str(), 1);
    setenv("QUARN_UPDATER_HELPER_NEW", (root_ + "/absent").c_str(), 1);
    EXPECT_EQ(run().exitCode, kNewFileMissing);
    expectTargetUntouched();
    EXPECT_FALSE(fs::exists(target_ + ".bak"));
}

TEST_F(UpdateSwapTest, GivesUpWhenTheOldProcessKeepsRunning) {
    setenv("QUARN_UPDATER_HELPER_PID", std::to_string(getpid()).c_str(), 1);  // we never end
    const auto start = std::chrono::steady_clock::now();
    EXPECT_EQ(run().exitCode, kOldProcessStillRunning);
    EXPECT_GE(std::chrono::steady_clock::now() - start, 300ms);
    expectTargetUntouched();
    EXPECT_FALSE(fs::exists(target_ + ".bak"));
}

TEST_F(UpdateSwapTest, WaitsForTheOldProcessToEnd) {
    const pid_t child = fork();
    ASSERT_GE(child, 0);
    if (child == 0) {
        usleep(200 * 1000);
        _exit(0);
    }
    // Reap it as soon as it ends, so it stops existing rather than lingering as a zombie.
    std::thread reaper([child] { waitpid(child, nullptr, 0); });
    setenv("QUARN_UPDATER_HELPER_PID", std::to_string(child).c_str(), 1);
    Timings t = fast();
    t.waitLimit = 5s;
    const auto start = std::chrono::steady_clock::now();
    EXPECT_EQ(run(t).exitCode, kDone);
    EXPECT_GE(std::chrono::steady_clock::now() - start, 150ms);
    reaper.join();
    EXPECT_EQ(readFile(target_), newScript_);
}

TEST_F(UpdateSwapTest, BackupFailureLeavesTargetAlone) {
    // An older "backup" that cannot be removed as a file: a non-empty directory of that name.
    fs::create_directories(target_ + ".bak/inside");
    EXPECT_EQ(run().exitCode, kBackupFailed);
    expectTargetUntouched();
    EXPECT_TRUE(fs::exists(newFile_));
}

TEST_F(UpdateSwapTest, ANewFileOnAnotherFileSystemIsCopiedBesideTheTarget) {
    // rename() cannot move a file between file systems (EXDEV), and updaters often download to
    // a temporary folder on tmpfs.
    struct stat shm {
    }, tmp{};
    if (stat("/dev/shm", &shm) != 0 || stat(root_.c_str(), &tmp) != 0 || shm.st_dev == tmp.st_dev) {
        GTEST_SKIP() << "needs /dev/shm on a file system other than " << root_;
    }
    const std::string elsewhere = shmDir_.emplace("/dev/shm").path("ruvo.new");
    writeFile(elsewhere, newScript_, 0700);
    setenv("QUARN_UPDATER_HELPER_NEW", elsewhere.c_str(), 1);
    const Outcome out = run();
    EXPECT_EQ(out.exitCode, kDone);
    EXPECT_TRUE(waitForFile(root_ + "/marker-new"));
    EXPECT_EQ(readFile(target_), newScript_);
    EXPECT_EQ(modeOf(target_), 0750u);
    EXPECT_FALSE(fs::exists(target_ + ".new"));  // the copy became the target
    EXPECT_FALSE(fs::exists(target_ + ".bak"));
    EXPECT_FALSE(fs::exists(elsewhere));  // moved, as a rename would have
    EXPECT_NE(readFile(root_ + "/update.log").find("new file copied beside the target"), std::string::npos);
}

TEST_F(UpdateSwapTest, AFailedReplaceNeverLeavesTheTargetMissing) {
    // A directory cannot be renamed onto a file (ENOTDIR), so every attempt fails. Someone
    // starting the program meanwhile, or a power cut, must still find it at its path.
    fs::remove(newFile_);
    fs::create_directories(newFile_);
    std::atomic<bool> done{false};
    std::atomic<int> missing{0};
    std::thread watcher([&] {
        while (!done) {
            if (!fs::exists(target_)) ++missing;
            std::this_thread::sleep_for(100us);
        }
    });
    Timings t = fast();
    t.retryDelay = 30ms;  // a window wide enough for the watcher to see a gap
    const Outcome out = run(t);
    done = true;
    watcher.join();
    EXPECT_EQ(out.exitCode, kReplaceFailedRestored);
    EXPECT_EQ(missing.load(), 0);
    EXPECT_TRUE(waitForFile(root_ + "/marker-old"));
    expectTargetUntouched();
    EXPECT_NE(readFile(root_ + "/update.log").find("attempt 3:"), std::string::npos);
}

TEST_F(UpdateSwapTest, NewProgramThatCannotStartIsRolledBack) {
    // Plain text without a "#!" line: the kernel knows no format for it (ENOEXEC), and the
    // helper never falls back to a shell. Its mode does not matter, since the swap gives it the
    // target's bits.
    writeFile(newFile_, "not a program\n", 0700);
    const Outcome out = run();
    EXPECT_EQ(out.exitCode, kStartFailedRestored);
    EXPECT_GT(out.started, 0);  // the restored program
    EXPECT_TRUE(waitForFile(root_ + "/marker-old"));
    expectTargetUntouched();
    EXPECT_FALSE(fs::exists(target_ + ".bak"));
    EXPECT_NE(readFile(root_ + "/update.log").find("starting the new program failed"), std::string::npos);
}

// Exit codes 14 and 16 need a rename of the backup onto the target to fail right after the same
// directory accepted one; as root in a plain temporary directory there is no honest way to make
// that happen, so they are not covered here.

TEST(UpdateSwapParse, Pid) {
    EXPECT_EQ(parsePid("123"), std::optional<pid_t>(123));
    EXPECT_EQ(parsePid("+7"), std::optional<pid_t>(7));
    for (const char* none : {"", "0", "-5", "abc", "12x", " 12", "99999999999", "+", "-"}) {
        EXPECT_EQ(parsePid(none), std::nullopt) << none;
    }
}

TEST(UpdateSwapParse, Rfc3339) {
    setenv("TZ", "UTC", 1);
    tzset();
    EXPECT_EQ(rfc3339(0), "1970-01-01T00:00:00Z");
    setenv("TZ", "<+0530>-5:30", 1);
    tzset();
    EXPECT_EQ(rfc3339(0), "1970-01-01T05:30:00+05:30");
    setenv("TZ", "<-03>3", 1);
    tzset();
    EXPECT_EQ(rfc3339(0), "1969-12-31T21:00:00-03:00");
    unsetenv("TZ");
    tzset();
}

}  // namespace
}  // namespace ruvo::startup
