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

class Lp2Filter final : public ModuleClass<Lp2Filter, TwoPoleFilterDsp> {
public:
    void UpdateCoefficients(float cutoff, float resonance) override;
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
