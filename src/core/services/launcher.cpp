#include "core/services/launcher.h"

#include <fcntl.h>
#include <spawn.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cerrno>
#include <csignal>
#include <thread>

extern char** environ;

namespace ruvo::services {

namespace {

bool isExecutableFile(const std::string& path) {
    struct stat st {};
    if (::stat(path.c_str(), &st) != 0 || S_ISDIR(st.st_mode)) return false;
    return ::faccessat(AT_FDCWD, path.c_str(), X_OK, AT_EACCESS) == 0;
}

Error execError(const std::string& program, const std::string& reason) {
    return Error("exec: \"" + program + "\": " + reason);
}

// Frees the spawn attributes and file actions on every path out.
struct SpawnSetup {
    posix_spawn_file_actions_t actions{};
    posix_spawnattr_t attr{};
    SpawnSetup() {
        posix_spawn_file_actions_init(&actions);
        posix_spawnattr_init(&attr);
    }
    ~SpawnSetup() {
        posix_spawn_file_actions_destroy(&actions);
        posix_spawnattr_destroy(&attr);
    }
    SpawnSetup(const SpawnSetup&) = delete;
    SpawnSetup& operator=(const SpawnSetup&) = delete;
};

}  // namespace

Result<std::string> findInPath(const std::string& program, const EnvLookup& env) {
    const std::string path = env("PATH");
    bool foundRelative = false;
    size_t start = 0;
    // An unset or empty PATH has no entries at all, not one empty entry.
    while (!path.empty() && start <= path.size()) {
        size_t end = path.find(':', start);
        if (end == std::string::npos) end = path.size();
        // An empty entry means the working directory.
        const std::string dir = end > start ? path.substr(start, end - start) : std::string(".");
        start = end + 1;
        const std::string candidate = dir + "/" + program;
        if (!isExecutableFile(candidate)) continue;
        // Whatever happens to lie in the working directory must never be started.
        if (dir[0] != '/') {
            foundRelative = true;
            continue;
        }
        return candidate;
    }
    if (foundRelative) return execError(program, "cannot run executable found relative to current directory");
    return execError(program, "executable file not found in $PATH");
}

Result<int> startDetached(const std::string& path, const std::string& argv0, const std::string& arg) {
    SpawnSetup setup;
    for (int fd = 0; fd <= 2; ++fd) {
        posix_spawn_file_actions_addopen(&setup.actions, fd, "/dev/null", fd == 0 ? O_RDONLY : O_WRONLY, 0);
    }
    // Descriptors that some library opened without close-on-exec stay with the shell.
    posix_spawn_file_actions_addclosefrom_np(&setup.actions, 3);

    // The child starts with no blocked signals and default handlers, whatever the shell's
    // threads block or ignore.
    sigset_t none;
    sigemptyset(&none);
    sigset_t all;
    sigfillset(&all);
    sigdelset(&all, SIGKILL);
    sigdelset(&all, SIGSTOP);
    posix_spawnattr_setsigmask(&setup.attr, &none);
    posix_spawnattr_setsigdefault(&setup.attr, &all);
    posix_spawnattr_setflags(&setup.attr, POSIX_SPAWN_SETSIGMASK | POSIX_SPAWN_SETSIGDEF);

    std::string a0 = argv0;
    std::string a1 = arg;
    char* argv[] = {a0.data(), a1.data(), nullptr};
    pid_t pid = 0;
    const int rc = ::posix_spawn(&pid, path.c_str(), &setup.actions, &setup.attr, argv, environ);
    if (rc != 0) return fsError("start", path, rc);

    // Reaps exactly this child, so no other part of the shell loses a child's status to it.
    std::thread([pid] {
        int status = 0;
        while (::waitpid(pid, &status, 0) < 0 && errno == EINTR) {
        }
    }).detach();
    return static_cast<int>(pid);
}

Launcher xdgOpenLauncher(EnvLookup env) {
    if (!env) env = startup::processEnv();
    return [env](const std::string& url) -> Status {
        RUVO_ASSIGN_OR_RETURN(const auto program, findInPath("xdg-open", env));
        RUVO_TRY(startDetached(program, "xdg-open", url));
        return {};
    };
}

}  // namespace ruvo::services
