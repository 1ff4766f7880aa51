#include "converter/readers/soundfont/SoundFontModulators.h"

#include <algorithm>
#include <cmath>

namespace {

constexpr uint16_t IndexBits = 0x7F;
constexpr uint16_t ControllerBit = 0x80;
constexpr uint16_t DownwardBit = 0x100;
constexpr uint16_t BipolarBit = 0x200;
constexpr int CurveShift = 10;

enum SourceCurve : int { LinearCurve = 0, ConcaveCurve = 1, ConvexCurve = 2, SwitchCurve = 3 };

int CurveOf(uint16_t source) { return source >> CurveShift; }

// The concave curve over 0..1: -20/96 log10((1 - u)^2), reaching 1 at the
// top (where the logarithm would run off).
double ConcaveOf(double u)
{
    if (u >= 1.0)
        return 1.0;
    return std::min(1.0, -(40.0 / 96.0) * std::log10(1.0 - u));
}

double CurveOutput(int curve, double u)
{
    switch (curve) {
    case ConcaveCurve:
        return ConcaveOf(u);
    case ConvexCurve:
        return 1.0 - ConcaveOf(1.0 - u);
    default:
        return u;
    }
}

} // namespace

bool IsVelocitySource(uint16_t source)
{
    return (source & (IndexBits | ControllerBit)) == NoteOnVelocityIndex && CurveOf(source) <= SwitchCurve;
}

bool IsControllerSource(uint16_t source) { return (source & ControllerBit) != 0 && CurveOf(source) <= SwitchCurve; }

bool IsNoSource(uint16_t source) { return (source & (IndexBits | ControllerBit)) == 0; }

double SourceOutput(uint16_t source, double x)
{
    const bool downward = (source & DownwardBit) != 0;
    const bool bipolar = (source & BipolarBit) != 0;
    const int curve = CurveOf(source);
    if (curve == SwitchCurve) {
        // The switch turns at the middle of the range, its upper half on.
        const bool on = (x >= 0.5) != downward;
        return on ? 1.0 : bipolar ? -1.0 : 0.0;
    }
    const double u = downward ? 1.0 - x : x;
    if (!bipolar)
        return CurveOutput(curve, u);
    // A bipolar curve runs from the middle out to either end.
    const double from = 2.0 * u - 1.0;
    return from >= 0.0 ? CurveOutput(curve, from) : -CurveOutput(curve, -from);
}

double VelocitySourceOutput(uint16_t source, int velocity)
{
    if (IsNoSource(source))
        return 1.0;
    return SourceOutput(source, velocity / 128.0);
}

double CutoffModulator::Cents(double sourceOutput, double amountSourceOutput) const
{
    const double cents = amount * sourceOutput * amountSourceOutput;
    return transform == 2 ? std::fabs(cents) : cents;
}

bool CutoffModulators::Has(const CutoffModulator& modulator) const
{
    return std::any_of(modulators.begin(), modulators.begin() + count,
                       [&](const CutoffModulator& m) { return m.SameIdentity(modulator); });
}

bool CutoffModulators::Replace(const CutoffModulator& modulator)
{
    for (int k = 0; k < count; ++k)
        if (modulators[k].SameIdentity(modulator)) {
            modulators[k] = modulator;
            return true;
        }
    if (count == Capacity)
        return false;
    modulators[count++] = modulator;
    return true;
}

bool CutoffModulators::Add(const CutoffModulator& modulator)
{
    for (int k = 0; k < count; ++k)
        if (modulators[k].SameIdentity(modulator)) {
            modulators[k].amount += modulator.amount;
            return true;
        }
    if (count == Capacity)
        return false;
    modulators[count++] = modulator;
    return true;
}

double CutoffModulators::VelocityCents(int velocity) const
{
    double cents = 0.0;
    for (int k = 0; k < count; ++k) {
        const CutoffModulator& m = modulators[k];
        if (m.ByVelocity())
            cents += m.Cents(VelocitySourceOutput(m.source, velocity), VelocitySourceOutput(m.amountSource, velocity));
    }
    return cents;
}
