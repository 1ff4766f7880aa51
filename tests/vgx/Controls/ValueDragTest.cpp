/*
 * Checks the arithmetic that turns a vertical drag into a value, apart from any control. DragValue
 * gets the anchor value and the pixels moved since then, not the previous result, so one call
 * stands for a whole drag. Linear results may leave the range, while logarithmic ones stop at the
 * bounds.
 */
#include "vgx/src/Fields/ValueDrag.h"

#include <gtest/gtest.h>

#include <cmath>
#include <limits>

using OV::VGX::DragLinear;
using OV::VGX::DragLogarithmic;
using OV::VGX::DragNone;
using OV::VGX::DragValue;

TEST(ValueDragTest, DragsByMode)
{
    struct Case {
        uint32_t mode;
        double anchor;
        int32_t dy;
        double sensitivity;
        double minimum, maximum;
        double expected;
    };
    // Up is a negative dy, so a linear row expects anchor - dy * sensitivity: 0.5 - 10 * 0.2 =
    // -1.5, left below the minimum 0. A logarithmic row expects anchor * 10^(-dy * sensitivity):
    // 50 down gives 100 * 10^-0.5, the root of 1000.
    const Case cases[] = {
        // 3 pixels up from 0.5 at 0.2 per pixel; the field then clamps to its maximum 1.
        {DragLinear, 0.5, -3, 0.2, 0, 1, 1.1},
        // A fine drag runs at a fifth of the sensitivity.
        {DragLinear, 0.5, -3, 0.2 * 0.2, 0, 1, 0.62},
        {DragLinear, 0.5, 10, 0.2, 0, 1, -1.5},
        // One decade per 100 pixels at 0.01.
        {DragLogarithmic, 100, -100, 0.01, 10, 10000, 1000},
        {DragLogarithmic, 100, 50, 0.01, 10, 10000, std::sqrt(1000.0)},
        {DragLogarithmic, 100, -1000, 0.01, 10, 10000, 10000},
        {DragLogarithmic, 100, 1000, 0.01, 10, 10000, 10},
        // Without a positive minimum, maximum and anchor the drag is linear.
        {DragLogarithmic, 100, -100, 0.01, 0, 10000, 101},
        {DragLogarithmic, 0.5, -3, 0.2, -1, 1, 1.1},
        {DragLogarithmic, 0, -3, 0.2, 1, 10, 0.6},
        {DragLogarithmic, -2, 5, 1, 1, 10, -7},
        {DragLogarithmic, 5, 5, 1, 1, 0, 0},
        {DragNone, 0.3, -50, 0.2, 0, 1, 0.3},
        {7, 0.3, -50, 0.2, 0, 1, 0.3},
    };
    for (const Case& c : cases) {
        double v = DragValue(c.mode, c.anchor, c.dy, c.sensitivity, c.minimum, c.maximum);
        EXPECT_FALSE(std::isnan(v)) << c.mode << " from " << c.anchor;
        // The tolerance grows with results above 1: 1e-5 for 10000, but 1e-9 for 0.3.
        EXPECT_NEAR(v, c.expected, 1e-9 * std::max(1.0, std::fabs(c.expected))) << c.mode << " from " << c.anchor
                                                                              << " by " << c.dy;
    }
}

TEST(ValueDragTest, ANonFiniteAnchorOrSensitivityKeepsTheAnchor)
{
    constexpr double nan = std::numeric_limits<double>::quiet_NaN();
    constexpr double inf = std::numeric_limits<double>::infinity();
    struct Case {
        uint32_t mode;
        double anchor;
        int32_t dy;
        double sensitivity;
    };
    // An infinite sensitivity is also tried with a dy of 0, because 0 * inf is NaN and a pointer
    // that has not moved must not lose the value.
    const Case cases[] = {
        {DragLinear, 0.5, -3, nan},
        {DragLinear, 0.5, 0, inf},
        {DragLinear, 0.5, -3, inf},
        {DragLinear, 0.5, 4, -inf},
        {DragLogarithmic, 100, -100, nan},
        {DragLogarithmic, 100, -100, -inf},
        {DragLogarithmic, 100, 0, inf},
        {DragLinear, nan, -3, 0.2},
        {DragLinear, -inf, -3, 0.2},
        {DragLogarithmic, inf, -3, 0.01},
        {DragLogarithmic, nan, -3, 0.01},
    };
    for (const Case& c : cases) {
        double v = DragValue(c.mode, c.anchor, c.dy, c.sensitivity, 10, 10000);
        // NaN is unequal to itself, so a kept NaN anchor would fail the equality below; a kept
        // infinity passes it.
        if (std::isnan(c.anchor))
            EXPECT_TRUE(std::isnan(v)) << c.mode << " by " << c.dy << " at " << c.sensitivity;
        else
            EXPECT_EQ(v, c.anchor) << c.mode << " from " << c.anchor << " by " << c.dy << " at " << c.sensitivity;
    }
}
