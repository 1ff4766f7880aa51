#include "converter/model/ValueCurves.h"

#include <algorithm>
#include <array>
#include <cmath>
#include <cstdint>

namespace {

constexpr std::array<int, 256> CutoffCurve = {
    57,    59,    61,    63,    65,    67,    69,    71,    73,    75,    77,    79,    81,    83,    85,    87,
    89,    91,    93,    96,    99,    102,   105,   108,   111,   114,   117,   120,   123,   126,   129,   132,
    135,   138,   142,   146,   150,   154,   158,   162,   166,   170,   174,   178,   182,   186,   191,   196,
    201,   206,   211,   216,   221,   226,   231,   237,   243,   249,   255,   261,   267,   273,   280,   287,
    294,   301,   308,   315,   322,   330,   338,   346,   354,   362,   370,   379,   388,   397,   406,   415,
    425,   435,   445,   455,   466,   477,   488,   499,   510,   522,   534,   546,   558,   571,   584,   597,
    611,   625,   639,   654,   669,   684,   700,   716,   732,   749,   766,   783,   801,   819,   837,   856,
    875,   895,   915,   936,   957,   979,   1001,  1023,  1046,  1069,  1093,  1117,  1142,  1168,  1194,  1221,
    1248,  1276,  1305,  1334,  1364,  1394,  1425,  1457,  1489,  1522,  1556,  1591,  1626,  1662,  1699,  1737,
    1776,  1815,  1855,  1896,  1938,  1981,  2025,  2070,  2116,  2163,  2211,  2260,  2310,  2361,  2413,  2467,
    2522,  2578,  2635,  2693,  2753,  2814,  2876,  2940,  3005,  3071,  3139,  3208,  3279,  3352,  3426,  3502,
    3579,  3658,  3739,  3822,  3906,  3992,  4080,  4170,  4262,  4356,  4452,  4550,  4650,  4753,  4858,  4965,
    5075,  5187,  5301,  5418,  5537,  5659,  5784,  5912,  6042,  6175,  6311,  6450,  6592,  6737,  6885,  7037,
    7192,  7350,  7512,  7677,  7846,  8019,  8196,  8376,  8560,  8748,  8941,  9138,  9339,  9545,  9755,  9970,
    10189, 10413, 10642, 10876, 11115, 11360, 11610, 11865, 12126, 12393, 12666, 12945, 13230, 13521, 13818, 14122,
    14433, 14750, 15074, 15405, 15744, 16090, 16444, 16806, 17176, 17554, 17940, 18334, 18737, 19149, 19570, 20000};

// The tabulated velocity curves through their rows at velocities 0, 16,
// ..., 112, 127, straight between the rows.
constexpr std::array<double, 9> CurveVelocities = {0, 16, 32, 48, 64, 80, 96, 112, 127};
constexpr std::array<std::array<double, 9>, 9> CurveRows = {{
    {0.0000, 0.0395, 0.0526, 0.0921, 0.1711, 0.2895, 0.5132, 0.7895, 1.0},
    {0.1579, 0.0921, 0.1711, 0.2368, 0.3684, 0.5658, 0.6447, 0.8198, 1.0},
    {0.2895, 0.2763, 0.3553, 0.4605, 0.6053, 0.7105, 0.8289, 1.0, 1.0},
    {0.3289, 0.3947, 0.5395, 0.6579, 0.7632, 0.8026, 0.8816, 1.0, 1.0},
    {0.4474, 0.4725, 0.5395, 0.6447, 0.7368, 0.8553, 0.9342, 1.0, 1.0},
    {0.0000, 0.0921, 0.0921, 0.1316, 0.1842, 0.2105, 0.2368, 0.3947, 1.0},
    {0.1842, 0.2105, 0.2105, 0.2237, 0.2368, 0.2632, 0.3289, 0.5132, 1.0},
    {0.1447, 0.1974, 0.2237, 0.2763, 0.2895, 0.3289, 0.8816, 1.0, 1.0},
    {0.2763, 0.3026, 0.3289, 0.3421, 0.3816, 0.4511, 0.8216, 1.0, 1.0},
}};

// The row of a tabulated selector; -1 for the linear ones.
int TabulatedRow(int selector)
{
    if (selector <= 4)
        return selector;
    if (selector >= 10 && selector <= 13)
        return selector - 5;
    return selector == 14 ? 2 : -1;
}

} // namespace

