#include "core/services/file_ops.h"

#include <dirent.h>
#include <fcntl.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <random>

#include "core/base/large_buffers.h"

namespace ruvo::services {

namespace {

// The kernel reads paths up to the first NUL, so a path holding one would name another file.
bool hasNul(const std::string& path) {
    return path.find('\0') != std::string::npos;
}

std::string parentOf(const std::string& path) {
    const auto slash = path.rfind('/');
    if (slash == std::string::npos) return ".";
    if (slash == 0) return "/";
    return path.substr(0, slash);
}

// Owns a descriptor until it is closed explicitly or goes out of scope.
class Fd {
public:
    explicit Fd(int fd) : fd_(fd) {}
    Fd(const Fd&) = delete;
    Fd& operator=(const Fd&) = delete;
    ~Fd() {
        if (fd_ >= 0) ::close(fd_);
    }
    [[nodiscard]] int get() const { return fd_; }
    // Closes now and reports the result; the descriptor is gone either way.
    int close() {
        const int rc = ::close(fd_);
        fd_ = -1;
        return rc;
    }

private:
    int fd_;
};

std::string randomSuffix() {
    static constexpr char kChars[] = "abcdefghijklmnopqrstuvwxyz0123456789";
    thread_local std::mt19937_64 rng{std::random_device{}()};
    std::string s(12, 'x');
    for (auto& c : s) c = kChars[rng() % (sizeof kChars - 1)];
    return s;
}

// Writers hold a shared lock on the directory while a temporary file of theirs exists in it.
// Whoever gets the lock exclusively therefore knows that every temporary file there belongs to
// a writer that is gone, and removes them; the lock dies with its process, so a crash leaves
// nothing locked. With another writer at work the cleaning waits for a later write.
class DirectoryWriteLock {
public:
    explicit DirectoryWriteLock(const std::string& dir) : fd_(::open(dir.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC)) {
        if (fd_.get() < 0) return;  // the temporary file cannot be made there either
        if (::flock(fd_.get(), LOCK_EX | LOCK_NB) == 0) removeLeftovers();
        // Turning the exclusive lock into a shared one may let another writer clean in
        // between; no temporary file of ours exists yet.
        while (::flock(fd_.get(), LOCK_SH) != 0 && errno == EINTR) {
        }
    }

private:
    void removeLeftovers() {
        DIR* dir = ::fdopendir(::dup(fd_.get()));
        if (dir == nullptr) return;
        while (const dirent* entry = ::readdir(dir)) {
            if (std::string_view(entry->d_name).starts_with(kTempPrefix)) ::unlinkat(fd_.get(), entry->d_name, 0);
        }
        ::closedir(dir);
    }

