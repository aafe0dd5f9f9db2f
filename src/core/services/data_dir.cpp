#include "core/services/data_dir.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>

#include "core/services/file_ops.h"

namespace ruvo::services {

Result<std::string> locateDataDir(const EnvLookup& env) {
    return locateXdgDir(env, "XDG_DATA_HOME", ".local/share");
}

Result<std::string> prepareCookieStore(const EnvLookup& env) {
    auto base = locateDataDir(env);
    if (!base.ok()) return Error::wrap("cookies: ", base.error());
    const std::string dir = *base + "/ruvo";
    if (Status made = makeDirectories(dir, 0700); !made.ok()) return Error::wrap("cookies: ", made.error());
    // The folder is the shell's own, and it is also where the engine keeps the site storage. One
    // that an earlier run, or the engine itself, made readable by others is closed to them.
    struct stat st {};
    if (::stat(dir.c_str(), &st) == 0 && st.st_uid == ::geteuid() && (st.st_mode & 077) != 0) {
        if (::chmod(dir.c_str(), 0700) != 0) return Error::wrap("cookies: ", fsError("chmod", dir, errno));
    }
    const std::string path = dir + "/cookies.sqlite";
    // O_EXCL: a file that is already there (the store of an earlier run) is left as it is.
    const int fd = ::open(path.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC | O_NOFOLLOW, 0600);
    if (fd >= 0) {
        ::close(fd);
    } else if (errno != EEXIST) {
        return Error::wrap("cookies: ", fsError("create", path, errno));
    }
    return path;
}

}  // namespace ruvo::services
