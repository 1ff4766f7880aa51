#pragma once
// The vowel filters, subtypes 14 ("vowel A") and 15 ("vowel B"): the first
// two formants of a voice as a resonant low-pass section A (first formant)
// and a resonant high-pass section B (second formant) of the four-pole
// prototype, run in parallel and summed. The cutoff control (held to 0..1,
// linear, no exponential curve) sweeps both formant corners along fixed
// lines; only the parts of the lines that grow with the cutoff follow the
// rate factor. Both sections stay resonant at resonance 0. The gain at DC
// and at the Nyquist frequency is G = (1 − sB) · 0.68 + 0.32.

#include "effects/filters/FourPoleFilters.h"

class VowelAFilter final : public ModuleClass<VowelAFilter, ParallelPairFilterDsp> {
public:
    void UpdateCoefficients(float cutoff, float resonance) override;
};

class VowelBFilter final : public ModuleClass<VowelBFilter, ParallelPairFilterDsp> {
public:
    void UpdateCoefficients(float cutoff, float resonance) override;
};
