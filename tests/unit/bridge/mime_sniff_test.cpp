/*
 * Checks the content type that sniffContentType derives from the leading bytes of a body. A table
 * pairs sample data with the expected type, covering signatures, markup, plain text and the binary
 * fallback; a second test pins down how far into the data the function looks.
 */
#include "core/bridge/mime_sniff.h"

#include <gtest/gtest.h>

namespace ruvo::bridge {
namespace {

using namespace std::string_literals;

TEST(MimeSniff, Table) {
    struct Case {
        std::string data;
        std::string type;
    };
    // The literal is split after \x18 because a hex escape takes in every hex digit that follows,
    // and the "f" of "ftyp" is one. The s suffix keeps the zero bytes, which would otherwise end
    // the string at once.
    const std::string mp4 =
        "\x00\x00\x00\x18"
        "ftypmp42\x00\x00\x00\x00"
        "isommp42"s;
    // Rows with zero bytes that matter need the s suffix, since a plain literal stops at its first
    // zero when it becomes a std::string. Splits such as the one before "asm" keep a letter from
    // being read as part of the hex escape.
    const Case cases[] = {
        {"", "text/plain; charset=utf-8"},
        {"<!DOCTYPE html><html>", "text/html; charset=utf-8"},
        {"  \n\t<HTML>", "text/html; charset=utf-8"},
        {"<html lang=en>", "text/html; charset=utf-8"},
        {"<p>hello", "text/html; charset=utf-8"},
        {"<b>bold</b>", "text/html; charset=utf-8"},
        {"<!-- note -->", "text/html; charset=utf-8"},
        {"<script>x()</script>", "text/html; charset=utf-8"},
        {"<bogus>", "text/plain; charset=utf-8"},  // "<b" must end the tag
        {"<html", "text/plain; charset=utf-8"},    // no terminating byte yet
        {"<?xml version=\"1.0\"?><a/>", "text/xml; charset=utf-8"},
        {"%PDF-1.7\n", "application/pdf"},
        {"%!PS-Adobe-3.0", "application/postscript"},
        {"\xFE\xFF\x00h", "text/plain; charset=utf-16be"},
        {"\xFF\xFEh\x00", "text/plain; charset=utf-16le"},
        {"\xEF\xBB\xBFhello", "text/plain; charset=utf-8"},
        {"GIF89a\x01\x00", "image/gif"},
        {"GIF87a", "image/gif"},
        {"\x89PNG\r\n\x1A\n\x00\x00\x00\rIHDR"s, "image/png"},
        {"\xFF\xD8\xFF\xE0\x00\x10JFIF"s, "image/jpeg"},
        {"RIFF\x24\x00\x00\x00WEBPVP8 "s, "image/webp"},
        {"BM\x36\x00\x00\x00"s, "image/bmp"},
        {"\x00\x00\x01\x00\x01\x00"s, "image/x-icon"},
        {"ID3\x03\x00"s, "audio/mpeg"},
        {"OggS\x00\x02"s, "application/ogg"},
        {"RIFF\x24\x00\x00\x00WAVEfmt "s, "audio/wave"},
        {"RIFF\x24\x00\x00\x00"
         "AVI LIST"s,
         "video/avi"},
        {"\x1A\x45\xDF\xA3\x01"s, "video/webm"},
        {mp4, "video/mp4"},
        {"wOF2\x00\x01"s, "font/woff2"},
        {"\x1F\x8B\x08\x00"s, "application/x-gzip"},
        {"PK\x03\x04\x14\x00"s, "application/zip"},
        {"Rar!\x1A\x07\x00"s, "application/x-rar-compressed"},
        {"Rar!\x1A\x07\x01\x00"s, "application/x-rar-compressed"},
        {"\x00"
         "asm\x01\x00\x00\x00"s,
         "application/wasm"},
        {R"({"a":"<html>"})", "text/plain; charset=utf-8"},            // JSON has no signature
        {"plain words\r\n\ttab\x1B[0m", "text/plain; charset=utf-8"},  // ESC counts as text
        {"text then \x01 control"s, "application/octet-stream"},
        {"\x00\x00\x00\x00"s, "application/octet-stream"},
    };
    for (const auto& c : cases) EXPECT_EQ(sniffContentType(c.data), c.type) << c.data;
}

TEST(MimeSniff, LooksOnlyAtTheFirst512Bytes) {
    // Here the control byte is number 513 and goes unseen; in the next line it is number 512, the
    // last one examined, and turns the result to binary.
    EXPECT_EQ(sniffContentType(std::string(512, 'a') + "\x01"), "text/plain; charset=utf-8");
    EXPECT_EQ(sniffContentType(std::string(511, 'a') + "\x01"), "application/octet-stream");
}

}  // namespace
}  // namespace ruvo::bridge
