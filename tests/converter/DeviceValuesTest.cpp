/*
 * Checks the conversion of device time values to seconds and of device rate values to hertz. A
 * device code selects the rule, which is either a formula or a table, and the value is then looked
 * up or computed. The tests approach this from two sides: single conversions through
 * ConvertDeviceValue and ConvertDeviceLfoRate, and whole tables fetched through the two small
 * helpers. Whole tables are checked for size, sampled entries, rising order and the relations
 * between tables of different codes.
 */
#include "converter/model/DeviceValues.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <vector>

namespace {

// The builder leaves the vector alone for a code without a table, so starting from an empty one
// makes such a code return an empty result.
std::vector<float> DeviceTimes(int32_t code)
{
    std::vector<float> table;
    BuildDeviceValueTable(code, table);
    return table;
}

// Unlike the time tables, an unknown rate code still yields a table: 999 gives 128 entries.
std::vector<float> DeviceRates(int32_t code)
{
    std::vector<float> table;
    BuildDeviceLfoRateTable(code, table);
    return table;
}

TEST(DeviceValues, TimesOfEveryRule)
{
    // For 206 the value is in 1200ths of a doubling, so -2400 gives 2^-2 = 0.25 s. For 278 the
    // curve runs straight between known points: 5350 lies 592 / 660 of the way from 15.6 to 22.9
    // s, about 22.148 s. The points 5418 and 5419 check both sides of a jump from 22.9 to 34.7285
    // s. Past the upper end 278 falls to 0 at 7000, whereas the table codes hold their last entry,
    // as 212 does with 60 s for 1000.
    const struct {
        int32_t code, value;
        float seconds;
    } cases[] = {
        // Time cents, with or without the decay flag.
        {206, 0, 1.0f},
        {206, 1200, 2.0f},
        {206, -2400, 0.25f},
        {206, -1200, 0.5f},
        {206 + DeviceDecayCurveFlag, 0, 1.0f},
        // The NN-XT curves: attack for the plain code, decay with the flag.
        {278, 0, 1.0f},
        {278 + DeviceDecayCurveFlag, 0, 4.0f},
        {278 + DeviceDecayCurveFlag, -1200, 2.0f},
        {278, 6774, 50.0f},
        {278, 7000, 0.0f},
        {278, 5418, 22.9f},
        {278, 5419, 34.7285f},
        {278, 5350, 15.6f + (5350 - 4758) * (22.9f - 15.6f) / (5418 - 4758)},
        {278, -20000, 0.001f},
        {278 + DeviceDecayCurveFlag, 6774, 200.2f},
        // Table lookups: clamped at both ends.
        {212, 255, 60.0f},
        {212, 1000, 60.0f},
        {212, -3, 0.0f},
        {263, 50, 0.0f},
        {202, 99, 0.0f},
        {202, -5, 0.0f},
        {270, 99, 900.0f},
        {270, 100, 0.0f},
        {201, 99, 1800.0f},
        {251, 1234, 9.99f},
        {1, 99, 49.0f},
        {192, 0, 0.005f},
        {2, 51, 0.12f},
        {211, 127, 100.0f},
        {209, 127, 163.69f},
        {210, 127, 163.6f},
        {225, 127, 10.0f},
        {232, 100, 47.0f},
        {204, 987, 59.9953f},
        {215, 99, 78.0f},
        // A code with the flag but not the NN-XT rule has no table.
        {212 + DeviceDecayCurveFlag, 10, 0.0f},
    };
    for (const auto& c : cases)
        EXPECT_NEAR(ConvertDeviceValue(c.code, c.value), c.seconds, 1e-4f) << c.code << " " << c.value;
}

TEST(DeviceValues, TimeTablesHoldTheDevicesEntries)
{
    // The entries are samples, chosen in many places where the step changes. Several tables do not
    // rise throughout: code 2 has 0.175 at 50 but 0.12 at 51, and codes 270 and 275 end in a 0 at
    // entry 100. Do not sort or smooth them.
    const struct {
        int32_t code;
        std::size_t size;
        std::vector<std::pair<int, float>> entries;
    } tables[] = {
        {1, 100, {{0, 0.005f}, {4, 0.04f}, {8, 0.08f}, {21, 0.22f}, {28, 0.35f}, {38, 0.71f}, {43, 1.0f}, {52, 1.8f},
                  {55, 2.3f}, {66, 4.9f}, {70, 6.5f}, {76, 9.9f}, {86, 19.0f}, {87, 21.0f}, {94, 34.0f}, {99, 49.0f}}},
        {2, 100, {{0, 0.0f}, {32, 0.032f}, {33, 0.034f}, {47, 0.1f}, {50, 0.175f}, {51, 0.12f}, {59, 0.3f},
                  {63, 0.5f}, {74, 2.15f}, {84, 3.2f}, {89, 5.0f}, {99, 24.0f}}},
        {4, 128, {{1, 0.003f}, {19, 0.063f}, {23, 0.076f}, {48, 0.2f}, {58, 0.3f}, {65, 0.44f}, {72, 0.86f},
                  {84, 3.5f}, {89, 5.0f}, {91, 5.66f}, {100, 10.0f}, {105, 15.0f}, {111, 27.5f}, {115, 36.0f},
                  {116, 39.0f}, {123, 100.87f}}},
        {5, 128, {{20, 0.2f}, {32, 0.44f}, {38, 0.63f}, {47, 0.97f}, {54, 1.28f}, {60, 1.57f}, {69, 2.08f},
                  {76, 3.55f}, {80, 4.2f}, {91, 6.4f}, {94, 7.05f}, {99, 8.5f}, {109, 12.5f}, {114, 14.0f},
                  {119, 20.5f}, {120, 30.0f}}},
        {6, 256, {{1, 0.01f}, {2, 0.0133f}, {3, 0.0166f}, {4, 0.02f}, {49, 0.92f}, {105, 2.0f}, {179, 4.96f},
                  {180, 5.0f}, {227, 9.7f}, {228, 10.0f}, {237, 14.5f}, {238, 15.0f}, {247, 24.0f}, {248, 25.0f}}},
        {204, 988, {{0, 0.0033f}, {275, 0.92f}, {276, 0.3f}, {277, 0.9667f}, {287, 1.0f}, {288, 1.015f},
                    {548, 4.915f}, {549, 4.9299f}, {887, 9.9999f}, {888, 10.496f}}},
        {210, 128, {{5, 0.054f}, {11, 0.09f}, {16, 0.138f}, {64, 2.586f}, {120, 76.224f}}},
        {215, 100, {{1, 0.01f}, {19, 0.1f}, {20, 0.11f}, {37, 0.2f}, {41, 0.24f}, {46, 0.34f}, {48, 0.41f},
                    {60, 1.0f}, {65, 1.3f}, {73, 2.35f}, {77, 3.075f}, {78, 2.25f}, {85, 5.5f}, {91, 8.0f}}},
        {225, 128, {{1, 0.000009f}, {2, 0.000024f}, {8, 0.000562f}, {64, 0.68616f}, {101, 4.0f}, {120, 7.9709f}}},
        {232, 101, {{5, 0.01f}, {9, 0.014f}, {14, 0.024f}, {16, 0.029f}, {20, 0.044f}, {24, 0.072f}, {34, 0.156f},
                    {38, 0.2f}, {46, 0.6f}, {52, 1.2f}, {56, 2.0f}, {60, 3.0f}, {72, 9.0f}, {77, 14.0f}, {81, 21.5f},
                    {86, 32.0f}, {94, 40.0f}}},
        {251, 1000, {{1, 0.01f}, {500, 5.0f}, {999, 9.99f}}},
        {270, 101, {{0, 0.0025f}, {6, 0.01f}, {12, 0.013f}, {19, 0.02f}, {29, 0.04f}, {30, 0.0425f}, {34, 0.06f},
                    {38, 0.1f}, {53, 0.5f}, {64, 1.05f}, {68, 1.3f}, {69, 1.4f}, {80, 12.0f}, {100, 0.0f}}},
        {275, 101, {{56, 0.65f}, {57, 0.6675f}, {63, 0.775f}, {70, 0.805f}, {75, 0.975f}, {76, 1.0f}, {89, 22.5f},
                    {99, 400.0f}, {100, 0.0f}}},
    };
    for (const auto& t : tables) {
        const std::vector<float> table = DeviceTimes(t.code);
        // This must stop the test on a wrong size, because the lookups below index the table
        // without a check of their own.
        ASSERT_EQ(table.size(), t.size) << t.code;
        for (const auto& [index, seconds] : t.entries)
            EXPECT_NEAR(table[static_cast<std::size_t>(index)], seconds, 1e-5f) << t.code << " entry " << index;
    }
    // Family codes share the tables of their FileTypes.
    for (const auto& [family, fileTypes] : std::vector<std::pair<int32_t, std::vector<int32_t>>>{
             {1, {192}}, {2, {207, 208, 227}}, {4, {209}}, {5, {211, 237}}, {6, {212}}, {210, {303}}})
        for (const int32_t fileType : fileTypes)
            for (int value = -2; value < 300; ++value)
                EXPECT_EQ(ConvertDeviceValue(family, value), ConvertDeviceValue(fileType, value)) << fileType;
    // A code without a table leaves the caller's table alone.
    std::vector<float> kept = {1.5f, 2.5f};
    // A table with content shows that nothing is cleared or resized; an empty one could not tell
    // that from being emptied.
    BuildDeviceValueTable(263, kept);
    EXPECT_EQ(kept, (std::vector<float>{1.5f, 2.5f}));
}

TEST(DeviceValues, UnityTablesShareTheirShortTimes)
{
    // The codes stand for three stages of one device family: 275 attack, 201 decay, 270 release.
    const std::vector<float> attack = DeviceTimes(275), decay = DeviceTimes(201), release = DeviceTimes(270);
    ASSERT_EQ(release.size(), 101u);
    for (std::size_t i = 0; i < 101; ++i) {
        // Exact comparison works here because doubling a float loses no bits. Entry 99 is 900 s
        // for release and 1800 s for decay; entry 100 is outside the doubled range and equal in
        // both.
        EXPECT_EQ(decay[i], i >= 65 && i <= 99 ? release[i] * 2.0f : release[i]) << i;
        if (i <= 56) {
            EXPECT_EQ(attack[i], release[i]) << i;
        }
    }
    EXPECT_FLOAT_EQ(decay[65], 2.3f);
}

// Where only some entries are known the others rise between them.
TEST(DeviceValues, CurvedTablesRiseThroughTheirKnownEntries)
{
    // Codes 210 and 225 must rise strictly, which the loops below check pair by pair. For 212
    // equal neighbours are accepted, since is_sorted allows them.
    const std::vector<float> eos = DeviceTimes(210), exs = DeviceTimes(225), kurzweil = DeviceTimes(212);
    EXPECT_TRUE(std::is_sorted(eos.begin(), eos.end()));
    EXPECT_TRUE(std::is_sorted(exs.begin(), exs.end()));
    EXPECT_TRUE(std::is_sorted(kurzweil.begin(), kurzweil.end()));
    // Stopping one short keeps i + 1 in range and also leaves the last entry out of the step
    // check. That entry, 163.6 s, is no multiple of 0.006 (it would be 27266.67 steps), while
    // entry 120, 76.224 s, is exactly 12704 steps.
    for (std::size_t i = 0; i + 1 < eos.size(); ++i) {
        EXPECT_LT(eos[i], eos[i + 1]) << i;
        const double steps = eos[i] / 0.006;
        EXPECT_NEAR(steps, std::round(steps), 1e-3) << "entry " << i << " is not a multiple of 0.006";
    }
    // Every eighth entry from 0 to 120 is pinned, so a changed curve between the known points
    // fails even if it still rises.
    const float eosEighths[] = {0, 0.072f, 0.138f, 0.246f, 0.408f, 0.654f, 1.044f, 1.65f, 2.586f,
                                4.044f, 6.318f, 9.87f, 15.564f, 24.972f, 41.646f, 76.224f};
    for (std::size_t k = 0; k < std::size(eosEighths); ++k)
        EXPECT_FLOAT_EQ(eos[8 * k], eosEighths[k]) << 8 * k;
    const float exsEighths[] = {0,       0.000562f, 0.005009f, 0.017566f, 0.051368f, 0.10896f, 0.22159f, 0.40577f,
                                0.68616f, 1.0916f,  1.6547f,   2.4118f,   3.3423f,   4.4969f,  6.0486f,  7.9709f};
    for (std::size_t k = 0; k < std::size(exsEighths); ++k)
        EXPECT_FLOAT_EQ(exs[8 * k], exsEighths[k]) << 8 * k;
    for (std::size_t i = 0; i + 1 < exs.size(); ++i)
        EXPECT_LT(exs[i], exs[i + 1]) << i;
}

TEST(DeviceValues, LfoRates)
{
    // The value comes first and the code second, as in ConvertDeviceLfoRate and opposite to
    // ConvertDeviceValue. Both are integers, so swapped arguments would still compile. Values
    // outside a table go to its nearest end: 500 with code 227 gives 26 Hz and -4 gives 0.05 Hz.
    const struct {
        int32_t value, code;
        float hertz;
    } cases[] = {
        {0, 207, 0.05f},   {27, 207, 1.0f},   {127, 232, 26.0f},  {500, 227, 26.0f}, {-4, 227, 0.05f},
        {127, 209, 18.14f}, {200, 209, 0.0f}, {0, 209, 0.08f},    {64, 209, 4.13f},  {50, 305, 0.0f},
        {21, 207, 0.45f},  {26, 207, 0.9f},   {0, 1, 0.05f},      {18, 192, 0.5f},   {28, 215, 3.25f},
        {48, 1, 8.0f},     {94, 1, 31.0f},    {99, 1, 31.0f},     {127, 225, 35.0f}, {6, 225, 0.006f},
        {8, 225, 0.01f},   {17, 208, 2.25f},  {21, 208, 2.8f},    {54, 208, 6.84f},  {81, 208, 10.29f},
        {99, 208, 12.5f},  {7, 211, 0.015f},  {23, 211, 0.046f},  {33, 211, 0.082f}, {34, 211, 0.088f},
        {37, 211, 0.1f},   {39, 211, 0.1165f}, {76, 211, 1.0f},   {116, 211, 9.0f},  {127, 211, 12.5f},
    };
    for (const auto& c : cases)
        EXPECT_NEAR(ConvertDeviceLfoRate(c.value, c.code), c.hertz, 1e-5f) << c.code << " " << c.value;
    EXPECT_EQ(DeviceRates(209).size(), 256u);
    EXPECT_EQ(DeviceRates(1).size(), 100u);
    EXPECT_EQ(DeviceRates(208).size(), 100u);
    EXPECT_EQ(DeviceRates(999).size(), 128u);
    // Only the playable part is checked for order. The table of 209 has 256 entries but holds 0 at
    // 200, so sorting would fail beyond 128, and 208 has just 100 entries, so its range must end
    // there.
    for (const int32_t code : {209, 225, 211, 208, 207}) {
        const std::vector<float> rates = DeviceRates(code);
        EXPECT_TRUE(std::is_sorted(rates.begin(), rates.begin() + (code == 208 ? 100 : 128))) << code;
    }
}

} // namespace
