/*
 * Works out what a SoundFont zone's modulators do to pitch, cutoff and attenuation. A source word
 * is split into controller, direction, polarity and curve, its output is taken for a velocity or
 * controller value, and that output scales the modulator's amount. Modulator sets are built by
 * Replace for overriding and Add for summing, and Replace has to come first, since it would
 * discard a sum already made. The finished set is then read either at one velocity, or per
 * controller as a straight move or a table over the controller's values.
 */
#include "converter/readers/soundfont/SoundFontModulators.h"

#include <algorithm>
#include <cmath>

namespace {

constexpr uint16_t IndexBits = 0x7F;
// Kept with the index in every comparison of controllers, as it alone tells channel pressure
// (0x0D) from MIDI controller 13 (0x8D).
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
    // Stops before log10(0), which u = 1 would give. The curve has already met the cap of 1 from
    // about u = 0.996; at u = 0.5 it is still only about 0.125.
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
        // The concave curve turned about the centre: at u = 0.5 it gives about 0.875 where the
        // concave one gives 0.125.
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
    // The switch is settled before direction and polarity are applied to x, because it has only
    // two outputs. At x = 0.5 exactly an upward switch is on and a downward one off.
    if (curve == SwitchCurve) {
        // The switch turns at the middle of the range, its upper half on.
        const bool on = (x >= 0.5) != downward;
        return on ? 1.0 : bipolar ? -1.0 : 0.0;
    }
    // Direction reverses the input, not the output, so a downward concave curve is steep near the
    // bottom of the controller's range.
    const double u = downward ? 1.0 - x : x;
    if (!bipolar)
        return CurveOutput(curve, u);
    // A bipolar curve runs from the middle out to either end.
    const double from = 2.0 * u - 1.0;
    // The curve functions take 0..1 only, so the lower half goes through with its sign removed and
    // gets it back afterwards. On an upward line x = 0.25 gives from = -0.5 and an output of -0.5.
    return from >= 0.0 ? CurveOutput(curve, from) : -CurveOutput(curve, -from);
}

} // namespace

bool IsVelocitySource(uint16_t source)
{
    return (source & (IndexBits | ControllerBit)) == NoteOnVelocityIndex && CurveOf(source) <= SwitchCurve;
}

// Direction, polarity and curve bits are ignored: with index 0 and no MIDI bit there is nothing
// for them to shape.
bool IsNoSource(uint16_t source) { return (source & (IndexBits | ControllerBit)) == 0; }

bool IsWheelOrPressure(uint16_t source)
{
    const uint16_t controller = source & (IndexBits | ControllerBit);
    return controller == WheelController || controller == PressureController;
}

bool IsOtherMidiController(uint16_t source)
{
    const int index = source & IndexBits;
    // The wheel (index 1) is refused here because IsWheelOrPressure covers it, which keeps it out
    // of the list of other controllers in ControllerMovesOf.
    return (source & ControllerBit) != 0 && index != 0 && index != 1 && index != 6 && (index < 32 || index > 63) &&
           (index < 98 || index > 101) && index < 120;
}

bool IsMappedController(uint16_t source) { return IsWheelOrPressure(source) || IsOtherMidiController(source); }

bool StartsAbove0InPlayers(uint16_t source)
{
    const int index = source & IndexBits;
    return (source & ControllerBit) != 0 &&
           (index == 7 || index == 8 || index == 10 || index == 11 || (index >= 70 && index <= 79));
}

bool HasDefinedCurve(uint16_t source) { return CurveOf(source) <= SwitchCurve; }

double VelocitySourceOutput(uint16_t source, int velocity)
{
    if (IsNoSource(source))
        return 1.0;
    // Dividing by 128 means velocity 127 does not quite reach the end. The default cutoff
    // modulator gives -1200 cents at velocity 64 and still -18.75 at 127.
    return SourceOutput(source, velocity / 128.0);
}

double SevenBitSourceOutput(uint16_t source, int value)
{
    const int curve = CurveOf(source);
    // The logarithmic curves need 127 as divisor to reach their end exactly. The default
    // attenuation at velocity 64 has u = 63/127, output about 0.124 and so about 119 centibels, an
    // amplitude of (64/127) squared.
    return SourceOutput(source, value / (curve == ConcaveCurve || curve == ConvexCurve ? 127.0 : 128.0));
}

double VelocityAttenuationOutput(uint16_t source, int velocity)
{
    return IsNoSource(source) ? 1.0 : SevenBitSourceOutput(source, velocity);
}

