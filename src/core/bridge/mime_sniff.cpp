#include "core/bridge/mime_sniff.h"

#include <cstdint>

namespace ruvo::bridge {

namespace {

bool isWhitespace(unsigned char c) {
    return c == '\t' || c == '\n' || c == '\x0c' || c == '\r' || c == ' ';
}

// The control bytes that mark data as binary rather than text.
bool isBinaryByte(unsigned char c) {
    return c <= 0x08 || c == 0x0B || (c >= 0x0E && c <= 0x1A) || (c >= 0x1C && c <= 0x1F);
}

std::string_view skipWhitespace(std::string_view data) {
    size_t i = 0;
    while (i < data.size() && isWhitespace(static_cast<unsigned char>(data[i]))) ++i;
    return data.substr(i);
}

// An HTML tag opener: matched without regard to letter case after leading white space, and
// followed by a space or ">" so that "<Bogus" does not pass for "<B".
bool matchesHtmlTag(std::string_view data, std::string_view tag) {
    data = skipWhitespace(data);
    if (data.size() < tag.size() + 1) return false;
    for (size_t i = 0; i < tag.size(); ++i) {
        auto c = static_cast<unsigned char>(data[i]);
        if (tag[i] >= 'A' && tag[i] <= 'Z') c &= 0xDF;
        if (c != static_cast<unsigned char>(tag[i])) return false;
    }
    const char after = data[tag.size()];
    return after == ' ' || after == '>';
}

// Pattern with a mask: bytes where the mask is 0 are wildcards.
bool matchesMasked(std::string_view data, std::string_view pattern, std::string_view mask) {
    if (data.size() < pattern.size()) return false;
    for (size_t i = 0; i < pattern.size(); ++i) {
        if ((static_cast<unsigned char>(data[i]) & static_cast<unsigned char>(mask[i])) !=
            static_cast<unsigned char>(pattern[i])) {
            return false;
        }
    }
    return true;
}

// ISO base media file with an "mp4" brand in its ftyp box.
bool isMp4(std::string_view data) {
    if (data.size() < 12) return false;
    const uint32_t boxSize = (static_cast<uint32_t>(static_cast<unsigned char>(data[0])) << 24) |
                             (static_cast<uint32_t>(static_cast<unsigned char>(data[1])) << 16) |
                             (static_cast<uint32_t>(static_cast<unsigned char>(data[2])) << 8) |
                             static_cast<uint32_t>(static_cast<unsigned char>(data[3]));
    if (boxSize > data.size() || boxSize % 4 != 0 || data.substr(4, 4) != "ftyp") return false;
    for (size_t st = 8; st + 3 <= boxSize; st += 4) {
        if (st == 12) continue;  // the minor version, not a brand
        if (data.substr(st, 3) == "mp4") return true;
    }
    return false;
}

struct Signature {
    std::string_view pattern;
    std::string_view mask;  // empty: exact prefix
    const char* type;
};

using namespace std::string_view_literals;

// In the order the rules try them.
const Signature kSignatures[] = {
    {"%PDF-"sv, ""sv, "application/pdf"},
    {"%!PS-Adobe-"sv, ""sv, "application/postscript"},
    {"\xFE\xFF"sv, ""sv, "text/plain; charset=utf-16be"},
    {"\xFF\xFE"sv, ""sv, "text/plain; charset=utf-16le"},
    {"\xEF\xBB\xBF"sv, ""sv, "text/plain; charset=utf-8"},
    {"\x00\x00\x01\x00"sv, ""sv, "image/x-icon"},
    {"\x00\x00\x02\x00"sv, ""sv, "image/x-icon"},
    {"BM"sv, ""sv, "image/bmp"},
    {"GIF87a"sv, ""sv, "image/gif"},
    {"GIF89a"sv, ""sv, "image/gif"},
    {"RIFF\x00\x00\x00\x00WEBPVP"sv, "\xFF\xFF\xFF\xFF\x00\x00\x00\x00\xFF\xFF\xFF\xFF\xFF\xFF"sv, "image/webp"},
    {"\x89PNG\x0D\x0A\x1A\x0A"sv, ""sv, "image/png"},
    {"\xFF\xD8\xFF"sv, ""sv, "image/jpeg"},
    {"FORM\x00\x00\x00\x00"
     "AIFF"sv,
     "\xFF\xFF\xFF\xFF\x00\x00\x00\x00\xFF\xFF\xFF\xFF"sv, "audio/aiff"},
    {"ID3"sv, ""sv, "audio/mpeg"},
    {"OggS\x00"sv, ""sv, "application/ogg"},
    {"MThd\x00\x00\x00\x06"sv, ""sv, "audio/midi"},
    {"RIFF\x00\x00\x00\x00"
     "AVI "sv,
     "\xFF\xFF\xFF\xFF\x00\x00\x00\x00\xFF\xFF\xFF\xFF"sv, "video/avi"},
    {"RIFF\x00\x00\x00\x00WAVE"sv, "\xFF\xFF\xFF\xFF\x00\x00\x00\x00\xFF\xFF\xFF\xFF"sv, "audio/wave"},
    {"\x1A\x45\xDF\xA3"sv, ""sv, "video/webm"},
    {"\x00\x01\x00\x00"sv, ""sv, "font/ttf"},
    {"OTTO"sv, ""sv, "font/otf"},
    {"ttcf"sv, ""sv, "font/collection"},
    {"wOFF"sv, ""sv, "font/woff"},
    {"wOF2"sv, ""sv, "font/woff2"},
    {"\x1F\x8B\x08"sv, ""sv, "application/x-gzip"},
    {"PK\x03\x04"sv, ""sv, "application/zip"},
    {"Rar!\x1A\x07\x00"sv, ""sv, "application/x-rar-compressed"},
    {"Rar!\x1A\x07\x01\x00"sv, ""sv, "application/x-rar-compressed"},
    {"\x00"
     "asm"sv,
     ""sv, "application/wasm"},
};

constexpr std::string_view kHtmlTags[] = {
    "<!DOCTYPE HTML", "<HTML",  "<HEAD", "<SCRIPT", "<IFRAME", "<H1", "<DIV", "<FONT", "<TABLE", "<A",
    "<STYLE",         "<TITLE", "<B",    "<BODY",   "<BR",     "<P",  "<!--",
};

}  // namespace

std::string sniffContentType(std::string_view data) {
    data = data.substr(0, kSniffLength);

    for (std::string_view tag : kHtmlTags) {
        if (matchesHtmlTag(data, tag)) return "text/html; charset=utf-8";
    }
    if (skipWhitespace(data).starts_with("<?xml")) return "text/xml; charset=utf-8";

    for (const auto& sig : kSignatures) {
        const bool match =
            sig.mask.empty() ? data.starts_with(sig.pattern) : matchesMasked(data, sig.pattern, sig.mask);
        if (match) return sig.type;
    }
    // No pattern above can match a body that is an mp4 file within the first 512 bytes except
    // the icon ones, which the rules also try first, so testing it last keeps their order.
    if (isMp4(data)) return "video/mp4";

    for (char c : data) {
        if (isBinaryByte(static_cast<unsigned char>(c))) return "application/octet-stream";
    }
    return "text/plain; charset=utf-8";
}

}  // namespace ruvo::bridge
