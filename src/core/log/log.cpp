#include "core/log/log.h"

#include <unistd.h>

#include <charconv>
#include <cstdio>
#include <cstdlib>
#include <exception>

#include "core/log/quote.h"
#include "core/log/stack_trace.h"

namespace ruvo::log {

namespace {

// One write() per line where the kernel allows it; a short write (a full pipe, a signal) is
// continued rather than dropped so the line still arrives whole.
void writeStderr(std::string_view line) {
    const char* p = line.data();
    size_t left = line.size();
    while (left > 0) {
        const ssize_t n = ::write(2, p, left);
        if (n <= 0) return;
        p += n;
        left -= static_cast<size_t>(n);
    }
}

[[noreturn]] void defaultExit(int code) {
    _exit(code);
}

std::tm localNow() {
    const std::time_t now = std::time(nullptr);
    std::tm tm{};
    localtime_r(&now, &tm);
    return tm;
}

std::string listText(const std::vector<std::string>& items) {
    std::string out = "[";
    for (size_t i = 0; i < items.size(); ++i) {
        if (i > 0) out += ' ';
        out += items[i];
    }
    return out + "]";
}

std::string doubleText(double d) {
    char buf[32];
    const auto res = std::to_chars(buf, buf + sizeof buf, d);
    return {buf, res.ptr};
}

// A value in its plain text form (format B, and format A before quoting).
std::string plainText(const Value& value) {
    struct Visitor {
        std::string operator()(const std::string& s) const { return s; }
        std::string operator()(int64_t i) const { return std::to_string(i); }
        std::string operator()(uint64_t i) const { return std::to_string(i); }
        std::string operator()(double d) const { return doubleText(d); }
        std::string operator()(bool b) const { return b ? "true" : "false"; }
        std::string operator()(const std::vector<std::string>& l) const { return listText(l); }
        std::string operator()(const Error& e) const { return e.text(); }
        std::string operator()(std::monostate) const { return {}; }
        std::string operator()(const PageText& p) const { return pageText(p.text); }
    };
    return std::visit(Visitor{}, value);
}

bool skipped(const Attr& attr) {
    return attr.key.empty() && std::holds_alternative<std::monostate>(attr.value);
}

std::string dateTimeA(const std::tm& when) {
    char buf[80];
    std::snprintf(buf, sizeof buf, "%04d/%02d/%02d %02d:%02d:%02d ", when.tm_year + 1900, when.tm_mon + 1, when.tm_mday,
                  when.tm_hour, when.tm_min, when.tm_sec);
    return buf;
}

const char* levelNameA(Level level) {
    switch (level) {
        case Level::Debug:
            return "DEBUG";
        case Level::Info:
            return "INFO";
        case Level::Warn:
            return "WARN";
        case Level::Error:
            return "ERROR";
    }
    return "INFO";
}

std::string timeB(const std::tm& when) {
    int hour = when.tm_hour % 12;
    if (hour == 0) hour = 12;
    char buf[16];
    std::snprintf(buf, sizeof buf, "%d:%02d%s", hour, when.tm_min, when.tm_hour < 12 ? "AM" : "PM");
    return buf;
}

struct LabelB {
    const char* text;
    const char* colour;
};

LabelB labelB(Level level) {
    switch (level) {
        case Level::Debug:
            return {"DBG", "\x1b[36m"};
        case Level::Info:
            return {"INF", "\x1b[32m"};
        case Level::Warn:
            return {"WRN", "\x1b[33m"};
        case Level::Error:
            return {"ERR", "\x1b[31m"};
    }
    return {"INF", "\x1b[32m"};
}

constexpr const char* kReset = "\x1b[0m";
constexpr const char* kGrey = "\x1b[38;5;245m";
constexpr const char* kBrightWhite = "\x1b[97m";
constexpr const char* kCyan = "\x1b[36m";

std::mutex g_runnerMutex;
BackgroundRunner g_runner;  // guarded by g_runnerMutex

BackgroundRunner backgroundRunner() {
    std::lock_guard<std::mutex> lock(g_runnerMutex);
    return g_runner;
}

}  // namespace

void setBackgroundRunner(BackgroundRunner runner) {
    std::lock_guard<std::mutex> lock(g_runnerMutex);
    g_runner = std::move(runner);
}

Logger::Logger(Format format, LineSink sink, bool colour)
    : format_(format),
      sink_(sink ? std::move(sink) : LineSink(writeStderr)),
      colour_(colour && format == Format::Layer),
      exit_(defaultExit) {}

void Logger::debug(std::string_view m, const Attrs& a) {
    write(Level::Debug, m, a);
}
void Logger::info(std::string_view m, const Attrs& a) {
    write(Level::Info, m, a);
}
void Logger::warn(std::string_view m, const Attrs& a) {
    write(Level::Warn, m, a);
}
void Logger::error(std::string_view m, const Attrs& a) {
    write(Level::Error, m, a);
}

void Logger::infoAsync(std::string msg, Attrs attrs) {
    writeAsync(Level::Info, msg, attrs);
}
void Logger::debugAsync(std::string msg, Attrs attrs) {
    writeAsync(Level::Debug, msg, attrs);
}

void Logger::write(Level level, std::string_view msg, const Attrs& attrs) {
    if (level < kThreshold) return;
    // The time is taken when the line is requested, before waiting for the lock.
    std::string line = formatLine(level, msg, attrs);
    std::lock_guard<std::mutex> lock(mu_);
    sink_(line);
}

void Logger::writeAsync(Level level, std::string_view msg, const Attrs& attrs) {
    if (level < kThreshold) return;
    // The record's time is the time of the request, not of the write.
    std::string line = formatLine(level, msg, attrs);
    auto task = [this, line = std::move(line)] {
        std::lock_guard<std::mutex> lock(mu_);
        sink_(line);
    };
    if (BackgroundRunner runner = backgroundRunner()) {
        runner(std::move(task));
    } else {
        task();
    }
}

void Logger::fatal(const Error& error, bool internal) {
    if (format_ == Format::Shell) {
        std::lock_guard<std::mutex> lock(mu_);
        sink_(formatFatal(error.text(), localNow()));
    } else {
        write(Level::Error, fatalMessage(error.text(), internal), {});
    }
    exit_(1);
    std::abort();  // only reached when an exit function returned
}

std::string Logger::formatLine(Level level, std::string_view msg, const Attrs& attrs) const {
    return formatLine(level, msg, attrs, localNow());
}

std::string Logger::formatLine(Level level, std::string_view msg, const Attrs& attrs, const std::tm& when) const {
    return format_ == Format::Shell ? shellLine(level, msg, attrs, when) : layerLine(level, msg, attrs, when);
}

// ---- Format A ----

std::string Logger::formatValue(const Value& value) {
    // A page's text is quoted already, and its cut marker follows the closing quote.
    if (std::holds_alternative<PageText>(value)) return plainText(value);
    return quoteIfNeeded(plainText(value));
}

std::string Logger::shellLine(Level level, std::string_view msg, const Attrs& attrs, const std::tm& when) {
    std::string line = dateTimeA(when);
    line += levelNameA(level);
    line += ' ';
    line += msg;
    for (const auto& attr : attrs) {
        if (skipped(attr)) continue;
        line += ' ';
        line += quoteIfNeeded(attr.key);
        line += '=';
        line += formatValue(attr.value);
    }
    line += '\n';
    return line;
}

std::string Logger::formatFatal(std::string_view text, const std::tm& when) {
    std::string line = dateTimeA(when);
    line += text;
    line += '\n';
    return line;
}

// ---- Format B ----

std::string Logger::fatalMessage(std::string_view errorText, bool internal) {
    std::string out = "\n\n";
    out += "******************************** FATAL *********************************\n";
    out += "*      There has been a catastrophic failure in your application.      *\n";
    if (internal) {
        out += "* This is an internal error: please report it to the shell's authors.  *\n";
    }
    out += "**************************** Error Details *****************************\n";
    out += errorText;
    if (errorText.empty() || errorText.back() != '\n') out += '\n';
    out += "************************************************************************\n";
    return out;
}

std::string Logger::layerLine(Level level, std::string_view msg, const Attrs& attrs, const std::tm& when) const {
    const LabelB label = labelB(level);
    std::string line;
    if (colour_) {
        line += kGrey + timeB(when) + kReset + ' ';
        line += std::string(label.colour) + label.text + kReset + ' ';
        line += kBrightWhite;
        line += msg;
        line += kReset;
    } else {
        line += timeB(when) + ' ' + label.text + ' ';
        line += msg;
    }
    for (const auto& attr : attrs) {
        if (skipped(attr)) continue;
        line += ' ';
        if (colour_) {
            line += kCyan + attr.key + kReset;
        } else {
            line += attr.key;
        }
        line += '=';
        line += plainText(attr.value);
    }
    line += '\n';
    return line;
}

// ---- Process-wide loggers and panic ----

Logger& shell() {
    static Logger log(Format::Shell);
    return log;
}

Logger& layer() {
    // Colour is decided once, when the logger is made: a later redirection of standard error
    // does not change it.
    static Logger log(Format::Layer, {}, isatty(2) != 0);
    return log;
}

// Both are kept out of line so that the one frame each skips is really their own.
__attribute__((noinline)) std::string panicText(std::string_view what) {
    return "panic error: " + std::string(what) + "\n" + captureStack(1, 32);
}

__attribute__((noinline)) void panic(std::string_view what) {
    // An exception has already unwound to the task boundary that caught it, so the trace begins
    // at that boundary (panic's caller) rather than at the throw; it still names the task that
    // failed and everything that led to it.
    layer().fatal(Error("panic error: " + std::string(what) + "\n" + captureStack(1, 32)));
}

}  // namespace ruvo::log
