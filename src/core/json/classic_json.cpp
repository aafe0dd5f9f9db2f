#include "core/json/classic_json.h"

#include <cstdint>
#include <utility>
#include <vector>

#include "core/json/quick_reader.h"

namespace ruvo::json {

namespace {

// Length of the valid UTF-8 sequence starting at s[i], or 0 when it is not valid (a valid
// U+FFFD takes three bytes, so a one-byte U+FFFD is always the mark of an invalid byte).
size_t validSequenceLength(std::string_view s, size_t i) {
    const Utf8Char c = decodeUtf8At(s, i);
    return c.codePoint == 0xFFFD && c.length == 1 ? 0 : c.length;
}

// nlohmann's parse errors end with the text of the token that failed ("; last read: '...'"),
// which for a string is the sender's data: the value of a secret being stored, for one. Parse
// errors are logged and answered, so that text is cut off; line and column still say where.
std::string withoutInput(std::string message) {
    const auto at = message.find("; last read: ");
    if (at != std::string::npos) message.erase(at);
    return message;
}

// Builds the parsed document the way the reader's rules want it. nlohmann's own builder keeps a
// repeated key at the place it first appeared (with the last value); then "Object" between two
// "object" keys would come last in document order and win a case-insensitive lookup. Here a
// repeated key is dropped and added again, so the order of the keys is the order of their last
// appearance and findKey's "last match wins" is the document's. Iterative, like the parser.
class DocumentBuilder : public nlohmann::json_sax<OrderedJson> {
public:
    // An empty document is a null value, whose constructor cannot throw; nlohmann marks it
    // noexcept but builds it through a constructor that can, for containers.
    DocumentBuilder() = default;  // NOLINT(bugprone-exception-escape)

    bool null() override { return put(nullptr); }
    bool boolean(bool v) override { return put(v); }
    bool number_integer(number_integer_t v) override { return put(v); }
    bool number_unsigned(number_unsigned_t v) override { return put(v); }
    bool number_float(number_float_t v, const string_t&) override { return put(v); }
    bool string(string_t& v) override { return put(std::move(v)); }
    bool binary(binary_t& v) override { return put(OrderedJson::binary(std::move(v))); }
    bool start_object(std::size_t) override { return open(OrderedJson::object()); }
    bool start_array(std::size_t) override { return open(OrderedJson::array()); }
    bool end_object() override { return close(); }
    bool end_array() override { return close(); }
    bool key(string_t& k) override {
        OrderedJson& object = *open_.back();
        object.erase(k);
        slot_ = &object[k];
        return true;
    }
    bool parse_error(std::size_t, const std::string&, const nlohmann::detail::exception& e) override {
        error_ = withoutInput(e.what());
        return false;
    }

    OrderedJson& document() { return root_; }
    [[nodiscard]] const std::string& error() const { return error_; }

private:
    // Places a value where the document expects the next one and answers where it went.
    OrderedJson* place(OrderedJson value) {
        if (open_.empty()) {
            root_ = std::move(value);
            return &root_;
        }
        OrderedJson& container = *open_.back();
        if (container.is_array()) {
            container.push_back(std::move(value));
            return &container.back();
        }
        *slot_ = std::move(value);
        return slot_;
    }
    bool put(OrderedJson value) {
        place(std::move(value));
        return true;
    }
    // Children are only added to the innermost open container, so the pointers to the outer
    // ones stay valid while their vectors of members do not change.
    bool open(OrderedJson container) {
        open_.push_back(place(std::move(container)));
        return true;
    }
    bool close() {
        open_.pop_back();
        return true;
    }

