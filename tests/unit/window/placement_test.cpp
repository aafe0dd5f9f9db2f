#include "core/window/placement.h"

#include <gtest/gtest.h>

using ruvo::Point;
using ruvo::Rect;
using ruvo::Size;
using ruvo::SizeConstraints;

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

TEST(SizeConstraints, SetAsideSavesOnceAndReapplyRestores) {
    SizeConstraints c({360, 420}, {0, 0});
    auto [min1, max1] = c.setAside();
    EXPECT_EQ(min1, (Size{0, 0}));
    EXPECT_EQ(max1, (Size{0, 0}));
    EXPECT_TRUE(c.saved());
    c.setAside();  // a second maximise while saved keeps the first copy
    auto [min2, max2] = c.reapply();
    EXPECT_EQ(min2, (Size{360, 420}));
    EXPECT_EQ(max2, (Size{0, 0}));
    EXPECT_FALSE(c.saved());
    // Re-applying without a saved copy answers the current constraints.
    EXPECT_EQ(c.reapply().first, (Size{360, 420}));
}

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
    c.setMax({700, 500});
    c.setMin({100, 100});
    EXPECT_EQ(c.capped({1000, 2000}), (Size{1000, 2000}));
    auto [min, max] = c.reapply();
    EXPECT_EQ(min, (Size{100, 100}));
    EXPECT_EQ(max, (Size{700, 500}));
    EXPECT_EQ(c.capped({1000, 400}), (Size{700, 400}));
}
