#pragma once
// The phaser filter, subtype 13 ("phaser"): four identical first-order
// all-pass stages (a − z⁻¹) / (1 − a z⁻¹) in series with feedback φ from the
// last stage to the input, mixed half and half with the dry input, so that
// notches fall where the chain turns the phase by odd multiples of 180°.
// The cutoff moves the notches through a (0.9608 … 0.4815, the same notches
// in samples at every rate); the resonance sets φ = 0.85 r. The gain at DC
// and at the Nyquist frequency is 0.5 + 0.5 / (1 − φ).

#include "effects/filters/FilterChannels.h"
#include "effects/filters/FilterDesign.h"

// Per channel: the previous input of each stage, then its previous output
// (the last one also the feedback source).
struct PhaserMemory {
    float x[4];
    float y[4];
};

class PhaserFilter final : public ModuleClass<PhaserFilter, ChannelMemoryFilter<PhaserMemory>> {
public:
    void SetSampleRate(float rate) override;
    // Takes a and φ only while this filter is neither modulated nor changed
    // and the targets lie within 1e-5; always the target and the resonance.
    void CopySettings(const DspObject& other) override;
    // keepActive, or any memory value of a channel below inputChannels above
    // 2^-20.
    bool IsActive() const override;
    // An illustrative curve, not the filter's magnitude: ripples centred on
    // 2, more of them with more cutoff, deeper with more resonance.
    void GetMagnitudeResponse(double* out, int32_t count) const override;
    void Filter(int32_t row, int32_t offset, int32_t count, bool replace) override;
    void UpdateCoefficients(float cutoff, float resonance) override;

    float allpass = 0.0f;
    // 0 … 0.85.
    float feedback = 0.0f;
};
