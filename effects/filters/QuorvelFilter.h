#pragma once
// The quorvel filter, subtype 16 ("quorvel"): a resonant four-pole low-pass
// of two two-pole state-variable stages in series, a soft-saturated copy of
// the output fed back into the first stage's input. The cutoff follows the
// ladder's note scale (25.96 Hz to 8372 Hz); the resonance narrows both
// dampings and raises the common limit h of the frequency coefficients,
// which are the plain angular frequency capped at h.

#include "effects/filters/FilterChannels.h"

// Per channel: the low and band states of both stages and the feedback (on
// lanes, channels side by side).
template <typename Lane>
struct QuorvelLanes {
    Lane low1, low2, band1, band2, feedback;
};
using QuorvelMemory = QuorvelLanes<float>;

class QuorvelFilter final : public ModuleClass<QuorvelFilter, ChannelMemoryFilter<QuorvelMemory>> {
public:
    QuorvelFilter() { glideCoefficient = 0.02f; }

    void SetSampleRate(float rate) override;
    // The rate and the angular step only.
    void SetRate(float rate) override;
    // Takes the coefficients, cutoff frequency, limits and angular step only
    // while this filter is neither modulated nor changed and the targets lie
    // within 1e-5; always the target and the resonance.
    void CopySettings(const DspObject& other) override;
    // keepActive, or any sample of the last block's output above 2^-20.
    bool IsActive() const override;
    // The squared magnitude of the two linear stages (feedback left out),
    // from 10 Hz to just below 20 kHz.
    void GetMagnitudeResponse(double* out, int32_t count) const override;
    void Filter(int32_t row, int32_t offset, int32_t count, bool replace) override;
    void UpdateCoefficients(float cutoff, float resonance) override;

    float g1 = 0.0f;
    float g2 = 0.0f;
    float zeta1 = 0.0f;
    // Also stage 2's input gain.
    float zeta2 = 0.0f;
    float cutoffHertz = 0.0f;
    float limit1 = 0.0f;
    float limit2 = 0.0f;
    // 6.283 / rate.
    float angularStep = 0.0f;

private:
    void UpdateFrequencies();
};
