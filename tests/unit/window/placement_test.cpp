/*
 * Pins down the window arithmetic with plain numbers and no native window. The placement tests
 * cover free functions that work in the coordinates shared by all screens: centring, offsetting
 * within an area, and pulling a stray window back to where it can be reached. The SizeConstraints
 * tests follow one object through its cycle, in which setAside() lifts the limits, setters may
 * still change them, and reapply() puts the latest ones in force.
 */
#include "core/window/placement.h"

#include <gtest/gtest.h>

using ruvo::Point;
using ruvo::Rect;
using ruvo::Size;
using ruvo::SizeConstraints;

// Half the excess is added to the area's corner: (1280 - 520) / 2 = 380. For a negative excess,
// -221 / 2 gives -110, where rounding down would give -111.
TEST(Placement, CentresWithTruncatingDivision) {
    struct Case {
        Rect area;
        Size window;
        Point want;
    };
    const Case cases[] = {
        {{0, 0, 1280, 1024}, {520, 720}, {380, 152}},
        {{1920, 0, 1280, 1024}, {520, 720}, {2300, 152}},  // second monitor to the right
        {{0, 0, 1001, 801}, {500, 400}, {250, 200}},       // odd excess rounds down
        {{0, 0, 300, 300}, {521, 721}, {-110, -210}},      // larger than the area: towards zero
        {{10, 20, 100, 100}, {100, 100}, {10, 20}},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(ruvo::centredIn(c.area, c.window), c.want) << c.area.width << "x" << c.area.height;
    }
}

TEST(Placement, OffsetIsRelativeToTheArea) {
    EXPECT_EQ(ruvo::offsetIn({100, 50, 800, 600}, {10, 20}), (Point{110, 70}));
}

TEST(Placement, APositionOffEveryScreenIsBroughtBack) {
    // Two screens side by side, the right one lower and shorter.
    const std::vector<Rect> screens{{0, 0, 1280, 1024}, {1280, 200, 1024, 768}};
    const Size window{800, 600};
    struct Case {
        Point asked;
        Point want;
        const char* what;
    };
    const Case cases[] = {
        {{100, 100}, {100, 100}, "on a screen: left alone"},
        {{1200, 300}, {1200, 300}, "across both screens"},
        {{-700, 100}, {-700, 100}, "mostly off the left edge, 100 pixels still show"},
        {{1216, 960}, {1216, 960}, "64 pixels show in each direction"},
        {{1240, 980}, {1216, 960}, "only 40 by 44 show: brought back to 64"},
        {{-5000, 100}, {-736, 100}, "far left: 64 pixels brought back"},
        {{100, -300}, {100, -300}, "top above the screen, 300 pixels show: left alone"},
        {{100, -590}, {100, 0}, "only 10 pixels show: the title bar comes back"},
        {{100, 5000}, {100, 960}, "far below"},
        {{9000, 300}, {2240, 300}, "far right, onto the right screen"},
        {{1500, 50}, {1500, 50}, "partly above the right screen: shows, left alone"},
        {{2147483647, 2147483647}, {2240, 904}, "the largest position there is"},
        {{-2147483647 - 1, -2147483647 - 1}, {-736, 0}, "the smallest"},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(ruvo::keptReachable(c.asked, window, screens), c.want) << c.what;
    }
    // A window smaller than the margin needs only to show whole; no screens: nothing to go by.
    EXPECT_EQ(ruvo::keptReachable({-100, -100}, {20, 10}, screens), (Point{0, 0}));
    // With an empty list the position comes back unchanged.
    EXPECT_EQ(ruvo::keptReachable({-5000, 7}, window, {}), (Point{-5000, 7}));
}

TEST(SizeConstraints, SetAsideSavesOnceAndReapplyRestores) {
    SizeConstraints c({360, 420}, {0, 0});
    auto [min1, max1] = c.setAside();
    EXPECT_EQ(min1, (Size{0, 0}));
    EXPECT_EQ(max1, (Size{0, 0}));
    EXPECT_TRUE(c.saved());
    c.setAside();  // a second maximise while saved keeps the first copy
    // Had the second setAside() replaced the copy with the zeros in force, this would answer 0x0
    // instead of 360x420.
    auto [min2, max2] = c.reapply();
    EXPECT_EQ(min2, (Size{360, 420}));
    EXPECT_EQ(max2, (Size{0, 0}));
    EXPECT_FALSE(c.saved());
    // Re-applying without a saved copy answers the current constraints.
    EXPECT_EQ(c.reapply().first, (Size{360, 420}));
}

// A minimum needs both dimensions set, while one is enough for a maximum, where zero means no
// limit in that direction.
TEST(SizeConstraints, WhichValuesApply) {
    EXPECT_TRUE(SizeConstraints::appliesAsMinimum({360, 420}));
    EXPECT_FALSE(SizeConstraints::appliesAsMinimum({360, 0}));
    EXPECT_FALSE(SizeConstraints::appliesAsMaximum({0, 0}));
    EXPECT_TRUE(SizeConstraints::appliesAsMaximum({0, 700}));
}

TEST(SizeConstraints, NewLimitsWaitWhileSetAside) {
    SizeConstraints c({0, 0}, {0, 0});
    c.setMax({800, 0});
    EXPECT_EQ(c.capped({1000, 2000}), (Size{800, 2000}));
    c.setAside();
    EXPECT_EQ(c.capped({1000, 2000}), (Size{1000, 2000}));  // maximised: no cap
    // Limits set now must reach the saved copy, or reapply() would bring back the old 800x0
    // maximum.
    c.setMax({700, 500});
    c.setMin({100, 100});
    EXPECT_EQ(c.capped({1000, 2000}), (Size{1000, 2000}));
    auto [min, max] = c.reapply();
    EXPECT_EQ(min, (Size{100, 100}));
    EXPECT_EQ(max, (Size{700, 500}));
    // Each dimension is capped on its own: 1000 drops to 700, while 400 is already under 500 and
    // stays.
    EXPECT_EQ(c.capped({1000, 400}), (Size{700, 400}));
}
