/*
 * Turns a device code and a stored value into seconds or hertz. Most codes are served by a table:
 * a switch picks a builder, the builder sizes and fills the vector, and ClampedEntry picks one
 * entry from it. SoundFont time cents and the NN-XT curves are computed directly, so the
 * time-table switch has no case for them. TableWriter assembles most tables from chained runs,
 * lists and curves, where a later write replaces an earlier one. The vector passed in carries the
 * result, and no other state survives a call.
 */
#include "converter/model/DeviceValues.h"

#include "converter/model/ValueCurves.h"

#include <algorithm>
#include <array>
#include <cmath>
#include <initializer_list>
#include <utility>

namespace {

constexpr int32_t SoundFontCode = 206;
constexpr int32_t NNXTCode = 278;

// Writes a table the way the devices' tables are described: runs of equal
// steps, lists of values, and smooth curves through a few known entries.
class TableWriter {
public:
    // Sizing here drops whatever the caller's vector held and leaves entries that are not written
    // at 0. The writer keeps a reference, so the vector must outlive it, and its operations do not
    // check indices: an entry written must lie below size.
    TableWriter(std::vector<float>& table, std::size_t size) : table_(table) { table_.assign(size, 0.0f); }

    // Entries from..to: first, first + step, ...
    TableWriter& Run(int from, int to, double first, double step)
    {
        // Each value is computed from its distance to the start, not added up, so rounding does
        // not build up along a run. Both ends are included: Run(8, 11, 0.08, 0.01) writes 0.08,
        // 0.09, 0.10 and 0.11.
        for (int i = from; i <= to; ++i)
            table_[static_cast<std::size_t>(i)] = static_cast<float>(first + (i - from) * step);
        return *this;
    }
    TableWriter& List(int from, std::initializer_list<double> values)
    {
        // The length of the list decides where it ends, so adding or removing a value shifts the
        // ones behind it and leaves an overlap or a gap before the next piece.
        for (const double value : values)
            table_[static_cast<std::size_t>(from++)] = static_cast<float>(value);
        return *this;
    }
    // The entries between neighbouring known points rise geometrically (in
    // a straight line from 0), each rounded to a multiple of grid when grid
    // is not 0; the known points keep their values.
    TableWriter& Curve(std::initializer_list<std::pair<int, double>> points, double grid = 0.0)
    {
        // The list must not be empty, and its indices must rise strictly, since x1 - x0 divides
        // below. A point shared by two segments is written twice with the same value.
        const auto* previous = points.begin();
        for (const auto* next = previous + 1; next != points.end(); previous = next++) {
            const auto [x0, y0] = *previous;
            const auto [x1, y1] = *next;
            for (int i = x0; i <= x1; ++i) {
                const double t = static_cast<double>(i - x0) / (x1 - x0);
                // Equal index steps multiply by equal factors; from y0 = 0 that would divide by
                // zero, hence the straight line. With points (16, 0.138) and (24, 0.246) and a
                // grid of 0.006, entry 20 has t = 0.5 and y = 0.1842, which rounds to 31 grid
                // steps, 0.186.
                double y = y0 > 0.0 ? y0 * std::pow(y1 / y0, t) : y0 + (y1 - y0) * t;
                if (grid != 0.0 && i != x0 && i != x1)
                    y = std::round(y / grid) * grid;
                // y1 is stored as given, because pow could land a little beside it.
                table_[static_cast<std::size_t>(i)] = static_cast<float>(i == x1 ? y1 : y);
            }
        }
        return *this;
    }

private:
    std::vector<float>& table_;
};

// The pieces join without a gap over 0 to 99. Value 50 lies six steps into the run that starts at
// 44 and gives 1.6 seconds.
void BuildEnsoniqTimes(std::vector<float>& table)
{
    TableWriter(table, 100)
        .List(0, {0.005})
        .Run(1, 4, 0.01, 0.01)
        .List(5, {0.06, 0.07, 0.08})
        .Run(8, 11, 0.08, 0.01)
        .Run(12, 18, 0.11, 0.01)
        .List(19, {0.19, 0.2, 0.22})
        .Run(22, 28, 0.23, 0.02)
        .Run(29, 33, 0.38, 0.03)
        .Run(34, 37, 0.54, 0.04)
        .List(38, {0.71})
        .Run(39, 43, 0.76, 0.06)
        .Run(44, 52, 1.0, 0.1)
        .List(53, {2.0, 2.1, 2.3})
        .Run(56, 60, 2.4, 0.2)
        .List(61, {3.5})
        .Run(62, 66, 3.7, 0.3)
        .Run(67, 70, 5.3, 0.4)
        .List(71, {7.0, 7.5, 8.1, 8.6, 9.3, 9.9})
        .Run(77, 86, 10.0, 1.0)
        .List(87, {21.0})
        .Run(88, 94, 22.0, 2.0)
        .List(95, {37.0, 39.0, 42.0, 45.0, 49.0});
}

void BuildAkaiTimes(std::vector<float>& table)
{
    TableWriter(table, 100)
        .Run(0, 32, 0.0, 0.001)
        .List(33, {0.034})
        .Run(34, 47, 0.035, 0.005)
        .List(48, {0.125, 0.15, 0.175, 0.12})
        .Run(52, 59, 0.125, 0.025)
        .Run(60, 63, 0.35, 0.05)
        .List(64, {0.6, 0.7, 0.8, 0.87, 0.95, 1.0, 1.25, 1.5, 1.8, 1.95, 2.15})
        .Run(75, 84, 2.3, 0.1)
        .List(85, {3.4, 3.7, 4.0, 4.5, 5.0})
        .Run(90, 99, 6.0, 2.0);
}

void BuildEmulatorThreeTimes(std::vector<float>& table)
{
    TableWriter(table, 128)
        .List(0, {0.0, 0.003, 0.007, 0.01, 0.012, 0.017, 0.02, 0.023, 0.027, 0.03, 0.033, 0.037, 0.04, 0.043, 0.047,
                  0.05, 0.053, 0.057, 0.06, 0.063})
        .Run(20, 23, 0.067, 0.003)
        .Run(24, 48, 0.08, 0.005)
        .Run(49, 58, 0.21, 0.01)
        .Run(59, 65, 0.32, 0.02)
        .List(66, {0.47, 0.5, 0.55})
        .Run(69, 72, 0.62, 0.08)
        .List(73, {0.97, 1.05, 1.12, 1.2, 1.4, 1.65, 1.8, 2.0, 2.33, 2.66, 3.0, 3.5})
        .Run(85, 89, 4.0, 0.25)
        .List(90, {5.33, 5.66})
        .Run(92, 100, 6.0, 0.5)
        .Run(101, 105, 11.0, 1.0)
        .List(106, {16.5, 18.0, 20.0, 22.0, 25.0, 27.5})
        .Run(112, 115, 30.0, 2.0)
        .List(116, {39.0, 42.0, 47.0, 53.0, 65.0, 75.0, 85.0, 100.87, 112.09, 125.65, 142.36, 163.69});
}

void BuildRolandTimes(std::vector<float>& table)
{
    TableWriter(table, 128)
        .Run(0, 20, 0.0, 0.01)
        .Run(21, 32, 0.22, 0.02)
        .List(33, {0.47, 0.5})
        .Run(35, 38, 0.54, 0.03)
        .List(39, {0.67, 0.7, 0.74, 0.77, 0.8})
        .Run(44, 47, 0.85, 0.04)
        .List(48, {1.0, 1.05, 1.09, 1.14, 1.18, 1.23, 1.28})
        .Run(55, 60, 1.32, 0.05)
        .List(61, {1.63, 1.68, 1.74, 1.79})
        .Run(65, 69, 1.84, 0.06)
        .List(70, {2.2, 2.4, 2.5, 2.7, 3.0, 3.3, 3.55})
        .Run(77, 80, 3.75, 0.15)
        .Run(81, 91, 4.4, 0.2)
        .List(92, {6.65, 6.85, 7.05})
        .Run(95, 99, 7.3, 0.3)
        .Run(100, 109, 8.9, 0.4)
        .Run(110, 114, 13.0, 0.25)
        .List(115, {14.5, 15.0, 16.25, 17.5, 20.5})
        .Run(120, 127, 30.0, 10.0);
}

// Each segment counts from its own first entry in single precision. Entries
// 50..104 climb in a straight line from entry 49 (0.92 s) toward entry 105
// (2.0 s), so that the table keeps rising.
void BuildKurzweilTimes(std::vector<float>& table)
{
    // 256 entries cover the whole range of a byte, so no byte value needs clamping. Entry 0 keeps
    // the 0 written here.
    table.assign(256, 0.0f);
    table[1] = 0.01f;
    table[2] = 0.0133f;
    table[3] = 0.0166f;
    for (int i = 4; i <= 49; ++i)
        table[static_cast<std::size_t>(i)] = 0.02f * static_cast<float>(i - 3);
    // 56 is 105 - 49, the distance to the entry that holds 2.0; entry 77, half way, gets 0.92 +
    // 1.08 * 28 / 56 = 1.46. The loop above must run first, because table[49] is read here.
    for (int i = 50; i <= 104; ++i)
        table[static_cast<std::size_t>(i)] = table[49] + (2.0f - table[49]) * static_cast<float>(i - 49) / 56.0f;
    for (int i = 105; i <= 179; ++i)
        table[static_cast<std::size_t>(i)] = 2.0f + 0.04f * static_cast<float>(i - 105);
    for (int i = 180; i <= 227; ++i)
        table[static_cast<std::size_t>(i)] = 5.0f + 0.1f * static_cast<float>(i - 180);
    for (int i = 228; i <= 237; ++i)
        table[static_cast<std::size_t>(i)] = 10.0f + 0.5f * static_cast<float>(i - 228);
    for (int i = 238; i <= 247; ++i)
        table[static_cast<std::size_t>(i)] = 15.0f + static_cast<float>(i - 238);
    for (int i = 248; i <= 255; ++i)
        table[static_cast<std::size_t>(i)] = 25.0f + 5.0f * static_cast<float>(i - 248);
}

double RoundToFourDecimals(double x) { return std::round(x * 10000.0) / 10000.0; }

// Stored to four decimals; the two long runs at the end drift below their
// rule the way the device's own table does.
void BuildFileType204Times(std::vector<float>& table)
{
    table.assign(988, 0.0f);
    auto set = [&table](int i, double value) { table[static_cast<std::size_t>(i)] = static_cast<float>(value); };
    for (int i = 0; i <= 275; ++i)
        set(i, RoundToFourDecimals((i + 1) / 300.0));
    set(276, 0.3);
    for (int i = 277; i <= 287; ++i)
        set(i, RoundToFourDecimals((i + 13) / 300.0));
    // From entry 549 on, 0.0001 is taken off before rounding: entry 887 would be 10.0 by the plain
    // rule and becomes 9.9999.
    for (int i = 288; i <= 887; ++i)
        set(i, RoundToFourDecimals(1.015 + 0.015 * (i - 288) - (i >= 549 ? 0.0001 : 0.0)));
    // The amount taken off grows from 0.004 at 888 to 0.0047 at 987, giving 10.496 and 59.9953.
    for (int i = 888; i <= 987; ++i)
        set(i, RoundToFourDecimals(10.5 + 0.5 * (i - 888) - (0.004 + 0.0007 * (i - 888) / 99.0)));
}

// The list and the curve both write 0.09 to entry 11, which joins them. The entries between known
// points lie on a grid of 6 ms; the last time, 163.6, is no multiple of it and stays as given
// because known points are not rounded.
void BuildEmuEosTimes(std::vector<float>& table)
{
    TableWriter(table, 128)
        .List(0, {0.0, 0.012, 0.024, 0.036, 0.048, 0.054, 0.06, 0.066, 0.072, 0.078, 0.084, 0.09})
        .Curve({{11, 0.09},
                {16, 0.138},
                {24, 0.246},
                {32, 0.408},
                {40, 0.654},
                {48, 1.044},
                {56, 1.65},
                {64, 2.586},
                {72, 4.044},
                {80, 6.318},
                {88, 9.87},
                {96, 15.564},
                {104, 24.972},
                {112, 41.646},
                {120, 76.224},
                {127, 163.6}},
               0.006);
}

// No piece starts at 0, so entry 0 keeps the 0.0 from the writer's constructor.
void BuildFileType215Times(std::vector<float>& table)
{
    TableWriter(table, 100)
        .Run(1, 19, 0.01, 0.005)
        .List(20, {0.11})
        .Run(21, 37, 0.12, 0.005)
        .Run(38, 41, 0.21, 0.01)
        .Run(42, 46, 0.26, 0.02)
        .List(47, {0.37, 0.41})
        .Run(49, 60, 0.45, 0.05)
        .Run(61, 65, 1.1, 0.05)
        .List(66, {1.4, 1.5})
        .Run(68, 73, 1.6, 0.15)
        .List(74, {2.55, 2.8, 2.95, 3.075, 2.25, 2.375})
        .Run(80, 85, 3.5, 0.4)
        .List(86, {6.0, 6.75, 7.7, 8.8, 10.0, 8.0, 10.0, 14.0, 21.0, 28.0, 39.0, 51.0, 64.0, 78.0});
}

// The format's own 128 times: a curve through every eighth of them misses
// the entries between by several percent.
void BuildEXS24Times(std::vector<float>& table)
{
    // The list holds exactly 128 values for 128 entries; one more would be written past the end of
    // the vector.
    TableWriter(table, 128)
        .List(0, {0.0, 9e-06, 2.4e-05, 4.9e-05, 9.2e-05, 0.000157, 0.000252, 0.000384, 0.000562, 0.000797, 0.001097,
                  0.001476, 0.001946, 0.002519, 0.00321, 0.004035, 0.005009, 0.00615, 0.007475, 0.008235, 0.009004,
                  0.010757, 0.012753, 0.015015, 0.017566, 0.020428, 0.023627, 0.027187, 0.031136, 0.0355, 0.040307,
                  0.045586, 0.051368, 0.057684, 0.060131, 0.064564, 0.072043, 0.080152, 0.088929, 0.098406, 0.10896,
                  0.11961, 0.13141, 0.14407, 0.15762, 0.17211, 0.18757, 0.20405, 0.22159, 0.24025, 0.26145, 0.28105,
                  0.30331, 0.32685, 0.35175, 0.37803, 0.40577, 0.435, 0.46579, 0.49818, 0.53223, 0.568, 0.60554,
                  0.64491, 0.68616, 0.72939, 0.77461, 0.8219, 0.87132, 0.92294, 0.97682, 1.033, 1.0916, 1.1526,
                  1.2162, 1.2824, 1.3512, 1.4228, 1.4972, 1.5745, 1.6547, 1.7379, 1.8243, 1.9138, 2.0066, 2.1027,
                  2.2022, 2.3052, 2.4118, 2.522, 2.636, 2.7538, 2.8755, 3.0012, 3.1309, 3.2649, 3.3423, 3.403,
                  3.5455, 3.6925, 3.844, 4.0, 4.1608, 4.3264, 4.4969, 4.6724, 4.8529, 5.0387, 5.2297, 5.4261, 5.628,
                  5.8354, 6.0486, 6.2675, 6.4923, 6.7232, 6.9601, 7.2032, 7.4526, 7.7085, 7.9709, 8.2399, 8.5157,
                  8.7984, 9.088, 9.3848, 9.6887, 10.0});
}

// There are 101 entries because the scale runs from 0 to 100 inclusive; 100 gives 47 seconds, and
// ClampedEntry gives larger values the same.
void BuildAkaiS5000Times(std::vector<float>& table)
{
    TableWriter(table, 101)
        .Run(0, 5, 0.0, 0.002)
        .Run(6, 9, 0.011, 0.001)
        .Run(10, 14, 0.016, 0.002)
        .List(15, {0.027, 0.029})
        .Run(17, 20, 0.032, 0.004)
        .List(21, {0.05, 0.056, 0.064, 0.072})
        .Run(25, 34, 0.084, 0.008)
        .Run(35, 38, 0.17, 0.01)
        .Run(39, 46, 0.25, 0.05)
        .Run(47, 52, 0.7, 0.1)
        .Run(53, 56, 1.4, 0.2)
        .Run(57, 60, 2.25, 0.25)
        .Run(61, 72, 3.5, 0.5)
        .Run(73, 77, 10.0, 1.0)
        .List(78, {16.0, 18.0, 19.0, 21.5})
        .Run(82, 86, 24.0, 2.0)
        .Run(87, 94, 33.0, 1.0)
        .Run(95, 100, 42.0, 1.0);
}

// The value counts hundredths of a second: 250 gives 2.5. Through ClampedEntry, anything above 999
// stays at 9.99.
void BuildHALionTimes(std::vector<float>& table) { TableWriter(table, 1000).Run(0, 999, 0.0, 0.01); }

// The three Unity tables share their short times; the last entry of each
// is 0.
enum class UnitySegment { Attack, Decay, Release };

// Lays down entries 0 to 64 for all three segments, then continues by segment. Nothing writes
// entry 100, so it keeps the constructor's 0, and ConvertDeviceValue gives 0 seconds for a value
// of 100 or more.
void BuildUnityTimes(UnitySegment segment, std::vector<float>& table)
{
    TableWriter writer(table, 101);
    writer.List(0, {0.0025})
        .Run(1, 6, 0.005, 0.001)
        .Run(7, 12, 0.0105, 0.0005)
        .Run(13, 19, 0.014, 0.001)
        .Run(20, 29, 0.022, 0.002)
        .List(30, {0.0425})
        .Run(31, 34, 0.045, 0.005)
        .Run(35, 38, 0.07, 0.01)
        .Run(39, 53, 0.15, 0.025)
        .Run(54, 64, 0.55, 0.05);
    // The attack overwrites shared entries from 57 up, so this must follow the shared part; placed
    // ahead of it, 57 to 64 would end up with the longer shared times.
    if (segment == UnitySegment::Attack) {
        writer.List(57, {0.6675})
            .Run(58, 63, 0.675, 0.02)
            .List(64, {0.785, 0.8, 0.825, 0.845, 0.865, 0.875, 0.805})
            .Run(71, 75, 0.935, 0.01)
            .List(76, {1.0, 1.1, 1.3, 1.6, 1.9, 2.3, 2.6, 3.0, 4.0, 5.0, 7.0, 10.0, 15.0, 22.5, 33.0, 45.0, 60.0, 80.0,
                       110.0, 150.0, 200.0, 250.0, 320.0, 400.0});
        return;
    }
    writer.Run(65, 68, 1.15, 0.05).List(69, {1.4, 1.5, 1.65, 1.9, 2.4, 2.9, 3.5, 4.5, 5.8, 7.5, 9.3, 12.0, 16.0, 22.0,
                                             29.0, 39.0, 55.0, 75.0, 95.0, 125.0, 165.0, 215.0, 255.0, 295.0, 350.0,
                                             430.0, 520.0, 630.0, 710.0, 800.0, 900.0});
    // Decay is the release curve at double length from 65 on: entry 65 goes from 1.15 to 2.3 and
    // 99 from 900 to 1800, while 64 stays at 1.05.
    if (segment == UnitySegment::Decay)
        for (int i = 65; i <= 99; ++i)
            table[static_cast<std::size_t>(i)] *= 2.0f;
}

// The NN-XT curves, breakpoint to seconds. The attack curve's 30th point
// lies below its predecessor, as the device's own curve does.
constexpr std::array<double, 35> NNXTDecayPoints = {
    -14400, -8458, -7110, -6807, -5880, -5162, -4496, -3896, -3450, -3173, -2851, -2515,
    -2198,  -1856, -1537, -1528, -1200, -939,  -536,  -211,  0,     117,   335,   831,
    1162,   1493,  1823,  2151,  2483,  2813,  3474,  4794,  5784,  6444,  6774};
// Paired by index with the points above, so both arrays must change together. Value 0 is the 21st
// point and gives 4.0 seconds; on the attack curve below it gives 1.0.
constexpr std::array<double, 35> NNXTDecaySeconds = {
    0.001, 0.0302, 0.0535, 0.0784, 0.0948, 0.2, 0.3, 0.4, 0.5, 0.6, 0.8, 0.9,
    1.1, 1.4, 1.6, 1.7, 2.0, 2.4, 2.9, 3.5, 4.0, 4.3, 5.3, 6.5,
    7.8, 9.5, 11.5, 13.9, 16.8, 20.3, 29.8, 63.8, 113.0, 165.4, 200.2};
constexpr std::array<double, 31> NNXTAttackPoints = {
    -14400, -10440, -8129, -7138, -5818, -5159, -4498, -4197, -3178, -2187, -1392, -868, -538, -208, 0,   134,
    464,    794,    1124,  1454,  1786,  2117,  2447,  2776,  3107,  3768,  4098,  4758, 5418, 5310, 6774};
constexpr std::array<double, 31> NNXTAttackSeconds = {
    0.001, 0.002, 0.0091, 0.0162, 0.0347, 0.0508, 0.0744, 0.09, 0.2, 0.3,  0.4,  0.6,  0.7,  0.9,  1.0, 1.1,
    1.3,   1.6,   1.9,    2.3,    2.8,    3.4,    4.1,    5.0,  6.0, 8.8,  10.7, 15.6, 22.9, 33.5, 50.0};

// Needs the code with its upper bits, as the flag there picks the curve: set for decay and
// release, clear for attack.
float ConvertNNXTTime(int32_t code, int32_t value)
{
    if ((code & DeviceDecayCurveFlag) != 0)
        return static_cast<float>(InterpolateBreakpoints(static_cast<int>(NNXTDecayPoints.size()), value,
                                                         NNXTDecayPoints.data(), NNXTDecaySeconds.data()));
    return static_cast<float>(InterpolateBreakpoints(static_cast<int>(NNXTAttackPoints.size()), value,
                                                     NNXTAttackPoints.data(), NNXTAttackSeconds.data()));
}

// Negative values give the first entry, values past the end the last. The sign is tested before
// the cast, since a negative number turned into size_t would be huge and land on the last entry.
// An empty table gives 0.
float ClampedEntry(const std::vector<float>& table, int32_t value)
{
    if (table.empty() || value < 0)
        return table.empty() ? 0.0f : table.front();
    return table[std::min(static_cast<std::size_t>(value), table.size() - 1)];
}

// The slowest rates, shared by the Ensoniq table and the default one.
constexpr std::initializer_list<double> SlowestRates = {0.05, 0.05, 0.06, 0.06, 0.06, 0.07, 0.07, 0.08};

} // namespace

