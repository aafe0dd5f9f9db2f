#include "core/instance/handoff_seal.h"

#include <openssl/evp.h>
#include <openssl/rand.h>

#include <algorithm>
#include <memory>

namespace ruvo::instance {

namespace {

constexpr std::string_view kAlphabet = "ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789+/";

struct CipherCtxDeleter {
    void operator()(EVP_CIPHER_CTX* c) const { EVP_CIPHER_CTX_free(c); }
};
using CipherCtx = std::unique_ptr<EVP_CIPHER_CTX, CipherCtxDeleter>;

int sextet(char c) {
    const auto pos = kAlphabet.find(c);
    return pos == std::string_view::npos ? -1 : static_cast<int>(pos);
}

const unsigned char* bytesOf(std::string_view s) {
    return reinterpret_cast<const unsigned char*>(s.data());
}
unsigned char* bytesOf(std::string& s) {
    return reinterpret_cast<unsigned char*>(s.data());
}

}  // namespace

bool sealingEnabled(const HandoffKey& key) {
    return std::any_of(key.begin(), key.end(), [](uint8_t b) { return b != 0; });
}

std::string base64Encode(std::string_view bytes) {
    std::string out;
    out.reserve((bytes.size() + 2) / 3 * 4);
    size_t i = 0;
    for (; i + 3 <= bytes.size(); i += 3) {
        const uint32_t n =
            (uint32_t{bytesOf(bytes)[i]} << 16) | (uint32_t{bytesOf(bytes)[i + 1]} << 8) | bytesOf(bytes)[i + 2];
        out += kAlphabet[(n >> 18) & 63];
        out += kAlphabet[(n >> 12) & 63];
        out += kAlphabet[(n >> 6) & 63];
        out += kAlphabet[n & 63];
    }
    const size_t rest = bytes.size() - i;
    if (rest > 0) {
        uint32_t n = uint32_t{bytesOf(bytes)[i]} << 16;
        if (rest == 2) n |= uint32_t{bytesOf(bytes)[i + 1]} << 8;
        out += kAlphabet[(n >> 18) & 63];
        out += kAlphabet[(n >> 12) & 63];
        out += rest == 2 ? kAlphabet[(n >> 6) & 63] : '=';
        out += '=';
    }
    return out;
}

Result<std::string> base64Decode(std::string_view text) {
    if (text.size() % 4 != 0) return Error("base64: length is not a multiple of 4");
    size_t pad = 0;
    while (pad < 2 && pad < text.size() && text[text.size() - 1 - pad] == '=') ++pad;
    std::string out;
    out.reserve(text.size() / 4 * 3);
    uint32_t acc = 0;
    int bits = 0;
    for (size_t i = 0; i < text.size() - pad; ++i) {
        const int v = sextet(text[i]);
        if (v < 0) return Error("base64: illegal character at offset " + std::to_string(i));
        acc = (acc << 6) | static_cast<uint32_t>(v);
        bits += 6;
        if (bits >= 8) {
            bits -= 8;
            out += static_cast<char>((acc >> bits) & 0xFF);
        }
    }
    return out;
}

Result<std::string> seal(const HandoffKey& key, std::string_view plain) {
    std::string nonce(kNonceSize, '\0');
    if (RAND_bytes(bytesOf(nonce), static_cast<int>(nonce.size())) != 1) return Error("seal: random source failed");

    CipherCtx ctx(EVP_CIPHER_CTX_new());
    std::string sealed = nonce;
    sealed.resize(kNonceSize + plain.size() + kTagSize);
    unsigned char* cipherOut = bytesOf(sealed) + kNonceSize;
    int len = 0;
    int total = 0;
    if (!ctx || EVP_EncryptInit_ex(ctx.get(), EVP_aes_256_gcm(), nullptr, key.data(), bytesOf(nonce)) != 1 ||
        EVP_EncryptUpdate(ctx.get(), cipherOut, &len, bytesOf(plain), static_cast<int>(plain.size())) != 1) {
        return Error("seal: cipher failed");
    }
    total = len;
    if (EVP_EncryptFinal_ex(ctx.get(), cipherOut + total, &len) != 1) return Error("seal: cipher failed");
    total += len;
    if (EVP_CIPHER_CTX_ctrl(ctx.get(), EVP_CTRL_GCM_GET_TAG, static_cast<int>(kTagSize), cipherOut + total) != 1) {
        return Error("seal: cipher failed");
    }
    return base64Encode(sealed);
}

Result<std::string> open(const HandoffKey& key, std::string_view payload) {
    RUVO_ASSIGN_OR_RETURN_WRAP(const std::string raw, base64Decode(payload), "open: ");
    if (raw.size() < kNonceSize + kTagSize) return Error("open: payload too short");

    const auto* nonce = bytesOf(std::string_view(raw));
    const auto* cipher = nonce + kNonceSize;
    const size_t cipherLen = raw.size() - kNonceSize - kTagSize;
    std::string tag = raw.substr(raw.size() - kTagSize);

    CipherCtx ctx(EVP_CIPHER_CTX_new());
    std::string plain(cipherLen, '\0');
    int len = 0;
    if (!ctx || EVP_DecryptInit_ex(ctx.get(), EVP_aes_256_gcm(), nullptr, key.data(), nonce) != 1 ||
        EVP_DecryptUpdate(ctx.get(), bytesOf(plain), &len, cipher, static_cast<int>(cipherLen)) != 1 ||
        EVP_CIPHER_CTX_ctrl(ctx.get(), EVP_CTRL_GCM_SET_TAG, static_cast<int>(kTagSize), bytesOf(tag)) != 1) {
        return Error("open: cipher failed");
    }
    int finalLen = 0;
    // The tag is checked here; nothing of `plain` may be used when this fails.
    if (EVP_DecryptFinal_ex(ctx.get(), bytesOf(plain) + len, &finalLen) != 1)
        return Error("open: message authentication failed");
    plain.resize(static_cast<size_t>(len) + static_cast<size_t>(finalLen));
    return plain;
}

}  // namespace ruvo::instance
