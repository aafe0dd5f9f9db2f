// The shell's two log line formats on standard error.
//
// Format A ("shell lines", ShellLog): "2026/12/16 05:12:33 INFO message key=value ...", values
// quoted when they need it. Written by start-up and the second-launch handler.
// Format B ("layer lines", LayerLog): "5:12AM INF message key=value ...", values never quoted,
// ANSI colour when standard error was a terminal when the logger was made. Written by the
// application object, single instance, bridge, window and web view.
//
// Both use the fixed threshold info: debug lines are never written. Each line is assembled
// whole and written with one write() under the writer's own lock, so lines never interleave.
#pragma once

#include <cstdint>
#include <ctime>
#include <functional>
#include <mutex>
#include <string>
#include <string_view>
#include <variant>
#include <vector>

#include "core/base/error.h"

namespace ruvo::log {

enum class Level { Debug, Info, Warn, Error };

// The fixed threshold of both formats: records below it are never written.
inline constexpr Level kThreshold = Level::Info;

// The attribute value kinds. std::monostate is "no value": an attribute with an empty key and
// no value is skipped by both formats (it lets callers build attribute lists conditionally).
using Value =
    std::variant<std::string, int64_t, uint64_t, double, bool, std::vector<std::string>, Error, std::monostate>;

struct Attr {
    std::string key;
    Value value;
};
using Attrs = std::vector<Attr>;

// Receives one complete line (with its trailing line break). The default writes it to fd 2.
using LineSink = std::function<void(std::string_view line)>;
// Ends the process; the default is _exit(code). Tests replace it with a throwing function.
using ExitFn = std::function<void(int code)>;

// Format A.
class ShellLog {
public:
    explicit ShellLog(LineSink sink = {});

    void debug(std::string_view msg, const Attrs& attrs = {});
    void info(std::string_view msg, const Attrs& attrs = {});
    void warn(std::string_view msg, const Attrs& attrs = {});
    void error(std::string_view msg, const Attrs& attrs = {});
    // Writes the date, the time and the text (no level, no attributes), then ends with status 1.
    [[noreturn]] void fatal(std::string_view text);

    void setExit(ExitFn fn) { exit_ = std::move(fn); }

    // The line for a record at the current local time, without writing it.
    static std::string formatLine(Level level, std::string_view msg, const Attrs& attrs);
    // The same for a given local time (tests use fixed times).
    static std::string formatLine(Level level, std::string_view msg, const Attrs& attrs, const std::tm& when);
    // The fatal line for a given local time.
    static std::string formatFatal(std::string_view text, const std::tm& when);
    // A value as format A writes it (quoted when needed).
    static std::string formatValue(const Value& value);

private:
    void write(Level level, std::string_view msg, const Attrs& attrs);
    LineSink sink_;
    ExitFn exit_;
    std::mutex mu_;
};

// Format B.
class LayerLog {
public:
    // `colour` decides whether lines carry ANSI colour; the process-wide logger passes
    // isatty(2) at the moment it is created.
    explicit LayerLog(LineSink sink = {}, bool colour = false);

    void debug(std::string_view msg, const Attrs& attrs = {});
    void info(std::string_view msg, const Attrs& attrs = {});
    void warn(std::string_view msg, const Attrs& attrs = {});
    void error(std::string_view msg, const Attrs& attrs = {});
    // The info shorthand: the line is written by a background task of its own, so it may come
    // out after lines requested later, and is lost when the process ends first.
    void infoAsync(std::string msg, Attrs attrs = {});
    // The debug shorthand; under the fixed info threshold it never writes anything.
    void debugAsync(std::string msg, Attrs attrs = {});

    // Logs the fatal report for the error at error level and ends the process with status 1,
    // without any shutdown step. `internal` adds the row asking to report the failure.
    [[noreturn]] void fatal(const Error& error, bool internal = false);

    void setExit(ExitFn fn) { exit_ = std::move(fn); }

    // The line for a record, without writing it (colour as configured).
    [[nodiscard]] std::string formatLine(Level level, std::string_view msg, const Attrs& attrs) const;
    // The same for a given local time (tests use fixed times).
    [[nodiscard]] std::string formatLine(Level level, std::string_view msg, const Attrs& attrs,
                                         const std::tm& when) const;
    // The multi-line message of the fatal report for an error text.
    static std::string fatalMessage(std::string_view errorText, bool internal);

private:
    void write(Level level, std::string_view msg, const Attrs& attrs);
    // Hands the finished line to a detached task; the logger must outlive it (the process-wide
    // one does).
    void writeAsync(Level level, std::string_view msg, const Attrs& attrs);
    LineSink sink_;
    bool colour_;
    ExitFn exit_;
    std::mutex mu_;
};

// Process-wide loggers. The layer logger decides on colour when it is first used.
ShellLog& shell();
LayerLog& layer();

// Reports a failure caught at a task boundary: "panic error: <what>\n<stack>" as the fatal
// report, then exit status 1. The stack is the one of the calling thread, taken inside panic.
[[noreturn]] void panic(std::string_view what);

// The text panic reports: "panic error: <what>\n" followed by the stack trace (up to 32 frames,
// from the caller of panicText outward).
std::string panicText(std::string_view what);

}  // namespace ruvo::log
