// The shell's two log line formats on standard error.
//
// Format A ("shell lines", Format::Shell): "2026/12/16 05:12:33 INFO message key=value ...", values
// quoted when they need it. Written by start-up and the second-launch handler.
// Format B ("layer lines", Format::Layer): "5:12AM INF message key=value ...", values never quoted,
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

// A text that came from a page. Both formats write it quoted and cut to a bounded length (see
// pageText in quote.h): a page must not be able to forge lines, reach the terminal or make a line
// as long as it likes. Page texts that go into a message use pageText() directly.
struct PageText {
    std::string text;
};

// The attribute value kinds. std::monostate is "no value": an attribute with an empty key and
// no value is skipped by both formats (it lets callers build attribute lists conditionally).
using Value = std::variant<std::string, int64_t, uint64_t, double, bool, std::vector<std::string>, Error,
                           std::monostate, PageText>;

struct Attr {
    std::string key;
    Value value;
};
using Attrs = std::vector<Attr>;

// Receives one complete line (with its trailing line break). The default writes it to fd 2.
using LineSink = std::function<void(std::string_view line)>;
// Ends the process; the default is _exit(code). Tests replace it with a throwing function.
using ExitFn = std::function<void(int code)>;

// Which of the two line formats a logger writes.
enum class Format { Shell, Layer };

// One logger type for both formats: the threshold, the whole-line writes under one lock, the
// shorthand lines and the fatal end are the same; only the line text differs.
class Logger {
public:
    // `colour` decides whether layer lines carry ANSI colour (shell lines never do); the
    // process-wide layer logger passes isatty(2) at the moment it is created.
    explicit Logger(Format format, LineSink sink = {}, bool colour = false);

    void debug(std::string_view msg, const Attrs& attrs = {});
    void info(std::string_view msg, const Attrs& attrs = {});
    void warn(std::string_view msg, const Attrs& attrs = {});
    void error(std::string_view msg, const Attrs& attrs = {});
    // The info shorthand: the line is written by a background task (see setBackgroundRunner),
    // so it may come out after lines requested later, and is lost when the process ends first.
    void infoAsync(std::string msg, Attrs attrs = {});
    // The debug shorthand; under the fixed info threshold it never writes anything.
    void debugAsync(std::string msg, Attrs attrs = {});

    // Ends the process with status 1, without any shutdown step, after writing the error: a
    // shell logger writes the date, the time and the error's text (no level, no attributes); a
    // layer logger writes the fatal report at error level, where `internal` adds the row asking
    // to report the failure.
    [[noreturn]] void fatal(const Error& error, bool internal = false);

    void setExit(ExitFn fn) { exit_ = std::move(fn); }

    // The line for a record, without writing it, at the current local time or a given one
    // (tests use fixed times).
    [[nodiscard]] std::string formatLine(Level level, std::string_view msg, const Attrs& attrs) const;
    [[nodiscard]] std::string formatLine(Level level, std::string_view msg, const Attrs& attrs,
                                         const std::tm& when) const;

    // Format A's pieces: a whole line, the fatal line, and a value as it is written (quoted when
    // needed).
    static std::string shellLine(Level level, std::string_view msg, const Attrs& attrs, const std::tm& when);
    static std::string formatFatal(std::string_view text, const std::tm& when);
    static std::string formatValue(const Value& value);
    // Format B's multi-line message of the fatal report for an error text.
    static std::string fatalMessage(std::string_view errorText, bool internal);

private:
    [[nodiscard]] std::string layerLine(Level level, std::string_view msg, const Attrs& attrs,
                                        const std::tm& when) const;
    void write(Level level, std::string_view msg, const Attrs& attrs);
    // Hands the finished line to the background runner; the logger must outlive the task (the
    // process-wide one does).
    void writeAsync(Level level, std::string_view msg, const Attrs& attrs);
    Format format_;
    LineSink sink_;
    bool colour_;
    ExitFn exit_;
    std::mutex mu_;
};

// Runs a task away from its caller. The log sits below the worker pool, so the pool's owner
// installs the pool here once at start-up; until then (and in tests that install nothing) a
// shorthand line is written at once on the caller's thread.
using BackgroundRunner = std::function<void(std::function<void()>)>;
void setBackgroundRunner(BackgroundRunner runner);

// Process-wide loggers. The layer logger decides on colour when it is first used.
Logger& shell();
Logger& layer();

// Reports a failure caught at a task boundary: "panic error: <what>\n<stack>" as the fatal
// report, then exit status 1. The stack is the one of the calling thread, taken inside panic.
[[noreturn]] void panic(std::string_view what);

// The text panic reports: "panic error: <what>\n" followed by the stack trace (up to 32 frames,
// from the caller of panicText outward).
std::string panicText(std::string_view what);

}  // namespace ruvo::log
