/*
 * Checks that zoom factors stay between 1 and 5 and that steps scale by 1.1 within those limits.
 */
#include "core/window/zoom.h"

#include <gtest/gtest.h>

#include <cmath>

namespace zoom = ruvo::zoom;

TEST(Zoom, BetweenOneAndFive) {
    struct Case {
        double in, initial, clamped;
    };
    // NaN compares false with everything, so range checks alone can miss it; it must come out as
    // 1.
    const Case cases[] = {{0, 1.0, 1.0},   {0.5, 1.0, 1.0},  {1.0, 1.0, 1.0},   {1.5, 1.5, 1.5},         {-2, 1.0, 1.0},
                          {5.0, 5.0, 5.0}, {5.01, 5.0, 5.0}, {1e300, 5.0, 5.0}, {std::nan(""), 1.0, 1.0}};
    for (const Case& c : cases) {
        EXPECT_DOUBLE_EQ(zoom::initial(c.in), c.initial) << c.in;
        EXPECT_DOUBLE_EQ(zoom::clamp(c.in), c.clamped) << c.in;
    }
}

TEST(Zoom, StepsInAndOut) {
    EXPECT_DOUBLE_EQ(zoom::out(1.0), 1.0);
    EXPECT_DOUBLE_EQ(zoom::in(1.0), 1.1);
    // Steps compound: 1.1 * 1.1 gives 1.21, not 1.2.
    EXPECT_NEAR(zoom::in(zoom::in(1.0)), 1.21, 1e-12);
    EXPECT_NEAR(zoom::out(1.21), 1.1, 1e-12);
    // Unlimited, these would be about 0.95 and 5.39.
    EXPECT_DOUBLE_EQ(zoom::out(1.05), 1.0);  // the floor applies after dividing
    EXPECT_DOUBLE_EQ(zoom::in(4.9), 5.0);    // and the ceiling after multiplying
}