    Fd fd_;
};

// A temporary file in `dir` that no other writer uses. Its name does not depend on the target's
// name, so a target name near the length limit still gets a temporary file.
int createTemp(const std::string& dir, mode_t mode, std::string& tempPath) {
    for (int attempt = 0; attempt < 16; ++attempt) {
        tempPath = dir + "/" + std::string(kTempPrefix) + randomSuffix();
        const int fd = ::open(tempPath.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC | O_NOFOLLOW, mode);
        if (fd >= 0 || errno != EEXIST) return fd;
    }
    errno = EEXIST;
    return -1;
}

}  // namespace

Result<std::string> readWholeFile(const std::string& path) {
    if (hasNul(path)) return fsError("open", path, EINVAL);
    // Without O_NONBLOCK, opening a FIFO waits for a writer that may never come, and the worker
    // reading it would be gone for good. Only plain files are read; a FIFO, a device or a socket
    // put where a file belongs is an error.
    Fd fd(::open(path.c_str(), O_RDONLY | O_NONBLOCK | O_CLOEXEC));
    if (fd.get() < 0) return fsError("open", path, errno);
    struct stat info {};
    if (::fstat(fd.get(), &info) != 0) return fsError("stat", path, errno);
    if (S_ISDIR(info.st_mode)) return fsError("read", path, EISDIR);
    if (!S_ISREG(info.st_mode)) return Error::fromErrno("read " + path + ": not a regular file", EINVAL);
    // Read straight into a string of the file's size: a stored value of megabytes is then neither
    // copied through a small buffer nor regrown on the way, and its buffer is one an earlier large
    // call left (see large_buffers.h). A file that grows meanwhile still comes back whole, through
    // the small buffer.
    const auto size = static_cast<size_t>(std::max<off_t>(info.st_size, 0));
    std::string out = large_buffers::take(size);
    out.resize(size);
    size_t have = 0;
    char more[16384];
    for (;;) {
        const bool inPlace = have < out.size();
        const ssize_t n =
            inPlace ? ::read(fd.get(), out.data() + have, out.size() - have) : ::read(fd.get(), more, sizeof more);
        if (n < 0) {
            if (errno == EINTR) continue;
            return fsError("read", path, errno);
        }
        if (n == 0) break;
        if (inPlace) {
            have += static_cast<size_t>(n);
        } else {
            out.append(more, static_cast<size_t>(n));
            have = out.size();
        }
    }
    out.resize(have);
    return out;
}

Status makeDirectories(const std::string& path, mode_t mode) {
    if (hasNul(path)) return fsError("mkdir", path, EINVAL);
    struct stat st {};
    if (::stat(path.c_str(), &st) == 0) {
        if (S_ISDIR(st.st_mode)) return {};
        return fsError("mkdir", path, ENOTDIR);
    }
    const std::string parent = parentOf(path);
    if (parent != path && parent != "/" && parent != ".") RUVO_TRY(makeDirectories(parent, mode));
    if (::mkdir(path.c_str(), mode) != 0) {
        const int err = errno;
        // Another call may have created it in the meantime.
        if (::lstat(path.c_str(), &st) == 0 && S_ISDIR(st.st_mode)) return {};
        return fsError("mkdir", path, err);
    }
    return {};
}

Status removeEntry(const std::string& path) {
    if (hasNul(path)) return fsError("remove", path, EINVAL);
    if (::unlink(path.c_str()) == 0) return {};
    const int unlinkErr = errno;
    if (::rmdir(path.c_str()) == 0) return {};
    const int rmdirErr = errno;
    // Systems disagree on what unlink answers for a directory, but rmdir of anything that is
    // not a directory answers ENOTDIR: then the unlink error is the one that describes it.
    return fsError("remove", path, rmdirErr == ENOTDIR ? unlinkErr : rmdirErr);
}

Status replaceFile(const std::string& path, std::string_view content, mode_t newMode, const WriteFn& write) {
    if (hasNul(path)) return fsError("open", path, EINVAL);

    struct stat existing {};
    bool keepMode = false;
    if (::lstat(path.c_str(), &existing) == 0) {
        if (S_ISDIR(existing.st_mode)) return fsError("open", path, EISDIR);
        // Anything else that is not a plain file (a link, a pipe) is replaced, never written
        // through.
        keepMode = S_ISREG(existing.st_mode);
        if (keepMode) {
            // A rename needs only the directory's permission, so it would quietly replace a
            // file its owner made read-only. Ask the system whether the file itself may be
            // written, without changing it.
            Fd probe(::open(path.c_str(), O_WRONLY | O_NOFOLLOW | O_NONBLOCK | O_CLOEXEC));
            if (probe.get() < 0) return fsError("open", path, errno);
        }
    } else if (errno != ENOENT) {
        return fsError("open", path, errno);
    }

    DirectoryWriteLock dirLock(parentOf(path));
    std::string tempPath;
    Fd fd(createTemp(parentOf(path), newMode, tempPath));
    if (fd.get() < 0) return fsError("open", path, errno);

    auto fail = [&](const char* op, int err) -> Status {
        ::unlink(tempPath.c_str());
        return fsError(op, path, err);
    };

    if (keepMode) {
        if (::fchmod(fd.get(), existing.st_mode & 07777) != 0) return fail("chmod", errno);
        if ((existing.st_uid != ::geteuid() || existing.st_gid != ::getegid()) &&
            ::fchown(fd.get(), existing.st_uid, existing.st_gid) != 0 && errno != EPERM) {
            return fail("chown", errno);
        }
    }

    const WriteFn doWrite = write ? write : WriteFn([](int f, const void* d, size_t n) { return ::write(f, d, n); });
    size_t done = 0;
    while (done < content.size()) {
        const ssize_t n = doWrite(fd.get(), content.data() + done, content.size() - done);
        if (n < 0) {
            if (errno == EINTR) continue;
            return fail("write", errno);
        }
        if (n == 0) return fail("write", EIO);
        done += static_cast<size_t>(n);
    }
    if (::fsync(fd.get()) != 0) return fail("sync", errno);
    if (fd.close() != 0) return fail("close", errno);
    if (::rename(tempPath.c_str(), path.c_str()) != 0) return fail("rename", errno);

    // Makes the rename itself durable. The new content is already in place, so a failure here
    // only means a crash could bring back the old value, never a broken one.
    Fd dir(::open(parentOf(path).c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC));
    if (dir.get() >= 0) ::fsync(dir.get());
    return {};
}

}  // namespace ruvo::services
