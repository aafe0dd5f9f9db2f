#include "core/bridge/request_decoding.h"

#include <locale.h>

#include <charconv>
#include <cmath>
#include <cstdlib>
#include <limits>
#include <vector>

#include "core/json/classic_json.h"

namespace ruvo::bridge {

namespace {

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
        while (pos_ < s_.size()) {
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

bool equalsIgnoringCase(std::string_view a, std::string_view b) {
    if (a.size() != b.size()) return false;
    for (size_t i = 0; i < a.size(); ++i) {
        char x = a[i];
        char y = b[i];
        if (x >= 'A' && x <= 'Z') x = static_cast<char>(x + 32);
        if (y >= 'A' && y <= 'Z') y = static_cast<char>(y + 32);
        if (x != y) return false;
    }
    return true;
}

// The text of a key token (with its quotes). Escapes are rare in keys; only then is the token
// run through the parser.
std::string keyText(std::string_view token) {
    const std::string_view inner = token.substr(1, token.size() - 2);
    if (inner.find('\\') == std::string_view::npos) return std::string(inner);
    auto parsed = json::parse(token);
    return parsed.ok() && parsed->is_string() ? parsed->get<std::string>() : std::string();
}

std::string kindOf(std::string_view raw) {
    switch (raw.empty() ? '\0' : raw[0]) {
        case '{':
            return "object";
        case '[':
            return "array";
        case '"':
            return "string";
        case 't':
        case 'f':
            return "bool";
        case 'n':
            return "null";
        default:
            return "number";
    }
}

// An integer field: null counts as missing, any other non-integer fails as the decoder would.
Result<std::optional<int64_t>> integerField(std::string_view field, std::optional<std::string_view> raw) {
    if (!raw || *raw == "null") return std::optional<int64_t>();
    const std::string kind = kindOf(*raw);
    if (kind == "number" && raw->find_first_of(".eE") == std::string_view::npos) {
        int64_t v = 0;
        const auto [end, ec] = std::from_chars(raw->data(), raw->data() + raw->size(), v);
        if (ec == std::errc() && end == raw->data() + raw->size()) return std::optional<int64_t>(v);
        return Error("json: number " + std::string(*raw) + " overflows int64 in field " + std::string(field));
    }
    std::string shown = kind == "number" ? "number " + std::string(*raw) : kind;
    return Error("json: cannot unmarshal " + shown + " into field " + std::string(field) + " of type int64");
}

// One pass over a JSON text with an explicit stack, so that deep nesting costs memory, not
// call depth.
class Validator {
public:
    explicit Validator(std::string_view s) : s_(s) {
        if (s_.substr(0, 3) == "\xEF\xBB\xBF") i_ = 3;
    }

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
                    if (open.size() >= kMaxJsonDepth) return tooDeep();
                    open.push_back(c);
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
                    break;
                }
                if (d == (top == '{' ? '}' : ']')) {
                    ++i_;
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
    bool atEnd() const { return i_ >= s_.size(); }
    void skipSpace() {
        while (!atEnd() && isSpace(s_[i_])) ++i_;
    }

    static Error endOfInput() { return Error("unexpected end of JSON input"); }
    static Error tooDeep() { return Error("JSON nested deeper than " + std::to_string(kMaxJsonDepth) + " levels"); }
    static Error invalid(char c, std::string_view context) {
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
            // Plain bytes are the bulk of large bodies; skip them without a branch per kind.
            while (!atEnd()) {
                const auto u = static_cast<unsigned char>(s_[i_]);
                if (u == '"' || u == '\\' || u < 0x20) break;
                ++i_;
            }
            if (atEnd()) return endOfInput();
            const char c = s_[i_];
            if (c == '"') {
                ++i_;
                return {};
            }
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
        if (literal.size() > 15 || literal.find_first_of("eE") != std::string_view::npos) {
            // Read in the C locale: the process's own may use another decimal separator.
            static const locale_t cLocale = newlocale(LC_ALL_MASK, "C", nullptr);
            const std::string text(literal);
            if (!std::isfinite(strtod_l(text.c_str(), nullptr, cLocale))) {
                return Error("number " + text.substr(0, 40) + (text.size() > 40 ? "..." : "") + " out of range");
            }
        }
        return {};
    }

    Status numberSyntax() {
        if (s_[i_] == '-') ++i_;
        if (atEnd()) return endOfInput();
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

    Status literal(std::string_view word) {
        for (char expected : word) {
            if (atEnd()) return endOfInput();
            if (s_[i_] != expected) return invalid(s_[i_], "in literal " + std::string(word));
            ++i_;
        }
        return {};
    }

    std::string_view s_;
    size_t i_ = 0;
};

}  // namespace

Status validateJson(std::string_view text) {
    return Validator(text).run();
}

Result<DecodedCall> decodeJsonBody(std::string_view body) {
    RUVO_TRY(validateJson(body));

    TopLevelScanner scan(body);
    DecodedCall out;
    const char first = scan.peek();
    if (first == 'n') return out;  // null decodes to a request with nothing set
    if (first != '{') {
        return Error("json: cannot unmarshal " + kindOf(scan.value()) + " into a request object");
    }

    std::optional<std::string_view> object;
    std::optional<std::string_view> method;
    std::optional<std::string_view> args;
    scan.advance();  // '{'
    while (scan.peek() == '"') {
        const std::string key = keyText(scan.value());
        scan.peek();
        scan.advance();  // ':'
        const std::string_view value = scan.value();
        if (equalsIgnoringCase(key, "object"))
            object = value;
        else if (equalsIgnoringCase(key, "method"))
            method = value;
        else if (equalsIgnoringCase(key, "args"))
            args = value;
        if (scan.peek() == ',') scan.advance();
    }

    auto o = integerField("object", object);
    if (!o.ok()) return o.error();
    auto m = integerField("method", method);
    if (!m.ok()) return m.error();
    out.object = *o;
    out.method = *m;
    if (args) out.args = std::string(*args);
    return out;
}

DecodedCall decodeQueryForm(const std::optional<std::string>& object, const std::optional<std::string>& method,
                            const std::optional<std::string>& args) {
    DecodedCall out;
    if (object) {
        if (auto v = parseDecimal(*object); v.ok()) out.object = *v;
    }
    if (method) {
        if (auto v = parseDecimal(*method); v.ok()) out.method = *v;
    }
    if (args && validateJson(*args).ok()) out.args = *args;
    return out;
}

Result<int64_t> parseDecimal(std::string_view text) {
    std::string_view digits = text;
    bool negative = false;
    if (!digits.empty() && (digits[0] == '+' || digits[0] == '-')) {
        negative = digits[0] == '-';
        digits.remove_prefix(1);
    }
    const std::string quoted = "parsing \"" + std::string(text) + "\": ";
    if (digits.empty()) return Error(quoted + "invalid syntax");
    uint64_t magnitude = 0;
    bool overflow = false;
    for (char c : digits) {
        if (c < '0' || c > '9') return Error(quoted + "invalid syntax");
        const auto d = static_cast<uint64_t>(c - '0');
        if (magnitude > (std::numeric_limits<uint64_t>::max() - d) / 10)
            overflow = true;
        else
            magnitude = magnitude * 10 + d;
    }
    constexpr uint64_t kMaxPositive = static_cast<uint64_t>(std::numeric_limits<int64_t>::max());
    if (overflow || magnitude > kMaxPositive + (negative ? 1 : 0)) return Error(quoted + "value out of range");
    if (negative)
        return magnitude == kMaxPositive + 1 ? std::numeric_limits<int64_t>::min() : -static_cast<int64_t>(magnitude);
    return static_cast<int64_t>(magnitude);
}

Result<uint32_t> parseWindowId(std::string_view text) {
    auto v = parseDecimal(text);
    if (!v.ok()) return v.error();
    return static_cast<uint32_t>(static_cast<uint64_t>(*v) & 0xFFFFFFFFu);
}

}  // namespace ruvo::bridge