double SoundFontModulator::Cents(int velocity) const
{
    // The absolute value is taken of the whole product, so the signs of the amount and of both
    // sources are lost together.
    const double cents = amount * VelocitySourceOutput(source, velocity) * VelocitySourceOutput(amountSource, velocity);
    return transform == 2 ? std::fabs(cents) : cents;
}

double SoundFontModulator::Centibels(int velocity) const
{
    const double centibels =
        amount * VelocityAttenuationOutput(source, velocity) * VelocityAttenuationOutput(amountSource, velocity);
    return transform == 2 ? std::fabs(centibels) : centibels;
}

bool JudgedOnItsSum(const SoundFontModulator& modulator)
{
    return modulator.destination == ModulatedAttenuation && IsMappedController(modulator.source) &&
           HasDefinedCurve(modulator.source) && IsNoSource(modulator.amountSource);
}

bool SoundFontModulators::HasPlaceFor(const SoundFontModulator& modulator) const
{
    const bool judged = JudgedOnItsSum(modulator);
    // Each kind is counted apart up to Capacity, and Room is twice that, so as long as modulators
    // join through Replace and Add, writing at count stays inside the array.
    const auto taken = std::count_if(modulators.begin(), modulators.begin() + count,
                                     [&](const SoundFontModulator& m) { return JudgedOnItsSum(m) == judged; });
    return taken < Capacity;
}

bool SoundFontModulators::Replace(const SoundFontModulator& modulator)
{
    for (int k = 0; k < count; ++k)
        if (modulators[k].SameIdentity(modulator)) {
            // The whole record is overwritten, transform and record position included. The kind
            // cannot change with it, since JudgedOnItsSum looks only at the fields that make up
            // the identity, so the places taken stay the same.
            modulators[k] = modulator;
            return true;
        }
    if (!HasPlaceFor(modulator))
        return false;
    modulators[count++] = modulator;
    return true;
}

bool SoundFontModulators::Add(const SoundFontModulator& modulator)
{
    for (int k = 0; k < count; ++k)
        if (modulators[k].SameIdentity(modulator)) {
            // Only the amount changes; the transform and record of the one already held remain.
            // Amounts of 960 and -960 leave a modulator of amount 0 that still holds its place.
            modulators[k].amount += modulator.amount;
            return true;
        }
    if (!HasPlaceFor(modulator))
        return false;
    modulators[count++] = modulator;
    return true;
}

SoundFontModulators SoundFontModulators::On(uint16_t destination) const
{
    // Needs no check for room, as the result is a subset of this set, in the same order.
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
        if (modulators[k].destination == ModulatedCutoff && IsVelocitySource(modulators[k].source))
            cents += modulators[k].Cents(velocity);
    return cents;
}

double SoundFontModulators::VelocityCentibels(int velocity) const
{
    double centibels = 0.0;
    for (int k = 0; k < count; ++k)
        if (modulators[k].destination == ModulatedAttenuation && IsVelocitySource(modulators[k].source))
            centibels += modulators[k].Centibels(velocity);
    return centibels;
}

namespace {

// A modulator's cents at the controller's value 0..127.
double CentsAt(const SoundFontModulator& m, int value)
{
    const double cents = m.amount * SevenBitSourceOutput(m.source, value);
    return m.transform == 2 ? std::fabs(cents) : cents;
}

// Whether the modulator moves its destination along a straight line of its
// controller, or not at all: a line but the absolute value of a bipolar
// one (a vee), the absolute value of a bipolar switch (a constant), or any
// curve of no amount.
bool RunsStraight(const SoundFontModulator& m)
{
    const bool bipolar = (m.source & BipolarBit) != 0, absolute = m.transform == 2;
    if (m.amount == 0)
        return true;
    // An absolute value on a unipolar line only drops the amount's sign, so it remains a line from
    // 0 to the amount's size.
    if (CurveOf(m.source) == LinearCurve)
        return !(absolute && bipolar);
    return CurveOf(m.source) == SwitchCurve && absolute && bipolar;
}

} // namespace

ControllerSum ControllerSumOf(const SoundFontModulators& modulators, uint16_t controller, uint16_t destination)
{
    // The braces start every value at 0, which the additions below rely on and which is the result
    // when no modulator matches.
    ControllerSum sum{};
    for (int k = 0; k < modulators.count; ++k) {
        const SoundFontModulator& m = modulators.modulators[k];
        // Only the low byte is compared, so modulators of one controller with different curves,
        // directions or polarities add up in one sum.
        if (m.destination == destination && (m.source & (IndexBits | ControllerBit)) == controller)
            for (int value = 0; value < CMod::TableSize; ++value)
                sum[static_cast<std::size_t>(value)] += CentsAt(m, value);
    }
    return sum;
}

