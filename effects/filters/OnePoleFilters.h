#pragma once
// The one-pole filters, subtypes 2 ("1-pole LP") and 3 ("1-pole HP"): one
// first-order section per channel without resonance. The low-pass is
// warped by 0.99 and has unity gain at DC, its zero at the Nyquist
// frequency; the high-pass is warped by 0.82 and has unity gain at the
// Nyquist frequency, its zero at DC. Their −3 dB points lie near g · W ·
// Nyquist (W = 0.99 · 0.99878 and 0.82 · 0.99713, g the cutoff curve).

#include "effects/filters/FilterSections.h"

class Lp1Filter final : public ModuleClass<Lp1Filter, OnePoleFilterDsp> {
public:
    // The resonance is ignored.
    void UpdateCoefficients(float cutoff, float resonance) override;
};

class Hp1Filter final : public ModuleClass<Hp1Filter, OnePoleFilterDsp> {
public:
    void UpdateCoefficients(float cutoff, float resonance) override;
};
