/*
 * Checks the curve builders and scaling functions against expected values from three places:
 * numbers written in the tables, formulas worked out in the loops, and numpy run through
 * RunPython. The velocity tests reuse one vector for curve after curve, so each build has to
 * replace what the last one left. The last two tests check how modulation amounts are stored in a
 * zone and how they are scaled, up to the ends of the 32-bit range.
 */
#include "converter/model/ValueCurves.h"

#include "tests/support/Commands.h"

#include <gtest/gtest.h>

#include <sstream>

namespace {

TEST(ValueCurves, CutoffCurveAndTimeCents)
{
    std::vector<int> curve;
    BuildCutoffCurve(curve);
    ASSERT_EQ(curve.size(), 256u);
    // The runs of the first 69 entries.
    const struct { int first, last, base, step; } runs[] = {
        {0, 18, 57, 2}, {19, 33, 96, 3}, {34, 45, 142, 4}, {46, 54, 191, 5}, {55, 61, 237, 6}, {62, 68, 280, 7}};
    // Each run starts one of its own steps after the end of the run before: entry 18 is 57 + 2 *
    // 18 = 93, and entry 19 is 96, 3 further on.
    for (const auto& run : runs)
        for (int i = run.first; i <= run.last; ++i)
            EXPECT_EQ(curve[i], run.base + run.step * (i - run.first)) << i;
    EXPECT_TRUE(std::is_sorted(curve.begin(), curve.end()));
    // A full value does not answer the same for each maximum: 127 of 127 expects 19570, 1000 of
    // 1000 expects 20000. Values outside the range are held to its ends, so -5 answers as 0 does
    // and 5000 of 127 gives 20000.
    const struct { int value, maximum, hz; } scaled[] = {
        {64, 127, 1248}, {127, 127, 19570}, {0, 127, 57}, {1000, 1000, 20000}, {-5, 127, 57}, {5000, 127, 20000}};
    for (const auto& c : scaled)
        EXPECT_EQ(ScaleByNonlinearCurve(c.value, c.maximum), c.hz) << c.value;
    // The smallest amount has to be exactly 0. As a plain power of two, -32768 time cents would
    // still leave a tiny positive number of seconds, about 2^-27.3.
    EXPECT_EQ(TimeCentsToSeconds(INT32_MIN), 0.0f);
    EXPECT_EQ(TimeCentsToSeconds(0), 1.0f);
    // The argument is in 65536ths of a time cent, and 1200 time cents are one doubling: plus 1200
    // gives 2 seconds, minus 1200 gives a half.
    EXPECT_FLOAT_EQ(TimeCentsToSeconds(1200 * 65536), 2.0f);
    EXPECT_FLOAT_EQ(TimeCentsToSeconds(-1200 * 65536), 0.5f);
}

TEST(ValueCurves, VelocityCurvesPassThroughTheirRowsAsNumpyInterpolates)
{
    std::vector<double> curve;
    BuildVelocityCurve(5, curve, 0);
    EXPECT_DOUBLE_EQ(curve[64], 64 / 127.0);
    BuildVelocityCurve(9, curve, 0);
    EXPECT_DOUBLE_EQ(curve[0], 100 / 127.0);
    // The third argument lifts each entry v to v + (1 - v) * n / 127, so 127 brings the whole
    // curve to 1 whatever the selector.
    BuildVelocityCurve(3, curve, 127);
    for (double entry : curve)
        EXPECT_DOUBLE_EQ(entry, 1.0);
    std::vector<double> two, fourteen;
    BuildVelocityCurve(2, two, 0);
    BuildVelocityCurve(14, fourteen, 0);
    EXPECT_EQ(two, fourteen);
    // Selector 15 has no curve and must leave the vector as it came, which the filling of 0.25
    // shows.
    std::vector<double> kept(128, 0.25);
    BuildVelocityCurve(15, kept, 0);
    EXPECT_EQ(kept, std::vector<double>(128, 0.25));

    // The tabulated curves and a breakpoint table against numpy.interp.
    std::istringstream oracle(RunPython(
        "import numpy as np\n"
        "xs=[0,16,32,48,64,80,96,112,127]\n"
        "rows={0:[0.0,0.0395,0.0526,0.0921,0.1711,0.2895,0.5132,0.7895,1.0],"
        "13:[0.2763,0.3026,0.3289,0.3421,0.3816,0.4511,0.8216,1.0,1.0]}\n"
        "for s in (0,13):\n"
        "  v=np.interp(np.arange(128),xs,rows[s]); v=v+(1-v)*20/127\n"
        "  print(' '.join(repr(float(e)) for e in v))\n"
        "print(' '.join(repr(float(e)) for e in np.interp(np.linspace(-3,130,57),[0,10,64,127],[5,100,-20,60])))\n"));
    // The numbers are read in the order python printed them: 128 for selector 0, 128 for selector
    // 13, then the 57 breakpoint values. Changing either loop without the script would shift each
    // later comparison.
    for (int selector : {0, 13}) {
        BuildVelocityCurve(selector, curve, 20);
        for (double entry : curve) {
            double expected = 0;
            oracle >> expected;
            EXPECT_NEAR(entry, expected, 1e-12) << selector;
        }
    }
    const double xs[] = {0, 10, 64, 127}, ys[] = {5, 100, -20, 60};
    for (int i = 0; i < 57; ++i) {
        // The same points as linspace(-3, 130, 57), 133 / 56 = 2.375 apart. The last two, 127.625
        // and 130, lie above the table, where numpy holds the end value 60 but
        // InterpolateBreakpoints answers 0.
        const double x = -3 + (130.0 + 3) * i / 56;
        double expected = 0;
        oracle >> expected;
        if (x <= 127)
            EXPECT_NEAR(InterpolateBreakpoints(4, x, xs, ys), expected, 1e-9) << x;
        else
            EXPECT_EQ(InterpolateBreakpoints(4, x, xs, ys), 0.0) << "above the table";
    }
    const double px[] = {0, 10}, py[] = {0, 100};
    EXPECT_EQ(InterpolateBreakpoints(2, 5, px, py), 50.0);
    // The last point still belongs to the table; the drop to 0 begins just above it.
    EXPECT_EQ(InterpolateBreakpoints(2, 10, px, py), 100.0);
    EXPECT_EQ(InterpolateBreakpoints(2, 11, px, py), 0.0);
    EXPECT_EQ(InterpolateBreakpoints(2, -1, px, py), 0.0) << "below the first point: its value";
}

// Every tabulated curve passes through its telling rows, and every linear
// one rises from its floor to 1.
TEST(ValueCurves, EveryVelocityCurveHoldsItsTellingEntries)
{
    // Steps of 16, except that the last is 127, because 128 would be past the end of the curve.
    const int velocities[] = {0, 16, 32, 48, 64, 80, 96, 112, 127};
    // The rows need not rise throughout: selector 1 starts at 0.1579 and falls to 0.0921 at
    // velocity 16, so a check for sorted entries would be wrong here.
    const struct {
        int selector;
        double entries[9];
    } rows[] = {
        {0, {0.0000, 0.0395, 0.0526, 0.0921, 0.1711, 0.2895, 0.5132, 0.7895, 1.0}},
        {1, {0.1579, 0.0921, 0.1711, 0.2368, 0.3684, 0.5658, 0.6447, 0.8198, 1.0}},
        {2, {0.2895, 0.2763, 0.3553, 0.4605, 0.6053, 0.7105, 0.8289, 1.0, 1.0}},
        {3, {0.3289, 0.3947, 0.5395, 0.6579, 0.7632, 0.8026, 0.8816, 1.0, 1.0}},
        {4, {0.4474, 0.4725, 0.5395, 0.6447, 0.7368, 0.8553, 0.9342, 1.0, 1.0}},
        {10, {0.0000, 0.0921, 0.0921, 0.1316, 0.1842, 0.2105, 0.2368, 0.3947, 1.0}},
        {11, {0.1842, 0.2105, 0.2105, 0.2237, 0.2368, 0.2632, 0.3289, 0.5132, 1.0}},
        {12, {0.1447, 0.1974, 0.2237, 0.2763, 0.2895, 0.3289, 0.8816, 1.0, 1.0}},
        {13, {0.2763, 0.3026, 0.3289, 0.3421, 0.3816, 0.4511, 0.8216, 1.0, 1.0}},
        {14, {0.2895, 0.2763, 0.3553, 0.4605, 0.6053, 0.7105, 0.8289, 1.0, 1.0}},
    };
    std::vector<double> curve;
    for (const auto& row : rows) {
        BuildVelocityCurve(row.selector, curve, 0);
        ASSERT_EQ(curve.size(), 128u);
        for (int i = 0; i < 9; ++i)
            EXPECT_NEAR(curve[velocities[i]], row.entries[i], 1e-9) << row.selector << " at " << velocities[i];
    }
    const int floors[] = {0, 40, 60, 80, 100};
    // Selectors 5 to 9 are straight lines. Selector 7 has the floor 60 / 127, so velocity 0 gives
    // about 0.472 and velocity 127 gives 1.
    for (int selector = 5; selector <= 9; ++selector) {
        BuildVelocityCurve(selector, curve, 0);
        const double floor = floors[selector - 5] / 127.0;
        for (int v = 0; v < 128; ++v)
            EXPECT_NEAR(curve[v], floor + v / 127.0 * (1.0 - floor), 1e-12) << selector << " at " << v;
    }
}

TEST(ValueCurves, PlainModulationsNeedAllThreeValues)
{
    CVantrelStruct zone;
    // These three calls each have a zero in a different argument, and none of them may change the
    // zone.
    AddPlainModulation(1, 2, 0, zone);
    AddPlainModulation(0, 2, 50, zone);
    AddPlainModulation(2, 0, 50, zone);
    EXPECT_EQ(zone.UsedModulations(), 0);
    EXPECT_EQ(zone.velocityToVolume, CVantrelStruct().velocityToVolume);
    // This pair goes into velocityToVolume and takes no modulation record, which is why the next
    // call still finds the count at 0 and brings it to 1.
    AddPlainModulation(1, 2, 64, zone);
    EXPECT_NE(zone.velocityToVolume, CVantrelStruct().velocityToVolume) << "velocity to volume is folded in";
    AddPlainModulation(2, 1, 50, zone);
    ASSERT_EQ(zone.UsedModulations(), 1);
    EXPECT_EQ(zone.modulations[0].amountMin, -127);
    // The range counts the values from -127 to 127 with zero among them, hence 255 and not 254.
    EXPECT_EQ(zone.modulations[0].amountRange, 255);
    EXPECT_EQ(zone.modulations[0].source, 2);
}

// An LFO's pitch depth and scale in cents go to the writer at ten times
// their size; a source's raw 32-bit amount beyond a tenth of the range
// stops at the range's end, either way, and so does its scale.
TEST(ValueCurves, LfoPitchDepthsGoToTheWriterInTenthsOfACentHeldTo32Bits)
{
    struct Case {
        const char* name;
        int amount, amountMin, amountRange;
        int writtenAmount, writtenMin, writtenRange;
    };
    // A range counts both ends, so it is not simply multiplied: -2400 to 2400 is 4801 values, and
    // -24000 to 24000 is (4801 - 1) * 10 + 1 = 48001. The limit cases sit one past the last amount
    // that fits: INT32_MAX / 10 + 1 is 214748365, and ten times that is 2147483650, 3 more than
    // INT32_MAX.
    const Case cases[] = {
        {"a semitone on two octaves either way", 100, -2400, 4801, 1000, -24000, 48001},
        {"two semitones down", -200, -2400, 4801, -2000, -24000, 48001},
        {"the largest amount", INT32_MAX, -2400, 4801, INT32_MAX, -24000, 48001},
        {"the smallest amount", INT32_MIN, -2400, 4801, INT32_MIN, -24000, 48001},
        {"just past a tenth of the range", INT32_MAX / 10 + 1, -2400, 4801, INT32_MAX, -24000, 48001},
        {"just past a tenth of the range below", INT32_MIN / 10 - 1, -2400, 4801, INT32_MIN, -24000, 48001},
        {"a scale beyond the range", 0, INT32_MIN, INT32_MAX, 0, INT32_MIN, INT32_MAX},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        CMod mod;
        mod.amount = c.amount;
        mod.amountMin = c.amountMin;
        mod.amountRange = c.amountRange;
        LfoPitchInWriterUnits(mod);
        EXPECT_EQ(mod.amount, c.writtenAmount);
        EXPECT_EQ(mod.amountMin, c.writtenMin);
        EXPECT_EQ(mod.amountRange, c.writtenRange);
    }
}

} // namespace
