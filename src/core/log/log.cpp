// First cut of the two writers; quoting, colour and the fatal report's details follow.
#include "core/log/log.h"

#include <unistd.h>

#include <ctime>
#include <thread>

namespace ruvo::log {

namespace {
void writeStderr(std::string_view line) {
    const char* p = line.data();
    size_t left = line.size();
    while (left > 0) {
        ssize_t n = ::write(2, p, left);
        if (n <= 0) return;
        p += n;
        left -= static_cast<size_t>(n);
    }
}

std::string plain(const Value& v) {
    struct V {
        std::string operator()(const std::string& s) { return s; }
        std::string operator()(int64_t i) { return std::to_string(i); }
        std::string operator()(uint64_t i) { return std::to_string(i); }
        std::string operator()(double d) { return std::to_string(d); }
        std::string operator()(bool b) { return b ? "true" : "false"; }
        std::string operator()(const std::vector<std::string>& l) {
            std::string out = "[";
            for (size_t i = 0; i < l.size(); ++i) out += (i ? " " : "") + l[i];
            return out + "]";
        }
        std::string operator()(const Error& e) { return e.text(); }
    };
    return std::visit(V{}, v);
}
}  // namespace

ShellLog::ShellLog(LineSink sink) : sink_(sink ? std::move(sink) : LineSink(writeStderr)), exit_([](int c) { _exit(c); }) {}
void ShellLog::debug(std::string_view, const Attrs&) {}
void ShellLog::info(std::string_view m, const Attrs& a) { write(Level::Info, m, a); }
void ShellLog::warn(std::string_view m, const Attrs& a) { write(Level::Warn, m, a); }
void ShellLog::fatal(std::string_view text) {
    sink_(std::string(text) + "\n");
    exit_(1);
    std::abort();
}
std::string ShellLog::formatValue(const Value& v) { return plain(v); }
std::string ShellLog::formatLine(Level level, std::string_view msg, const Attrs& attrs) {
    std::string line = level == Level::Info ? "INFO " : level == Level::Warn ? "WARN " : "DEBUG ";
    line += msg;
    for (const auto& a : attrs) line += " " + a.key + "=" + formatValue(a.value);
    return line + "\n";
}
void ShellLog::write(Level level, std::string_view msg, const Attrs& attrs) {
    std::lock_guard<std::mutex> lock(mu_);
    sink_(formatLine(level, msg, attrs));
}

LayerLog::LayerLog(LineSink sink, bool colour)
    : sink_(sink ? std::move(sink) : LineSink(writeStderr)), colour_(colour), exit_([](int c) { _exit(c); }) {}
void LayerLog::debug(std::string_view, const Attrs&) {}
void LayerLog::info(std::string_view m, const Attrs& a) { write(Level::Info, m, a); }
void LayerLog::warn(std::string_view m, const Attrs& a) { write(Level::Warn, m, a); }
void LayerLog::error(std::string_view m, const Attrs& a) { write(Level::Error, m, a); }
void LayerLog::infoAsync(std::string m, Attrs a) {
    std::thread([this, m = std::move(m), a = std::move(a)] { info(m, a); }).detach();
}
void LayerLog::fatal(const Error& e, bool internal) {
    error(fatalMessage(e.text(), internal));
    exit_(1);
    std::abort();
}
std::string LayerLog::fatalMessage(std::string_view text, bool) { return "\n\nFATAL\n" + std::string(text) + "\n"; }
std::string LayerLog::formatLine(Level level, std::string_view msg, const Attrs& attrs) const {
    std::string line = level == Level::Info ? "INF " : level == Level::Warn ? "WRN " : level == Level::Error ? "ERR " : "DBG ";
    line += msg;
    for (const auto& a : attrs) line += " " + a.key + "=" + plain(a.value);
    return line + "\n";
}
void LayerLog::write(Level level, std::string_view msg, const Attrs& attrs) {
    std::lock_guard<std::mutex> lock(mu_);
    sink_(formatLine(level, msg, attrs));
}

ShellLog& shell() {
    static ShellLog log;
    return log;
}
LayerLog& layer() {
    static LayerLog log({}, isatty(2) != 0);
    return log;
}
void panic(std::string_view what) { layer().fatal(Error("panic error: " + std::string(what))); }

}  // namespace ruvo::log
