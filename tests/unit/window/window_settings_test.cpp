/*
 * Checks how withDefaults fills the gaps in a WindowSettings while keeping what was set, and what
 * the main window asks for. The number passed with the settings only matters for a window without
 * a name.
 */
#include "core/window/window_settings.h"

#include <gtest/gtest.h>

using ruvo::WindowSettings;

TEST(WindowSettings, UnsetFieldsGetTheirDefaults) {
    // The 3 becomes the name "window-3", and the title then follows the name.
    WindowSettings s = ruvo::withDefaults({}, 3);
    EXPECT_EQ(s.name, "window-3");
    EXPECT_EQ(s.title, "window-3");
    EXPECT_EQ(s.width, 800);
    EXPECT_EQ(s.height, 600);
    EXPECT_EQ(s.url, "/");
    EXPECT_EQ(s.zoom, 1.0);
    EXPECT_TRUE(s.resizable);
    EXPECT_FALSE(s.frameless);
    EXPECT_FALSE(s.hidden);
    EXPECT_EQ(s.startState, ruvo::StartState::Normal);
    EXPECT_EQ(s.initialPosition, ruvo::InitialPosition::Centred);
    EXPECT_EQ(s.backgroundType, ruvo::BackgroundType::Solid);
    EXPECT_EQ(ruvo::debounceDelay(s), std::chrono::milliseconds(50));
}

TEST(WindowSettings, SetFieldsAreKept) {
    WindowSettings in;
    in.name = "main";
    // The delay is set as a plain count of milliseconds and read back through debounceDelay as a
    // duration, 120 here against the default of 50.
    in.debounceMs = 120;
    WindowSettings s = ruvo::withDefaults(in, 1);
    EXPECT_EQ(s.name, "main");
    EXPECT_EQ(s.title, "main");  // the title falls back to the name, not the id
    EXPECT_EQ(ruvo::debounceDelay(s), std::chrono::milliseconds(120));
}

TEST(WindowSettings, MainWindow) {
    // The main window sets a title but no name, so the name comes from the 1 and the title does
    // not follow it.
    WindowSettings s = ruvo::withDefaults(ruvo::mainWindowSettings("https://h/#capture"), 1);
    EXPECT_EQ(s.name, "window-1");
    EXPECT_EQ(s.title, "RUVO");
    EXPECT_EQ(s.width, 520);
    EXPECT_EQ(s.height, 720);
    EXPECT_EQ(s.minWidth, 360);
    EXPECT_EQ(s.minHeight, 420);
    // The maximum is 0 on both axes while the minimum is 360 by 420, so a plain clamp between the
    // two would not work.
    EXPECT_EQ(s.maxWidth, 0);
    EXPECT_EQ(s.maxHeight, 0);
    EXPECT_EQ(s.url, "https://h/#capture");
    EXPECT_EQ(s.background.red, 0x14);
    EXPECT_EQ(s.background.green, 0x16);
    EXPECT_EQ(s.background.blue, 0x1a);
    EXPECT_EQ(s.background.alpha, 0xff);
    EXPECT_EQ(s.backgroundType, ruvo::BackgroundType::Solid);
    EXPECT_FALSE(s.enableFileDrop);
    EXPECT_FALSE(s.allowSimpleEventEmit);
    EXPECT_TRUE(s.permissions.empty());
}
