#include "core/window/accelerator.h"

#include <gtest/gtest.h>

namespace keys = ruvo::keys;

TEST(Accelerator, Strings) {
    constexpr uint32_t kCaps = 1u << 1;
    struct Case {
        uint32_t keyval;
        uint32_t mask;
        const char* want;  // nullptr: no accelerator
    };
    const Case cases[] = {
        {'z', keys::kControlMask, "Ctrl+Z"},
        {'Z', keys::kControlMask | keys::kShiftMask, "Ctrl+Shift+Z"},
        {'z', keys::kControlMask | keys::kShiftMask | kCaps, "Ctrl+Shift+Z"},  // Caps Lock ignored
        {'a', keys::kSuperMask | keys::kAltMask | keys::kShiftMask | keys::kControlMask, "Alt+Ctrl+Shift+Super+A"},
        {'q', 0, "Q"},
        {65307, 0, "ESCAPE"},
        {65470, keys::kAltMask, "Alt+F1"},
        {65493, 0, "F24"},
        {65319, 0, "HIRAGANA/KATAKANA"},
        {65335, 0, "KANJI BANGOU"},
        {94, keys::kShiftMask, "Shift+CARET"},
        {178, 0, "TWOSUPERIOR"},
        {'1', keys::kControlMask, nullptr},  // digits are not in the table
        {' ', 0, nullptr},
        {172, 0, nullptr},    // the gap between guillemotleft and hyphen
        {65494, 0, nullptr},  // F25
        {65315, 0, nullptr},  // the gap in the Japanese keys
    };
    for (const Case& c : cases) {
        auto got = keys::accelerator(c.keyval, c.mask);
        if (c.want == nullptr) {
            EXPECT_EQ(got, std::nullopt) << c.keyval;
        } else {
            EXPECT_EQ(got, c.want) << c.keyval;
        }
    }
}

TEST(Accelerator, TableHas146Keys) {
    int count = 0;
    for (uint32_t v = 0; v <= 0xffff; ++v) count += keys::keyName(v).has_value() ? 1 : 0;
    // Upper- and lower-case letters are separate key values with one name.
    EXPECT_EQ(count, 146);
}

TEST(Accelerator, BuiltInEditShortcuts) {
    EXPECT_EQ(keys::builtInEditScript("Ctrl+Z"), "document.execCommand('undo')");
    EXPECT_EQ(keys::builtInEditScript("Ctrl+Shift+Z"), "document.execCommand('redo')");
    EXPECT_EQ(keys::builtInEditScript("Ctrl+Y"), std::nullopt);
}
