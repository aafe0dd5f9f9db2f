/*
 * Protects a hand-off payload with libgcrypt and makes it printable, so that it can travel as a
 * D-Bus string. Sealing draws a nonce, encrypts into one buffer behind it, appends the tag and
 * encodes the whole as Base64; opening splits the decoded bytes at the same offsets and checks the
 * tag before returning text. Both directions get a new cipher handle for each message, and the
 * only state kept between calls is whether the library is ready.
 */
#include "core/instance/handoff_seal.h"

#include <gcrypt.h>

#include <algorithm>
#include <memory>
#include <type_traits>

namespace ruvo::instance {

namespace {

constexpr std::string_view kAlphabet = "ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789+/";

struct CipherCloser {
    void operator()(gcry_cipher_hd_t h) const { gcry_cipher_close(h); }
};
using Cipher = std::unique_ptr<std::remove_pointer_t<gcry_cipher_hd_t>, CipherCloser>;

// libgcrypt rather than another crypto library: the engine already has it loaded in this
// process, so sealing adds no library of its own to the shell's memory. The library must be
// initialised once by the program before any use; when something else in the process already
// did, that is left as it is.
bool cryptoReady() {
    // The static runs this once, even with several threads calling, and a failure is remembered
    // too. The version check has to come first because it also initialises the library; the secure
    // memory setting must precede the call that declares initialisation finished.
    static const bool ready = [] {
        if (gcry_control(GCRYCTL_INITIALIZATION_FINISHED_P) != 0) return true;
        if (gcry_check_version(GCRYPT_VERSION) == nullptr) return false;
        // The key lives in ordinary memory anyway; secure memory would only add a locked pool.
        gcry_control(GCRYCTL_DISABLE_SECMEM, 0);
        gcry_control(GCRYCTL_INITIALIZATION_FINISHED, 0);
        return true;
    }();
    return ready;
}

// An AES-256-GCM handle keyed with `key` and set to `nonce`, or null.
Cipher gcmCipher(const HandoffKey& key, const unsigned char* nonce) {
    if (!cryptoReady()) return nullptr;
    gcry_cipher_hd_t raw = nullptr;
    if (gcry_cipher_open(&raw, GCRY_CIPHER_AES256, GCRY_CIPHER_MODE_GCM, 0) != 0) return nullptr;
    // From here the handle has an owner, so the early return below closes it as well.
    Cipher cipher(raw);
    if (gcry_cipher_setkey(raw, key.data(), key.size()) != 0 || gcry_cipher_setiv(raw, nonce, kNonceSize) != 0) {
        return nullptr;
    }
    return cipher;
}

int sextet(char c) {
    const auto pos = kAlphabet.find(c);
    return pos == std::string_view::npos ? -1 : static_cast<int>(pos);
}

// Bytes are read as unsigned because a plain char may be signed: 0xFF would then become negative
// and, once widened, set bits belonging to other sextets.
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
    // One or two bytes may remain, and their missing low bits are zero. "A" (0x41) gives sextets
    // 16 and 16, so "QQ=="; "AB" gives 16, 20 and 8, so "QUI=".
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

// Collects six bits per character and emits a byte once eight are there. "QQ==" has two padding
// signs, so two characters give 12 bits: one byte, "A", and four leftover bits that are dropped.
// At most two trailing "=" are skipped; one anywhere else is outside the alphabet and fails. Empty
// text decodes to an empty string.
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
    if (!cryptoReady()) return Error("seal: cipher failed");
    // One buffer holds all three parts, so the output needs no joining: 10 bytes of text take 12 +
    // 10 + 16 = 38 bytes, which become 52 Base64 characters.
    std::string sealed(kNonceSize + plain.size() + kTagSize, '\0');
    unsigned char* nonce = bytesOf(sealed);
    gcry_randomize(nonce, kNonceSize, GCRY_STRONG_RANDOM);
    unsigned char* cipherOut = nonce + kNonceSize;
    // The nonce must be filled in before this call reads it. The final mark then announces that
    // the next call carries the last data, and the tag can be fetched only after encryption
    // because it covers the ciphertext.
    Cipher cipher = gcmCipher(key, nonce);
    if (!cipher || gcry_cipher_final(cipher.get()) != 0 ||
        gcry_cipher_encrypt(cipher.get(), cipherOut, plain.size(), bytesOf(plain), plain.size()) != 0 ||
        gcry_cipher_gettag(cipher.get(), cipherOut + plain.size(), kTagSize) != 0) {
        return Error("seal: cipher failed");
    }
    return base64Encode(sealed);
}

Result<std::string> open(const HandoffKey& key, std::string_view payload) {
    RUVO_ASSIGN_OR_RETURN_WRAP(const std::string raw, base64Decode(payload), "open: ");
    // Keeps the unsigned subtraction below from wrapping round. Exactly 28 bytes is allowed and
    // stands for an empty text.
    if (raw.size() < kNonceSize + kTagSize) return Error("open: payload too short");

    const auto* nonce = bytesOf(std::string_view(raw));
    const auto* cipherText = nonce + kNonceSize;
    const size_t cipherLen = raw.size() - kNonceSize - kTagSize;
    const auto* tag = cipherText + cipherLen;

    std::string plain(cipherLen, '\0');
    Cipher cipher = gcmCipher(key, nonce);
    if (!cipher || gcry_cipher_final(cipher.get()) != 0 ||
        gcry_cipher_decrypt(cipher.get(), bytesOf(plain), plain.size(), cipherText, cipherLen) != 0) {
        return Error("open: cipher failed");
    }
    // The tag is checked here; nothing of `plain` may be used when this fails.
    if (gcry_cipher_checktag(cipher.get(), tag, kTagSize) != 0) return Error("open: message authentication failed");
    return plain;
}

}  // namespace ruvo::instance
