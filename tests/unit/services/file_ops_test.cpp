/*
 * Runs the file helpers against a real file system, with a new scratch directory for each test,
 * and checks the returned errors together with what is left on disk. Error texts follow the
 * pattern "operation path: reason", and hasCode compares the errno behind them. For replaceFile
 * the rule is all or nothing: the target holds the whole new value or still the old one, and
 * counting directory entries reveals a leftover temporary file. Write failures come from an
 * injected write function or from a process limit.
 */
#include "core/services/file_ops.h"

#include <fcntl.h>
#include <gtest/gtest.h>
#include <sys/resource.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <chrono>
#include <csignal>
#include <future>

#include "support/scratch_dir.h"

namespace ruvo::services {
namespace {

using ruvo::testing::ScratchDir;

// Sets the file-creation mask for one test and puts the old one back.
class UmaskScope {
public:
    // One umask call both installs the new mask and returns the old one. The mask belongs to the
    // whole process, so without the destructor it would leak into later tests.
    explicit UmaskScope(mode_t mask) : old_(::umask(mask)) {}
    ~UmaskScope() { ::umask(old_); }

private:
    mode_t old_;
};

TEST(ReadWholeFile, ReadsBytesAndNamesFailures) {
    ScratchDir t;
    const std::string file = t.path("v");
    // The explicit length is needed because the second byte is NUL; without it the string would
    // end after "a".
    ScratchDir::write(file, std::string("a\0b\n\xff", 5));
    auto ok = readWholeFile(file);
    ASSERT_TRUE(ok.ok());
    EXPECT_EQ(*ok, std::string("a\0b\n\xff", 5));

    auto missing = readWholeFile(t.path("none"));
    ASSERT_FALSE(missing.ok());
    EXPECT_EQ(missing.error().text(), "open " + t.path("none") + ": no such file or directory");
    EXPECT_TRUE(missing.error().hasCode(ENOENT));

    // A directory can be opened for reading, so the failure is reported under "read" and not
    // "open".
    auto dir = readWholeFile(t.root());
    ASSERT_FALSE(dir.ok());
    EXPECT_EQ(dir.error().text(), "read " + t.root() + ": is a directory");

    auto throughFile = readWholeFile(file + "/x");
    ASSERT_FALSE(throughFile.ok());
    EXPECT_EQ(throughFile.error().text(), "open " + file + "/x: not a directory");

    // A NUL would cut the path short in the kernel and name another file.
    auto nul = readWholeFile(t.path(std::string("v\0x", 3)));
    // The file "v" exists, so a path cut at the NUL would have been read successfully.
    ASSERT_FALSE(nul.ok());
    EXPECT_TRUE(nul.error().hasCode(EINVAL));
}

TEST(ReadWholeFile, RefusesAFifoAtOnceInsteadOfWaitingForAWriter) {
    ScratchDir t;
    const std::string fifo = t.path("pipe");
    ASSERT_EQ(::mkfifo(fifo.c_str(), 0600), 0);
    // Opening a FIFO for reading normally blocks until a writer comes, so the call runs on its own
    // thread where it can be timed.
    auto read = std::async(std::launch::async, [&] { return readWholeFile(fifo); });
    // The destructor of a future from std::async waits for its task, so leaving the test with the
    // reader still blocked would hang.
    if (read.wait_for(std::chrono::seconds(5)) != std::future_status::ready) {
        // Let the blocked reader go, so the test ends instead of hanging with it.
        const int writer = ::open(fifo.c_str(), O_WRONLY | O_NONBLOCK);
        // A non-blocking open for writing fails when no reader is there, hence the check. Closing
        // the writer gives a blocked reader end of file.
        if (writer >= 0) ::close(writer);
        FAIL() << "reading a FIFO blocked";
    }
    auto got = read.get();
    ASSERT_FALSE(got.ok());
    EXPECT_EQ(got.error().text(), "read " + fifo + ": not a regular file");
    EXPECT_TRUE(got.error().hasCode(EINVAL));
}

TEST(MakeDirectories, CreatesMissingOnesOwnerOnly) {
    // Under 022 the existing directory really gets 0755, which makes it distinguishable from the
    // 0700 ones created below it.
    UmaskScope mask(022);
    ScratchDir t;
    ASSERT_EQ(::mkdir(t.path("kept").c_str(), 0755), 0);
    ASSERT_TRUE(makeDirectories(t.path("kept/a/b/c"), 0700).ok());
    EXPECT_EQ(ScratchDir::mode(t.path("kept")), 0755);
    EXPECT_EQ(ScratchDir::mode(t.path("kept/a")), 0700);
    EXPECT_EQ(ScratchDir::mode(t.path("kept/a/b/c")), 0700);
    // Asking for a path that is already complete succeeds, so callers need not check first.
    EXPECT_TRUE(makeDirectories(t.path("kept/a/b/c"), 0700).ok());
}

TEST(MakeDirectories, AFileInTheWayFails) {
    ScratchDir t;
    ScratchDir::write(t.path("ruvo"), "server");
    // The error names the component that is not a directory, here "ruvo", and not the deeper
    // target that was asked for.
    const struct {
        std::string target;
        std::string error;
    } cases[] = {
        {t.path("ruvo"), "mkdir " + t.path("ruvo") + ": not a directory"},
        {t.path("ruvo/secrets"), "mkdir " + t.path("ruvo") + ": not a directory"},
        {t.path("ruvo/secrets/deeper"), "mkdir " + t.path("ruvo") + ": not a directory"},
    };
    for (const auto& c : cases) {
        auto r = makeDirectories(c.target, 0700);
        ASSERT_FALSE(r.ok()) << c.target;
        EXPECT_EQ(r.error().text(), c.error);
        EXPECT_TRUE(r.error().hasCode(ENOTDIR));
    }
    EXPECT_EQ(ScratchDir::read(t.path("ruvo")), "server");
}

TEST(RemoveEntry, RemovesFilesAndEmptyDirectories) {
    ScratchDir t;
    ScratchDir::write(t.path("f"), "x");
    ASSERT_EQ(::mkdir(t.path("empty").c_str(), 0700), 0);
    ASSERT_EQ(::mkdir(t.path("full").c_str(), 0700), 0);
    ScratchDir::write(t.path("full/x"), "x");

    EXPECT_TRUE(removeEntry(t.path("f")).ok());
    EXPECT_FALSE(ScratchDir::exists(t.path("f")));
    EXPECT_TRUE(removeEntry(t.path("empty")).ok());
    EXPECT_FALSE(ScratchDir::exists(t.path("empty")));

    // "f" was removed above, so removing it a second time is an error. A full directory is
    // refused, not emptied.
    const struct {
        std::string path;
        std::string error;
        int code;
    } cases[] = {
        {t.path("f"), "remove " + t.path("f") + ": no such file or directory", ENOENT},
        {t.path("full"), "remove " + t.path("full") + ": directory not empty", ENOTEMPTY},
        {t.path("full/x/y"), "remove " + t.path("full/x/y") + ": not a directory", ENOTDIR},
    };
    for (const auto& c : cases) {
        auto r = removeEntry(c.path);
        ASSERT_FALSE(r.ok()) << c.path;
        EXPECT_EQ(r.error().text(), c.error);
        EXPECT_TRUE(r.error().hasCode(c.code));
    }
    EXPECT_TRUE(ScratchDir::exists(t.path("full/x")));
}

TEST(ReplaceFile, CreatesNewFilesWithTheModeLessTheMask) {
    // The resulting mode is 0600 & ~mask. With 0266 the owner's write bit is cleared as well,
    // leaving 0400.
    const struct {
        mode_t mask;
        int mode;
    } cases[] = {{022, 0600}, {077, 0600}, {0266, 0400}};
    for (const auto& c : cases) {
        UmaskScope mask(c.mask);
        ScratchDir t;
        ASSERT_TRUE(replaceFile(t.path("k"), "v", 0600).ok());
        EXPECT_EQ(ScratchDir::mode(t.path("k")), c.mode) << std::oct << c.mask;
        EXPECT_EQ(ScratchDir::read(t.path("k")), "v");
        EXPECT_EQ(ScratchDir::entries(t.root()), 1u);
    }
}

TEST(ReplaceFile, KeepsTheModeOfAnExistingFile) {
    // Under this mask a file simply created with 0644 would end up as 0600, so keeping the old
    // mode takes more than passing it at creation. The 0600 argument does not apply to a file that
    // exists.
    UmaskScope mask(077);
    ScratchDir t;
    for (const int mode : {0644, 0640, 0600, 0604}) {
        const std::string file = t.path("k" + std::to_string(mode));
        // Longer than the new value, so a write that did not shorten the file would leave a
        // visible tail.
        ScratchDir::write(file, "a much longer old value");
        ASSERT_EQ(::chmod(file.c_str(), static_cast<mode_t>(mode)), 0);
        ASSERT_TRUE(replaceFile(file, "new", 0600).ok());
        EXPECT_EQ(ScratchDir::read(file), "new");
        EXPECT_EQ(ScratchDir::mode(file), mode);
    }
}

TEST(ReplaceFile, ReplacesALinkInsteadOfWritingThroughIt) {
    ScratchDir t;
    const std::string outside = t.path("outside");
    ScratchDir::write(outside, "untouched");
    ASSERT_EQ(::mkdir(t.path("secrets").c_str(), 0700), 0);
    ASSERT_EQ(::symlink(outside.c_str(), t.path("secrets/k").c_str()), 0);
    ASSERT_TRUE(replaceFile(t.path("secrets/k"), "value", 0600).ok());
    EXPECT_EQ(ScratchDir::read(outside), "untouched");
    EXPECT_EQ(ScratchDir::read(t.path("secrets/k")), "value");
    struct stat st {};
    // lstat looks at the entry itself; stat would follow a surviving link and report a regular
    // file too.
    ASSERT_EQ(::lstat(t.path("secrets/k").c_str(), &st), 0);
    EXPECT_TRUE(S_ISREG(st.st_mode));
}

TEST(ReplaceFile, RefusesADirectoryAndMissingParents) {
    ScratchDir t;
    ASSERT_EQ(::mkdir(t.path("d").c_str(), 0700), 0);
    auto dir = replaceFile(t.path("d"), "v", 0600);
    ASSERT_FALSE(dir.ok());
    EXPECT_EQ(dir.error().text(), "open " + t.path("d") + ": is a directory");

    auto noParent = replaceFile(t.path("none/k"), "v", 0600);
    ASSERT_FALSE(noParent.ok());
    EXPECT_EQ(noParent.error().text(), "open " + t.path("none/k") + ": no such file or directory");

    // 300 bytes exceed the 255 that common Linux file systems allow for one name. The error must
    // still show the target's own path.
    auto tooLong = replaceFile(t.path(std::string(300, 'x')), "v", 0600);
    ASSERT_FALSE(tooLong.ok());
    EXPECT_EQ(tooLong.error().text(), "open " + t.path(std::string(300, 'x')) + ": file name too long");
    // The one entry is the directory "d": the refused calls left no temporary file.
    EXPECT_EQ(ScratchDir::entries(t.root()), 1u);
}

// The old value must survive every failed write, and no temporary file may stay behind.
class FailedWrite : public ::testing::Test {
protected:
    void SetUp() override { ScratchDir::write(file, "old value\n"); }
    void expectOldValueOnly() {
        EXPECT_EQ(ScratchDir::read(file), "old value\n");
        EXPECT_EQ(ScratchDir::entries(t.root()), 1u);
    }
    // Must stay declared before file, whose initialiser calls t.path; members are initialised in
    // declaration order.
    ScratchDir t;
    std::string file = t.path("k");
};

TEST_F(FailedWrite, DiskFullBeforeAnyByte) {
    // Takes the place of write(2) and keeps its convention: -1 with the reason in errno.
    auto r = replaceFile(file, "new", 0600, [](int, const void*, size_t) -> ssize_t {
        errno = ENOSPC;
        return -1;
    });
    ASSERT_FALSE(r.ok());
    EXPECT_EQ(r.error().text(), "write " + file + ": no space left on device");
    EXPECT_TRUE(r.error().hasCode(ENOSPC));
    expectOldValueOnly();
}

TEST_F(FailedWrite, DiskFullHalfWay) {
    int calls = 0;
    // The first call really writes half, 500 bytes if it is given all 1000, and returns that short
    // count. replaceFile must then call again for the rest, and that second call fails with part
    // of the new value already on disk.
    auto r = replaceFile(file, std::string(1000, 'n'), 0600, [&](int fd, const void* data, size_t size) -> ssize_t {
        if (++calls == 1) return ::write(fd, data, size / 2);
        errno = ENOSPC;
        return -1;
    });
    ASSERT_FALSE(r.ok());
    EXPECT_EQ(calls, 2);
    EXPECT_EQ(r.error().text(), "write " + file + ": no space left on device");
    expectOldValueOnly();
}

TEST_F(FailedWrite, FileSizeLimitOfTheProcess) {
    // A real write(2) failure from the kernel: past RLIMIT_FSIZE it answers EFBIG (the signal
    // it would also send is ignored here).
    auto oldHandler = std::signal(SIGXFSZ, SIG_IGN);
    struct rlimit old {};
    ASSERT_EQ(::getrlimit(RLIMIT_FSIZE, &old), 0);
    // Only the soft limit is lowered, so the process may raise it again without privileges. Of the
    // 4096 bytes 64 fit, and writing beyond them fails.
    struct rlimit small = old;
    small.rlim_cur = 64;
    ASSERT_EQ(::setrlimit(RLIMIT_FSIZE, &small), 0);
    auto r = replaceFile(file, std::string(4096, 'n'), 0600);
    // Restored before the result is checked, because a failing ASSERT leaves the test at once and
    // the limit would then hit later writes of the whole process.
    ASSERT_EQ(::setrlimit(RLIMIT_FSIZE, &old), 0);
    std::signal(SIGXFSZ, oldHandler);

    ASSERT_FALSE(r.ok());
    EXPECT_EQ(r.error().text(), "write " + file + ": file too large");
    expectOldValueOnly();
}

}  // namespace
}  // namespace ruvo::services
