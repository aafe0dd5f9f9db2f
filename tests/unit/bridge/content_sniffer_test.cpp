/*
 * Checks how ContentSniffer sits between a handler and an inner writer: when it passes status and
 * body straight on, when it holds them back to work out a Content-Type, and what it sends at the
 * end. Most tests compare the event list kept by OrderWriter, so the order and sizes of the inner
 * calls count as well as the bytes. complete() has to follow the last write, because a short body
 * reaches the inner writer only there.
 */
#include "core/bridge/content_sniffer.h"

#include <gtest/gtest.h>

namespace ruvo::bridge {
namespace {

// Records the order in which the sniffer hands things on.
class OrderWriter : public http::RecordingWriter {
public:
    void setStatus(int status) override {
        // Logged before the base class records the status, so only the first one counts, with the
        // Content-Type as it stands at that moment; a type set too late would show as "-".
        if (!statusSet())
            events.push_back("status " + std::to_string(status) + " " + headers().get("Content-Type").value_or("-"));
        http::RecordingWriter::setStatus(status);
    }
    Status write(std::string_view bytes) override {
        events.push_back("write " + std::to_string(bytes.size()));
        return http::RecordingWriter::write(bytes);
    }
    std::vector<std::string> events;
};

using Events = std::vector<std::string>;

TEST(ContentSniffer, PassesStraightThroughWithStatusAndType) {
    OrderWriter inner;
    ContentSniffer w(inner);
    w.headers().set("Content-Type", "application/json");
    w.setStatus(422);
    ASSERT_TRUE(w.write("{}").ok());
    EXPECT_EQ(inner.events, (Events{"status 422 application/json", "write 2"}));
    // With a type declared up front nothing was held back, so finishing adds no event.
    ASSERT_TRUE(w.complete().ok());
    EXPECT_EQ(inner.events.size(), 2u);
}

TEST(ContentSniffer, HoldsBackShortBodiesUntilComplete) {
    OrderWriter inner;
    ContentSniffer w(inner);
    ASSERT_TRUE(w.write("<html><body>").ok());
    ASSERT_TRUE(w.write("hi").ok());
    EXPECT_TRUE(inner.events.empty());
    EXPECT_EQ(w.status(), 200);  // writing without a status sets 200
    ASSERT_TRUE(w.complete().ok());
    // The two held writes go out as one: 12 + 2 = 14 bytes.
    EXPECT_EQ(inner.events, (Events{"status 200 text/html; charset=utf-8", "write 14"}));
    EXPECT_EQ(inner.body(), "<html><body>hi");
}

TEST(ContentSniffer, SniffsOnceFiveHundredTwelveBytesAreHeld) {
    OrderWriter inner;
    ContentSniffer w(inner);
    w.setStatus(201);
    ASSERT_TRUE(w.write(std::string(500, 'a')).ok());
    EXPECT_TRUE(inner.events.empty());
    ASSERT_TRUE(w.write(std::string(20, 'b')).ok());
    // The second write brings 520 bytes: 12 of its 20 fill the held block to 512, and the other 8
    // follow on their own.
    EXPECT_EQ(inner.events, (Events{"status 201 text/plain; charset=utf-8", "write 512", "write 8"}));
    ASSERT_TRUE(w.write("c").ok());
    ASSERT_TRUE(w.complete().ok());
    EXPECT_EQ(inner.body(), std::string(500, 'a') + std::string(20, 'b') + "c");
}

TEST(ContentSniffer, LargeFirstWriteIsSplitOnce) {
    OrderWriter inner;
    ContentSniffer w(inner);
    const std::string png = "\x89PNG\r\n\x1A\n" + std::string(3000, '\x00');
    ASSERT_TRUE(w.write(png).ok());
    // 8 signature bytes and 3000 zeros make 3008, so 2496 remain after the first 512.
    EXPECT_EQ(inner.events, (Events{"status 200 image/png", "write 512", "write 2496"}));
    EXPECT_EQ(inner.body(), png);
}

TEST(ContentSniffer, TypeSetAfterStatusIsKept) {
    OrderWriter inner;
    ContentSniffer w(inner);
    w.setStatus(200);
    w.headers().set("Content-Type", "text/css");
    ASSERT_TRUE(w.write("body{}").ok());
    ASSERT_TRUE(w.complete().ok());
    EXPECT_EQ(inner.events, (Events{"status 200 text/css", "write 6"}));
}

TEST(ContentSniffer, StatusWithoutBodyGetsATypeAndNoWrite) {
    OrderWriter inner;
    ContentSniffer w(inner);
    w.setStatus(200);
    w.setStatus(500);  // the first status wins
    ASSERT_TRUE(w.complete().ok());
    // An empty body still gets a type, but no empty write is passed on.
    EXPECT_EQ(inner.events, (Events{"status 200 text/plain; charset=utf-8"}));
}

TEST(ContentSniffer, UnansweredResponseIsLeftAlone) {
    OrderWriter inner;
    ContentSniffer w(inner);
    // Finishing must not make up a 200 when the handler never answered.
    ASSERT_TRUE(w.complete().ok());
    EXPECT_FALSE(inner.statusSet());
    EXPECT_FALSE(inner.responseHeaders().has("Content-Type"));
}

TEST(ContentSniffer, InnerWriteFailureComesBack) {
    class Failing : public http::RecordingWriter {
    public:
        Status write(std::string_view) override { return Error("gone"); }
    } inner;
    ContentSniffer w(inner);
    // This write succeeds because the bytes are only held; the inner error can first show in
    // complete(), so its result must be checked.
    ASSERT_TRUE(w.write("short").ok());
    auto st = w.complete();
    ASSERT_FALSE(st.ok());
    EXPECT_EQ(st.error().text(), "gone");
}

}  // namespace
}  // namespace ruvo::bridge
