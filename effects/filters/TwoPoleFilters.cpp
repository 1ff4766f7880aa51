#include "effects/filters/TwoPoleFilters.h"

#include <algorithm>
#include <bit>
#include <cmath>
#include <iterator>
#include <numbers>

using namespace FilterDesign;

namespace {

// The resonance factor of the feedback d2 and the gain law of both two-pole
// sections.
constexpr float TwoPoleResonance = 2.687f;

template <typename T>
[[gnu::always_inline]] inline T TwoPoleGain(T r)
{
    return (1.0 - r) * double(0.55f) + double(0.45f);
}

template <typename T>
[[gnu::always_inline]] inline SectionDesignOf<T> TwoPoleSectionDesign(const BiquadSection& prototype, T k, T r,
                                                                       Shift shift)
{
    SectionDesignOf<T> section = TransformSection<T>(prototype, k, 0.0f, TwoPoleResonance, r, shift);
    Normalize<T>(&section, 1, TwoPoleGain(r), shift);
    return section;
}

// The design of a cutoff and a resonance (the lanes hold floats as
// doubles): the section, and the warped angle as the answer. The low-pass
// warps by 0.99, the high-pass by 0.92.
template <Shift S, typename T>
[[gnu::always_inline]] inline T ShiftedDesign(const BiquadSection& prototype, T cutoff, T resonanceValue,
                                              float rateFactor, SectionDesignOf<T>& section)
{
    T r = ResonanceCurve<T>(resonanceValue);
    if constexpr (S == Shift::Lowpass) {
        T w = Warp<T>(CutoffCurve<T>(cutoff, rateFactor), 0.99f);
        section = TwoPoleSectionDesign<T>(prototype, LowpassShift<T>(LowpassHalfAngle * w), r, S);
        return w;
    } else {
        T w = Warp<T>(CutoffCurve<T>(cutoff, rateFactor), 0.92f);
        section = TwoPoleSectionDesign<T>(prototype, HighpassShift<T>(HighpassHalfAngle * w), r, S);
        return w;
    }
}

bool SameBits(float a, float b) { return std::bit_cast<uint32_t>(a) == std::bit_cast<uint32_t>(b); }

} // namespace

void TwoPoleDesign::Keep(const Inputs& inputs, float madeAngle, const BiquadSection& madeSection)
{
    made = true;
    kept = inputs;
    angle = madeAngle;
    section = madeSection;
}

template <Shift S>
void ShiftedTwoPoleFilter<S>::UpdateCoefficients(float cutoff, float resonanceValue)
{
    const TwoPoleDesign::Inputs inputs{cutoff, resonanceValue, rateFactor, prototype[0]};
    if (!design_.Matches(inputs)) {
        SectionDesign section;
        const double w = ShiftedDesign<S, double>(prototype[0], cutoff, resonanceValue, rateFactor, section);
        design_.Keep(inputs, float(w), Store(section));
    }
    angle = design_.angle;
    sections[0] = design_.section;
}

template <Shift S>
void ShiftedTwoPoleFilter<S>::DesignCoefficients(const float* cutoffs, const float* resonances, int32_t count,
                                                 FilterCoefficients* out)
{
    count = std::clamp(count, 0, FilterPlan::MaxDesigns);
    if (count == 0)
        return;
    // The update each takes its design from: its own, or, when it repeats
    // the inputs of the one before, that one's (−1: the design kept).
    int32_t from[FilterPlan::MaxDesigns];
    int32_t fresh[FilterPlan::MaxDesigns];
    int32_t freshCount = 0;
    for (int32_t i = 0; i < count; ++i) {
        const bool repeats =
            i == 0 ? design_.Matches({cutoffs[0], resonances[0], rateFactor, prototype[0]})
                   : SameBits(cutoffs[i], cutoffs[i - 1]) && SameBits(resonances[i], resonances[i - 1]);
        from[i] = !repeats ? i : i == 0 ? -1 : from[i - 1];
        if (!repeats)
            fresh[freshCount++] = i;
    }
    // The fresh designs two at a time (an odd one out in both lanes), each
    // into its update's place.
    float angles[FilterPlan::MaxDesigns];
    for (int32_t f = 0; f < freshCount; f += 2) {
        const int32_t a = fresh[f];
        const int32_t b = fresh[std::min(f + 1, freshCount - 1)];
        SectionDesignOf<DoubleLanes> section;
        const DoubleLanes w =
            ShiftedDesign<S, DoubleLanes>(prototype[0], DoubleLanes{cutoffs[a], cutoffs[b]},
                                          DoubleLanes{resonances[a], resonances[b]}, rateFactor, section);
        angles[a] = float(w[0]);
        sections[0] = Store(LaneOf(section, 0));
        SaveSections(out[a]);
        angles[b] = float(w[1]);
        sections[0] = Store(LaneOf(section, 1));
        SaveSections(out[b]);
    }
    // The repeats, from the design kept or the update they repeat.
    sections[0] = design_.section;
    for (int32_t i = 0; i < count; ++i)
        if (from[i] < 0)
            SaveSections(out[i]);
        else if (from[i] != i)
            out[i] = out[from[i]];
    const int32_t last = count - 1;
    if (from[last] >= 0) {
        LoadSections(out[last]);
        design_.Keep({cutoffs[last], resonances[last], rateFactor, prototype[0]}, angles[from[last]], sections[0]);
    }
    angle = design_.angle;
}

template class ShiftedTwoPoleFilter<Shift::Lowpass>;
template class ShiftedTwoPoleFilter<Shift::Highpass>;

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
