/*
 * Runs the secrets service on real directories and checks the files, their modes and the exact
 * error texts. Options carries two callables: an environment lookup, which places the store in a
 * scratch directory, and a write function, which a test replaces to force a failure and otherwise
 * leaves empty. Set, Get and Delete all work on ruvo/secrets below the configuration directory, so
 * many tests look at the disk as well as at the answers. Cases that need another user, a second
 * writer or a full disk run in forked children, which report by exit status because gtest
 * assertions failing there would not reach the parent.
 */
#include "core/services/secrets_service.h"

#include <fcntl.h>
#include <ftw.h>
#include <gtest/gtest.h>
#include <sched.h>
#include <sys/file.h>
#include <sys/mount.h>
#include <sys/stat.h>
#include <sys/wait.h>

#include <atomic>
#include <cstdio>
#include <functional>
#include <map>
#include <thread>

#include "support/scratch_dir.h"

namespace ruvo::services {
namespace {

using ruvo::testing::ScratchDir;

// The map is captured by value, so the lookup stays valid after the argument is gone. An absent
// name reads as an empty string, just like a variable set to nothing, and the real environment is
// not consulted.
EnvLookup env(std::map<std::string, std::string> vars) {
    return [vars](const std::string& name) {
        auto it = vars.find(name);
        return it == vars.end() ? std::string() : it->second;
    };
}

class SecretsTest : public ::testing::Test {
protected:
    ScratchDir t;  // first: the service is built with its path
    SecretsService service{SecretsService::Options{env({{"XDG_CONFIG_HOME", t.root()}}), {}}};
    // Spelled out here and not taken from pathFor, so a change of layout in the service fails
    // these tests instead of moving along with them.
    std::string dir() const { return t.path("ruvo/secrets"); }
    std::string file(const std::string& base) const { return dir() + "/" + base; }
};

TEST_F(SecretsTest, BackendIsFileEvenWithoutAnyDirectory) {
    EXPECT_EQ(service.Backend(), "file");
    // With no variable defined there is no place for a store, yet Backend still answers, as it
    // reports no error of its own.
    SecretsService nowhere(SecretsService::Options{env({}), {}});
    EXPECT_EQ(nowhere.Backend(), "file");
}

TEST_F(SecretsTest, StoresValuesByteForByte) {
    // All values go to the same key one after another, so the short ones also check that nothing
    // of a longer predecessor remains: the empty string follows the longest. The explicit length
    // keeps the NUL, and the last value is not valid UTF-8.
    const std::string values[] = {"token", "line\n", "ünïcødé ✓\n", "", std::string("a\0b", 3), "\xff\xfe"};
    for (const auto& v : values) {
        ASSERT_TRUE(service.Set("k", v).ok());
        // Looks at the raw file too, since a transformation that Set applies and Get undoes would
        // pass the round trip unnoticed.
        EXPECT_EQ(ScratchDir::read(file("k")), v);
        auto got = service.Get("k");
        ASSERT_TRUE(got.ok());
        EXPECT_EQ(*got, v);
    }
}

TEST_F(SecretsTest, AMissingValueReadsEmpty) {
    // A missing value is a success with an empty string, so a caller cannot tell it from a value
    // stored as empty.
    auto before = service.Get("never");
    ASSERT_TRUE(before.ok());
    EXPECT_EQ(*before, "");
    EXPECT_FALSE(ScratchDir::exists(t.path("ruvo")));  // Get creates nothing
}

// "a/b", "c/b" and "b/" all reduce to b. There is one file for the three, and a Set through one
// key changes what the others read.
TEST_F(SecretsTest, KeysSharingABaseNameShareTheValue) {
    ASSERT_TRUE(service.Set("a/b", "shared").ok());
    EXPECT_EQ(*service.Get("c/b"), "shared");
    EXPECT_EQ(*service.Get("b/"), "shared");
    EXPECT_EQ(ScratchDir::entries(dir()), 1u);
}

TEST_F(SecretsTest, DeleteIsIdempotent) {
    ASSERT_TRUE(service.Set("k", "v").ok());
    EXPECT_TRUE(service.Delete("k").ok());
    EXPECT_FALSE(ScratchDir::exists(file("k")));
    EXPECT_TRUE(service.Delete("k").ok());
    EXPECT_TRUE(service.Delete("k").ok());
    EXPECT_TRUE(ScratchDir::exists(dir()));  // the directory stays, even empty
}

TEST_F(SecretsTest, RefusedKeysTouchNothing) {
    auto refusal = [](const std::string& quoted) {
        return "secrets: invalid key " + quoted + ": it names no file in the secrets directory";
    };
    // Set has a message of its own for the empty key, while Get and Delete give the general
    // refusal with the key quoted as "".
    EXPECT_EQ(service.Set("", "v").error().text(), "secrets: key must not be empty");
    EXPECT_EQ(service.Get("").error().text(), refusal("\"\""));
    EXPECT_EQ(service.Delete("").error().text(), refusal("\"\""));
    const struct {
        std::string key;
        std::string quoted;
    } cases[] = {{".", "\".\""}, {"..", "\"..\""}, {"/", "\"/\""}, {"////", "\"////\""}, {"a/..", "\"a/..\""}};
    for (const auto& c : cases) {
        EXPECT_EQ(service.Set(c.key, "v").error().text(), refusal(c.quoted));
        EXPECT_EQ(service.Get(c.key).error().text(), refusal(c.quoted));
        EXPECT_EQ(service.Delete(c.key).error().text(), refusal(c.quoted));
    }
    // Not even ruvo exists afterwards, so a refused Set stops before it creates directories.
    EXPECT_EQ(ScratchDir::entries(t.root()), 0u);
}

TEST_F(SecretsTest, HostileKeysStayInsideTheSecretsDirectory) {
    ASSERT_TRUE(service.Set("../../etc/passwd", "p").ok());
    ASSERT_TRUE(service.Set("a/../b", "b").ok());
    ASSERT_TRUE(service.Set("/etc/shadow", "s").ok());
    ASSERT_TRUE(service.Set("\xff\xc3(", "bytes").ok());
    EXPECT_EQ(ScratchDir::read(file("passwd")), "p");
    EXPECT_EQ(ScratchDir::read(file("b")), "b");
    EXPECT_EQ(ScratchDir::read(file("shadow")), "s");
    EXPECT_EQ(ScratchDir::read(file("\xff\xc3(")), "bytes");
    // Four keys gave four files. The counts for ruvo and for the root that follow show that
    // nothing landed beside the directories meant for them.
    EXPECT_EQ(ScratchDir::entries(dir()), 4u);
    EXPECT_EQ(ScratchDir::entries(t.path("ruvo")), 1u);
    EXPECT_EQ(ScratchDir::entries(t.root()), 1u);

    const std::string longKey(300, 'x');
    // A name of 300 bytes is over the usual limit of 255 for one path element. The key passes the
    // service's own check, so the refusal comes from open and the message carries the full path.
    EXPECT_EQ(service.Set(longKey, "v").error().text(),
              "secrets: write: open " + file(longKey) + ": file name too long");
    EXPECT_EQ(service.Get(longKey).error().text(), "secrets: read: open " + file(longKey) + ": file name too long");

    // A NUL would end the path early in the kernel ("a"); the key is refused before any file is named.
    const std::string nulKey("a\0b", 3);
    EXPECT_EQ(service.Set(nulKey, "v").error().text(),
              "secrets: invalid key \"a\\x00b\": it names no file in the secrets directory");
    EXPECT_FALSE(ScratchDir::exists(file("a")));
    // Still the four files from above: neither the long key nor the one with the NUL left an entry
    // behind.
    EXPECT_EQ(ScratchDir::entries(dir()), 4u);
}

// A relative XDG_CONFIG_HOME is an error even when HOME is usable; the lookup does not fall
// through to it. Variables set to empty give the same message as missing ones.
TEST(SecretsLocation, FollowsTheEnvironment) {
    ScratchDir t;
    const struct {
        std::map<std::string, std::string> vars;
        std::string error;  // empty: works
    } cases[] = {
        {{{"XDG_CONFIG_HOME", t.root() + "/"}}, ""},
        {{{"XDG_CONFIG_HOME", "rel/cfg"}, {"HOME", t.root()}},
         "secrets: locate config directory: path in $XDG_CONFIG_HOME is relative"},
        {{{"XDG_CONFIG_HOME", ""}, {"HOME", ""}},
         "secrets: locate config directory: neither $XDG_CONFIG_HOME nor $HOME are defined"},
        {{}, "secrets: locate config directory: neither $XDG_CONFIG_HOME nor $HOME are defined"},
    };
    for (const auto& c : cases) {
        SecretsService s(SecretsService::Options{env(c.vars), {}});
        if (c.error.empty()) {
            // The variable ends in a slash here, and the joined path still has a single one.
            EXPECT_EQ(*s.pathFor("k"), t.root() + "/ruvo/secrets/k");
            continue;
        }
        EXPECT_EQ(s.Get("k").error().text(), c.error);
        EXPECT_EQ(s.Set("k", "v").error().text(), c.error);
        EXPECT_EQ(s.Delete("k").error().text(), c.error);
        // The empty key is refused before the directory is even looked for.
        EXPECT_EQ(s.Set("", "v").error().text(), "secrets: key must not be empty");
    }
    // The successful row only asked for a path and the others failed, so nothing may have been
    // created, which also shows that pathFor does not touch the disk.
    EXPECT_EQ(ScratchDir::entries(t.root()), 0u);
}

TEST(SecretsLocation, FirstSetCreatesTheTreeUnderHome) {
    // The mask belongs to the whole process, so it is fixed to a known value first. Under 022 a
    // request for 0777 would give 0755 and one for 0666 would give 0644; seeing 0700 and 0600
    // means the service asks for the narrow modes itself.
    const mode_t oldMask = ::umask(022);
    ScratchDir t;
    SecretsService s(SecretsService::Options{env({{"HOME", t.root()}}), {}});
    ASSERT_TRUE(s.Set("k", "v").ok());
    ::umask(oldMask);
    for (const char* d : {"/.config", "/.config/ruvo", "/.config/ruvo/secrets"}) {
        EXPECT_EQ(ScratchDir::mode(t.root() + d), 0700) << d;
    }
    EXPECT_EQ(ScratchDir::mode(t.root() + "/.config/ruvo/secrets/k"), 0600);
}

TEST_F(SecretsTest, AnExistingFileKeepsItsMode) {
    ASSERT_TRUE(service.Set("k", "first").ok());
    // 0644 is wider than the 0600 of a new value, so a replacement that came with the default mode
    // would be noticed.
    ASSERT_EQ(::chmod(file("k").c_str(), 0644), 0);
    ASSERT_TRUE(service.Set("k", "second").ok());
    EXPECT_EQ(ScratchDir::mode(file("k")), 0644);
    EXPECT_EQ(*service.Get("k"), "second");
}

// Each operation fails at a different step, and the error text names it: Set while making the
// directory, Get while opening the value, Delete while removing it. The file in the way must
// survive all three.
TEST_F(SecretsTest, AFileWhereTheDirectoryShouldBe) {
    ASSERT_EQ(::mkdir(t.path("ruvo").c_str(), 0700), 0);
    ScratchDir::write(dir(), "not a directory");
    EXPECT_EQ(service.Set("k", "v").error().text(), "secrets: create directory: mkdir " + dir() + ": not a directory");
    EXPECT_EQ(service.Get("k").error().text(), "secrets: read: open " + file("k") + ": not a directory");
    EXPECT_EQ(service.Delete("k").error().text(), "secrets: delete: remove " + file("k") + ": not a directory");
    EXPECT_EQ(ScratchDir::read(dir()), "not a directory");
}

TEST_F(SecretsTest, ADirectoryWhereTheValueShouldBe) {
    // Makes the parents as well; ruvo and secrets do not exist yet at this point.
    ASSERT_TRUE(makeDirectories(file("k"), 0700).ok());
    EXPECT_EQ(service.Set("k", "v").error().text(), "secrets: write: open " + file("k") + ": is a directory");
    // Opening a directory for reading succeeds on Linux and only the read fails, so Get reports
    // the read step where Set reports the open.
    EXPECT_EQ(service.Get("k").error().text(), "secrets: read: read " + file("k") + ": is a directory");
    // An empty directory of that name is removed like a file.
    EXPECT_TRUE(service.Delete("k").ok());
    EXPECT_FALSE(ScratchDir::exists(file("k")));
}

TEST_F(SecretsTest, AFailedSetKeepsThePreviousValue) {
    ASSERT_TRUE(service.Set("k", "old").ok());
    // A second service on the same directory whose writes all fail with ENOSPC. The fixture's own
    // service then reads back what is really on disk.
    SecretsService full(
        SecretsService::Options{env({{"XDG_CONFIG_HOME", t.root()}}), [](int, const void*, size_t) -> ssize_t {
                                    errno = ENOSPC;
                                    return -1;
                                }});
    EXPECT_EQ(full.Set("k", "new").error().text(), "secrets: write: write " + file("k") + ": no space left on device");
    EXPECT_EQ(*service.Get("k"), "old");
    // One entry means that the failed Set also removed its temporary file.
    EXPECT_EQ(ScratchDir::entries(dir()), 1u);
}

TEST_F(SecretsTest, AReaderSeesTheOldOrTheNewValueNeverAMix) {
    // Each value is 64 KiB of a single letter, so a mixture, a cut-off value or an empty read
    // equals neither of them.
    const std::string a(64 * 1024, 'a');
    const std::string b(64 * 1024, 'b');
    ASSERT_TRUE(service.Set("k", a).ok());
    std::atomic<bool> done{false};
    std::atomic<int> torn{0};
    std::thread reader([&] {
        while (!done) {
            auto v = service.Get("k");
            // An error counts as torn as well: the key exists throughout, so a moment without the
            // file would show up here.
            if (!v.ok() || (*v != a && *v != b)) ++torn;
        }
    });
    // Starts with b because a is already stored, so every turn really changes the value.
    for (int i = 0; i < 100; ++i) ASSERT_TRUE(service.Set("k", i % 2 ? a : b).ok());
    done = true;
    reader.join();
    EXPECT_EQ(torn.load(), 0);
}

// A name of this form is refused as a key, also behind a directory part, because only the last
// element counts. The leftover can therefore be neither read, overwritten nor deleted through the
// service, and it takes a Set of another key to sweep it away.
TEST_F(SecretsTest, TemporaryFilesOfACrashedWriteAreNeverSecretsAndGoAtTheNextWrite) {
    ASSERT_TRUE(service.Set("a", "1").ok());
    // What a write that died half way leaves behind.
    const std::string leftover = ".ruvo-tmp-0123456789ab";
    ScratchDir::write(file(leftover), "half a val");
    const std::string refusal = "secrets: invalid key \"" + leftover + "\": it names no file in the secrets directory";
    EXPECT_EQ(service.Get(leftover).error().text(), refusal);
    EXPECT_EQ(service.Get("x/" + leftover).error().text(),
              "secrets: invalid key \"x/" + leftover + "\": it names no file in the secrets directory");
    EXPECT_EQ(service.Set(leftover, "v").error().text(), refusal);
    EXPECT_EQ(service.Delete(leftover).error().text(), refusal);
    EXPECT_EQ(ScratchDir::read(file(leftover)), "half a val");

    ASSERT_TRUE(service.Set("b", "2").ok());
    EXPECT_FALSE(ScratchDir::exists(file(leftover)));
    // Just a and b: the sweep took the leftover and spared the stored values.
    EXPECT_EQ(ScratchDir::entries(dir()), 2u);
    EXPECT_EQ(*service.Get("a"), "1");
    EXPECT_EQ(*service.Get("b"), "2");
}

TEST_F(SecretsTest, ATemporaryFileOfAWriterAtWorkStays) {
    ASSERT_TRUE(service.Set("a", "1").ok());
    const std::string inProgress = file(".ruvo-tmp-inprogress00");
    ScratchDir::write(inProgress, "being written");
    // Another writer (here a child process, as another shell would be) is at work in the
    // directory: it holds its shared lock on it.
    int ready[2];
    // Two pipes order the processes. The child writes to ready once it holds the lock, so the
    // parent's Set cannot run too early; it then blocks on release, so the lock lasts until the
    // parent has made its checks.
    int release[2];
    ASSERT_EQ(::pipe(ready), 0);
    ASSERT_EQ(::pipe(release), 0);
    const pid_t writer = ::fork();
    if (writer == 0) {
        const int fd = ::open(dir().c_str(), O_RDONLY | O_DIRECTORY);
        // A shared lock admits other shared holders but bars an exclusive one. _exit leaves
        // without flushing the stdio buffers or running the exit handlers copied from the parent.
        if (fd < 0 || ::flock(fd, LOCK_SH) != 0) ::_exit(1);
        char c = 'r';
        (void)!::write(ready[1], &c, 1);
        (void)!::read(release[0], &c, 1);
        ::_exit(0);
    }
    char c = 0;
    ASSERT_EQ(::read(ready[0], &c, 1), 1);
    // The other writer's lock does not hold up this Set; it only keeps the temporary file from
    // being swept.
    EXPECT_TRUE(service.Set("b", "2").ok());
    EXPECT_TRUE(ScratchDir::exists(inProgress));
    EXPECT_EQ(*service.Get("b"), "2");
    (void)!::write(release[1], &c, 1);
    int status = 0;
    ::waitpid(writer, &status, 0);
    // waitpid has returned, so the child's descriptor is closed and its lock released before the
    // next Set runs.
    EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0);
    for (int fd : {ready[0], ready[1], release[0], release[1]}) ::close(fd);
    // Once that writer is gone, the next write cleans up.
    ASSERT_TRUE(service.Set("b", "3").ok());
    EXPECT_FALSE(ScratchDir::exists(inProgress));
}

// Runs `body` in a child process as an unprivileged user, so that permission bits count as
// they do for the user: running as root, they stop nothing. The tree is handed to that user
// first. Answers the child's exit status.
int asUnprivileged(const std::string& tree, const std::function<int()>& body) {
    // Without root the permission bits already count, so the body runs in this very process and no
    // fork is needed.
    if (::geteuid() != 0) return body();
    // The walk uses FTW_PHYS and lchown, so a symbolic link is handed over itself and its target
    // keeps its owner. The 16 bounds the directories nftw holds open at once.
    constexpr uid_t kNobody = 65534;
    ::nftw(
        tree.c_str(),
        [](const char* path, const struct stat*, int, struct FTW*) { return ::lchown(path, kNobody, kNobody); }, 16,
        FTW_PHYS);
    const pid_t pid = ::fork();
    if (pid == 0) {
        // The group has to change first: after setuid the process has lost the right to change it.
        // Exit status 77 tells the caller that the switch failed, as opposed to a check in the
        // body.
        if (::setgid(kNobody) != 0 || ::setuid(kNobody) != 0) ::_exit(77);
        ::_exit(body());
    }
    int status = 0;
    ::waitpid(pid, &status, 0);
    // A child ended by a signal has no exit status; 128 stands apart from the codes the bodies
    // return and from 77.
    return WIFEXITED(status) ? WEXITSTATUS(status) : 128;
}

// Renaming over a read-only file needs write permission on the directory only, so a plain
// replacement would succeed. The expected error names an open of the value file itself, which is
// where its mode takes effect.
TEST_F(SecretsTest, AValueFileTheUserMadeReadOnlyIsNotReplaced) {
    ASSERT_TRUE(service.Set("k", "old").ok());
    ASSERT_EQ(::chmod(file("k").c_str(), 0400), 0);
    const int rc = asUnprivileged(t.root(), [&] {
        auto set = service.Set("k", "new");
        const std::string want = "secrets: write: open " + file("k") + ": permission denied";
        if (set.ok() || set.error().text() != want) {
            std::fprintf(stderr, "set: %s\n", set.ok() ? "ok" : set.error().text().c_str());
            return 1;
        }
        // The error keeps the errno value beside its text, so callers can test for the cause
        // without comparing messages.
        if (!set.error().hasCode(EACCES)) return 2;
        if (*service.Get("k") != "old") return 3;
        // Other values in the directory can still be written.
        return service.Set("other", "v").ok() ? 0 : 4;
    });
    ASSERT_NE(rc, 77) << "cannot switch to an unprivileged user";
    EXPECT_EQ(rc, 0);
    EXPECT_EQ(ScratchDir::mode(file("k")), 0400);
    EXPECT_EQ(ScratchDir::read(file("k")), "old");
    // The entries are k and other; the refused Set left no temporary file.
    EXPECT_EQ(ScratchDir::entries(dir()), 2u);
}

// Runs `body` in a child process with a private mount namespace and a small tmpfs at `where`,
// so that real disk-full and read-only failures can be produced without touching the host.
// Answers the child's exit status; 77 when mounting is not permitted here.
int withTmpfs(const std::string& where, const char* options, const std::function<int()>& body) {
    const pid_t pid = ::fork();
    if (pid == 0) {
        if (::unshare(CLONE_NEWNS) != 0) ::_exit(77);
        // Mounts are often shared between namespaces, and then the tmpfs would appear in the
        // parent's as well. Making the whole tree private has to come before the mount below.
        if (::mount(nullptr, "/", nullptr, MS_REC | MS_PRIVATE, nullptr) != 0) ::_exit(77);
        // Only the child sees the tmpfs. It disappears with the namespace when the child exits,
        // and the parent still sees the plain scratch directory beneath.
        if (::mount("tmpfs", where.c_str(), "tmpfs", 0, options) != 0) ::_exit(77);
        ::_exit(body());
    }
    int status = 0;
    ::waitpid(pid, &status, 0);
    return WIFEXITED(status) ? WEXITSTATUS(status) : 128;
}

TEST(SecretsOnASmallDisk, AFullDiskKeepsThePreviousValue) {
    ScratchDir t;
    const int rc = withTmpfs(t.root(), "size=64k", [&] {
        SecretsService s(SecretsService::Options{env({{"XDG_CONFIG_HOME", t.root()}}), {}});
        if (!s.Set("k", "old\n").ok()) return 1;
        // Fill the rest of the disk.
        ScratchDir::write(t.root() + "/filler", std::string(1 << 20, 'f'));
        // The filler of 1 MiB cannot fit on a disk of 64 KiB, so it takes all the space there is
        // and 16 KiB more must fail. The expected message names the write step, so the open before
        // it still works.
        auto st = s.Set("k", std::string(16 * 1024, 'n'));
        if (st.ok()) return 2;
        const std::string path = t.root() + "/ruvo/secrets/k";
        if (st.error().text() != "secrets: write: write " + path + ": no space left on device") {
            std::fprintf(stderr, "unexpected error: %s\n", st.error().text().c_str());
            return 3;
        }
        if (*s.Get("k") != "old\n") return 4;
        // A partly written temporary file would count as a second entry and go on using up the
        // full disk.
        if (ScratchDir::entries(t.root() + "/ruvo/secrets") != 1) return 5;
        return 0;
    });
    if (rc == 77) GTEST_SKIP() << "mounting a tmpfs in a private namespace is not permitted here";
    EXPECT_EQ(rc, 0);
}

TEST(SecretsOnASmallDisk, AReadOnlyDirectoryKeepsThePreviousValue) {
    // Running as root, permission bits do not stop writes; a read-only mount does.
    ScratchDir t;
    const int rc = withTmpfs(t.root(), "size=64k", [&] {
        SecretsService s(SecretsService::Options{env({{"XDG_CONFIG_HOME", t.root()}}), {}});
        if (!s.Set("k", "old").ok()) return 1;
        // The remount comes after the first Set, which needs a writable disk. A refusal here
        // answers 77 too, so the test is skipped and not failed.
        if (::mount(nullptr, t.root().c_str(), nullptr, MS_REMOUNT | MS_RDONLY, nullptr) != 0) return 77;
        const std::string path = t.root() + "/ruvo/secrets/k";
        auto set = s.Set("k", "new");
        if (set.ok() || set.error().text() != "secrets: write: open " + path + ": read-only file system") {
            std::fprintf(stderr, "set: %s\n", set.ok() ? "ok" : set.error().text().c_str());
            return 2;
        }
        auto del = s.Delete("k");
        if (del.ok() || del.error().text() != "secrets: delete: remove " + path + ": read-only file system") {
            std::fprintf(stderr, "delete: %s\n", del.ok() ? "ok" : del.error().text().c_str());
            return 3;
        }
        // A key without a file fails like an existing one, and the message names the value's path,
        // not that of a temporary file.
        auto more = s.Set("other", "v");
        if (more.ok() ||
            more.error().text() != "secrets: write: open " + t.root() + "/ruvo/secrets/other: read-only file system") {
            std::fprintf(stderr, "set other: %s\n", more.ok() ? "ok" : more.error().text().c_str());
            return 4;
        }
        // Reading still works on the read-only mount, and neither the failed Set nor the failed
        // Delete changed the value.
        return *s.Get("k") == "old" ? 0 : 5;
    });
    if (rc == 77) GTEST_SKIP() << "mounting a tmpfs in a private namespace is not permitted here";
    EXPECT_EQ(rc, 0);
}

}  // namespace
}  // namespace ruvo::services
