#include "converter/readers/soundfont/SoundFontModulators.h"

#include <algorithm>
#include <cmath>

namespace {

constexpr uint16_t IndexBits = 0x7F;
constexpr uint16_t ControllerBit = 0x80;
constexpr uint16_t DownwardBit = 0x100;
constexpr uint16_t BipolarBit = 0x200;
constexpr int CurveShift = 10;
// Note-on velocity, as a source of the general controller palette.
constexpr uint16_t NoteOnVelocityIndex = 2;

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

// The source's output for a normalised input x (0 <= x <= 1).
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

} // namespace

bool IsVelocitySource(uint16_t source)
{
    return (source & (IndexBits | ControllerBit)) == NoteOnVelocityIndex && CurveOf(source) <= SwitchCurve;
}

bool IsNoSource(uint16_t source) { return (source & (IndexBits | ControllerBit)) == 0; }

bool IsWheelOrPressure(uint16_t source)
{
    const uint16_t controller = source & (IndexBits | ControllerBit);
    return controller == WheelController || controller == PressureController;
}

bool HasWrittenCurve(uint16_t source) { return CurveOf(source) == LinearCurve || CurveOf(source) == SwitchCurve; }

double VelocitySourceOutput(uint16_t source, int velocity)
{
    if (IsNoSource(source))
        return 1.0;
    return SourceOutput(source, velocity / 128.0);
}

double VelocityAttenuationOutput(uint16_t source, int velocity)
{
    if (IsNoSource(source))
        return 1.0;
    const int curve = CurveOf(source);
    return SourceOutput(source, velocity / (curve == ConcaveCurve || curve == ConvexCurve ? 127.0 : 128.0));
}

double SoundFontModulator::Cents(int velocity) const
{
    const double cents = amount * VelocitySourceOutput(source, velocity) * VelocitySourceOutput(amountSource, velocity);
    return transform == 2 ? std::fabs(cents) : cents;
}

double SoundFontModulator::Centibels(int velocity) const
{
    const double centibels =
        amount * VelocityAttenuationOutput(source, velocity) * VelocityAttenuationOutput(amountSource, velocity);
    return transform == 2 ? std::fabs(centibels) : centibels;
}

bool SoundFontModulators::Replace(const SoundFontModulator& modulator)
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

bool SoundFontModulators::Add(const SoundFontModulator& modulator)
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

SoundFontModulators SoundFontModulators::On(uint16_t destination) const
{
    SoundFontModulators found;
    for (int k = 0; k < count; ++k)
        if (modulators[k].destination == destination)
            found.modulators[found.count++] = modulators[k];
    return found;
}

double SoundFontModulators::VelocityCents(int velocity) const
{
    double cents = 0.0;
    for (int k = 0; k < count; ++k)
        if (modulators[k].destination == ModulatedCutoff)
            cents += modulators[k].Cents(velocity);
    return cents;
}

double SoundFontModulators::VelocityCentibels(int velocity) const
{
    double centibels = 0.0;
    for (int k = 0; k < count; ++k)
        if (modulators[k].destination == ModulatedAttenuation)
            centibels += modulators[k].Centibels(velocity);
    return centibels;
}

namespace {

// One modulator's part of a controller's move: the bottom and the top of
// its shape. One whose bottom and top are the same moves the destination
// by that much whatever the controller, whatever the shape beside it.
struct MovePart {
    double bottom, top;
    ControllerShape shape;
    bool Constant() const { return bottom == top; }
};

MovePart PartOf(const SoundFontModulator& m)
{
    const bool absolute = m.transform == 2;
    const auto output = [&](double x) {
        const double cents = m.amount * SourceOutput(m.source, x);
        return absolute ? std::fabs(cents) : cents;
    };
    if (CurveOf(m.source) == SwitchCurve)
        return {output(0.0), output(1.0), ControllerShape::Switch};
    // The absolute value of a bipolar line falls to 0 at the middle.
    if (absolute && (m.source & BipolarBit) != 0)
        return {0.0, std::fabs(double(m.amount)), ControllerShape::Vee};
    return {output(0.0), output(1.0), ControllerShape::Line};
}

} // namespace

ControllerMove ControllerMoveOf(const SoundFontModulators& modulators, uint16_t controller, uint16_t destination,
                                bool shapes)
{
    ControllerMove move;
    std::array<MovePart, SoundFontModulators::Capacity> parts{};
    std::array<bool, SoundFontModulators::Capacity> ours{};
    bool lineSwings = false;
    for (int k = 0; k < modulators.count; ++k) {
        const SoundFontModulator& m = modulators.modulators[k];
        ours[k] = m.destination == destination && (m.source & (IndexBits | ControllerBit)) == controller;
        if (!ours[k])
            continue;
        parts[k] = PartOf(m);
        lineSwings = lineSwings || (parts[k].shape == ControllerShape::Line && !parts[k].Constant());
    }
    // The shape of the first part that swings, unless a line swings.
    for (int k = 0; k < modulators.count && !lineSwings && shapes; ++k)
        if (ours[k] && !parts[k].Constant()) {
            move.shape = parts[k].shape;
            break;
        }
    move.clash = !shapes ? u"the module follows a switch or a vee only for the modulation wheel onto the vibrato"
        : move.shape == ControllerShape::Switch ? u"a switch of the wheel moves the vibrato beside it"
        : move.shape == ControllerShape::Vee    ? u"a vee of the wheel moves the vibrato beside it"
                                                : u"a straight line of the wheel moves the vibrato beside it";
    for (int k = 0; k < modulators.count; ++k) {
        if (!ours[k])
            continue;
        if (parts[k].Constant() || parts[k].shape == move.shape) {
            move.bottom += parts[k].bottom;
            move.top += parts[k].top;
        } else {
            move.leftOut.modulators[move.leftOut.count++] = modulators.modulators[k];
        }
    }
    return move;
}

ControllerMoves ControllerMovesOf(const SoundFontModulators& modulators)
{
    return {ControllerMoveOf(modulators, WheelController, ModulatedModLfoPitch, false),
            ControllerMoveOf(modulators, PressureController, ModulatedModLfoPitch, false),
            ControllerMoveOf(modulators, WheelController, ModulatedVibratoDepth, true),
            ControllerMoveOf(modulators, PressureController, ModulatedVibratoDepth, false)};
}
