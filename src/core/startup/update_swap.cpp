#include "core/startup/update_swap.h"

#include <fcntl.h>
#include <spawn.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <climits>
#include <csignal>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <ctime>
#include <filesystem>
#include <thread>

#include "core/base/error.h"
#include "core/startup/env_lookup.h"

extern char** environ;

namespace ruvo::startup {

namespace {

constexpr const char* kVarHelper = "QUARN_UPDATER_HELPER";
constexpr const char* kVarTarget = "QUARN_UPDATER_HELPER_TARGET";
constexpr const char* kVarNew = "QUARN_UPDATER_HELPER_NEW";
constexpr const char* kVarPid = "QUARN_UPDATER_HELPER_PID";
constexpr const char* kVarLog = "QUARN_UPDATER_HELPER_LOG";

std::string env(const char* name) {
    return startup::processEnv()(name);
}

// Writes each step as "<RFC 3339 time>: <message>" to standard error and the log file, so a
// failed update can be diagnosed after the fact even though no terminal saw it.
class StepLog {
public:
    // The default path lies in a shared directory where anyone can put a link under the name
    // before us; following it would append to whatever file it points at. A link makes the
    // open fail, and the steps then go to standard error only.
    explicit StepLog(const std::string& path)
        : fd_(::open(path.c_str(), O_WRONLY | O_CREAT | O_APPEND | O_CLOEXEC | O_NOFOLLOW, 0600)) {}
    StepLog(const StepLog&) = delete;
    StepLog& operator=(const StepLog&) = delete;
    ~StepLog() {
        if (fd_ >= 0) ::close(fd_);
    }

