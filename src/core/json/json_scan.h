// Reading JSON texts without building values: a validator that every text from a page passes
// before anything parses it, and a scanner for the top level of a text already validated.
#pragma once

#include <cstddef>
#include <string_view>

#include "core/base/result.h"
#include "core/json/plain_run.h"

namespace ruvo::json {

// The deepest nesting of arrays and objects a text may have. Copying or writing a parsed value
// recurses once per level, on a worker's stack; a page could otherwise send a body deep enough
// to overflow it and kill the shell. Real calls stay in the single digits.
inline constexpr size_t kMaxDepth = 512;

// Checks that `text` is one JSON value nested at most kMaxDepth levels, reading it once without
// building anything and without recursion. Bytes that are not valid UTF-8 are accepted inside
// strings, as the JSON reader replaces them instead of failing. Errors read like the page's
// decoder reports them ("invalid character 'x' looking for beginning of value", "unexpected end
// of JSON input"), or "JSON nested deeper than 512 levels".
Status validate(std::string_view text);

// Walks the top level of a JSON text that is already known to be valid, so it only has to find
// token boundaries, never to report errors.
class TopLevelScanner {
public:
    explicit TopLevelScanner(std::string_view text) : s_(text) {
        if (s_.substr(0, 3) == "\xEF\xBB\xBF") pos_ = 3;  // the parser tolerates a byte-order mark
    }

    char peek() {
        skipSpace();
        return pos_ < s_.size() ? s_[pos_] : '\0';
    }
    void advance() { ++pos_; }

    // For an object at the current position: calls fn(key, value) with the raw text of each
    // member's key (quotes included) and value, in document order, until fn answers false.
    template <class Fn>
    void forEachMember(Fn&& fn) {
        if (peek() != '{') return;
        advance();
        while (peek() == '"') {
            const std::string_view key = value();
            peek();
            advance();  // ':'
            if (!fn(key, value())) return;
            if (peek() == ',') advance();
        }
    }

    // The raw text of the value starting at the current position (after white space).
    std::string_view value() {
        skipSpace();
        const size_t start = pos_;
        const char c = s_[pos_];
        if (c == '"') {
            skipString();
        } else if (c == '{' || c == '[') {
            int depth = 0;
            while (pos_ < s_.size()) {
                const char d = s_[pos_];
                if (d == '"') {
                    skipString();
                    continue;
                }
                ++pos_;
                if (d == '{' || d == '[')
                    ++depth;
                else if ((d == '}' || d == ']') && --depth == 0)
                    break;
            }
        } else {
            while (pos_ < s_.size() && !isDelimiter(s_[pos_])) ++pos_;
        }
        return s_.substr(start, pos_ - start);
    }

private:
    static bool isSpace(char c) { return c == ' ' || c == '\t' || c == '\n' || c == '\r'; }
    static bool isDelimiter(char c) { return isSpace(c) || c == ',' || c == '}' || c == ']' || c == ':'; }
    void skipSpace() {
        while (pos_ < s_.size() && isSpace(s_[pos_])) ++pos_;
    }
    void skipString() {
        ++pos_;  // opening quote
        for (;;) {
            pos_ = plainRunEnd(s_, pos_, false);
            if (pos_ >= s_.size()) return;
            const char c = s_[pos_++];
            if (c == '\\')
                ++pos_;
            else if (c == '"')
                return;
        }
    }

    std::string_view s_;
    size_t pos_ = 0;
};

}  // namespace ruvo::json
