#include "core/json/quick_reader.h"

#include <glib.h>

#include <cerrno>
#include <clocale>
#include <cmath>
#include <cstdint>
#include <cstdlib>
#include <string>
#include <utility>
#include <vector>

#include "core/json/json_scan.h"
#include "core/json/plain_run.h"

namespace ruvo::json {

namespace {

class QuickReader {
public:
    // With `deferLong`, long plain string values are left as placeholders (see fillDeferred).
    explicit QuickReader(std::string_view text, bool deferLong = false) : s_(text), deferLong_(deferLong) {
        if (s_.substr(0, 3) == "\xEF\xBB\xBF") pos_ = 3;  // the general reader skips a byte-order mark
    }

    // The places of the strings left as placeholders, in the text.
    struct Span {
        size_t start;
        size_t length;
    };
    [[nodiscard]] const std::vector<Span>& deferred() const { return deferred_; }

    std::optional<OrderedJson> read() {
        OrderedJson root;
        // The containers still open, innermost last. Values are only added to the innermost one,
        // so the outer ones (and the pointers to them) stay where they are.
        std::vector<OrderedJson*> open;
        OrderedJson* slot = &root;  // where the next value goes inside an object, or the root
        for (;;) {
            skipSpace();
            if (pos_ >= s_.size()) return std::nullopt;
            OrderedJson* target = nullptr;
            if (open.empty() || open.back()->is_object()) {
                target = slot;
            } else {
                open.back()->push_back(nullptr);
                target = &open.back()->back();
            }
            const char c = s_[pos_];
            if (c == '{' || c == '[') {
                if (open.size() >= kMaxDepth) return std::nullopt;
                ++pos_;
                *target = c == '{' ? OrderedJson::object() : OrderedJson::array();
                open.push_back(target);
                skipSpace();
                if (pos_ < s_.size() && s_[pos_] == (c == '{' ? '}' : ']')) {
                    ++pos_;
                    open.pop_back();
                } else if (c == '{') {
                    if (!key(*target, slot)) return std::nullopt;
                    continue;
                } else {
                    continue;
                }
            } else if (!scalar(*target)) {
                return std::nullopt;
            }
            // After a value: a comma and the next member, or the end of containers.
            for (;;) {
                skipSpace();
                if (open.empty()) {
                    if (pos_ != s_.size()) return std::nullopt;
                    return root;
                }
                if (pos_ >= s_.size()) return std::nullopt;
                const char d = s_[pos_++];
                const bool inObject = open.back()->is_object();
                if (d == ',') {
                    if (inObject && !key(*open.back(), slot)) return std::nullopt;
                    break;
                }
                if (d != (inObject ? '}' : ']')) return std::nullopt;
                open.pop_back();
            }
        }
    }

private:
    void skipSpace() {
        while (pos_ < s_.size()) {
            const char c = s_[pos_];
            if (c != ' ' && c != '\t' && c != '\n' && c != '\r') return;
            ++pos_;
        }
    }

    // A member's key and its colon; `slot` then points where the member's value goes. A repeated
    // key is taken out and added again, so that document order is the order of last appearance.
    bool key(OrderedJson& object, OrderedJson*& slot) {
        skipSpace();
        if (pos_ >= s_.size() || s_[pos_] != '"') return false;
        std::string name;
        if (!string(name)) return false;
        skipSpace();
        if (pos_ >= s_.size() || s_[pos_] != ':') return false;
        ++pos_;
        object.erase(name);
        slot = &object[name];
        return true;
    }

