/*
 * Checks a JSON text in one forward pass and reports the first thing wrong with it, building no
 * values. A single cursor is shared by all the parsing steps: each starts at the first byte of its
 * token and leaves the cursor just past it, so the order in which they run is the grammar. The
 * main loop alternates between reading a value and deciding what may follow it, with a stack of
 * open brackets in place of recursion.
 */
#include "core/json/json_scan.h"

#include <clocale>
#include <cmath>
#include <cstdlib>
#include <string>
#include <vector>

#include "core/json/plain_run.h"

namespace ruvo::json {

namespace {

// One pass over a JSON text with an explicit stack, so that deep nesting costs memory, not
// call depth.
class Validator {
public:
    // A leading byte-order mark is stepped over as the readers do; otherwise its first byte would
    // be refused as the start of a value.
    explicit Validator(std::string_view s) : s_(s) {
        if (s_.substr(0, 3) == "\xEF\xBB\xBF") i_ = 3;
    }

    // For {"a":[1]} the outer loop pushes '{' and takes the key, then pushes '[' and reads 1; the
    // inner loop pops ']' and '}', finds the stack empty and succeeds at the end of the text.
    Status run() {
        std::vector<char> open;  // '{' or '[' for each container not yet closed
        for (;;) {
            // A value starts here.
            skipSpace();
            if (atEnd()) return endOfInput();
            const char c = s_[i_];
            if (c == '{' || c == '[') {
                ++i_;
                skipSpace();
                if (atEnd()) return endOfInput();
                if (s_[i_] != (c == '{' ? '}' : ']')) {
                    if (open.size() >= kMaxDepth) return tooDeep();
                    open.push_back(c);
                    // The key and colon are consumed here, so that the outer loop can expect a
                    // value on every turn, whatever the container.
                    if (c == '{') RUVO_TRY(objectKey());
                    continue;
                }
                ++i_;  // an empty container is a whole value
            } else if (c == '"') {
                RUVO_TRY(string());
            } else if (c == '-' || isDigit(c)) {
                RUVO_TRY(number());
            } else if (c == 't' || c == 'f' || c == 'n') {
                RUVO_TRY(literal(c == 't' ? "true" : c == 'f' ? "false" : "null"));
            } else {
                return invalid(c, "looking for beginning of value");
            }

            // A value ended: close containers until one goes on with a comma.
            for (;;) {
                skipSpace();
                // This comes before the end-of-input check because running out of text is a
                // success only when no container is open.
                if (open.empty()) {
                    if (!atEnd()) return invalid(s_[i_], "after top-level value");
                    return {};
                }
                if (atEnd()) return endOfInput();
                const char top = open.back();
                const char d = s_[i_];
                if (d == ',') {
                    ++i_;
                    if (top == '{') RUVO_TRY(objectKey());
                    // The outer loop now insists on a value, so [1,] fails on the bracket; in an
                    // object objectKey has already refused the brace of {"a":1,}.
                    break;
                }
                if (d == (top == '{' ? '}' : ']')) {
                    ++i_;
                    // The closed container is itself a finished value, so the same loop looks at
                    // what follows it in its parent.
                    open.pop_back();
                    continue;
                }
                return invalid(d, top == '{' ? "after object key:value pair" : "after array element");
            }
        }
    }

private:
    static bool isDigit(char c) { return c >= '0' && c <= '9'; }
    static bool isSpace(char c) { return c == ' ' || c == '\t' || c == '\n' || c == '\r'; }
    [[nodiscard]] bool atEnd() const { return i_ >= s_.size(); }
    void skipSpace() {
        while (!atEnd() && isSpace(s_[i_])) ++i_;
    }

    static Error endOfInput() { return Error("unexpected end of JSON input"); }
    static Error tooDeep() { return Error("JSON nested deeper than " + std::to_string(kMaxDepth) + " levels"); }
    static Error invalid(char c, std::string_view context) {
        // Plain char may be signed; without the cast a byte such as 0xE2 could give a negative
        // index into the hex table. It is shown as \xe2.
        const auto u = static_cast<unsigned char>(c);
        std::string shown;
        if (u >= 0x20 && u < 0x7F) {
            shown = std::string(1, c);
        } else {
            static const char* hex = "0123456789abcdef";
            shown = std::string("\\x") + hex[u >> 4] + hex[u & 15];
        }
        return Error("invalid character '" + shown + "' " + std::string(context));
    }

    Status objectKey() {
        skipSpace();
        if (atEnd()) return endOfInput();
        if (s_[i_] != '"') return invalid(s_[i_], "looking for beginning of object key string");
        RUVO_TRY(string());
        skipSpace();
        if (atEnd()) return endOfInput();
        if (s_[i_] != ':') return invalid(s_[i_], "after object key");
        ++i_;
        return {};
    }

