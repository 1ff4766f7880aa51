// The level meter on the headless window system: the meter forms of the
// module shown through their meter controls, fed levels and ticked by the
// window layer's timer; the bar follows by its falling smoothing, the clip
// light counts its hold down, and the window shows the bar's edge.
#include "VantrelUI/controls/LevelMeter.h"
#include "tests/VantrelUI/controls/ControlsWindow.h"

#include <cmath>
#include <limits>
#include <vector>

namespace MeterTesting {

// The header bar's CPU meter (form 147) where the header bar places it, a
// lying meter of form 155 and an upright one of form 31.
const char* const Host = R"(
form 61001
size 540 100
background colour 0xFF000000

control 14 LevelMeter
    rect 491 13 511 20
    form 147

control 20 LevelMeter
    rect 100 10 179 24
    form 155

control 21 LevelMeter
    rect 10 10 14 88
    form 31
)";

constexpr int32_t CpuMeter = 14, LyingMeter = 20, UprightMeter = 21;
constexpr int32_t BarChild = 16, LightOn = 3, LightOff = 2;
// The colours of the meter forms: unlit bar, segment mark, clip light.
constexpr uint32_t Unlit = 0xFF1A2426, Mark = 0xFF0C1214, LightOnColour = 0xFFFF3A20, LightOffColour = 0xFF3A1414;

} // namespace MeterTesting

struct Meters : public ControlsTesting::ControlsWindow {
    void SetUp() override
    {
        ControlsWindow::SetUp();
        Show(61001, MeterTesting::Host);
    }
    LevelMeterForm& Meter(int32_t id)
    {
        auto* meter = Find<LevelMeter>(id);
        EXPECT_NE(meter, nullptr);
        LevelMeterForm* typed = meter->GetTypedForm();
        EXPECT_NE(typed, nullptr);
        return *typed;
    }
    OV::UIA::Rect Bar(int32_t id) { return Meter(id).FindControl(MeterTesting::BarChild)->GetRect(); }
    bool LightShown(int32_t id)
    {
        bool on = Meter(id).FindControl(MeterTesting::LightOn)->IsVisible();
        EXPECT_NE(on, Meter(id).FindControl(MeterTesting::LightOff)->IsVisible()) << "one of the two lights";
        return on;
    }
};

TEST_F(Meters, EachMeterEmbedsItsFormOfTheMeterClassWithTheBarAreaOfTheForm)
{
    struct Case {
        int32_t control, formId;
        OV::UIA::Rect barArea;
    };
    for (Case c : {Case{MeterTesting::CpuMeter, 147, {0, 0, 18, 7}}, Case{MeterTesting::LyingMeter, 155, {0, 0, 75, 14}},
                   Case{MeterTesting::UprightMeter, 31, {0, 5, 4, 78}}}) {
        SCOPED_TRACE(c.formId);
        LevelMeterForm& meter = Meter(c.control);
        EXPECT_EQ(meter.GetResourceId(), c.formId);
        EXPECT_EQ(meter.GetBarRect(), c.barArea);
        EXPECT_FALSE(meter.IsVertical());
    }
}

// From full level to silence the bar sinks by 0.4 of the rest on every
// tick, 0.6, 0.36, 0.216 ..., until it is within 0.001 of the level, and
// then lands on it exactly; the same toward a level above 0.
TEST_F(Meters, AFallingLevelSinksByFourTenthsOfTheRestPerTickThenLandsExactly)
{
    struct Case {
        float from, to;
        int32_t smoothTicks;
    };
    // 0.6^13 = 0.0013 is the last step still 0.001 away from silence;
    // 0.5 × 0.6^12 = 0.0011 the last above 0.5.
    for (Case c : {Case{1.0f, 0.0f, 13}, Case{1.0f, 0.5f, 12}}) {
        SCOPED_TRACE(c.to);
        LevelMeterForm& meter = Meter(MeterTesting::CpuMeter);
        meter.SetLevel(c.from);
        Ticks(1);
        ASSERT_EQ(meter.GetDisplayedLevel(), c.from);
        meter.SetLevel(c.to);
        std::vector<float> shown;
        for (int i = 0; i < 20; ++i) {
            Ticks(1);
            shown.push_back(meter.GetDisplayedLevel());
            EXPECT_EQ(Bar(MeterTesting::CpuMeter).right, int32_t(double(shown.back()) * 18.0)) << "tick " << i + 1;
        }
        for (int i = 0; i < c.smoothTicks; ++i) {
            double expected = c.to + (c.from - c.to) * std::pow(0.6, i + 1);
            EXPECT_NEAR(shown[size_t(i)], expected, 1e-6) << "tick " << i + 1;
            EXPECT_GE(shown[size_t(i)] - c.to, 0.001f);
        }
        for (size_t i = size_t(c.smoothTicks); i < shown.size(); ++i)
            EXPECT_EQ(shown[i], c.to) << "tick " << i + 1;
    }
}

