#include "core/window/message_seal.h"

#include <gmock/gmock.h>
#include <gtest/gtest.h>

namespace ruvo {
namespace {

using ::testing::HasSubstr;

TEST(MessageSeal, OnlySealedMessagesOpen) {
    const MessageSeal seal("0123456789abcdef0123456789abcdef");
    struct Case {
        std::string posted;
        std::optional<std::string> want;
    };
    const Case cases[] = {
        {"0123456789abcdef0123456789abcdefquarn:drag", "quarn:drag"},
        {"0123456789abcdef0123456789abcdef", ""},
        {"quarn:drag", std::nullopt},  // what a frame's own handler posts
        {"0123456789abcdef0123456789abcdeEquarn:drag", std::nullopt},
        {"0123456789abcdefquarn:drag", std::nullopt},  // part of the seal
        {"ffffffffffffffffffffffffffffffffquarn:drag", std::nullopt},
        {"", std::nullopt},
    };
    for (const Case& c : cases) EXPECT_EQ(seal.open(c.posted), c.want) << c.posted;
    // An empty seal would let everything through.
    EXPECT_EQ(MessageSeal("").open("quarn:drag"), std::nullopt);
}

TEST(MessageSeal, EveryWindowHasItsOwnSealAndOnlyItsTopFrameScriptHoldsIt) {
    const MessageSeal a;
    const MessageSeal b;
    const std::string script = a.topFrameScript();
    EXPECT_NE(script, b.topFrameScript());
    // The seal is what the script adds, and it opens only its own window's messages.
    const auto start = script.find("seal=\"") + 6;
    const std::string secret = script.substr(start, script.find('"', start) - start);
    EXPECT_EQ(secret.size(), 32u);
    EXPECT_EQ(a.open(secret + "quarn:drag"), "quarn:drag");
    EXPECT_EQ(b.open(secret + "quarn:drag"), std::nullopt);
    // The script leaves frames alone, and never calls through anything a page could replace.
    EXPECT_THAT(script, HasSubstr("window.top!==window"));
    EXPECT_THAT(script, HasSubstr("apply(post,this,[seal+S(m)])"));
}

std::string sealIn(const std::string& script) {
    const auto start = script.find("seal=\"") + 6;
    return script.substr(start, script.find('"', start) - start);
}

// Each top-level document has its own seal: what a document posted, foreign or not, opens only
// while that document is shown, so a message of a page the window has left, arriving after the
// server's page committed, is not the server's page's.
TEST(MessageSeal, EveryDocumentHasItsOwnSeal) {
    MessageSeal seal;
    const std::string first = sealIn(seal.topFrameScript());
    seal.committed();
    EXPECT_EQ(seal.open(first + "quarn:drag"), "quarn:drag");

    // The next load: drawn at its start, before its document exists, and the document still
    // shown keeps its own until the commit.
    const std::string foreign = sealIn(seal.loadStarted());
    EXPECT_EQ(foreign.size(), 32u);
    EXPECT_NE(foreign, first);
    EXPECT_EQ(sealIn(seal.topFrameScript()), foreign);
    EXPECT_EQ(seal.open(first + "quarn:drag"), "quarn:drag");
    EXPECT_EQ(seal.open(foreign + "quarn:drag"), std::nullopt);
    seal.committed();
    EXPECT_EQ(seal.open(foreign + "quarn:drag"), "quarn:drag");
    EXPECT_EQ(seal.open(first + "quarn:drag"), std::nullopt);

    // Back to the server's page: the foreign document's late messages are turned away.
    const std::string server = sealIn(seal.loadStarted());
    seal.committed();
    EXPECT_NE(server, foreign);
    EXPECT_EQ(seal.open(foreign + "quarn:runtime:ready"), std::nullopt);
    EXPECT_EQ(seal.open(server + "quarn:runtime:ready"), "quarn:runtime:ready");

    // A load that never commits (replaced, failed) changes nothing for the page shown.
    const std::string abandoned = sealIn(seal.loadStarted());
    EXPECT_EQ(seal.open(server + "quarn:drag"), "quarn:drag");
    EXPECT_EQ(seal.open(abandoned + "quarn:drag"), std::nullopt);
}

}  // namespace
}  // namespace ruvo
