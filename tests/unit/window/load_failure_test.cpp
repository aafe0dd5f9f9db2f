/*
 * Covers what happens when a page fails to load: an error domain and code are sorted into a cause,
 * and the cause then decides the words shown on the failure page, whether a retry follows by
 * itself, and what is logged. RetryPause supplies the growing waits. ServerRetry hands out a
 * ticket with each planned retry, and a timer must ask due() with that ticket before it loads
 * anything.
 */
#include "core/window/load_failure.h"

#include <gio/gio.h>
#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include "support/captured_lines.h"

namespace ruvo {
namespace {

using namespace std::chrono_literals;
using ::testing::HasSubstr;
using ::testing::Not;

TEST(LoadFailure, TheEnginesErrorsByCause) {
    // The domains are passed as text, so the names are taken from the GLib quarks rather than
    // typed in here.
    const std::string io = g_quark_to_string(G_IO_ERROR);
    const std::string resolver = g_quark_to_string(G_RESOLVER_ERROR);
    const std::string tls = g_quark_to_string(G_TLS_ERROR);
    struct Case {
        std::string domain;
        int code;
        // No value means that there is nothing to show the user, which differs from
        // LoadFailure::Other, a real failure without a more specific cause.
        std::optional<LoadFailure> want;
    };
    const Case cases[] = {
        {io, G_IO_ERROR_CONNECTION_REFUSED, LoadFailure::Refused},
        {io, G_IO_ERROR_HOST_UNREACHABLE, LoadFailure::Unreachable},
        {io, G_IO_ERROR_NETWORK_UNREACHABLE, LoadFailure::Unreachable},
        {io, G_IO_ERROR_TIMED_OUT, LoadFailure::Unreachable},
        {resolver, G_RESOLVER_ERROR_NOT_FOUND, LoadFailure::Unreachable},
        {tls, G_TLS_ERROR_BAD_CERTIFICATE, LoadFailure::UntrustedCertificate},
        {"WebKitNetworkError", 300, LoadFailure::Unreachable},  // transport
        {"WebKitPolicyError", 101, LoadFailure::Other},         // cannot show the address
        // Loads that were only replaced or stopped are no failure to show.
        {io, G_IO_ERROR_CANCELLED, std::nullopt},
        {"WebKitNetworkError", 302, std::nullopt},
        {"WebKitPolicyError", 102, std::nullopt},
        {"WebKitPolicyError", 100, std::nullopt},
    };
    for (const Case& c : cases) EXPECT_EQ(classifyLoadError(c.domain, c.code), c.want) << c.domain << " " << c.code;
}

TEST(LoadFailure, ThePageSaysWhichServerAndWhyAndLinksBackToIt) {
    // The address holds an ampersand and angle brackets so that escaping can be seen both in the
    // page's text and in the link: b=<2> has to come out as b=&lt;2&gt;.
    const std::string url = "http://127.0.0.1:8517/app?a=1&b=<2>";
    struct Case {
        LoadFailure cause;
        std::string words;
    };
    const Case cases[] = {
        {LoadFailure::Unreachable, "cannot be reached"},
        {LoadFailure::Refused, "the connection was refused"},
        {LoadFailure::UntrustedCertificate, "its certificate is not trusted"},
        {LoadFailure::Crashed, "the page stopped unexpectedly"},
    };
    for (const Case& c : cases) {
        const std::string page = loadFailurePage(url, c.cause);
        EXPECT_EQ(loadFailureWords(c.cause), c.words);
        EXPECT_THAT(
            page,
            HasSubstr("The server at <code>http://127.0.0.1:8517/app?a=1&amp;b=&lt;2&gt;</code>: " + c.words + "."));
        EXPECT_THAT(page, HasSubstr("href=\"http://127.0.0.1:8517/app?a=1&amp;b=&lt;2&gt;\">Load the page again</a>"));
        EXPECT_THAT(page, Not(HasSubstr("<script"))) << "the page runs nothing";
        EXPECT_THAT(page, Not(HasSubstr("<2>")));
    }
    // A raw double quote would end the href attribute early and turn the rest of the address into
    // an attribute of its own.
    EXPECT_THAT(loadFailurePage("http://x/\"onmouseover=\"alert(1)", LoadFailure::Refused),
                Not(HasSubstr("\"onmouseover")));
}

TEST(LoadFailure, UnreachableServersAreRetriedWithAGrowingPause) {
    RetryPause pause;
    std::vector<std::chrono::milliseconds> got;
    for (int i = 0; i < 8; ++i) got.push_back(pause.next());
    // The pause doubles from 2s up to 32s; the next doubling would give 64s, so it is held at 60s
    // from then on.
    const std::vector<std::chrono::milliseconds> want = {2s, 4s, 8s, 16s, 32s, 60s, 60s, 60s};
    EXPECT_EQ(got, want);
    pause.reset();
    EXPECT_EQ(pause.next(), 2s);

    EXPECT_TRUE(retriesByItself(LoadFailure::Unreachable));
    EXPECT_TRUE(retriesByItself(LoadFailure::Refused));
    EXPECT_FALSE(retriesByItself(LoadFailure::UntrustedCertificate)) << "never bypassed, never hammered";
    EXPECT_FALSE(retriesByItself(LoadFailure::Crashed));
    EXPECT_FALSE(retriesByItself(LoadFailure::Other));
}

TEST(LoadFailure, ARetryWaitsUntilAnotherLoadOrTheNetworkComesFirst) {
    ServerRetry retry;
    EXPECT_FALSE(retry.retryOnNetworkChange()) << "nothing failed yet";
    auto first = retry.failed(LoadFailure::Refused);
    ASSERT_TRUE(first);
    EXPECT_EQ(first->pause, 2s);
    // Asking does not use the ticket up: the retry is still waiting on the next line.
    EXPECT_TRUE(retry.due(first->ticket));
    EXPECT_TRUE(retry.retryOnNetworkChange());

    // The network changed (or the button was pressed): the load starts now, and the timer's
    // retry must not load the page a second time.
    retry.cancel();
    EXPECT_FALSE(retry.due(first->ticket));
    EXPECT_FALSE(retry.retryOnNetworkChange());

    // The pause goes on to 4s because cancel() drops the waiting retry without resetting the
    // growth.
    auto second = retry.failed(LoadFailure::Unreachable);
    ASSERT_TRUE(second);
    EXPECT_EQ(second->pause, 4s);
    EXPECT_FALSE(retry.due(first->ticket)) << "an old timer";
    EXPECT_TRUE(retry.due(second->ticket));

    // A certificate failure is not retried, and leaves no retry waiting.
    EXPECT_FALSE(retry.failed(LoadFailure::UntrustedCertificate));
    // The ticket was due a moment ago, so this shows that a failure which is not retried also
    // withdraws the retry planned before it.
    EXPECT_FALSE(retry.due(second->ticket));
    EXPECT_FALSE(retry.retryOnNetworkChange());

    // Once the page has loaded, the pause starts over.
    EXPECT_EQ(retry.failed(LoadFailure::Refused)->pause, 8s);
    // The 8s above follows the earlier 2s and 4s, so the certificate failure in between neither
    // took a step nor reset the pause. Success does reset it, and the next failure waits 2s again.
    retry.succeeded();
    EXPECT_EQ(retry.failed(LoadFailure::Refused)->pause, 2s);
}

TEST(LoadFailure, OneLogLineWithTheReason) {
    testing::CapturedLines lines;
    log::Logger log(log::Format::Layer, lines.sink());
    logLoadFailure(log, "window-1", "http://127.0.0.1:1/", LoadFailure::Refused, "Could not connect: refused", 4s);
    // With no pause given, the line must leave out retry_in altogether rather than print an empty
    // or zero value.
    logLoadFailure(log, "window-1", "https://127.0.0.1:2/", LoadFailure::UntrustedCertificate, "", std::nullopt);
    // Stops the test here if a line is missing, since the checks below index into the list.
    ASSERT_EQ(lines.lines.size(), 2u);
    EXPECT_THAT(lines.lines[0], HasSubstr("ERR in window 'window-1': the server's page could not be shown"));
    EXPECT_THAT(lines.lines[0], HasSubstr("url=\"http://127.0.0.1:1/\" reason=the connection was refused error="));
    EXPECT_THAT(lines.lines[0], HasSubstr("retry_in=4s"));
    EXPECT_THAT(lines.lines[1], HasSubstr("reason=its certificate is not trusted"));
    EXPECT_THAT(lines.lines[1], Not(HasSubstr("retry_in")));
}

}  // namespace
}  // namespace ruvo