void BuildCutoffCurve(std::vector<int>& curve) { curve.assign(CutoffCurve.begin(), CutoffCurve.end()); }

int ScaleByNonlinearCurve(int value, int maximum)
{
    const float index = 256.0f / static_cast<float>(maximum + 1) * static_cast<float>(value);
    const int clamped = std::isfinite(index) ? static_cast<int>(std::clamp(index, 0.0f, 255.0f)) : 0;
    return CutoffCurve[static_cast<std::size_t>(clamped)];
}

float TimeCentsToSeconds(int32_t value)
{
    if (value == INT32_MIN)
        return 0.0f;
    return static_cast<float>(std::pow(2.0, value / (1200.0 * 65536.0)));
}

void BuildVelocityCurve(int selector, std::vector<double>& curve, int scaling)
{
    curve.resize(128);
    if (selector >= 0 && selector <= 14) {
        const int row = TabulatedRow(selector);
        static constexpr std::array<int, 5> Floors = {0, 40, 60, 80, 100};
        for (int v = 0; v < 128; ++v) {
            if (row >= 0) {
                curve[v] = InterpolateBreakpoints(9, v, CurveVelocities.data(), CurveRows[row].data());
            } else {
                const int floor = Floors[selector - 5];
                curve[v] = v / 127.0 * (127 - floor) / 127.0 + floor / 127.0;
            }
        }
    }
    for (double& entry : curve)
        entry += (1.0 - entry) * scaling / 127.0;
}

double InterpolateBreakpoints(int count, double x, const double* xs, const double* ys)
{
    if (count <= 0)
        return 0.0;
    // Below the table the first value holds.
    if (x < xs[0])
        return ys[0];
    for (int i = 0; i < count; ++i) {
        if (x == xs[i])
            return ys[i];
        if (x < xs[i]) {
            const double slope = (ys[i] - ys[i - 1]) / (xs[i] - xs[i - 1]);
            return ys[i - 1] + (x - xs[i - 1]) * slope;
        }
    }
    return 0.0;
}

void AddPlainModulation(int source, int destination, int amount, CVantrelStruct& zone)
{
    if (source == 0 || destination == 0 || amount == 0)
        return;
    CMod modulation;
    modulation.destination = destination;
    modulation.source = source;
    modulation.amountMin = -127;
    modulation.amountRange = 255;
    modulation.amount = amount;
    zone.AddModulation(modulation);
}

int LastLfoRoutingSource(const CVantrelStruct& zone)
{
    for (int i = zone.UsedModulations(); i-- > 0;) {
        const int source = zone.modulations[static_cast<std::size_t>(i)].source;
        if (source == 7 || source == 8)
            return source;
    }
    return 0;
}

bool IsLfoOntoAnLfo(int source, int destination)
{
    const bool lfoSetting = destination == 14 || destination == ModDestinationLfoDepth || destination == 17 ||
        destination == ModDestinationSecondLfoDepth;
    return (source == 7 || source == 8) && lfoSetting;
}

void LfoPitchInWriterUnits(CMod& mod)
{
    const auto held = [](int64_t value) { return static_cast<int>(std::clamp<int64_t>(value, INT32_MIN, INT32_MAX)); };
    mod.amount = held(int64_t(mod.amount) * WriterLfoPitchAmountPerCent);
    mod.amountMin = held(int64_t(mod.amountMin) * WriterLfoPitchAmountPerCent);
    mod.amountRange = held((int64_t(mod.amountRange) - 1) * WriterLfoPitchAmountPerCent + 1);
}

namespace {

// The writer reads a controller's share of a depth on a scale of
// -Steps..Steps.
constexpr int ShareSteps = 1000000;

void AddShare(CVantrelStruct& zone, int controller, int destination, double share, const ControllerTable* table)
{
    CMod control;
    if (table != nullptr)
        control.SetResponse(table->response);
    control.source = controller;
    control.destination = destination;
    control.amountMin = -ShareSteps;
    control.amountRange = 2 * ShareSteps + 1;
    control.amount = static_cast<int>(std::lround(share * ShareSteps));
    zone.AddModulation(control);
}

} // namespace

