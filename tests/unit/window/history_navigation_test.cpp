/*
 * Checks which key presses and mouse buttons step through the history. Each key goes through
 * keys::accelerator first, so the lookup is tested on the strings that conversion really produces,
 * not on hand-written ones.
 */
#include "core/window/history_navigation.h"

#include <gtest/gtest.h>

#include "core/window/accelerator.h"

namespace ruvo {
namespace {

// The keys as the toolkit reports them, through the accelerator strings the window receives.
TEST(HistoryNavigation, AltArrowsAndTheSideButtonsStepAndNothingElseDoes) {
    constexpr uint32_t kAlt = 1u << 3;
    constexpr uint32_t kShift = 1u << 0;
    constexpr uint32_t kLeft = 65361;
    constexpr uint32_t kRight = 65363;
    const struct {
        uint32_t keyval;
        uint32_t mask;
        std::optional<HistoryStep> step;
    } keys[] = {
        {kLeft, kAlt, HistoryStep::Back}, {kRight, kAlt, HistoryStep::Forward}, {kLeft, 0, std::nullopt},
        {kRight, 0, std::nullopt},        {kLeft, kAlt | kShift, std::nullopt}, {'b', kAlt, std::nullopt},
    };
    for (const auto& k : keys) {
        auto accel = keys::accelerator(k.keyval, k.mask);
        // Even the keys that must not step have to yield an accelerator, so a nullopt below comes
        // from historyStepForKey and not from a failed conversion.
        ASSERT_TRUE(accel.has_value());
        EXPECT_EQ(historyStepForKey(*accel), k.step) << *accel;
    }
    EXPECT_EQ(historyStepForButton(8), HistoryStep::Back);
    EXPECT_EQ(historyStepForButton(9), HistoryStep::Forward);
    for (unsigned button : {0u, 1u, 2u, 3u, 10u}) EXPECT_EQ(historyStepForButton(button), std::nullopt) << button;
}

}  // namespace
}  // namespace ruvo