ControllerMove ControllerMoveOf(const SoundFontModulators& modulators, uint16_t controller, uint16_t destination)
{
    ControllerMove move;
    for (int k = 0; k < modulators.count; ++k) {
        const SoundFontModulator& m = modulators.modulators[k];
        if (m.destination != destination || (m.source & (IndexBits | ControllerBit)) != controller)
            continue;
        // A straight move runs from the source's output at the bottom of
        // its range to that at the top, as the module's controllers do.
        const auto output = [&](double x) {
            const double c = m.amount * SourceOutput(m.source, x);
            return m.transform == 2 ? std::fabs(c) : c;
        };
        // The ends are taken at x = 0 and 1, so a line of 50 cents has its top at 50 and not at
        // 127/128 of it. A falling line leaves bottom above top.
        move.bottom += output(0.0);
        move.top += output(1.0);
        move.straight = move.straight && RunsStraight(m);
    }
    if (move.straight)
        return move;
    // With one curved modulator the ends summed above no longer serve, since the extremes may lie
    // inside the range. An absolute bipolar line of 100 cents gives 100 at both ends but 0 at
    // value 64, so bottom becomes 0 and top 100.
    const ControllerSum cents = ControllerSumOf(modulators, controller, destination);
    const auto [lowest, highest] = std::minmax_element(cents.begin(), cents.end());
    move.bottom = *lowest;
    move.top = *highest;
    // A constant sum has no span to divide by, so its response is 0 throughout and the move stays
    // at bottom.
    for (std::size_t value = 0; value < cents.size(); ++value)
        move.table.response[value] = move.top > move.bottom ? (cents[value] - move.bottom) / (move.top - move.bottom)
                                                            : 0.0;
    return move;
}

ControllerMoves ControllerMovesOf(const SoundFontModulators& modulators)
{
    ControllerMoves moves{ControllerMoveOf(modulators, WheelController, ModulatedModLfoPitch),
                          ControllerMoveOf(modulators, PressureController, ModulatedModLfoPitch),
                          ControllerMoveOf(modulators, WheelController, ModulatedVibratoDepth),
                          ControllerMoveOf(modulators, PressureController, ModulatedVibratoDepth)};
    for (int k = 0; k < modulators.count; ++k) {
        const SoundFontModulator& m = modulators.modulators[k];
        const uint16_t controller = m.source & (IndexBits | ControllerBit);
        if ((m.destination != ModulatedModLfoPitch && m.destination != ModulatedVibratoDepth) ||
            !IsOtherMidiController(m.source))
            continue;
        const auto named = moves.others.begin() + moves.otherCount;
        // A controller may be named by several modulators, but ControllerMoveOf already sums them
        // all, so a second entry would count its moves twice.
        if (std::find_if(moves.others.begin(), named, [&](const OtherControllerMoves& other) {
                return other.controller == (controller & IndexBits);
            }) != named)
            continue;
        // The MIDI bit stays on for the lookup, which compares low bytes, while the entry stores
        // the bare index: 0xCA is looked up and 74 stored. A set filled through Replace and Add
        // cannot overrun the list, as modulators onto pitch are never of the kind judged on its
        // sum and so number at most Capacity.
        moves.others[static_cast<std::size_t>(moves.otherCount++)] = {
            controller & IndexBits, ControllerMoveOf(modulators, controller, ModulatedModLfoPitch),
            ControllerMoveOf(modulators, controller, ModulatedVibratoDepth)};
    }
    return moves;
}

// A bipolar source reaches both signs, so with any amount but 0 it would go below 0 on one side:
// 960 on a rising bipolar line starts at -960.
bool NeverLowersAttenuation(const SoundFontModulator& modulator)
{
    // A transform the standard does not define moves nothing.
    return modulator.transform != 0 || modulator.amount == 0 ||
           (modulator.amount > 0 && (modulator.source & BipolarBit) == 0);
}

AttenuatingControllers AttenuatingControllersOf(const SoundFontModulators& modulators)
{
    AttenuatingControllers found;
    for (int k = 0; k < modulators.count; ++k) {
        const SoundFontModulator& m = modulators.modulators[k];
        const uint16_t controller = m.source & (IndexBits | ControllerBit);
        const auto named = found.controllers.begin() + found.count;
        if (m.destination == ModulatedAttenuation && IsMappedController(m.source) &&
            std::find(found.controllers.begin(), named, controller) == named)
            found.controllers[static_cast<std::size_t>(found.count++)] = controller;
    }
    return found;
}
