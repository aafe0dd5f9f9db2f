// Whole-file operations whose errors read "<op> <path>: <reason>" and carry the errno, so that
// callers can wrap them with their own context and still test for "does not exist".
#pragma once

#include <sys/types.h>

#include <cstddef>
#include <functional>
#include <string>
#include <string_view>

#include "core/base/result.h"

namespace ruvo::services {

// The whole content of a file. Fails with "open ..." or "read ..." errors.
Result<std::string> readWholeFile(const std::string& path);

// Creates `path` and every missing directory above it with `mode` (less the umask); existing
// directories are left alone. An element that exists but is not a directory fails with
// "mkdir <element>: not a directory".
Status makeDirectories(const std::string& path, mode_t mode);

// Removes a file, or an empty directory of that name. Fails with "remove ..." errors.
Status removeEntry(const std::string& path);

// The write(2) used to fill the new file; replaceable to test a disk that fills up.
using WriteFn = std::function<ssize_t(int fd, const void* data, size_t size)>;

// Names of the temporary files replaceFile writes begin with this; no other file may.
inline constexpr std::string_view kTempPrefix = ".ruvo-tmp-";

// Replaces the file at `path` with `content` so that readers see the old or the new content,
// never a mix or an empty file: the content goes to a temporary file next to it, which is
// flushed to disk and then renamed over `path`. A new file gets `newMode` (less the umask);
// an existing regular file keeps its mode and, where the process may set it, its owner. An
// existing file that the process may not write (one the user made read-only) is left alone
// and fails with the "open" error that writing it in place would give.
// On failure the temporary file is removed and `path` is unchanged. Errors name `path` and
// the failed step: "open", "write", "sync", "close" or "rename".
//
// Temporary files that a writer left behind when it died (a crash, a power cut) are removed
// from the directory on the way, whenever no other writer is at work there.
Status replaceFile(const std::string& path, std::string_view content, mode_t newMode, const WriteFn& write = {});

}  // namespace ruvo::services
