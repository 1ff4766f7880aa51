#include "effects/filters/TwoPoleFilters.h"

#include <algorithm>
#include <cmath>
#include <iterator>
#include <numbers>

using namespace FilterDesign;

namespace {

// The resonance factor of the feedback d2 and the gain law of both two-pole
// sections.
constexpr float TwoPoleResonance = 2.687f;

double TwoPoleGain(double r) { return (1.0 - r) * double(0.55f) + double(0.45f); }

BiquadSection TwoPoleSection(const BiquadSection& prototype, double k, double r, Shift shift)
{
    SectionDesign section = TransformSection(prototype, k, 0.0f, TwoPoleResonance, r, shift);
    Normalize(&section, 1, TwoPoleGain(r), shift);
    return Store(section);
}

} // namespace

void TwoPoleDesign::Keep(const Inputs& inputs, float madeAngle, const BiquadSection& madeSection)
{
    made = true;
    kept = inputs;
    angle = madeAngle;
    section = madeSection;
}

void Lp2Filter::UpdateCoefficients(float cutoff, float resonanceValue)
{
    const TwoPoleDesign::Inputs inputs{cutoff, resonanceValue, rateFactor, prototype[0]};
    if (!design_.Matches(inputs)) {
        double r = ResonanceCurve(resonanceValue);
        double w = Warp(CutoffCurve(cutoff, rateFactor), 0.99f);
        design_.Keep(inputs, float(w),
                     TwoPoleSection(prototype[0], LowpassShift(LowpassHalfAngle * w), r, Shift::Lowpass));
    }
    angle = design_.angle;
    sections[0] = design_.section;
}

float Lp2Filter::GainCeiling(float resonanceValue)
{
    // The largest sum of impulse response magnitudes over every cutoff the
    // curve reaches (at rates from 8 to 192 kHz) and every resonance from 0
    // up to 0.05 k, k = 0 … 20, each raised by 3 % and rounded up: the sum
    // falls a little from resonance 0 to 0.1, and each entry holds the
    // largest sum up to its resonance.
    static constexpr float Ceilings[] = {2.47f, 2.47f, 2.47f, 2.48f, 2.52f, 2.59f, 2.67f,
                                         2.79f, 2.95f, 3.14f, 3.39f, 3.70f, 4.09f, 4.56f,
                                         5.14f, 5.82f, 6.59f, 7.39f, 8.14f, 8.68f, 8.88f};
    constexpr int32_t Last = int32_t(std::size(Ceilings)) - 1;
    if (!(resonanceValue >= 0.0f && resonanceValue <= 1.0f))
        return Ceilings[Last];
    return Ceilings[std::min(int32_t(std::ceil(resonanceValue * float(Last))), Last)];
}

float Lp2Filter::GainCeiling() const
{
    return resonanceModulation != nullptr ? GainCeiling(1.0f) : GainCeiling(resonance + resonanceOffset);
}

void Hp2Filter::UpdateCoefficients(float cutoff, float resonanceValue)
{
    double r = ResonanceCurve(resonanceValue);
    double w = Warp(CutoffCurve(cutoff, rateFactor), 0.92f);
    angle = float(w);
    sections[0] = TwoPoleSection(prototype[0], HighpassShift(HighpassHalfAngle * w), r, Shift::Highpass);
}

void Hp2Filter::DesignFromHertz(float cutoffHz)
{
    double fraction = double(cutoffHz) / (0.5 * double(sampleRate));
    if (!(fraction < 1.0))
        fraction = 1.0;
    double k = HighpassShift(fraction * (std::numbers::pi / 2.0) * HighpassHalfAngle);
    SectionDesign section = TransformSection(prototype[0], k, 0.0f, 0.0f, 0.0, Shift::Highpass);
    Normalize(&section, 1, 1.0, Shift::Highpass);
    sections[0] = Store(section);
}

void Bp2Filter::UpdateCoefficients(float cutoff, float)
{
    double w = Warp(CutoffCurve(cutoff, rateFactor), 0.82f);
    angle = float(w);
    double lowK = LowpassShift(LowpassHalfAngle * w);
    // The high-pass shift is pulled in by 0.99 here (not in the one-pole
    // high-pass).
    double highK = double(0.99f) * HighpassShift(HighpassHalfAngle * w);
    sections[0] = Store(TransformFirstOrder(prototype, lowK, Shift::Lowpass));
    sections[1] = Store(TransformFirstOrder(prototype, highK, Shift::Highpass));
}
