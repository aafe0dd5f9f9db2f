/*
 * Pins down the text the loggers write and how it reaches the sink. Formatting is tested with a
 * fixed time passed to shellLine, formatLine and formatFatal; delivery is tested through a
 * captured sink, where the clock part is matched by pattern. Fatal paths either swap the exit
 * function for one that throws or run in a child process, so the test program survives them.
 * Colour is tested in forked children whose standard error is a file or a pseudo-terminal. Two
 * tests also install or rely on the process-wide runner that asynchronous lines go through.
 */
#include "core/log/log.h"

#include <gtest/gtest.h>
#include <pty.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <condition_variable>
#include <functional>
#include <regex>
#include <thread>
#include <vector>

#include "core/log/quote.h"
#include "support/captured_lines.h"

namespace ruvo::log {
namespace {

// Takes calendar numbers and shifts them to what std::tm stores: years since 1900 and months from
// 0, so at(2026, 1, 2, ...) holds 126 and 0. Weekday and day of the year stay 0, so a format that
// prints them would be wrong here.
std::tm at(int year, int mon, int day, int hour, int min, int sec) {
    std::tm tm{};
    tm.tm_year = year - 1900;
    tm.tm_mon = mon - 1;
    tm.tm_mday = day;
    tm.tm_hour = hour;
    tm.tm_min = min;
    tm.tm_sec = sec;
    return tm;
}

using Lines = testing::CapturedLines;

// Thrown in place of ending the process; it carries the exit code out of fatal to the catch block.
struct ExitCalled {
    int code;
};
// Throwing leaves fatal without returning to it, so no code after the exit call runs, just as with
// a real exit.
ExitFn throwingExit() {
    return [](int code) { throw ExitCalled{code}; };
}

// ---- Format A ----

struct LineCase {
    // Becomes the test name's suffix through the lambda at the end of the table, so it must be
    // unique there and hold just letters, digits and underscores.
    const char* name;
    Level level;
    std::string msg;
    Attrs attrs;
    std::string expected;  // after the fixed date and time
};

class FormatALineTest : public ::testing::TestWithParam<LineCase> {};

TEST_P(FormatALineTest, Formats) {
    const LineCase& c = GetParam();
    EXPECT_EQ(Logger::shellLine(c.level, c.msg, c.attrs, at(2026, 1, 2, 3, 4, 5)),
              "2026/01/02 03:04:05 " + c.expected + "\n");
}

// Quoting is decided on the finished value: a list of one path gives [/usr/bin/ruvo] and stays
// bare, while two entries are joined by a space and the whole bracketed text is quoted. An empty
// string needs quotes to be visible, an empty list does not. Page text is already quoted when it
// is cut, so it must not be quoted again, and its suffix gives the full length, 300 bytes, not the
// length kept.
INSTANTIATE_TEST_SUITE_P(
    Table, FormatALineTest,
    ::testing::Values(
        LineCase{
            "startup",
            Level::Info,
            "ruvo shell starting",
            {{"version", "2.4.0"},
             {"server", "https://ruvo.local/"},
             {"server_from", "built-in default"},
             {"ui", "from server"}},
            R"(INFO ruvo shell starting version=2.4.0 server=https://ruvo.local/ server_from="built-in default" ui="from server")"},
        LineCase{"config_path_with_space",
                 Level::Warn,
                 "invalid server in config file, ignoring it",
                 {{"path", R"(/home/a b/q"x\ruvo/server)"}, {"value", "ftp://x"}},
                 R"(WARN invalid server in config file, ignoring it path="/home/a b/q\"x\\ruvo/server" value=ftp://x)"},
        LineCase{"handoff_program_only",
                 Level::Info,
                 "second instance",
                 {{"args", std::vector<std::string>{"/usr/bin/ruvo"}}},
                 "INFO second instance args=[/usr/bin/ruvo]"},
        LineCase{"handoff_two_args",
                 Level::Info,
                 "second instance",
                 {{"args", std::vector<std::string>{"/usr/bin/ruvo", "--capture"}}},
                 R"(INFO second instance args="[/usr/bin/ruvo --capture]")"},
        LineCase{"empty_list", Level::Info, "m", {{"args", std::vector<std::string>{}}}, "INFO m args=[]"},
        LineCase{"empty_value", Level::Warn, "m", {{"value", ""}}, R"(WARN m value="")"},
        LineCase{"numbers_bools_errors",
                 Level::Error,
                 "m",
                 {{"i", int64_t{-3}}, {"u", uint64_t{7}}, {"d", 1.5}, {"b", true}, {"e", Error("no such file")}},
                 R"(ERROR m i=-3 u=7 d=1.5 b=true e="no such file")"},
        LineCase{"key_needing_quotes", Level::Info, "m", {{"a key", "v"}}, R"(INFO m "a key"=v)"},
        LineCase{"empty_key_no_value_skipped", Level::Info, "m", {{"", std::monostate{}}, {"k", "v"}}, "INFO m k=v"},
        LineCase{"message_unchanged", Level::Debug, "a \"b\"\tc", {}, "DEBUG a \"b\"\tc"},
        LineCase{"page_text_quoted_once_and_cut",
                 Level::Warn,
                 "m",
                 {{"message", PageText{"quarn:x\n1:00PM ERR \x1b[2J"}}, {"origin", PageText{std::string(300, 'o')}}},
                 R"(WARN m message="quarn:x\n1:00PM ERR \x1b[2J" origin=")" + std::string(kPageTextLimit, 'o') +
                     R"("...(cut, 300 bytes))"}),
    [](const auto& info) { return std::string(info.param.name); });

TEST(FormatA, PadsDateAndTimeAndUsesTwentyFourHourClock) {
    // Year 987 must be padded to four digits, and hour 23 must not be turned into 11.
    EXPECT_EQ(Logger::shellLine(Level::Info, "x", {}, at(987, 12, 31, 23, 59, 58)), "0987/12/31 23:59:58 INFO x\n");
}

TEST(FormatA, ThresholdDropsDebugOnly) {
    Lines out;
    Logger log(Format::Shell, out.sink());
    log.debug("d");
    log.info("i");
    log.warn("w");
    log.error("e");
    // Read without waiting or locking: the test needs each plain call to have reached the sink
    // before it returns.
    ASSERT_EQ(out.lines.size(), 3u);
    EXPECT_NE(out.lines[0].find(" INFO i\n"), std::string::npos);
    EXPECT_NE(out.lines[1].find(" WARN w\n"), std::string::npos);
    EXPECT_NE(out.lines[2].find(" ERROR e\n"), std::string::npos);
    // regex_match covers the whole line, so this also rules out extra text before the date or
    // after the line break.
    EXPECT_TRUE(std::regex_match(out.lines[0], std::regex(R"(\d{4}/\d\d/\d\d \d\d:\d\d:\d\d INFO i\n)")));
}

TEST(FormatA, FatalWritesDateTimeAndTextThenExitsWithOne) {
    Lines out;
    Logger log(Format::Shell, out.sink());
    // Must come before fatal, which would otherwise end the whole test program.
    log.setExit(throwingExit());
    try {
        log.fatal(Error("exit code: 3"));
        // Reached only if fatal comes back; FAIL then reports it, as the catch block would never
        // run.
        FAIL() << "fatal returned";
    } catch (const ExitCalled& e) {
        EXPECT_EQ(e.code, 1);
    }
    ASSERT_EQ(out.lines.size(), 1u);
    EXPECT_TRUE(std::regex_match(out.lines[0], std::regex(R"(\d{4}/\d\d/\d\d \d\d:\d\d:\d\d exit code: 3\n)")))
        << out.lines[0];
    // A fatal line in this format has no level label between the time and the text.
    EXPECT_EQ(Logger::formatFatal("boom", at(2026, 3, 4, 5, 6, 7)), "2026/03/04 05:06:07 boom\n");
}

TEST(FormatADeathTest, ProcessLoggerFatalEndsWithStatusOne) {
    // The statement runs in a child process and the pattern is matched against the child's
    // standard error. The line break inside the raw string is part of the pattern, so the message
    // has to end its line.
    EXPECT_EXIT(
        shell().fatal(Error("application is running or a previous run has failed")), ::testing::ExitedWithCode(1),
        R"(^[0-9]{4}/[0-9]{2}/[0-9]{2} [0-9]{2}:[0-9]{2}:[0-9]{2} application is running or a previous run has failed
$)");
}

// ---- Format B ----

struct ClockCase {
    int hour, min;
    const char* text;
};

class FormatBClockTest : public ::testing::TestWithParam<ClockCase> {};

TEST_P(FormatBClockTest, TwelveHourClockWithoutLeadingZero) {
    const ClockCase& c = GetParam();
    Logger log(
        Format::Layer, [](std::string_view) {}, false);
    // Hour 0 has to read 12 AM and hour 12 has to read 12 PM, while 21 becomes 21 - 12 = 9 PM.
    // Minutes keep their zero (9:05) and the 30 seconds are not shown.
    EXPECT_EQ(log.formatLine(Level::Info, "m", {}, at(2026, 1, 1, c.hour, c.min, 30)),
              std::string(c.text) + " INF m\n");
}

INSTANTIATE_TEST_SUITE_P(Table, FormatBClockTest,
                         ::testing::Values(ClockCase{0, 5, "12:05AM"}, ClockCase{9, 5, "9:05AM"},
                                           ClockCase{11, 59, "11:59AM"}, ClockCase{12, 0, "12:00PM"},
                                           ClockCase{21, 5, "9:05PM"}, ClockCase{23, 9, "11:09PM"}));

TEST(FormatB, LabelsAndPlainValues) {
    Logger log(
        Format::Layer, [](std::string_view) {}, false);
    const std::tm t = at(2026, 1, 1, 21, 5, 0);
    EXPECT_EQ(log.formatLine(Level::Debug, "d", {}, t), "9:05PM DBG d\n");
    EXPECT_EQ(log.formatLine(Level::Warn, "w", {}, t), "9:05PM WRN w\n");
    EXPECT_EQ(log.formatLine(Level::Error, "e", {}, t), "9:05PM ERR e\n");
    // Values go out as they are: spaces and quotes in the URL stay bare, and an empty string
    // leaves nothing after the equals sign. The pair with an empty key and no value vanishes along
    // with its separating space.
    EXPECT_EQ(log.formatLine(Level::Info, "AssetServer Info:",
                             {{"middleware", true},
                              {"handler", false},
                              {"devServerURL", "http://a b/?x=\"1\""},
                              {"list", std::vector<std::string>{"a", "b c"}},
                              {"n", int64_t{42}},
                              {"err", Error("bad thing")},
                              {"", std::monostate{}},
                              {"empty", ""}},
                             t),
              "9:05PM INF AssetServer Info: middleware=true handler=false devServerURL=http://a b/?x=\"1\" "
              "list=[a b c] n=42 err=bad thing empty=\n");
    EXPECT_EQ(log.formatLine(Level::Info, "line one\nline two", {}, t), "9:05PM INF line one\nline two\n");
}

// A layer line never quotes, except what came from a page: that cannot end the line, forge an
// attribute or reach the terminal, with colour or without.
TEST(FormatB, PageTextIsQuotedAndCut) {
    const std::tm t = at(2026, 1, 1, 21, 5, 0);
    // The text holds a line break, a made-up log line and a terminal title sequence (ESC ] ...
    // BEL). In the output the break becomes \n, ESC becomes \x1b and BEL becomes \a, all as
    // printable characters. The second value exceeds kPageTextLimit and is cut there, with 5000
    // given as its full length.
    const Attrs attrs{{"message", PageText{"quarn:x\n12:00PM ERR FORGED \x1b]0;T\x07 w=1"}},
                      {"long", PageText{std::string(5000, 'x')}}};
    const std::string values = R"(message="quarn:x\n12:00PM ERR FORGED \x1b]0;T\a w=1" long=")" +
                               std::string(kPageTextLimit, 'x') + R"("...(cut, 5000 bytes))";
    // The sink may be empty because formatLine returns the text and writes nothing.
    EXPECT_EQ(Logger(Format::Layer, {}, false).formatLine(Level::Warn, "m", attrs, t), "9:05PM WRN m " + values + "\n");
    const std::string coloured = Logger(Format::Layer, {}, true).formatLine(Level::Warn, "m", attrs, t);
    EXPECT_NE(coloured.find(std::string("message\x1b[0m=") + R"("quarn:x\n12:00PM ERR FORGED \x1b]0;T\a w=1")"),
              std::string::npos)
        << coloured;
    // Colour codes start with ESC [ and so do not match; a raw ESC ] could only have come from the
    // page text.
    EXPECT_EQ(coloured.find("\x1b]"), std::string::npos);
    // The one break is the line's own, which shows that the page's break was escaped.
    EXPECT_EQ(std::count(coloured.begin(), coloured.end(), '\n'), 1);
}

TEST(FormatB, ColourCodes) {
    Logger log(
        Format::Layer, [](std::string_view) {}, true);
    const std::tm t = at(2026, 1, 1, 9, 5, 0);
    // The reset comes before the space, so the separator itself has no colour. The same holds for
    // the label, the message and the keys, and values are left in the terminal's default colour.
    const std::string time = "\x1b[38;5;245m9:05AM\x1b[0m ";
    EXPECT_EQ(log.formatLine(Level::Info, "hello", {{"k", "v w"}, {"", std::monostate{}}, {"n", int64_t{1}}}, t),
              time + "\x1b[32mINF\x1b[0m \x1b[97mhello\x1b[0m \x1b[36mk\x1b[0m=v w \x1b[36mn\x1b[0m=1\n");
    EXPECT_EQ(log.formatLine(Level::Debug, "x", {}, t), time + "\x1b[36mDBG\x1b[0m \x1b[97mx\x1b[0m\n");
    EXPECT_EQ(log.formatLine(Level::Warn, "x", {}, t), time + "\x1b[33mWRN\x1b[0m \x1b[97mx\x1b[0m\n");
    EXPECT_EQ(log.formatLine(Level::Error, "x", {}, t), time + "\x1b[31mERR\x1b[0m \x1b[97mx\x1b[0m\n");
}

// The shorthand line leaves its caller: it is written by whatever runner the pool's owner
// installed, not on the calling thread and not on a thread of its own.
TEST(FormatB, ShorthandLinesGoThroughTheInstalledRunner) {
    Lines out;
    Logger log(Format::Layer, out.sink(), false);
    std::vector<std::function<void()>> queued;
    // The runner is process-wide and holds a reference to the local queue, so it has to be taken
    // out again before this test ends, or a later asynchronous line would write to a dead vector.
    setBackgroundRunner([&queued](std::function<void()> task) { queued.push_back(std::move(task)); });
    log.infoAsync("Platform Info:");
    log.debugAsync("below the threshold: never queued");
    setBackgroundRunner({});
    // One task for two calls: the debug line was dropped before it was queued, not when its task
    // ran.
    ASSERT_EQ(queued.size(), 1u);
    {
        std::lock_guard<std::mutex> lock(out.mu);
        EXPECT_TRUE(out.lines.empty());
    }
    // Runs the task by hand on this thread; not until now may the line reach the sink.
    queued.front()();
    std::lock_guard<std::mutex> lock(out.mu);
    ASSERT_EQ(out.lines.size(), 1u);
    EXPECT_TRUE(std::regex_match(out.lines[0], std::regex(R"(\d{1,2}:\d\d[AP]M INF Platform Info:\n)")))
        << out.lines[0];
}

TEST(FormatB, ThresholdAndShorthand) {
    Lines out;
    Logger log(Format::Layer, out.sink(), false);
    log.debug("never");
    log.debugAsync("never either");
    // Written before infoAsync is called, which fixes the order: this line is first and the build
    // line second.
    log.info("sync");
    log.infoAsync("Build Info:", {{"Quarn", "2.4.0"}});
    // infoAsync may return before its line is written, so the test waits for both lines and stops
    // here if they do not arrive.
    ASSERT_TRUE(out.waitFor(2));
    // Give a stray debug task a moment to show up, were there one.
    std::this_thread::sleep_for(std::chrono::milliseconds(50));
    std::lock_guard<std::mutex> lock(out.mu);
    ASSERT_EQ(out.lines.size(), 2u);
    EXPECT_TRUE(std::regex_match(out.lines[0], std::regex(R"(\d{1,2}:\d\d[AP]M INF sync\n)"))) << out.lines[0];
    EXPECT_TRUE(std::regex_match(out.lines[1], std::regex(R"(\d{1,2}:\d\d[AP]M INF Build Info: Quarn=2\.4\.0\n)")))
        << out.lines[1];
}

TEST(FormatB, OneSinkCallPerLineAndNeverConcurrently) {
    // Counts the threads that are inside the sink right now; a correct logger keeps it at 0 or 1.
    std::atomic<int> inside{0};
    std::atomic<bool> overlapped{false};
    std::mutex mu;
    std::vector<std::string> lines;
    Logger log(
        Format::Layer,
        [&](std::string_view line) {
            // fetch_add returns the count before the increment, so anything but 0 means another
            // thread had not left yet. The short sleep that follows widens the window in which an
            // overlap would show.
            if (inside.fetch_add(1) != 0) overlapped = true;
            std::this_thread::sleep_for(std::chrono::microseconds(50));
            {
                // Keeps the vector intact even when the logger fails to serialise its calls, so
                // that such a failure shows up as an overlap and not as a crash.
                std::lock_guard<std::mutex> lock(mu);
                lines.emplace_back(line);
            }
            inside.fetch_sub(1);
        },
        false);
    std::vector<std::thread> threads;
    for (int t = 0; t < 4; ++t) {
        threads.emplace_back([&log, t] {
            // The break in the message must not split the line into two sink calls: 4 threads
            // times 50 lines have to give exactly 200 entries, each holding a complete line.
            for (int i = 0; i < 50; ++i) log.warn("multi\nline", {{"thread", int64_t{t}}, {"i", int64_t{i}}});
        });
    }
    // After the joins no thread can touch lines, so it is read below without the mutex.
    for (auto& th : threads) th.join();
    EXPECT_FALSE(overlapped);
    ASSERT_EQ(lines.size(), 200u);
    for (const auto& line : lines) {
        EXPECT_TRUE(std::regex_match(line, std::regex(R"(\d{1,2}:\d\d[AP]M WRN multi\nline thread=\d i=\d+\n)")))
            << line;
    }
}

// ---- Fatal report ----

std::vector<std::string> splitRows(const std::string& s) {
    // Splits at each line break and keeps what follows the last one as a row of its own, even when
    // it is empty. A text with n breaks gives n + 1 rows: "a\n" gives "a" and "", and an empty
    // text gives one empty row.
    std::vector<std::string> rows;
    size_t start = 0;
    for (size_t i = 0; i < s.size(); ++i) {
        if (s[i] == '\n') {
            rows.push_back(s.substr(start, i - start));
            start = i + 1;
        }
    }
    rows.push_back(s.substr(start));
    return rows;
}

TEST(FatalReport, ExactShape) {
    const std::string expected =
        "\n\n"
        "******************************** FATAL *********************************\n"
        "*      There has been a catastrophic failure in your application.      *\n"
        "**************************** Error Details *****************************\n"
        "failed to start custom transport: boom\n"
        "************************************************************************\n";
    // The two leading breaks push the banner off the row that holds the time and label when the
    // report is logged.
    EXPECT_EQ(Logger::fatalMessage("failed to start custom transport: boom", false), expected);
    // A text that already ends with a line break gets no second one.
    EXPECT_EQ(Logger::fatalMessage("failed to start custom transport: boom\n", false), expected);
}

TEST(FatalReport, RowsAreSeventyTwoWideWithAndWithoutInternalRow) {
    for (bool internal : {false, true}) {
        const std::vector<std::string> rows = splitRows(Logger::fatalMessage("x", internal));
        // "", "", FATAL, catastrophic, [internal], details, "x", asterisks, "" (after the last break)
        ASSERT_EQ(rows.size(), internal ? 9u : 8u);
        // Starts at 2 to pass over the two empty rows and stops before the last, empty one. The
        // error text is not padded or framed, so its row is left out of the width check.
        for (size_t i = 2; i < rows.size() - 1; ++i) {
            if (rows[i] == "x") continue;
            EXPECT_EQ(rows[i].size(), 72u) << "row " << i << ": " << rows[i];
            EXPECT_EQ(rows[i].front(), '*');
            EXPECT_EQ(rows[i].back(), '*');
        }
        EXPECT_EQ(rows[rows.size() - 2], std::string(72, '*'));
    }
}

TEST(FatalReport, LoggedAsOneErrorLineThenExit) {
    Lines out;
    Logger log(Format::Layer, out.sink(), false);
    log.setExit(throwingExit());
    try {
        log.fatal(Error("no text break at the end"));
        FAIL() << "fatal returned";
    } catch (const ExitCalled& e) {
        EXPECT_EQ(e.code, 1);
    }
    ASSERT_EQ(out.lines.size(), 1u);
    // The report starts with two breaks, which end row 0 and leave row 1 empty. Rows 2 to 4 are
    // the banner, the failure sentence and the details heading, so the error text is row 5; an
    // internal row would have moved it to 6. Row 7 lies between the report's last break and the
    // line's own, and row 8 follows that one.
    const std::vector<std::string> rows = splitRows(out.lines[0]);
    // The first row holds only the time, the label and a space; then an empty row; the row of
    // asterisks ends the report, and the line's own break leaves an empty row after it.
    EXPECT_TRUE(std::regex_match(rows[0], std::regex(R"(\d{1,2}:\d\d[AP]M ERR )"))) << rows[0];
    EXPECT_EQ(rows[1], "");
    EXPECT_EQ(rows[5], "no text break at the end");
    EXPECT_EQ(rows[6], std::string(72, '*'));
    EXPECT_EQ(rows[7], "");
    EXPECT_EQ(rows[8], "");
    EXPECT_EQ(rows.size(), 9u);
}

// ---- Panic ----

TEST(PanicDeathTest, ReportsTextAndStackThenExitsWithOne) {
    // The pattern asks for the error label, the banner, the panic text and one stack frame: a
    // non-empty row, then a tab and "at ?:0". It has no anchor at the end, so more frames may
    // follow.
    EXPECT_EXIT(panic("something broke"), ::testing::ExitedWithCode(1),
                R"(ERR 

\*+ FATAL \*+
.*
panic error: something broke
[^
]+
	at \?:0
)");
}

// Makes a stack of known depth: noinline keeps one frame per call, so depth 60 puts 61 frames of
// this function under panicText. The depth must not be negative, since the recursion stops only at
// 0.
__attribute__((noinline)) std::string deepPanicText(int depth) {
    if (depth == 0) return panicText("deep");
    std::string s = deepPanicText(depth - 1);
    asm volatile("" ::: "memory");  // keeps the recursion from turning into a loop
    return s;
}

TEST(PanicText, AtMostThirtyTwoFramesEachAPairOfLines) {
    const std::string text = deepPanicText(60);
    // rfind with position 0 can match only at the start, so this is a prefix test. The header is
    // then cut off, which leaves just the frame rows to count.
    ASSERT_EQ(text.rfind("panic error: deep\n", 0), 0u);
    const std::vector<std::string> rows = splitRows(text.substr(std::string("panic error: deep\n").size()));
    ASSERT_EQ(rows.back(), "");
    const size_t frameRows = rows.size() - 1;
    // 32 frames of two rows each.
    EXPECT_EQ(frameRows, 64u);  // the recursion is deeper than the limit
    // Steps by pairs: the even row names the frame and must not be indented, the odd row is its
    // tabbed location.
    for (size_t i = 0; i + 1 < frameRows; i += 2) {
        EXPECT_FALSE(rows[i].empty());
        EXPECT_NE(rows[i][0], '\t');
        EXPECT_EQ(rows[i + 1], "\tat ?:0");
    }
}

// ---- Colour decided by the terminal ----

// Runs the process-wide layer logger in a child whose standard error is `fd`.
void childLogsTo(int fd) {
    // Redirecting descriptor 2 in a child leaves the test program's own standard error alone.
    const pid_t pid = fork();
    ASSERT_GE(pid, 0);
    if (pid == 0) {
        dup2(fd, 2);
        layer().info("hello", {{"k", "v"}});
        // _exit skips exit handlers and does not flush stdio buffers copied from the parent, which
        // could otherwise print test output twice.
        _exit(0);
    }
    int status = 0;
    // Once the child has ended, its line is complete and the caller can read it. A child killed by
    // a signal fails the check below.
    waitpid(pid, &status, 0);
    ASSERT_TRUE(WIFEXITED(status));
}

// Reads from the current offset until read gives 0 or an error; both end the loop, and what was
// read so far is returned.
std::string readAll(int fd) {
    std::string out;
    char buf[512];
    ssize_t n;
    while ((n = read(fd, buf, sizeof buf)) > 0) out.append(buf, static_cast<size_t>(n));
    return out;
}

TEST(LayerColour, FileGetsNoEscapesTerminalGetsThem) {
    char path[] = "/tmp/ruvo-log-test-XXXXXX";
    const int file = mkstemp(path);
    ASSERT_GE(file, 0);
    childLogsTo(file);
    // The child inherited the same open file, offset included, so its output left the offset at
    // the end. Without the rewind the read would give nothing.
    lseek(file, 0, SEEK_SET);
    const std::string plain = readAll(file);
    close(file);
    unlink(path);
    EXPECT_TRUE(std::regex_match(plain, std::regex(R"(\d{1,2}:\d\d[AP]M INF hello k=v\n)"))) << plain;

    int master = -1;
    int slave = -1;
    ASSERT_EQ(openpty(&master, &slave, nullptr, nullptr, nullptr), 0);
    childLogsTo(slave);
    // The parent's copy must be closed too: while a slave descriptor is open, reading the drained
    // master would block instead of ending.
    close(slave);
    std::string tty;
    char buf[512];
    ssize_t n;
    // Reading the master after the slave closed ends with EIO.
    while ((n = read(master, buf, sizeof buf)) > 0) tty.append(buf, static_cast<size_t>(n));
    close(master);
    // Looks for pieces and not the whole line, because a terminal may turn the final line break
    // into a carriage return and a line break.
    EXPECT_NE(tty.find("\x1b[32mINF\x1b[0m"), std::string::npos) << tty;
    EXPECT_NE(tty.find("\x1b[97mhello\x1b[0m"), std::string::npos) << tty;
}

}  // namespace
}  // namespace ruvo::log
