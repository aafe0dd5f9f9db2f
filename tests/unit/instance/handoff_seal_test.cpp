/*
 * Checks sealing and strict base64, the two layers of a protected hand-off payload. A sealed
 * payload is base64 over nonce, cipher text and tag, so tests decode it to measure or alter the
 * raw bytes and encode them again before calling open. Round trips show that seal and open agree
 * with each other, and fixed vectors tie open and base64 to outside figures. The remaining cases
 * expect an error result for altered, cut or badly encoded input.
 */
#include "core/instance/handoff_seal.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <string>
#include <string_view>

using namespace ruvo::instance;

namespace {

// Byte i is seed + 7i cut to eight bits: seed 3 gives 3, 10, 17 and so on. Keys from different
// seeds differ in every byte.
HandoffKey testKey(uint8_t seed) {
    HandoffKey key{};
    for (size_t i = 0; i < key.size(); ++i) key[i] = static_cast<uint8_t>(seed + i * 7);
    return key;
}

// Flips one bit of the raw sealed bytes at `offset` and re-encodes.
std::string flipBit(const std::string& payload, size_t offset) {
    std::string raw = *base64Decode(payload);
    raw[offset] = static_cast<char>(raw[offset] ^ 0x01);
    return base64Encode(raw);
}

}  // namespace

TEST(HandoffSeal, ZeroKeyMeansNoSealing) {
    EXPECT_FALSE(sealingEnabled(HandoffKey{}));
    HandoffKey oneBit{};
    // One bit in the last byte must be enough, so the check has to look at the whole key.
    oneBit[31] = 0x80;
    EXPECT_TRUE(sealingEnabled(oneBit));
}

TEST(HandoffSeal, RoundTripWithNonceCipherTextAndTagLayout) {
    const HandoffKey key = testKey(3);
    const std::string plain = R"({"args":["/usr/bin/ruvo","--capture","\u003c"],"workingDir":"/"})";
    auto sealed = seal(key, plain);
    ASSERT_TRUE(sealed.ok()) << sealed.error().text();
    auto raw = base64Decode(*sealed);
    ASSERT_TRUE(raw.ok());
    // GCM cipher text is as long as the plain text, so only nonce and tag add to the size.
    EXPECT_EQ(raw->size(), kNonceSize + plain.size() + kTagSize);
    EXPECT_EQ(raw->find(plain), std::string::npos) << "the JSON must not travel in clear";

    auto opened = open(key, *sealed);
    ASSERT_TRUE(opened.ok()) << opened.error().text();
    EXPECT_EQ(*opened, plain);
}

// Turns each pair of digits into one byte, "cafe" into CA FE; a last odd digit is ignored.
std::string fromHex(std::string_view hex) {
    std::string out;
    for (size_t i = 0; i + 1 < hex.size(); i += 2)
        out += static_cast<char>(std::stoi(std::string(hex.substr(i, 2)), nullptr, 16));
    return out;
}

// AES-256-GCM with a 96-bit nonce and no additional data: test case 15 of the GCM
// specification. Another instance, built from any version, must read what this one sealed, so
// the layout nonce || cipher text || tag is held to published figures, not only to itself.
TEST(HandoffSeal, OpensThePublishedGcmVector) {
    const std::string keyBytes = fromHex("feffe9928665731c6d6a8f9467308308feffe9928665731c6d6a8f9467308308");
    HandoffKey key{};
    std::copy(keyBytes.begin(), keyBytes.end(), key.begin());
    const std::string nonce = fromHex("cafebabefacedbaddecaf888");
    const std::string plain = fromHex(
        "d9313225f88406e5a55909c5aff5269a86a7a9531534f7da2e4c303d8a318a72"
        "1c3c0c95956809532fcf0e2449a6b525b16aedf5aa0de657ba637b391aafd255");
    const std::string cipher = fromHex(
        "522dc1f099567d07f47f37a32a84427d643a8cdcbfe5c0c97598a2bd2555d1aa"
        "8cb08e48590dbb3da7b08b1056828838c5f61e6393ba7a0abcc9f662898015ad");
    const std::string tag = fromHex("b094dac5d93471bdec1a502270e3cc6c");

    // Only open can be held to the vector, because seal takes no nonce and picks a fresh one per
    // call.
    auto opened = open(key, base64Encode(nonce + cipher + tag));
    ASSERT_TRUE(opened.ok()) << opened.error().text();
    EXPECT_EQ(*opened, plain);
    std::string badTag = tag;
    badTag[0] = static_cast<char>(badTag[0] ^ 0x01);
    EXPECT_FALSE(open(key, base64Encode(nonce + cipher + badTag)).ok());
}