    void line(const std::string& message) {
        const std::string text = rfc3339(std::time(nullptr)) + ": " + message + "\n";
        writeAll(2, text);
        if (fd_ >= 0) writeAll(fd_, text);
    }

private:
    static void writeAll(int fd, const std::string& text) {
        const char* p = text.data();
        size_t left = text.size();
        while (left > 0) {
            const ssize_t n = ::write(fd, p, left);
            if (n <= 0) return;
            p += n;
            left -= static_cast<size_t>(n);
        }
    }
    int fd_ = -1;
};

std::string errnoText(int code) {
    return systemErrorText(code);
}

bool processRunning(pid_t pid) {
    return ::kill(pid, 0) == 0 || errno == EPERM;
}

// Copies `from` to `to` (which must not exist) with the given permission bits.
bool copyFile(const std::string& from, const std::string& to, mode_t mode, std::string& why) {
    const int in = ::open(from.c_str(), O_RDONLY | O_CLOEXEC);
    if (in < 0) {
        why = "open " + from + ": " + errnoText(errno);
        return false;
    }
    const int out = ::open(to.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, mode);
    if (out < 0) {
        why = "create " + to + ": " + errnoText(errno);
        ::close(in);
        return false;
    }
    bool ok = true;
    char buf[64 * 1024];
    for (;;) {
        const ssize_t n = ::read(in, buf, sizeof buf);
        if (n == 0) break;
        if (n < 0) {
            if (errno == EINTR) continue;
            why = "read " + from + ": " + errnoText(errno);
            ok = false;
            break;
        }
        for (ssize_t done = 0; done < n;) {
            const ssize_t w = ::write(out, buf + done, static_cast<size_t>(n - done));
            if (w < 0) {
                if (errno == EINTR) continue;
                why = "write " + to + ": " + errnoText(errno);
                ok = false;
                break;
            }
            done += w;
        }
        if (!ok) break;
    }
    ::close(in);
    // The copy may be all that is left of the program if the machine stops in the middle of the
    // swap, so it is on the disk before anything else is touched.
    if (ok && ::fsync(out) != 0) {
        why = "flush " + to + ": " + errnoText(errno);
        ok = false;
    }
    if (::close(out) != 0 && ok) {
        why = "close " + to + ": " + errnoText(errno);
        ok = false;
    }
    if (!ok) ::unlink(to.c_str());
    return ok;
}

// Flushes a directory's entries, so that a file just created or renamed in it survives a crash.
void syncDirectory(const std::string& dir) {
    const int fd = ::open(dir.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    if (fd < 0) return;
    (void)::fsync(fd);
    ::close(fd);
}

// Starts `path` with no arguments, the standard streams on the null device and a session of
// its own, without a shell and without waiting for it.
pid_t startDetached(const std::string& path, std::string& why) {
    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    for (int fd = 0; fd <= 2; ++fd) {
        posix_spawn_file_actions_addopen(&actions, fd, "/dev/null", fd == 0 ? O_RDONLY : O_WRONLY, 0);
    }
    posix_spawnattr_t attr;
    posix_spawnattr_init(&attr);
    posix_spawnattr_setflags(&attr, POSIX_SPAWN_SETSID);
    std::string arg0 = path;
    char* argv[] = {arg0.data(), nullptr};
    pid_t pid = -1;
    const int rc = posix_spawn(&pid, path.c_str(), &actions, &attr, argv, environ);
    posix_spawnattr_destroy(&attr);
    posix_spawn_file_actions_destroy(&actions);
    if (rc != 0) {
        why = "start " + path + ": " + errnoText(rc);
        return -1;
    }
    return pid;
}

class Swap {
public:
    Swap(const Timings& timings, std::string target, std::string replacement, std::optional<pid_t> waitPid,
         const std::string& logPath)
        : timings_(timings),
          target_(std::move(target)),
          new_(std::move(replacement)),
          backup_(target_ + ".bak"),
          waitPid_(waitPid),
          log_(logPath) {}

    Outcome run() {
        log_.line("update helper started: target=" + target_ + " new=" + new_);
        struct stat targetInfo {};
        if (::stat(target_.c_str(), &targetInfo) != 0) {
            log_.line("target missing: " + target_ + ": " + errnoText(errno));
            return {kTargetMissing};
        }
        struct stat newInfo {};
        if (::stat(new_.c_str(), &newInfo) != 0) {
            log_.line("new file missing: " + new_ + ": " + errnoText(errno));
            return {kNewFileMissing};
        }
        if (!waitForOldProcess()) return {kOldProcessStillRunning};

        const mode_t mode = targetInfo.st_mode & 07777;
        std::string why;
        if (::unlink(backup_.c_str()) != 0 && errno != ENOENT) {
            log_.line("backup failed: remove old " + backup_ + ": " + errnoText(errno));
            return {kBackupFailed};
        }
        if (!copyFile(target_, backup_, mode, why)) {
            log_.line("backup failed: " + why);
            return {kBackupFailed};
        }
        syncDirectory(directory());
        log_.line("backup written: " + backup_);

        if (!replace()) {
            log_.line("replacing the target failed; restoring the backup");
            return restoreAndStart(kReplaceFailedRestored, kReplaceFailedRestoreFailed);
        }
        if (::chmod(target_.c_str(), mode) != 0) {
            log_.line("restoring permissions failed (going on): " + errnoText(errno));
        }
        log_.line("target replaced");

        for (const char* name : {kVarHelper, kVarTarget, kVarNew, kVarPid, kVarLog}) ::unsetenv(name);

        const pid_t pid = startDetached(target_, why);
        if (pid < 0) {
            log_.line("starting the new program failed: " + why + "; restoring the backup");
            return restoreAndStart(kStartFailedRestored, kStartFailedRestoreFailed);
        }
        log_.line("started new program, pid " + std::to_string(pid));
        cleanUp();
        log_.line("update finished");
        return {kDone, pid};
    }

private:
    bool waitForOldProcess() {
        if (!waitPid_) return true;
        log_.line("waiting for process " + std::to_string(*waitPid_) + " to exit");
        const auto deadline = std::chrono::steady_clock::now() + timings_.waitLimit;
        while (processRunning(*waitPid_)) {
            if (std::chrono::steady_clock::now() >= deadline) {
                log_.line("process " + std::to_string(*waitPid_) + " still running, giving up");
                return false;
            }
            std::this_thread::sleep_for(timings_.pollInterval);
        }
        log_.line("process " + std::to_string(*waitPid_) + " has exited");
        return true;
    }

    // Renames the new file onto the target's name. A rename replaces the old file in one step,
    // so there is no moment without a program at the target's path (deleting it first would
    // leave none should the rename then fail or the machine stop). A rename cannot cross file
    // systems, and updaters often download to a temporary folder on another one: then the new
    // file is first copied beside the target and that copy is renamed instead. A busy file or
    // a transiently locked directory often clears within seconds, so this is retried.
    bool replace() {
        std::string source = new_;
        for (int attempt = 1; attempt <= timings_.replaceAttempts; ++attempt) {
            if (renameOntoTarget(source, attempt)) return true;
            if (errno == EXDEV && source == new_) {
                std::string why;
                if (!stageBesideTarget(why)) {
                    log_.line("attempt " + std::to_string(attempt) + ": copy new file beside the target: " + why);
                } else {
                    source = staged();
                    if (renameOntoTarget(source, attempt)) return true;
                }
            }
            if (attempt < timings_.replaceAttempts) std::this_thread::sleep_for(timings_.retryDelay);
        }
        if (source != new_) ::unlink(source.c_str());
        return false;
    }

    // One rename of `source` onto the target; on failure errno is left as the rename set it.
    bool renameOntoTarget(const std::string& source, int attempt) {
        if (::rename(source.c_str(), target_.c_str()) != 0) {
            const int code = errno;
            log_.line("attempt " + std::to_string(attempt) + ": rename new file: " + errnoText(code));
            errno = code;
            return false;
        }
        syncDirectory(directory());
        // The copy took the new file's place; the download itself is no longer needed.
        if (source != new_ && ::unlink(new_.c_str()) != 0 && errno != ENOENT) {
            log_.line("removing the new file failed (going on): " + errnoText(errno));
        }
        return true;
    }

    [[nodiscard]] std::string directory() const {
        const std::string dir = std::filesystem::path(target_).parent_path().string();
        return dir.empty() ? "." : dir;
    }

    [[nodiscard]] std::string staged() const { return target_ + ".new"; }

    // Copies the new file into the target's directory, on the target's file system.
    bool stageBesideTarget(std::string& why) {
        if (::unlink(staged().c_str()) != 0 && errno != ENOENT) {
            why = "remove old " + staged() + ": " + errnoText(errno);
            return false;
        }
        if (!copyFile(new_, staged(), 0700, why)) return false;
        log_.line("new file copied beside the target: " + staged());
        return true;
    }

    // Puts the backup in place of the target and starts it, so the user is left with the
    // program they had rather than none.
    Outcome restoreAndStart(int restoredCode, int restoreFailedCode) {
        if (::rename(backup_.c_str(), target_.c_str()) != 0) {
            log_.line("restoring the backup failed: " + errnoText(errno));
            return {restoreFailedCode};
        }
        log_.line("backup restored");
        for (const char* name : {kVarHelper, kVarTarget, kVarNew, kVarPid, kVarLog}) ::unsetenv(name);
        std::string why;
        const pid_t pid = startDetached(target_, why);
        if (pid < 0) {
            log_.line("starting the restored program failed: " + why);
        } else {
            log_.line("started restored program, pid " + std::to_string(pid));
        }
        return {restoredCode, pid};
    }

    void cleanUp() {
        if (::unlink(backup_.c_str()) != 0 && errno != ENOENT) {
            log_.line("removing the backup failed: " + errnoText(errno));
        }
        // The updater downloads into a directory of its own; once the file has moved out of it
        // it holds nothing we need.
        const std::filesystem::path dir = std::filesystem::path(new_).parent_path();
        if (dir.filename().string().rfind("quarn-update-", 0) == 0) {
            std::error_code ec;
            std::filesystem::remove_all(dir, ec);
            if (ec) log_.line("removing " + dir.string() + " failed: " + ec.message());
        }
    }

    Timings timings_;
    std::string target_;
    std::string new_;
    std::string backup_;
    std::optional<pid_t> waitPid_;
    StepLog log_;
};

std::string defaultLogPath() {
    std::string dir = env("TMPDIR");
    if (dir.empty()) dir = "/tmp";
    return dir + "/quarn-update-" + std::to_string(::getpid()) + ".log";
}

}  // namespace

std::optional<pid_t> parsePid(const std::string& text) {
    if (text.empty()) return std::nullopt;
    size_t i = 0;
    bool negative = false;
    if (text[0] == '+' || text[0] == '-') {
        negative = text[0] == '-';
        i = 1;
    }
    if (i == text.size()) return std::nullopt;
    long long value = 0;
    for (; i < text.size(); ++i) {
        if (text[i] < '0' || text[i] > '9') return std::nullopt;
        value = value * 10 + (text[i] - '0');
        if (value > INT_MAX) return std::nullopt;
    }
    if (negative || value == 0) return std::nullopt;
    return static_cast<pid_t>(value);
}

std::string rfc3339(std::time_t when) {
    std::tm tm{};
    localtime_r(&when, &tm);
    char buf[64];
    std::strftime(buf, sizeof buf, "%Y-%m-%dT%H:%M:%S", &tm);
    std::string out = buf;
    const long offset = tm.tm_gmtoff;
    if (offset == 0) return out + "Z";
    const long abs = offset < 0 ? -offset : offset;
    std::snprintf(buf, sizeof buf, "%c%02ld:%02ld", offset < 0 ? '-' : '+', abs / 3600, (abs % 3600) / 60);
    return out + buf;
}

std::optional<Outcome> runIfRequested(const Timings& timings) {
    if (env(kVarHelper) != "1") return std::nullopt;
    const std::string target = env(kVarTarget);
    const std::string replacement = env(kVarNew);
    if (target.empty() || replacement.empty()) {
        std::fprintf(stderr, "%s: %s and %s must both be set\n", rfc3339(std::time(nullptr)).c_str(), kVarTarget,
                     kVarNew);
        return Outcome{kMissingVariables};
    }
    std::string logPath = env(kVarLog);
    if (logPath.empty()) logPath = defaultLogPath();
    Swap swap(timings, target, replacement, parsePid(env(kVarPid)), logPath);
    return swap.run();
}

}  // namespace ruvo::startup