    OrderedJson root_;
    std::vector<OrderedJson*> open_;
    OrderedJson* slot_ = nullptr;
    std::string error_;
};

}  // namespace

Utf8Char decodeUtf8At(std::string_view s, size_t i) {
    constexpr Utf8Char kInvalid{0xFFFD, 1};
    const auto b0 = static_cast<unsigned char>(s[i]);
    if (b0 < 0x80) return {b0, 1};
    size_t len = 0;
    uint32_t cp = 0;
    uint32_t min = 0;
    if ((b0 & 0xE0) == 0xC0) {
        len = 2;
        cp = b0 & 0x1F;
        min = 0x80;
    } else if ((b0 & 0xF0) == 0xE0) {
        len = 3;
        cp = b0 & 0x0F;
        min = 0x800;
    } else if ((b0 & 0xF8) == 0xF0) {
        len = 4;
        cp = b0 & 0x07;
        min = 0x10000;
    } else
        return kInvalid;
    if (i + len > s.size()) return kInvalid;
    for (size_t k = 1; k < len; ++k) {
        const auto b = static_cast<unsigned char>(s[i + k]);
        if ((b & 0xC0) != 0x80) return kInvalid;
        cp = (cp << 6) | (b & 0x3F);
    }
    if (cp < min || cp > 0x10FFFF || (cp >= 0xD800 && cp <= 0xDFFF)) return kInvalid;
    return {cp, len};
}

std::string sanitizeUtf8(std::string_view text) {
    std::string out;
    out.reserve(text.size());
    for (size_t i = 0; i < text.size();) {
        // Runs of ASCII, the bulk of large bodies, are copied whole rather than byte by byte
        // (measured: a quarter of the decoding time of a 3 MiB call before).
        size_t run = i;
        while (run < text.size() && static_cast<unsigned char>(text[run]) < 0x80) ++run;
        out.append(text.data() + i, run - i);
        i = run;
        if (i == text.size()) break;
        const size_t n = validSequenceLength(text, i);
        if (n == 0) {
            out += "\xEF\xBF\xBD";
            ++i;
        } else {
            out.append(text.substr(i, n));
            i += n;
        }
    }
    return out;
}

std::string classicEscape(std::string_view s) {
    // Outside strings serialised JSON holds only punctuation, numbers and literals, so these
    // characters can only stand inside strings and may be replaced blindly.
    std::string out;
    out.reserve(s.size() + 16);
    for (size_t i = 0; i < s.size(); ++i) {
        const char c = s[i];
        if (c == '<')
            out += "\\u003c";
        else if (c == '>')
            out += "\\u003e";
        else if (c == '&')
            out += "\\u0026";
        else if (c == '\xE2' && i + 2 < s.size() && s[i + 1] == '\x80' && (s[i + 2] == '\xA8' || s[i + 2] == '\xA9')) {
            out += (s[i + 2] == '\xA8') ? "\\u2028" : "\\u2029";
            i += 2;
        } else {
            out += c;
        }
    }
    return out;
}

Result<OrderedJson> parse(std::string_view text) {
    // Nearly every text is read by the quick reader alone; the general one below words the
    // errors and takes what the quick one leaves to it.
    if (auto quick = readQuick(text)) return std::move(*quick);
    DocumentBuilder builder;
    try {
        if (!OrderedJson::sax_parse(sanitizeUtf8(text), &builder)) return Error(builder.error());
    } catch (const nlohmann::json::exception& e) {
        return Error(withoutInput(e.what()));
    }
    return std::move(builder.document());
}

Result<OrderedJson> parseOwned(std::string&& text) {
    if (auto quick = readQuickOwned(text)) return std::move(*quick);
    return parse(text);
}

std::string dump(const Json& value) {
    return classicEscape(value.dump(-1, ' ', false, nlohmann::json::error_handler_t::replace));
}

std::string dump(const OrderedJson& value) {
    return classicEscape(value.dump(-1, ' ', false, nlohmann::json::error_handler_t::replace));
}

namespace {

// One search for both the read-only and the writable lookup: `Object` is OrderedJson or its
// const form, and the pointer found is of the same constness.
template <class Object>
Object* findKeyIn(Object& object, std::string_view key) {
    if (!object.is_object()) return nullptr;
    Object* found = nullptr;
    for (auto it = object.begin(); it != object.end(); ++it) {
        const std::string& k = it.key();
        if (k.size() != key.size()) continue;
        bool same = true;
        for (size_t i = 0; i < k.size() && same; ++i) {
            auto a = static_cast<unsigned char>(k[i]);
            auto b = static_cast<unsigned char>(key[i]);
            if (a >= 'A' && a <= 'Z') a = static_cast<unsigned char>(a + 32);
            if (b >= 'A' && b <= 'Z') b = static_cast<unsigned char>(b + 32);
            same = (a == b);
        }
        if (same) found = &it.value();
    }
    return found;
}

}  // namespace

const OrderedJson* findKey(const OrderedJson& object, std::string_view key) {
    return findKeyIn(object, key);
}

OrderedJson* findKey(OrderedJson& object, std::string_view key) {
    return findKeyIn(object, key);
}

}  // namespace ruvo::json