    bool scalar(OrderedJson& out) {
        const char c = s_[pos_];
        if (c == '"' && deferLong_) {
            // A placeholder: a binary value, which no JSON text can produce, numbered by its span.
            const size_t start = pos_ + 1;
            const size_t end = plainRunEnd(s_, start, true);
            if (end < s_.size() && s_[end] == '"' && end - start >= kTakenStringMin) {
                out = OrderedJson::binary({}, deferred_.size());
                deferred_.push_back({start, end - start});
                pos_ = end + 1;
                return true;
            }
        }
        if (c == '"') {
            std::string text;
            if (!string(text)) return false;
            out = std::move(text);
            return true;
        }
        if (c == '-' || (c >= '0' && c <= '9')) return number(out);
        if (literal("true")) {
            out = true;
        } else if (literal("false")) {
            out = false;
        } else if (literal("null")) {
            out = nullptr;
        } else {
            return false;
        }
        return true;
    }

    bool literal(std::string_view word) {
        if (s_.substr(pos_, word.size()) != word) return false;
        pos_ += word.size();
        return true;
    }

    // Four hex digits after "\u"; -1 when they are not.
    int32_t unicodeEscape() {
        if (pos_ + 4 > s_.size()) return -1;
        int32_t value = 0;
        for (size_t i = 0; i < 4; ++i) {
            const int d = g_ascii_xdigit_value(s_[pos_ + i]);
            if (d < 0) return -1;
            value = value * 16 + d;
        }
        pos_ += 4;
        return value;
    }

    static void appendUtf8(std::string& out, uint32_t cp) {
        char bytes[6];
        out.append(bytes, static_cast<size_t>(g_unichar_to_utf8(static_cast<gunichar>(cp), bytes)));
    }

    // A string from its opening quote; the position ends after the closing one.
    bool string(std::string& out) {
        ++pos_;
        for (;;) {
            // The plain run up to the next quote, escape, control or non-ASCII byte, in one piece.
            const size_t start = pos_;
            pos_ = plainRunEnd(s_, pos_, true);
            out.append(s_.data() + start, pos_ - start);
            if (pos_ >= s_.size()) return false;
            const auto b = static_cast<unsigned char>(s_[pos_]);
            if (b == '"') {
                ++pos_;
                return true;
            }
            if (b < 0x20) return false;
            if (b >= 0x80) {
                const Utf8Char ch = decodeUtf8At(s_, pos_);
                if (ch.codePoint == 0xFFFD && ch.length == 1) {
                    out += "\xEF\xBF\xBD";  // a byte that starts no valid sequence
                } else {
                    out.append(s_.substr(pos_, ch.length));
                }
                pos_ += ch.length;
                continue;
            }
            if (!escape(out)) return false;
        }
    }

    bool escape(std::string& out) {
        ++pos_;  // the backslash
        if (pos_ >= s_.size()) return false;
        const char e = s_[pos_++];
        switch (e) {
            case '"':
            case '\\':
            case '/':
                out += e;
                return true;
            case 'b':
                out += '\b';
                return true;
            case 'f':
                out += '\f';
                return true;
            case 'n':
                out += '\n';
                return true;
            case 'r':
                out += '\r';
                return true;
            case 't':
                out += '\t';
                return true;
            case 'u':
                break;
            default:
                return false;
        }
        const int32_t first = unicodeEscape();
        if (first < 0 || (first >= 0xDC00 && first <= 0xDFFF)) return false;
        if (first < 0xD800 || first > 0xDBFF) {
            appendUtf8(out, static_cast<uint32_t>(first));
            return true;
        }
        // A high surrogate must be followed by the escape of a low one.
        if (s_.substr(pos_, 2) != "\\u") return false;
        pos_ += 2;
        const int32_t second = unicodeEscape();
        if (second < 0xDC00 || second > 0xDFFF) return false;
        appendUtf8(
            out, 0x10000 + ((static_cast<uint32_t>(first) - 0xD800) << 10) + (static_cast<uint32_t>(second) - 0xDC00));
        return true;
    }

