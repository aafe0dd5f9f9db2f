#include "core/bridge/request_decoding.h"

#include <charconv>
#include <cmath>
#include <cstdlib>
#include <limits>
#include <vector>

#include "core/base/text.h"
#include "core/json/classic_json.h"
#include "core/json/json_scan.h"

namespace ruvo::bridge {

namespace {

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

}  // namespace

namespace {

// A decoded call whose arguments are still the span of the body they were found in.
struct CallFields {
    DecodedCall call;
    std::optional<std::string_view> args;
};

Result<CallFields> decodeFields(std::string_view body) {
    RUVO_TRY(json::validate(body));

    json::TopLevelScanner scan(body);
    CallFields out;
    const char first = scan.peek();
    if (first == 'n') return out;  // null decodes to a request with nothing set
    if (first != '{') {
        return Error("json: cannot unmarshal " + kindOf(scan.value()) + " into a request object");
    }

    std::optional<std::string_view> object;
    std::optional<std::string_view> method;
    std::optional<std::string_view> args;
    scan.forEachMember([&](std::string_view rawKey, std::string_view value) {
        const std::string key = keyText(rawKey);
        if (text::equalsIgnoringAsciiCase(key, "object"))
            object = value;
        else if (text::equalsIgnoringAsciiCase(key, "method"))
            method = value;
        else if (text::equalsIgnoringAsciiCase(key, "args"))
            args = value;
        return true;
    });

    RUVO_ASSIGN_OR_RETURN(out.call.object, integerField("object", object));
    RUVO_ASSIGN_OR_RETURN(out.call.method, integerField("method", method));
    out.args = args;
    return out;
}

}  // namespace

Result<DecodedCall> decodeJsonBody(std::string_view body) {
    RUVO_ASSIGN_OR_RETURN(CallFields fields, decodeFields(body));
    if (fields.args) fields.call.args = std::string(*fields.args);
    return std::move(fields.call);
}

Result<DecodedCall> decodeJsonBody(std::string&& body) {
    RUVO_ASSIGN_OR_RETURN(CallFields fields, decodeFields(body));
    if (fields.args) {
        // The arguments are nearly all of a large body: the body is cut down to them where it
        // is, which moves bytes within memory the process already has, rather than copying
        // megabytes into fresh memory that the system must first hand over page by page.
        const auto start = static_cast<size_t>(fields.args->data() - body.data());
        const size_t length = fields.args->size();
        body.erase(start + length);
        body.erase(0, start);
        fields.call.args = std::move(body);
    }
    return std::move(fields.call);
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
    if (args && json::validate(*args).ok()) out.args = *args;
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
    constexpr auto kMaxPositive = static_cast<uint64_t>(std::numeric_limits<int64_t>::max());
    if (overflow || magnitude > kMaxPositive + (negative ? 1 : 0)) return Error(quoted + "value out of range");
    if (negative)
        return magnitude == kMaxPositive + 1 ? std::numeric_limits<int64_t>::min() : -static_cast<int64_t>(magnitude);
    return static_cast<int64_t>(magnitude);
}

Result<uint32_t> parseWindowId(std::string_view text) {
    RUVO_ASSIGN_OR_RETURN(const int64_t value, parseDecimal(text));
    return static_cast<uint32_t>(static_cast<uint64_t>(value) & 0xFFFFFFFFu);
}

}  // namespace ruvo::bridge