TEST_F(Meters, ARisingLevelIsDrawnAtTheNextTick)
{
    LevelMeterForm& meter = Meter(MeterTesting::LyingMeter);
    meter.SetLevel(0.2f);
    Ticks(1);
    for (float level : {0.9f, 0.95f, 1.0f}) {
        meter.SetLevel(level);
        Ticks(1);
        EXPECT_EQ(meter.GetDisplayedLevel(), level);
    }
    // Only the last level set before a tick counts.
    meter.SetLevel(0.1f);
    meter.SetLevel(1.0f);
    Ticks(1);
    EXPECT_EQ(meter.GetDisplayedLevel(), 1.0f);
}

// The first tick after the meter's form is realized takes the level as it
// is, also after the form was realized again with a bar still falling.
TEST_F(Meters, TheFirstTickAfterRealizingTakesTheLevelWithoutSmoothing)
{
    LevelMeterForm& meter = Meter(MeterTesting::UprightMeter);
    meter.SetLevel(0.7f);
    Ticks(1);
    EXPECT_EQ(meter.GetDisplayedLevel(), 0.7f);

    meter.SetLevel(0.0f);
    Ticks(1);
    EXPECT_NEAR(meter.GetDisplayedLevel(), 0.42f, 1e-6);
    meter.Unrealize();
    meter.Realize();
    Ticks(1);
    EXPECT_EQ(meter.GetDisplayedLevel(), 0.0f);
    EXPECT_EQ(meter.GetBarRect(), (OV::UIA::Rect{0, 5, 4, 78})) << "the bar's area is kept from the first realizing";
}

// A restart keeps the light on for exactly the hold length of ticks (10
// unless set otherwise); a restart while it is on counts the whole length
// again.
TEST_F(Meters, TheClipLightStaysOnForExactlyTheHoldLength)
{
    struct Case {
        int32_t holdLength, restartAfter, ticksOn;
    };
    for (Case c : {Case{10, 0, 10}, Case{1, 0, 1}, Case{10, 4, 14}, Case{0, 0, 0}}) {
        SCOPED_TRACE(testing::Message() << c.holdLength << " restarted after " << c.restartAfter);
        LevelMeterForm& meter = Meter(MeterTesting::CpuMeter);
        meter.SetHoldLength(c.holdLength);
        Ticks(1);
        ASSERT_FALSE(LightShown(MeterTesting::CpuMeter));
        meter.RestartHold();
        int32_t on = 0;
        for (int32_t tick = 1; tick <= 30; ++tick) {
            Ticks(1);
            on += LightShown(MeterTesting::CpuMeter) ? 1 : 0;
            if (tick <= c.ticksOn) {
                EXPECT_TRUE(LightShown(MeterTesting::CpuMeter)) << "tick " << tick;
            }
            if (tick == c.restartAfter)
                meter.RestartHold();
        }
        EXPECT_EQ(on, c.ticksOn);
    }
}

