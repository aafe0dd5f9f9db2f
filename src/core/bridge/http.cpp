/*
 * Keeps header fields in a flat list that is scanned from front to back, and takes bodies, query
 * strings and plain addresses apart by hand. Names are put into canonical spelling when stored and
 * compared without regard to ASCII case when looked up, so callers may use either spelling. A body
 * is consumed through one moving position: what readAll or takeWhole has taken is gone for a later
 * reader.
 */
#include "core/bridge/http.h"

#include <glib.h>

#include <algorithm>
#include <cstring>

#include "core/base/glib_ptr.h"
#include "core/base/text.h"

namespace ruvo::http {

const std::string* Headers::find(std::string_view name) const {
    for (const auto& [k, v] : entries_) {
        if (text::equalsIgnoringAsciiCase(k, name)) return &v;
    }
    return nullptr;
}

std::optional<std::string> Headers::get(std::string_view name) const {
    if (const std::string* value = find(name)) return *value;
    return std::nullopt;
}

std::vector<std::string> Headers::values(std::string_view name) const {
    std::vector<std::string> out;
    for (const auto& [k, v] : entries_) {
        if (text::equalsIgnoringAsciiCase(k, name)) out.push_back(v);
    }
    return out;
}

bool Headers::has(std::string_view name) const {
    return find(name) != nullptr;
}

void Headers::set(std::string_view name, std::string value) {
    // Removing first leaves exactly one entry, which moves to the end of the list if the header
    // was there before.
    remove(name);
    entries_.emplace_back(canonical(name), std::move(value));
}

void Headers::add(std::string_view name, std::string value) {
    entries_.emplace_back(canonical(name), std::move(value));
}

void Headers::remove(std::string_view name) {
    entries_.erase(std::remove_if(entries_.begin(), entries_.end(),
                                  [&](const auto& e) { return text::equalsIgnoringAsciiCase(e.first, name); }),
                   entries_.end());
}

std::string Headers::canonical(std::string_view name) {
    // Every request's headers pass through here: plain ASCII arithmetic, no library call a byte.
    std::string out(name);
    // True at the start and after each '-', so one pass settles both cases: "eTAG-id" becomes
    // "Etag-Id".
    bool upper = true;
    for (char& c : out) {
        if (upper && c >= 'a' && c <= 'z')
            c = static_cast<char>(c - 'a' + 'A');
        else if (!upper && c >= 'A' && c <= 'Z')
            c = static_cast<char>(c - 'A' + 'a');
        upper = (c == '-');
    }
    return out;
}

Result<size_t> StringBody::read(char* buffer, size_t size) {
    // At the end pos_ equals the size, so n is 0, which readAll takes as the end of the body.
    const size_t n = std::min(size, data_.size() - pos_);
    std::memcpy(buffer, data_.data() + pos_, n);
    pos_ += n;
    return n;
}

std::optional<std::string> StringBody::takeWhole() {
    // Only an untouched body can be moved out; once three bytes of "abcdef" were read, the rest,
    // "def", is copied.
    std::string rest = pos_ == 0 ? std::move(data_) : data_.substr(pos_);
    data_.clear();
    pos_ = 0;
    return rest;
}

std::optional<std::string> Request::queryParam(std::string_view name) const {
    // Parsed by hand rather than with g_uri_parse_params so that the first value wins, as the
    // bridge's query form requires, and a malformed pair does not void the whole query.
    std::string_view q = rawQuery;
    while (!q.empty()) {
        const size_t amp = q.find('&');
        std::string_view pair = q.substr(0, amp);
        q = (amp == std::string_view::npos) ? std::string_view() : q.substr(amp + 1);
        const size_t eq = pair.find('=');
        std::string key(pair.substr(0, eq));
        std::string value(eq == std::string_view::npos ? std::string_view() : pair.substr(eq + 1));
        // Before unescaping, so that an escaped plus survives: "a+b%2Bc" becomes "a b+c".
        std::replace(key.begin(), key.end(), '+', ' ');
        std::replace(value.begin(), value.end(), '+', ' ');
        GUnique<char> k(g_uri_unescape_string(key.c_str(), nullptr));
        if (!k || name != k.get()) continue;
        GUnique<char> v(g_uri_unescape_string(value.c_str(), nullptr));
        // A bad escape unescapes to null; the pair is skipped, and a later one of the same name
        // may still match.
        if (!v) continue;
        return std::string(v.get());
    }
    return std::nullopt;
}

Result<std::string> readAll(BodyReader* body, size_t limit) {
    std::string out;
    if (body == nullptr) return out;
    char buf[65536];
    for (;;) {
        RUVO_ASSIGN_OR_RETURN(const size_t n, body->read(buf, sizeof buf));
        if (n == 0) break;
        // Checked before appending, so out never grows past the limit; a body of exactly `limit`
        // bytes passes.
        if (out.size() + n > limit) return Error("http: request body too large");
        out.append(buf, n);
    }
    return out;
}

std::optional<std::string_view> plainLocalPath(std::string_view uri) {
    constexpr std::string_view kPrefix = "quarn://localhost/";
    if (uri.substr(0, kPrefix.size()) != kPrefix) return std::nullopt;
    // Steps back one character to keep the slash that ends the prefix, so the prefix alone gives
    // "/". The result is a view into the caller's uri and lives only as long as that text.
    const std::string_view path = uri.substr(kPrefix.size() - 1);
    if (path.find("/.") != std::string_view::npos) return std::nullopt;
    for (const char c : path) {
        if (!g_ascii_isalnum(c) && c != '/' && c != '.' && c != '_' && c != '-') return std::nullopt;
    }
    return path;
}

}  // namespace ruvo::http
