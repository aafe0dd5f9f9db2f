/*
 * Turns a key value and a modifier mask into a shortcut text, and maps two such texts to editing
 * scripts for the page. accelerator() takes the key's name from keyName(), which searches constant
 * tables, and puts the held modifiers in front of it in sorted order; builtInEditScript() compares
 * against exactly that spelling. No state is kept, and a key without a name gives no accelerator.
 */
#include "core/window/accelerator.h"

#include <algorithm>
#include <array>
#include <cctype>
#include <vector>

namespace ruvo::keys {

namespace {

// A value maps to names[keyval - first]: 65362 in the run from 65360 has index 2, "up". `count`
// must equal the number of names listed, because the slots after them are empty views.
struct Range {
    uint32_t first{};
    std::array<std::string_view, 24> names;  // consecutive key values from `first`
    size_t count{};
};

// Keys that come in runs of consecutive values.
constexpr Range kRanges[] = {
    {65360, {"home", "left", "up", "right", "down", "pageup", "pagedown", "end", "begin"}, 9},
    {65316,
     {"henkan", "hiragana", "katakana", "hiragana/katakana", "zenkaku", "hankaku", "zenkaku/hankaku", "touroku",
      "massyo", "kana lock", "kana shift", "eisu shift", "eisu toggle"},
     13},
    {91, {"lbracket", "backslash", "rbracket", "caret", "underscore", "grave"}, 6},
    {123, {"lbrace", "pipe", "rbrace", "tilde"}, 4},
    {161,
     {"exclam", "cent", "sterling", "currency", "yen", "brokenbar", "section", "diaeresis", "copyright", "ordfeminine",
      "guillemotleft"},
     11},
    {173, {"hyphen", "registered", "macron", "degree", "plusminus", "twosuperior"}, 6},
    {65470,
     {"f1",  "f2",  "f3",  "f4",  "f5",  "f6",  "f7",  "f8",  "f9",  "f10", "f11", "f12",
      "f13", "f14", "f15", "f16", "f17", "f18", "f19", "f20", "f21", "f22", "f23", "f24"},
     24},
};

struct Single {
    uint32_t keyval;
    std::string_view name;
};

constexpr Single kSingles[] = {
    {65288, "backspace"},    {65289, "tab"},        {65290, "linefeed"}, {65291, "clear"},    {65293, "return"},
    {65299, "pause"},        {65300, "scrolllock"}, {65301, "sysreq"},   {65307, "escape"},   {65535, "delete"},
    {65505, "lshift"},       {65506, "rshift"},     {65507, "lcontrol"}, {65508, "rcontrol"}, {65515, "lmeta"},
    {65516, "rmeta"},        {65517, "lalt"},       {65518, "ralt"},     {65313, "kanji"},    {65314, "muhenkan"},
    {65335, "kanji bangou"},
};

constexpr std::string_view kLetters = "abcdefghijklmnopqrstuvwxyz";

}  // namespace

// Both cases of a letter give the lower-case name: 'Z' (90) and 'z' (122) answer "z". The views
// refer to string literals, so they stay valid after the call.
std::optional<std::string_view> keyName(uint32_t keyval) {
    if (keyval >= 'A' && keyval <= 'Z') return kLetters.substr(keyval - 'A', 1);
    if (keyval >= 'a' && keyval <= 'z') return kLetters.substr(keyval - 'a', 1);
    for (const Single& s : kSingles) {
        if (s.keyval == keyval) return s.name;
    }
    for (const Range& r : kRanges) {
        if (keyval >= r.first && keyval < r.first + r.count) return r.names[keyval - r.first];
    }
    return std::nullopt;
}

std::optional<std::string> accelerator(uint32_t keyval, uint32_t mask) {
    auto name = keyName(keyval);
    if (!name) return std::nullopt;
    std::vector<std::string_view> parts;
    if (mask & kShiftMask) parts.emplace_back("Shift");
    if (mask & kControlMask) parts.emplace_back("Ctrl");
    if (mask & kAltMask) parts.emplace_back("Alt");
    if (mask & kSuperMask) parts.emplace_back("Super");
    // Fixes the order as Alt, Ctrl, Shift, Super, whatever the order of the checks above. Without
    // it Ctrl and Shift with z would give "Shift+Ctrl+Z", which builtInEditScript() does not
    // match.
    std::sort(parts.begin(), parts.end());
    std::string out;
    for (std::string_view p : parts) {
        out += p;
        out += '+';
    }
    // std::toupper is undefined for negative char values, hence the cast.
    for (char c : *name) out += static_cast<char>(std::toupper(static_cast<unsigned char>(c)));
    return out;
}

// The match is exact: with Alt also held the text is "Alt+Ctrl+Z" and there is no script.
std::optional<std::string> builtInEditScript(std::string_view accel) {
    if (accel == "Ctrl+Z") return std::string("document.execCommand('undo')");
    if (accel == "Ctrl+Shift+Z") return std::string("document.execCommand('redo')");
    return std::nullopt;
}

}  // namespace ruvo::keys