    // Reads exactly four digits, each shifting the earlier ones up by four bits: 00e9 gives 0xE9.
    // The cursor ends after the fourth, or on the offending character.
    Result<uint32_t> hex4() {
        uint32_t v = 0;
        for (int k = 0; k < 4; ++k, ++i_) {
            if (atEnd()) return endOfInput();
            const char c = s_[i_];
            v <<= 4;
            if (isDigit(c))
                v |= static_cast<uint32_t>(c - '0');
            else if (c >= 'a' && c <= 'f')
                v |= static_cast<uint32_t>(c - 'a' + 10);
            else if (c >= 'A' && c <= 'F')
                v |= static_cast<uint32_t>(c - 'A' + 10);
            else
                return invalid(c, "in \\u hexadecimal character escape");
        }
        return v;
    }

    Status string() {
        ++i_;  // opening quote
        for (;;) {
            // Plain bytes are the bulk of large bodies; bytes of 0x80 and above are taken as they
            // are (the reader replaces invalid UTF-8 rather than refusing it).
            i_ = plainRunEnd(s_, i_, false);
            if (atEnd()) return endOfInput();
            const char c = s_[i_];
            if (c == '"') {
                ++i_;
                return {};
            }
            // The run stops only at a quote, a backslash or a control character, so what is left
            // here is a raw control character, which JSON allows only in escaped form.
            if (c != '\\') return invalid(c, "in string literal");
            ++i_;
            if (atEnd()) return endOfInput();
            const char e = s_[i_++];
            if (e == 'u') {
                auto cp = hex4();
                if (!cp.ok()) return cp.error();
                if (*cp >= 0xDC00 && *cp <= 0xDFFF)
                    return Error("invalid low surrogate without a high surrogate in string escape");
                if (*cp >= 0xD800 && *cp <= 0xDBFF) {
                    if (s_.substr(i_, 2) != "\\u")
                        return Error("invalid high surrogate without a low surrogate in string escape");
                    i_ += 2;
                    auto low = hex4();
                    if (!low.ok()) return low.error();
                    if (*low < 0xDC00 || *low > 0xDFFF)
                        return Error("invalid high surrogate without a low surrogate in string escape");
                }
            } else if (std::string_view("\"\\/bfnrt").find(e) == std::string_view::npos) {
                return invalid(e, "in string escape code");
            }
        }
    }

    Status digits(std::string_view context) {
        if (atEnd()) return endOfInput();
        if (!isDigit(s_[i_])) return invalid(s_[i_], context);
        while (!atEnd() && isDigit(s_[i_])) ++i_;
        return {};
    }

    Status number() {
        const size_t start = i_;
        RUVO_TRY(numberSyntax());
        // The reader refuses numbers beyond the range of a double, so the check does too; only
        // long literals or ones with an exponent can get there.
        const std::string_view literal = s_.substr(start, i_ - start);
        // Fifteen characters without an exponent stay below 1e15, so the conversion is skipped for
        // them. 1e999 is short but becomes infinity and is refused, while 1e-999 underflows to a
        // finite value and passes.
        if (literal.size() > 15 || literal.find_first_of("eE") != std::string_view::npos) {
            // Read in the C locale: the process's own may use another decimal separator.
            static const locale_t cLocale = newlocale(LC_ALL_MASK, "C", nullptr);
            // The copy supplies the terminating null that strtod_l needs; a view into the text has
            // none and the conversion could read on past the literal.
            const std::string text(literal);
            if (!std::isfinite(strtod_l(text.c_str(), nullptr, cLocale))) {
                return Error("number " + text.substr(0, 40) + (text.size() > 40 ? "..." : "") + " out of range");
            }
        }
        return {};
    }

    // Expects the cursor on a minus sign or a digit, which run has checked. It stops at the first
    // character that cannot continue the number and leaves judging that one to run.
    Status numberSyntax() {
        if (s_[i_] == '-') ++i_;
        if (atEnd()) return endOfInput();
        // A leading zero stands alone: in 012 the number ends after the 0, and run then refuses
        // the 1 as following a complete value.
        if (s_[i_] == '0')
            ++i_;
        else
            RUVO_TRY(digits("in numeric literal"));
        if (!atEnd() && s_[i_] == '.') {
            ++i_;
            RUVO_TRY(digits("after decimal point in numeric literal"));
        }
        if (!atEnd() && (s_[i_] == 'e' || s_[i_] == 'E')) {
            ++i_;
            if (!atEnd() && (s_[i_] == '+' || s_[i_] == '-')) ++i_;
            RUVO_TRY(digits("in exponent of numeric literal"));
        }
        return {};
    }

    // The word was chosen from its first letter alone, so the rest is compared here: trux fails on
    // the x, and tru is an unexpected end of input.
    Status literal(std::string_view word) {
        for (char expected : word) {
            if (atEnd()) return endOfInput();
            if (s_[i_] != expected) return invalid(s_[i_], "in literal " + std::string(word));
            ++i_;
        }
        return {};
    }

    // A view, not a copy: the caller's text has to stay alive and unchanged while the check runs.
    std::string_view s_;
    size_t i_ = 0;
};

}  // namespace

Status validate(std::string_view text) {
    return Validator(text).run();
}

}  // namespace ruvo::json