    // Numbers as the general reader types them: an integer without sign is unsigned, one with a
    // minus sign signed, and one that does not fit its type, or has a fraction or an exponent, a
    // double. A double that overflows is an error there, so it is left to it.
    bool number(OrderedJson& out) {
        const size_t start = pos_;
        bool integer = true;
        if (s_[pos_] == '-') ++pos_;
        if (pos_ >= s_.size()) return false;
        if (s_[pos_] == '0') {
            ++pos_;
        } else if (s_[pos_] >= '1' && s_[pos_] <= '9') {
            while (pos_ < s_.size() && s_[pos_] >= '0' && s_[pos_] <= '9') ++pos_;
        } else {
            return false;
        }
        if (pos_ < s_.size() && s_[pos_] == '.') {
            integer = false;
            ++pos_;
            if (!digits()) return false;
        }
        if (pos_ < s_.size() && (s_[pos_] == 'e' || s_[pos_] == 'E')) {
            integer = false;
            ++pos_;
            if (pos_ < s_.size() && (s_[pos_] == '+' || s_[pos_] == '-')) ++pos_;
            if (!digits()) return false;
        }
        const std::string token(s_.substr(start, pos_ - start));
        errno = 0;
        if (integer && token[0] == '-') {
            const long long v = std::strtoll(token.c_str(), nullptr, 10);
            if (errno == 0) {
                out = static_cast<int64_t>(v);
                return true;
            }
        } else if (integer) {
            const unsigned long long v = std::strtoull(token.c_str(), nullptr, 10);
            if (errno == 0) {
                out = static_cast<uint64_t>(v);
                return true;
            }
        }
        // In the C locale, as the general reader reads it: the process's own may use another
        // decimal separator.
        static const locale_t cLocale = newlocale(LC_ALL_MASK, "C", nullptr);
        const double d = strtod_l(token.c_str(), nullptr, cLocale);
        if (!std::isfinite(d)) return false;
        out = d;
        return true;
    }

    bool digits() {
        const size_t start = pos_;
        while (pos_ < s_.size() && s_[pos_] >= '0' && s_[pos_] <= '9') ++pos_;
        return pos_ > start;
    }

    std::string_view s_;
    size_t pos_ = 0;
    const bool deferLong_;
    std::vector<Span> deferred_;
};

// Replaces the placeholders in `root` with their strings: copies of the text, except the longest,
// which takes the text's storage. Walks with an explicit stack, as the reader reads.
void fillDeferred(OrderedJson& root, const std::vector<QuickReader::Span>& spans, std::string& text) {
    size_t longest = 0;
    for (size_t i = 1; i < spans.size(); ++i) {
        if (spans[i].length > spans[longest].length) longest = i;
    }
    OrderedJson* taker = nullptr;
    std::vector<OrderedJson*> todo{&root};
    while (!todo.empty()) {
        OrderedJson* node = todo.back();
        todo.pop_back();
        if (node->is_binary()) {
            const auto index = static_cast<size_t>(node->get_binary().subtype());
            if (index == longest) {
                taker = node;
            } else {
                *node = text.substr(spans[index].start, spans[index].length);
            }
        } else if (node->is_structured()) {
            for (auto& child : *node) todo.push_back(&child);
        }
    }
    if (taker == nullptr) return;  // a repeated key dropped the longest one
    const QuickReader::Span span = spans[longest];
    text.erase(span.start + span.length);
    text.erase(0, span.start);
    *taker = std::move(text);
}

}  // namespace

std::optional<OrderedJson> readQuickOwned(std::string& text) {
    try {
        QuickReader reader(text, true);
        auto value = reader.read();
        if (value && !reader.deferred().empty()) fillDeferred(*value, reader.deferred(), text);
        return value;
    } catch (const std::exception&) {
        return std::nullopt;  // out of memory, say: the general reader has its own say
    }
}

std::optional<OrderedJson> readQuick(std::string_view text) {
    try {
        return QuickReader(text).read();
    } catch (const std::exception&) {
        return std::nullopt;  // out of memory, say: the general reader has its own say
    }
}

}  // namespace ruvo::json
