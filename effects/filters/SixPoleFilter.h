#pragma once
// The six-pole low-pass, subtype 12 ("6-pole LP"): sections A, B and C from
// the three sections of an order-6 Butterworth low-pass prototype, moved to
// the cutoff (warp 0.99) by one shift, their feedback scaled for the
// resonance r (A: 0.771 and 7.786, B: 0.572 and 2.388, C: 0.149 and 0.473 on
// d1 and d2), one normalisation to G = 0.55 v + 0.45 (v = 1 − r²) shared by
// the three, run in series with the limiter (0.7) between B and C and the
// output scaled by the filter gain 0.25 v + 0.75. At resonance 0 it is a
// Butterworth low-pass of order 6.

#include "effects/filters/FilterSections.h"

class Lp6Filter final : public ModuleClass<Lp6Filter, SixPoleFilterDsp> {
public:
    void UpdateCoefficients(float cutoff, float resonance) override;
    void Filter(int32_t row, int32_t offset, int32_t count, bool replace) override;
};
