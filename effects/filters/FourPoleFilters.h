#pragma once
// The four-pole filters: sections A and B from the two sections of an
// order-4 Butterworth low-pass prototype, their feedback scaled for the
// resonance r (A: d1 · (1 + 0.647 r), d2 · (1 + 6.294 r); B: d1 · (1 + 0.3
// r), d2 · (1 + 0.796 r)).
//
// - Lp4Filter, subtype 8 ("4-pole LP"): both low-pass (warp 0.99) in series
//   with the limiter (0.6) between them, one normalisation shared by both;
// - Hp4Filter, subtype 9 ("4-pole HP"): both high-pass (warp 0.82) in series
//   with the limiter on the input, one shared normalisation;
// - Bp4Filter, subtype 10 ("4-pole BP"): A low-pass, B high-pass (warp
//   0.82), each normalised on its own, in series with the limiter between;
// - Br4Filter, subtype 11 ("4-pole BR"): the band-pass's sections run in
//   parallel and summed, no limiter, no filter gain.
// The series types scale their output by the filter gain 0.25 v + 0.75 (v =
// 1 − r²); the normalisation gain is 0.35 v + 0.65 (band-reject: (1 − r) ·
// 0.2 + 0.8). At resonance 0 the low- and high-pass are Butterworth filters
// of order 4.

#include "effects/filters/FilterSections.h"

class Lp4Filter final : public ModuleClass<Lp4Filter, FourPoleFilterDsp> {
public:
    // Designs the sections and clears plainKernel.
    void UpdateCoefficients(float cutoff, float resonance) override;
    void Filter(int32_t row, int32_t offset, int32_t count, bool replace) override;

    // The two sections run in series without the limiter (set by the
    // surround panner on its low-frequency filter, whose sections it writes
    // itself); any coefficient update clears it.
    bool plainKernel = false;
};

class Hp4Filter final : public ModuleClass<Hp4Filter, FourPoleFilterDsp> {
public:
    void UpdateCoefficients(float cutoff, float resonance) override;
    void Filter(int32_t row, int32_t offset, int32_t count, bool replace) override;
};

class Bp4Filter final : public ModuleClass<Bp4Filter, FourPoleFilterDsp> {
public:
    void UpdateCoefficients(float cutoff, float resonance) override;
    void Filter(int32_t row, int32_t offset, int32_t count, bool replace) override;
};

// Section A a low-pass and section B a high-pass, run in parallel and
// summed (the band-reject and the vowel filters).
class ParallelPairFilterDsp : public FourPoleFilterDsp {
public:
    // The sum of the two sections, gain 1.
    void GetMagnitudeResponse(double* out, int32_t count) const override;
    void Filter(int32_t row, int32_t offset, int32_t count, bool replace) override;
};

// Sections A and B of a four-pole filter from its prototypes: A a low-pass
// by kA with the resonance term sA, B a high-pass by kB with sB, each
// normalised on its own to the gain g at its end of the band (the band-pass,
// the band-reject and the vowel filters).
void DesignLowHighPair(FourPoleFilterDsp& filter, double kA, double sA, double kB, double sB, double g);

class Br4Filter final : public ModuleClass<Br4Filter, ParallelPairFilterDsp> {
public:
    void UpdateCoefficients(float cutoff, float resonance) override;
};