// Two GCM messages under one key and nonce reveal the XOR of their plain texts, so a repeated
// nonce would undo the secrecy.
TEST(HandoffSeal, EveryPayloadGetsAFreshNonce) {
    const HandoffKey key = testKey(9);
    auto a = seal(key, "same");
    auto b = seal(key, "same");
    ASSERT_TRUE(a.ok() && b.ok());
    EXPECT_NE(base64Decode(*a)->substr(0, kNonceSize), base64Decode(*b)->substr(0, kNonceSize));
}

TEST(HandoffSeal, EmptyPlainTextStillCarriesNonceAndTag) {
    const HandoffKey key = testKey(1);
    auto sealed = seal(key, "");
    ASSERT_TRUE(sealed.ok());
    EXPECT_EQ(base64Decode(*sealed)->size(), kNonceSize + kTagSize);
    EXPECT_EQ(*open(key, *sealed), "");
}

TEST(HandoffSeal, RefusesAlteredPayloads) {
    const HandoffKey key = testKey(5);
    const std::string sealed = *seal(key, "payload text");
    // Twelve characters of text make 12 + 12 + 16 = 40 bytes, so the offsets below are 0, 11, 12,
    // 17, 24 and 39.
    const size_t total = base64Decode(sealed)->size();
    // One offset in each part: the nonce, the cipher text and the tag.
    for (size_t offset : {size_t{0}, kNonceSize - 1, kNonceSize, kNonceSize + 5, total - kTagSize, total - 1}) {
        EXPECT_FALSE(open(key, flipBit(sealed, offset)).ok()) << "bit flipped at " << offset;
    }
    EXPECT_FALSE(open(testKey(6), sealed).ok()) << "another key must not open it";
}

TEST(HandoffSeal, RefusesMalformedPayloads) {
    const HandoffKey key = testKey(2);
    const std::string sealed = *seal(key, "x");
    const std::string twentySevenBytes = base64Encode(std::string(kNonceSize + kTagSize - 1, 'a'));
    // Sealing "x" gives 29 bytes, or 40 base64 characters; dropping four leaves valid base64 for
    // 27 bytes, one short of nonce plus tag. Adding "A" breaks the multiple of four.
    for (const std::string& bad : {std::string("not base64!"), std::string("{\"args\":[]}"), std::string(""),
                                   twentySevenBytes, sealed.substr(0, sealed.size() - 4), sealed + "A"}) {
        EXPECT_FALSE(open(key, bad).ok()) << bad;
    }
}

struct Base64Case {
    const char* plain;
    const char* encoded;
};

class Base64Vectors : public testing::TestWithParam<Base64Case> {};

// The test vectors of RFC 4648 section 10.
TEST_P(Base64Vectors, EncodeAndDecode) {
    EXPECT_EQ(base64Encode(GetParam().plain), GetParam().encoded);
    auto back = base64Decode(GetParam().encoded);
    ASSERT_TRUE(back.ok());
    EXPECT_EQ(*back, GetParam().plain);
}

INSTANTIATE_TEST_SUITE_P(Rfc4648, Base64Vectors,
                         testing::Values(Base64Case{"", ""}, Base64Case{"f", "Zg=="}, Base64Case{"fo", "Zm8="},
                                         Base64Case{"foo", "Zm9v"}, Base64Case{"foob", "Zm9vYg=="},
                                         Base64Case{"fooba", "Zm9vYmE="}, Base64Case{"foobar", "Zm9vYmFy"}));

TEST(Base64, UsesTheStandardAlphabet) {
    // The 24 bits split into the values 62, 63, 62, 63, which the URL-safe alphabet would write as
    // "-_-_".
    EXPECT_EQ(base64Encode("\xFB\xFF\xBF"), "+/+/");
    EXPECT_EQ(*base64Decode("+/+/"), "\xFB\xFF\xBF");
}

TEST(Base64, DecodingIsStrict) {
    // Covers missing or surplus padding, data after padding, the URL-safe characters and white
    // space, none of which is skipped or repaired.
    for (const char* bad : {"Zg", "Zg=", "Zm9vY", "Z===", "Zg==Zg==", "Zm-v", "Zm_v", "Zm9v\n", " Zm9v"}) {
        EXPECT_FALSE(base64Decode(bad).ok()) << bad;
    }
}
