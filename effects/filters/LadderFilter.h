#pragma once
// The ladder filter, subtype 17 ("4-stage ladder"): a resonant four-pole
// low-pass of four saturating one-pole stages with feedback from the last
// stage to the input, run as two half-steps per sample (the first fed with
// the mean of the previous and the current input). Each stage is y[n] =
// d·y[n−1] + a·(u[n] + 0.3·u[n−1]) with a = G / 1.3, d = 1 − G (unity gain at
// DC), its output through σ(y) = (1 − 0.01|y|)·y, pinned at ±25 beyond ±50.
// The cutoff value 0..1 is the note 20..120 (25.96 Hz to 8372 Hz at every
// rate); the resonance gives the feedback K = 4 r.

#include "effects/filters/FilterChannels.h"

// The note 20 + 100 c (c held to 0..1) in hertz, from the exponential table
// at five steps per semitone.
float NoteFrequency(float cutoff);

// Per channel: the previous input, the four stage memories and the feedback
// carried to the next sample (on lanes, channels side by side).
template <typename Lane>
struct LadderLanes {
    Lane previous, s1, s2, s3, s4, feedback;
};
using LadderMemory = LadderLanes<float>;

class LadderFilter final : public ModuleClass<LadderFilter, ChannelMemoryFilter<LadderMemory>> {
public:
    LadderFilter() { glideCoefficient = 0.02f; }

    void SetSampleRate(float rate) override;
    // The rate and the angular step only.
    void SetRate(float rate) override;
    // Takes G, K and the angular step only while this filter is neither
    // modulated nor changed and the targets lie within 1e-5; always the
    // target and the resonance.
    void CopySettings(const DspObject& other) override;
    // keepActive, or any sample of the last block's output above 2^-20.
    bool IsActive() const override;
    // |1 / ((1 + jx)⁴ + K)|², x = ω / G, from 10 Hz to just below 20 kHz.
    void GetMagnitudeResponse(double* out, int32_t count) const override;
    void Filter(int32_t row, int32_t offset, int32_t count, bool replace) override;
    void UpdateCoefficients(float cutoff, float resonance) override;

    // 0 … 0.785.
    float cutoffCoefficient = 0.0f;
    // 0 … 4.
    float feedbackAmount = 0.0f;
    // 6.283 / rate.
    float angularStep = 0.0f;
};