// The bar child's edge by the meter's kind, cut toward zero; levels beyond
// 0..1 fill or empty the bar's area and go no further, and no level makes
// an edge outside it.
TEST_F(Meters, TheBarEdgeFollowsTheLevelWithinTheBarAreaForEveryKindOfMeter)
{
    Meter(MeterTesting::UprightMeter).SetVertical(true);
    const float inf = std::numeric_limits<float>::infinity();
    const float nan = std::numeric_limits<float>::quiet_NaN();
    struct Case {
        float level;
        OV::UIA::Rect cpu, lying, upright;
    };
    // Growing right over 0..18; covering from 0..75 leftwards; covering
    // from 5..78 downwards (78 - 0.5 × 73 = 41.5).
    for (Case c : {Case{0.5f, {0, 0, 9, 7}, {37, 0, 75, 14}, {0, 5, 4, 41}},
                   Case{0.0f, {0, 0, 0, 7}, {0, 0, 75, 14}, {0, 5, 4, 78}},
                   Case{1.0f, {0, 0, 18, 7}, {75, 0, 75, 14}, {0, 5, 4, 5}},
                   Case{1.5f, {0, 0, 18, 7}, {75, 0, 75, 14}, {0, 5, 4, 5}},
                   Case{3.0e38f, {0, 0, 18, 7}, {75, 0, 75, 14}, {0, 5, 4, 5}},
                   Case{inf, {0, 0, 18, 7}, {75, 0, 75, 14}, {0, 5, 4, 5}},
                   Case{-2.0f, {0, 0, 0, 7}, {0, 0, 75, 14}, {0, 5, 4, 78}},
                   Case{nan, {0, 0, 0, 7}, {0, 0, 75, 14}, {0, 5, 4, 78}},
                   Case{0.999f, {0, 0, 17, 7}, {74, 0, 75, 14}, {0, 5, 4, 5}}}) {
        SCOPED_TRACE(c.level);
        for (int32_t id : {MeterTesting::CpuMeter, MeterTesting::LyingMeter, MeterTesting::UprightMeter}) {
            // A realized form takes the next level at once.
            Meter(id).Unrealize();
            Meter(id).Realize();
            Meter(id).SetLevel(c.level);
        }
        Ticks(1);
        EXPECT_EQ(Bar(MeterTesting::CpuMeter), c.cpu);
        EXPECT_EQ(Bar(MeterTesting::LyingMeter), c.lying);
        EXPECT_EQ(Bar(MeterTesting::UprightMeter), c.upright);
    }
}

// Meter 14 of form 147 fed 0.5: lit up to x = 8, the segment mark at 9,
// unlit from 10 on; the clip light lit while held.
TEST_F(Meters, TheWindowShowsTheCpuMeterBarEdgeAtHalfItsWidth)
{
    const int32_t left = 491, y = 13 + 3;
    LevelMeterForm& meter = Meter(MeterTesting::CpuMeter);
    meter.SetLevel(0.5f);
    meter.RestartHold();
    Ticks(1);
    for (int32_t x : {0, 2, 4, 6, 8}) {
        uint32_t pixel = Pixel(left + x, y);
        EXPECT_NE(pixel, MeterTesting::Unlit) << x;
        EXPECT_NE(pixel, MeterTesting::Mark) << x;
        EXPECT_EQ(pixel >> 24, 0xFFu) << x;
    }
    EXPECT_EQ(Pixel(left + 9, y), MeterTesting::Mark);
    for (int32_t x : {10, 12, 14, 16})
        EXPECT_EQ(Pixel(left + x, y), MeterTesting::Unlit) << x;
    EXPECT_EQ(Pixel(left + 18, y), MeterTesting::LightOnColour);
    EXPECT_EQ(Pixel(left + 19, y), MeterTesting::LightOnColour);

    // The marks cover the odd columns, so an edge is seen where it falls on
    // an even one: 0.64 of 18 pixels lights x = 10 and leaves 12 unlit.
    meter.SetLevel(0.64f);
    Ticks(1);
    EXPECT_NE(Pixel(left + 10, y), MeterTesting::Unlit);
    EXPECT_NE(Pixel(left + 10, y), MeterTesting::Mark);
    EXPECT_EQ(Pixel(left + 12, y), MeterTesting::Unlit);

    // The scale grows brighter toward red: a full bar lights x = 16 in
    // another colour than x = 0, and the light goes out after its hold.
    meter.SetLevel(1.0f);
    Ticks(10);
    EXPECT_NE(Pixel(left + 16, y), MeterTesting::Unlit);
    EXPECT_NE(Pixel(left + 16, y), Pixel(left, y));
    EXPECT_EQ(Pixel(left + 18, y), MeterTesting::LightOffColour);
    EXPECT_EQ(Pixel(left + 20, y), 0xFF000000u) << "the host form beside the meter";
}