float ConvertDeviceValue(int32_t code, int32_t value)
{
    const int32_t rule = code & 0xFFFF;
    // Time cents: 0 is 1 second and every 1200 double it, so -1200 gives 0.5.
    if (rule == SoundFontCode)
        return static_cast<float>(std::pow(2.0, value / 1200.0));
    if (rule == NNXTCode)
        return ConvertNNXTTime(code, value);
    // The zeros serve codes that have no table: the switch leaves them alone and the result is
    // 0.0. The unmasked code is passed on, so a table code with DeviceDecayCurveFlag set matches
    // no case and also ends at 0.0.
    std::vector<float> table(100, 0.0f);
    BuildDeviceValueTable(code, table);
    return ClampedEntry(table, value);
}

void BuildDeviceValueTable(int32_t code, std::vector<float>& table)
{
    // Each builder sets its own size, from 100 to 1000 entries, so callers must limit the index by
    // table.size() and not by a fixed count.
    switch (code) {
    case 1:
    case 192: BuildEnsoniqTimes(table); break;
    case 2:
    case 207:
    case 208:
    case 227: BuildAkaiTimes(table); break;
    case 4:
    case 209: BuildEmulatorThreeTimes(table); break;
    case 5:
    case 211:
    case 237: BuildRolandTimes(table); break;
    case 6:
    case 212: BuildKurzweilTimes(table); break;
    case 204: BuildFileType204Times(table); break;
    case 210:
    case 303: BuildEmuEosTimes(table); break;
    case 215: BuildFileType215Times(table); break;
    case 225: BuildEXS24Times(table); break;
    case 232: BuildAkaiS5000Times(table); break;
    case 251: BuildHALionTimes(table); break;
    case 275: BuildUnityTimes(UnitySegment::Attack, table); break;
    case 201: BuildUnityTimes(UnitySegment::Decay, table); break;
    case 270: BuildUnityTimes(UnitySegment::Release, table); break;
    // The SoundFont and NN-XT codes arrive here too. A vector passed in empty stays empty, which a
    // caller must rule out before reading the last entry.
    default: break;
    }
}

