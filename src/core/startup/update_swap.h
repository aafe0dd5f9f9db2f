// The second half of a self-update: when the shell is started with QUARN_UPDATER_HELPER=1 it
// does not become a shell at all. It waits for the old process to end, swaps the replacement
// file in for the executable (keeping a backup until the new one has started), starts the new
// executable detached and ends. Nothing else in the shell starts an update.
//
// Variables:
//   QUARN_UPDATER_HELPER         "1" enables the mode; any other value is ignored
//   QUARN_UPDATER_HELPER_TARGET  the executable to replace
//   QUARN_UPDATER_HELPER_NEW     the replacement file
//   QUARN_UPDATER_HELPER_PID     a process to wait for (decimal; 0, negative or not a number: none)
//   QUARN_UPDATER_HELPER_LOG     log file (default $TMPDIR or /tmp, "quarn-update-<pid>.log")
#pragma once

#include <sys/types.h>

#include <chrono>
#include <ctime>
#include <optional>
#include <string>

namespace ruvo::startup {

// Exit codes of the mode.
inline constexpr int kDone = 0;
inline constexpr int kMissingVariables = 2;
inline constexpr int kTargetMissing = 10;
inline constexpr int kNewFileMissing = 11;
inline constexpr int kBackupFailed = 12;
inline constexpr int kReplaceFailedRestored = 13;
inline constexpr int kReplaceFailedRestoreFailed = 14;
inline constexpr int kStartFailedRestored = 15;
inline constexpr int kStartFailedRestoreFailed = 16;
inline constexpr int kOldProcessStillRunning = 17;

struct Timings {
    std::chrono::milliseconds waitLimit{30000};   // for the old process to end
    std::chrono::milliseconds pollInterval{100};  // between checks of that process
    int replaceAttempts = 20;                     // tries to rename the new file onto the target
    std::chrono::milliseconds retryDelay{500};    // between those tries
};

struct Outcome {
    int exitCode = kDone;
    // The process started last (the new executable, or the restored backup), or -1. It is our
    // child until we exit; callers that keep running (tests) reap it.
    pid_t started = -1;
};

// Runs the mode when QUARN_UPDATER_HELPER is exactly "1" and returns how the process must end;
// returns nothing otherwise. Reads and changes the process environment.
std::optional<Outcome> runIfRequested(const Timings& timings = {});

// Parses QUARN_UPDATER_HELPER_PID: a decimal number above 0, else none.
std::optional<pid_t> parsePid(const std::string& text);

// "2006-01-02T15:04:05+07:00" (or "Z" for UTC) for the given time, local zone.
std::string rfc3339(std::time_t when);

}  // namespace ruvo::startup
