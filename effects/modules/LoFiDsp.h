#pragma once
// The lo-fi effect (type 8): three stages in this order, each skipped while
// its setting leaves it neutral: sample-rate reduction by sample-and-hold,
// bit-depth reduction by truncating quantisation, and added coloured noise.
//
// Bits b (0 … 1) quantise to 2^max(1, 16 b) steps per unit, truncating
// towards zero; a rate reduction d (0 … 1) holds each taken sample for
// H = max(1, rate / max(50, d · rate)) further samples (whole samples with
// integer hold); the noise, uniform in [−1, 1) through a one-pole low-pass
// (coefficient 1 − 0.9 · colour), is added at 0.075 · level. Bits or rate
// reduction at 0.99999 or more switch their stage off; a noise level below
// 0.001 adds none.
//
// The three values may be modulated on the 32-sample control grid; a
// modulated value stays below 0.9999, so modulation moves a stage but never
// switches it off. No dry path.

#include "effects/base/DspModule.h"

class LoFiDsp final : public ModuleClass<LoFiDsp> {
public:
    // The float nearest 0.99999: a stage is active below it.
    static constexpr float ActiveBelow = 0.9999899864196777f;
    // The float nearest 0.9999: modulation holds a value below it.
    static constexpr float ModulatedLimit = 0.9998999834060669f;

    // The base settings, the three values, the stage switches, the
    // whole-number hold and the noise colour; the derived quantisation, hold
    // length and noise level only while this module is not modulated.
    void CopySettings(const DspObject& other) override;
    // Clears `changed` and the three modulation offsets.
    void Reset() override;
    // While keepActive is set, the noise level in use is above 1e-7, or the
    // hold runs with a held sample above 2^-20.
    bool IsActive() const override;
    void Process(int32_t row, bool replace) override;
    // The control counter, hold counter, held samples and noise filters to
    // 0; the noise generator seeded from the millisecond tick count.
    void ClearState() override;

    // Stores the slot's values and the whole-number hold flag, then derives.
    void SetParameters(float bits, float downSample, float noiseLevel, float noiseColor, bool shIsInteger);
    // Derives the quantisation, the hold and the noise level from bits b,
    // rate reduction d and noise level v, and stores them as the current
    // values; a stage switched off keeps its derived values. The hold counter
    // restarts at the new hold length. A colour of 0 or more sets the noise
    // colour coefficient 1 − 0.9 × colour; a negative one leaves it.
    void UpdateDerivedValues(float bits, float rateReduction, float noiseLevel, float noiseColor = -1.0f);

    bool IsModulated() const
    {
        return bitsModulation != nullptr || rateModulation != nullptr || noiseModulation != nullptr || changed;
    }
    // A voice's modulation of parameter 0 (bit depth), 1 (downsampling) or
    // 2 (noise level) for the block, or none.
    void SetModulationInput(int32_t k, const float* values) override
    {
        const float** arrays[] = {&bitsModulation, &rateModulation, &noiseModulation};
        if (k >= 0 && k < 3)
            *arrays[k] = values;
    }
    float GetModulatedValue(int32_t k) const override
    {
        const float values[] = {currentBits, currentRate, currentNoise};
        return k >= 0 && k < 3 ? values[k] : 0.0f;
    }

    // 2^B and its reciprocal.
    float quantScale = 2.0f;
    float quantReciprocal = 0.5f;
    // The slot's values and their modulation arrays (one value per 32-sample
    // period of the block, or none).
    float bitsBase = 1.0f;
    const float* bitsModulation = nullptr;
    float rateBase = 1.0f;
    const float* rateModulation = nullptr;
    float noiseBase = 0.0f;
    const float* noiseModulation = nullptr;
    // The sums of the static modulation contributions.
    float bitsOffset = 0.0f;
    float rateOffset = 0.0f;
    float noiseOffset = 0.0f;
    // The values of the last derivation.
    float currentBits = 1.0f;
    float currentRate = 1.0f;
    float currentNoise = 0.0f;
    bool crushActive = false;
    bool holdActive = false;
    // In samples.
    float holdLength = 1.0f;
    float holdCounter = 0.0f;
    bool integerHold = false;
    float heldSample[MaxChannels] = {};
    float noiseState[MaxChannels] = {};
    // 1 − 0.9 · colour; colour 0.2 until set.
    float noiseColour = 0.82f;
    float noiseLevel = 0.0f;
    uint32_t noiseSeed = 0;
    // The block left the scratch row unwritten.
    bool passThrough = false;

private:
    // Runs the active stages over frames offset … offset + count − 1 of
    // every channel; false when none is active.
    bool RenderStretch(int32_t row, int32_t offset, int32_t count);
};