// The parameters are in the opposite order to ConvertDeviceValue: value first, then code. Both are
// int32_t, so a swapped call still compiles.
float ConvertDeviceLfoRate(int32_t value, int32_t code)
{
    std::vector<float> table;
    BuildDeviceLfoRateTable(code, table);
    return ClampedEntry(table, value);
}

void BuildDeviceLfoRateTable(int32_t code, std::vector<float>& table)
{
    switch (code) {
    // Only entries 0 to 127 are written; the rest stay 0. Entry 12, half way between 0.35 and
    // 0.67, comes to 0.484 and is rounded to 0.48.
    case 209:
        TableWriter(table, 256)
            .List(0, {0.08, 0.11, 0.15, 0.18, 0.21, 0.25, 0.28, 0.32})
            .Curve({{7, 0.32},
                    {8, 0.35},
                    {16, 0.67},
                    {24, 1.04},
                    {32, 1.48},
                    {40, 2.0},
                    {48, 2.6},
                    {56, 3.31},
                    {64, 4.13},
                    {72, 5.1},
                    {80, 6.24},
                    {88, 7.57},
                    {96, 9.13},
                    {104, 10.95},
                    {112, 13.09},
                    {120, 15.6},
                    {127, 18.14}},
                   0.01);
        break;
    case 1:
    case 192:
    // Code 215 has its own times but shares these rates. The last run has a step of 0 and holds
    // 31.0, the rate entry 94 has already reached.
    case 215:
        TableWriter(table, 100)
            .List(0, SlowestRates)
            .Run(8, 11, 0.08, 0.01)
            .List(12, {0.13, 0.14, 0.17, 0.2, 0.25, 0.33, 0.5})
            .Run(19, 28, 1.0, 0.25)
            .Run(29, 48, 3.25, 0.25)
            .Run(49, 94, 8.5, 0.5)
            .Run(95, 99, 31.0, 0.0);
        break;
    // The short run brings the scale from 0 to 0.006 at entry 6, where the curve takes over. No
    // grid is given, so entry 7 keeps its unrounded value, about 0.00775.
    case 225:
        TableWriter(table, 128)
            .Run(0, 6, 0.0, 0.001)
            .Curve({{6, 0.006},
                    {8, 0.01},
                    {16, 0.024},
                    {24, 0.055},
                    {32, 0.1},
                    {40, 0.17},
                    {48, 0.262},
                    {56, 0.4},
                    {64, 0.64},
                    {72, 1.08},
                    {80, 1.71},
                    {88, 2.73},
                    {96, 4.3},
                    {104, 6.8},
                    {112, 10.75},
                    {120, 17.0},
                    {127, 35.0}});
        break;
    // Of the codes that share the Akai times, only this one has rates of its own; 2, 207 and 227
    // take the default table. The same holds for 211 below among the Roland codes.
    case 208:
        TableWriter(table, 100)
            .List(0, {0.35, 0.48, 0.6, 0.72, 0.86, 0.95, 1.05, 1.12, 1.24, 1.36, 1.47, 1.6, 1.72, 1.84, 1.91, 2.0, 2.12,
                      2.25})
            .Run(18, 21, 2.35, 0.15)
            .List(22, {2.92, 3.0, 3.18, 3.36, 3.48})
            .Run(27, 31, 3.6, 0.1)
            .List(32, {4.12, 4.23, 4.38, 4.58, 4.7, 4.82, 4.92, 5.0})
            .Run(40, 44, 5.1, 0.15)
            .List(45, {5.8, 5.9})
            .Run(47, 54, 6.0, 0.12)
            .List(55, {6.92})
            .Run(56, 64, 7.0, 0.1)
            .List(65, {7.85, 7.9, 8.0, 8.18, 8.36, 8.56, 8.69, 8.8, 8.9, 9.0, 9.2, 9.5, 9.75, 9.85, 10.0, 10.15, 10.29})
            .Run(82, 88, 10.4, 0.1)
            .Run(89, 92, 11.15, 0.15)
            .List(93, {11.85})
            .Run(94, 99, 12.0, 0.1);
        break;
    case 211:
        TableWriter(table, 128)
            .List(0, {0.001, 0.005, 0.008, 0.01, 0.011, 0.0125, 0.014, 0.015})
            .Run(8, 23, 0.016, 0.002)
            .List(24, {0.049, 0.052, 0.055, 0.059, 0.064, 0.0675})
            .Run(30, 33, 0.07, 0.004)
            .Run(34, 37, 0.088, 0.004)
            .List(38, {0.112, 0.1165})
            .Run(40, 51, 0.12, 0.01)
            .Run(52, 58, 0.25, 0.02)
            .List(59, {0.385, 0.4, 0.42, 0.44, 0.47})
            .Run(64, 67, 0.5, 0.04)
            .List(68, {0.67})
            .Run(69, 76, 0.72, 0.04)
            .Run(77, 87, 1.1, 0.1)
            .List(88, {2.3, 2.5})
            .Run(90, 93, 2.7, 0.1)
            .Run(94, 97, 3.15, 0.15)
            .List(98, {3.8, 4.0, 4.18, 4.36})
            .Run(102, 105, 4.55, 0.15)
            .Run(106, 109, 5.5, 0.5)
            .List(110, {7.25, 7.6, 8.0, 8.2, 8.4, 8.75, 9.0})
            .Run(117, 122, 10.0, 0.2)
            .List(123, {11.4, 11.8, 12.1, 12.3, 12.5});
        break;
    // Every value gives 0 Hz for this code; the assignment also replaces whatever the caller's
    // vector held.
    case 305: table.assign(128, 0.0f); break;
    // Catches all other codes, among them the family codes 2, 4, 5 and 6, so the table is filled
    // whatever the code. Value 64 gives 1.0 + 37 * 0.25 = 10.25 Hz, and 127 gives 26.0.
    default:
        TableWriter(table, 128)
            .List(0, SlowestRates)
            .Run(8, 11, 0.08, 0.01)
            .List(12, {0.13, 0.17, 0.2, 0.23, 0.27, 0.3, 0.33, 0.37, 0.4, 0.45})
            .Run(22, 26, 0.5, 0.1)
            .Run(27, 127, 1.0, 0.25);
        break;
    }
}
