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

#include <cstdint>
#include <cstring>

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
    // The same inputs to the bit.
    bool Matches(const Inputs& inputs) const
    {
        static_assert(sizeof(Inputs) == 4 * sizeof(uint64_t), "the inputs are compared as they are stored");
        uint64_t a[4], b[4];
        std::memcpy(a, &kept, sizeof a);
        std::memcpy(b, &inputs, sizeof b);
        return made && ((a[0] ^ b[0]) | (a[1] ^ b[1]) | (a[2] ^ b[2]) | (a[3] ^ b[3])) == 0;
    }
    void Keep(const Inputs& inputs, float angle, const BiquadSection& section);

    bool made = false;
    Inputs kept = {};
    float angle = 0.0f;
    BiquadSection section;
};

class Lp2Filter final : public ModuleClass<Lp2Filter, TwoPoleFilterDsp> {
public:
    void UpdateCoefficients(float cutoff, float resonance) override;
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

private:
    TwoPoleDesign design_;
};

class Hp2Filter final : public ModuleClass<Hp2Filter, TwoPoleFilterDsp> {
public:
    void UpdateCoefficients(float cutoff, float resonance) override;
    // The coefficients for a corner in hertz at the sample rate, without the
    // cutoff curve, the warp and the resonance: unity gain at the Nyquist
    // frequency. The corner is held to the Nyquist frequency.
    void DesignFromHertz(float cutoffHz);
};

class Bp2Filter final : public ModuleClass<Bp2Filter, TwoSectionFilterDsp> {
public:
    void UpdateCoefficients(float cutoff, float resonance) override;
};
