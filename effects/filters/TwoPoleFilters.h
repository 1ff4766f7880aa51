#pragma once
// The two-pole filters.
//
// Lp2Filter, subtype 6 ("2-pole LP"), and Hp2Filter, subtype 7 ("2-pole
// HP"): the order-2 Butterworth prototype moved to the cutoff (warp 0.99 for
// the low-pass, 0.92 for the high-pass), its feedback d2 scaled by
// 1 + 2.687 r for the resonance r, normalised to the gain G = (1 − r) · 0.55
// + 0.45 at DC (low-pass) or at the Nyquist frequency (high-pass). At
// resonance 0 they are Butterworth filters of order 2.
//
// Bp2Filter, subtype 4 ("2-pole BP"): a first-order low-pass and a
// first-order high-pass at the same cutoff (warp 0.82) in series; zero gain
// at DC and at the Nyquist frequency. It ignores the resonance.

#include "effects/filters/FilterSections.h"

#include <bit>
#include <cstdint>

// The last design of a two-pole filter and what it was made from. The
// design depends on the cutoff, the resonance, the rate and the prototype
// alone, so a control period that asks for the last ones again (an
// envelope's hold or sustain, a steady controller) takes it as it is.
struct TwoPoleDesign {
    struct Inputs {
        float cutoff;
        float resonance;
        float rateFactor;
        BiquadSection prototype;
    };
    // The same inputs to the bit. Field by field: read back as words, the
    // inputs just stored in pieces would wait on each store.
    bool Matches(const Inputs& inputs) const
    {
        auto differ = [](float a, float b) { return std::bit_cast<uint32_t>(a) ^ std::bit_cast<uint32_t>(b); };
        const BiquadSection& p = inputs.prototype;
        const BiquadSection& q = kept.prototype;
        return made && (differ(kept.cutoff, inputs.cutoff) | differ(kept.resonance, inputs.resonance) |
                        differ(kept.rateFactor, inputs.rateFactor) | differ(q.b1, p.b1) | differ(q.b2, p.b2) |
                        differ(q.a1, p.a1) | differ(q.a2, p.a2) | differ(q.b0, p.b0)) == 0;
    }
    // Matches compares every field of the inputs: a field added here must be
    // added there.
    static_assert(sizeof(Inputs) == 8 * sizeof(float), "every input is compared");
    void Keep(const Inputs& inputs, float angle, const BiquadSection& section);

    bool made = false;
    Inputs kept = {};
    float angle = 0.0f;
    BiquadSection section;
};

// The low- and high-pass: one design of a cutoff and a resonance, made one
// update at a time or, for the updates of a planned block, two at a time in
// the lanes of a vector (the double form's result to the bit), and kept for
// an update that asks for it again.
template <FilterDesign::Shift S>
class ShiftedTwoPoleFilter : public TwoPoleFilterDsp {
public:
    void UpdateCoefficients(float cutoff, float resonance) override;
    void DesignCoefficients(const float* cutoffs, const float* resonances, int32_t count,
                            FilterCoefficients* out) override;

private:
    TwoPoleDesign design_;
};

extern template class ShiftedTwoPoleFilter<FilterDesign::Shift::Lowpass>;
extern template class ShiftedTwoPoleFilter<FilterDesign::Shift::Highpass>;

class Lp2Filter final : public ModuleClass<Lp2Filter, ShiftedTwoPoleFilter<FilterDesign::Shift::Lowpass>> {
public:
    // The largest factor by which the filter can raise the peak of a
    // signal at any cutoff, at the resonance value given or below it: the
    // sum of the magnitudes of its impulse response, at most 2.4 without
    // resonance (the cutoff at the top of its range) and 8.7 at full
    // resonance. A value outside 0..1 folds back into it through the
    // resonance curve, and gets the ceiling of them all.
    static float GainCeiling(float resonance);
    // The same for the filter as it runs: its resonance with the static
    // offset, or any resonance while the resonance is modulated.
    float GainCeiling() const override;
};

class Hp2Filter final : public ModuleClass<Hp2Filter, ShiftedTwoPoleFilter<FilterDesign::Shift::Highpass>> {
public:
    // The coefficients for a corner in hertz at the sample rate, without the
    // cutoff curve, the warp and the resonance: unity gain at the Nyquist
    // frequency. The corner is held to the Nyquist frequency.
    void DesignFromHertz(float cutoffHz);
};

class Bp2Filter final : public ModuleClass<Bp2Filter, TwoSectionFilterDsp> {
public:
    void UpdateCoefficients(float cutoff, float resonance) override;
};