void AddControlledLfo(CVantrelStruct& zone, const LfoRouting& routing, double own, int controller, double control,
                      const ControllerTable* table)
{
    // The swing's depth with the controller at its bottom and at its top,
    // in parts of the module's full depth; between them it runs straight.
    const double full = routing.fullDepth;
    const double bottom = own / full, top = (own + control) / full;
    const bool rising = std::fabs(top) > std::fabs(bottom);
    const double larger = rising ? top : bottom, smaller = rising ? bottom : top;
    // The module's depth stops at its full depth.
    const int largerAmount = static_cast<int>(std::lround(std::clamp(larger, -1.0, 1.0) * full));
    if (control == 0.0 || std::fabs(smaller) >= 1.0 || std::fabs(top) == std::fabs(bottom) || largerAmount == 0) {
        AddPlainModulation(routing.lfoSource, routing.destination, static_cast<int>(std::lround(own)), zone);
        return;
    }
    if (bottom * top >= 0.0) {
        // The module scales the depth I it is written at by its share a of
        // the controller's value c: to I (1 - a + a c) for a share above 0,
        // to I (1 + a c) below. So the LFO is written at the larger size,
        // and the share takes it to the smaller one at the controller's
        // other end: a depth of 0 there is exactly 0, and the destination
        // then stays unmodulated.
        AddPlainModulation(routing.lfoSource, routing.destination, largerAmount, zone);
        const double share = 1.0 - smaller * full / largerAmount;
        AddShare(zone, controller, routing.shareDestination, rising ? share : -share, table);
        return;
    }
    // A depth that changes sign on the way. The module deepens a depth d
    // (of its full depth) that a controller signal c modulates to
    // d + c (1 - d), c running from 0 to the controller's share as the
    // controller rises, or from the share down to 0 for a share below 0;
    // the sign stays the LFO's, so the swing's size is right and its phase
    // turns over at the crossing. So the LFO is written at the smaller of
    // the two sizes, at least the smallest amount the writer keeps (a
    // modulation of amount 0 is dropped, and the share would then drive no
    // LFO), and the share is what takes it to the larger, over (1 - d).
    const int lfoAmount = static_cast<int>(std::lround(std::fabs(smaller) * full));
    const int written = (own < 0 ? -1 : 1) * std::max(lfoAmount, 1);
    AddPlainModulation(routing.lfoSource, routing.destination, written, zone);
    const double depth = std::abs(written) / full;
    // One pass reaches full depth at most: a larger share would take passes
    // whose depths the module multiplies.
    const double share = std::min((std::fabs(larger) - depth) / (1.0 - depth), 1.0);
    // The writer takes a routing onto the depth of an LFO on any target but
    // the volume and the pitch at a tenth of its share, as it takes the
    // LFO's own amount.
    const bool whole = routing.destination == ModDestinationVolume || routing.destination == ModDestinationPitch;
    const double unit = whole ? 1.0 : WriterLfoDepthDivisor;
    AddShare(zone, controller, routing.depthDestination, (rising ? share : -share) * unit, table);
}

void AddControlledVibrato(CVantrelStruct& zone, int lfoSource, double ownCents, int controller, double controlCents,
                          const ControllerTable* table)
{
    constexpr double AmountPerOctave = 1200.0 * WriterLfoPitchAmountPerCent;
    constexpr int SecondLfo = 8;
    const LfoRouting routing = lfoSource == SecondLfo
        ? LfoRouting{lfoSource, ModDestinationPitch, AmountPerOctave, ModDestinationSecondLfoDepth,
                     ModDestinationSecondLfoDepthShare}
        : LfoRouting{lfoSource, ModDestinationPitch, AmountPerOctave};
    AddControlledLfo(zone, routing, ownCents * WriterLfoPitchAmountPerCent, controller,
                     controlCents * WriterLfoPitchAmountPerCent, table);
}

void AddControllerVibrato(CVantrelStruct& zone, int lfoSource, int controller, double cents,
                          const ControllerTable* table)
{
    // A controlled LFO's pitch amount is in cents, on an octave either way.
    constexpr int Octave = 1200;
    CMod modulation;
    modulation.destination = ModDestinationPitch;
    modulation.source = lfoSource;
    modulation.controlSource = controller;
    modulation.amountMin = -Octave;
    modulation.amountRange = 2 * Octave + 1;
    modulation.amount = static_cast<int>(std::lround(std::clamp(cents, -double(Octave), double(Octave))));
    if (table != nullptr)
        modulation.SetResponse(table->response);
    zone.AddModulation(modulation);
}
