/*
 * Tests how the desktop portal's colour scheme values are turned into dark, not dark or unknown,
 * and when the notice about screen readers is due. The colour tests build GVariants in the shapes
 * a read and a change signal carry, and the helpers below keep their ownership right. The notice
 * tests depend only on a GTK version passed in.
 */
#include "core/page_objects/colour_scheme.h"

#include <gtest/gtest.h>

#include "core/base/glib_ptr.h"
#include "core/page_objects/screen_reader.h"

namespace ruvo::page_objects {
namespace {

// New GVariants start with a floating reference. Sinking it makes it an owned one, which the
// returned pointer then holds.
GVariantPtr sunk(GVariant* v) {
    return GVariantPtr(g_variant_ref_sink(v));
}

GVariant* u(guint32 n) {
    return g_variant_new_uint32(n);
}

// The outer variant takes over a floating child, so only the outermost value has to be passed to
// sunk.
GVariant* wrapped(GVariant* v) {
    return g_variant_new_variant(v);
}

// Read answers the value in one variant more than SettingChanged carries it; both, and an older
// portal's single wrapping, must give the same answer.
TEST(ColourScheme, ValuesAsThePortalSendsThem) {
    const struct {
        const char* what;
        GVariant* value;
        std::optional<bool> dark;
    } cases[] = {
        {"prefer dark, as Read answers it", wrapped(wrapped(u(1))), true},
        {"prefer dark, as SettingChanged carries it", wrapped(u(1)), true},
        {"prefer dark, bare", u(1), true},
        {"no preference", wrapped(wrapped(u(0))), false},
        {"prefer light", wrapped(u(2)), false},
        {"a value of another type", wrapped(g_variant_new_string("dark")), std::nullopt},
        {"a signed number", wrapped(g_variant_new_int32(1)), std::nullopt},
    };
    // Wrapping does not matter but the inner type does: an unsigned 1 means dark at any of the
    // three depths, while a signed 1 gives no answer. Both 0 and 2 give false, which is distinct
    // from the empty result for a value that cannot be understood.
    for (const auto& c : cases) {
        GVariantPtr value = sunk(c.value);
        EXPECT_EQ(prefersDarkFromValue(value.get()), c.dark) << c.what;
    }
    EXPECT_EQ(prefersDarkFromValue(nullptr), std::nullopt);
}

TEST(ColourScheme, OnlyTheColourSchemesChangeCounts) {
    const struct {
        const char* ns;
        const char* key;
        guint32 value;
        std::optional<bool> dark;
    } cases[] = {
        {"org.freedesktop.appearance", "color-scheme", 1, true},
        {"org.freedesktop.appearance", "color-scheme", 2, false},
        {"org.freedesktop.appearance", "accent-color", 1, std::nullopt},
        {"org.gnome.desktop.interface", "color-scheme", 1, std::nullopt},
    };
    for (const auto& c : cases) {
        // The v in the format takes the floating number over, so params is the one reference to
        // release.
        GVariantPtr params = sunk(g_variant_new("(ssv)", c.ns, c.key, u(c.value)));
        EXPECT_EQ(prefersDarkFromChange(params.get()), c.dark) << c.ns << " " << c.key;
    }
    // Without the third member there is no value to read, and the result is empty although both
    // names match.
    GVariantPtr wrongShape = sunk(g_variant_new("(ss)", "org.freedesktop.appearance", "color-scheme"));
    EXPECT_EQ(prefersDarkFromChange(wrongShape.get()), std::nullopt);
}

// The boundary is 4.14, compared by major version first: 5.0 is not affected despite its minor of
// 0, and 3.24 is affected despite its minor of 24.
TEST(ScreenReaderNotice, ShownOnlyWhereTheToolkitCannotPassThePageOn) {
    const struct {
        log::LibraryVersion gtk;
        bool hidden;
    } cases[] = {
        {{4, 8, 3}, true},   {{4, 12, 5}, true}, {{4, 14, 0}, false},
        {{4, 16, 2}, false}, {{5, 0, 0}, false}, {{3, 24, 0}, true},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(pageHiddenFromScreenReaders(c.gtk), c.hidden) << c.gtk.major << "." << c.gtk.minor;
    }
    const MessageDialogPlan notice = screenReaderNotice({4, 8, 3});
    EXPECT_EQ(notice.title, "The page cannot be read aloud");
    EXPECT_NE(notice.message.find("(4.8.3)"), std::string::npos) << notice.message;
    EXPECT_NE(notice.message.find("GTK 4.14 or later"), std::string::npos);
    ASSERT_EQ(notice.buttons.size(), 1u);
}

}  // namespace
}  // namespace ruvo::page_objects
