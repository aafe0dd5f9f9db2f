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

}  // namespace
}  // namespace ruvo
