#pragma once
// The stereo modeller (effect type 9). On two output channels it first
// changes the stereo image, then balances left against right:
// - spread (pseudo off): below the neutral 0.5 the channels are cross-fed
//   towards mono, above it each loses a part of the other (mid/side
//   widening);
// - pseudo-stereo (pseudo on): the left channel passes, the right one is
//   delayed by up to 10 ms, the delay growing with the cube of the spread;
// - pan: the channel the signal is panned towards keeps unity gain, the
//   other is attenuated linearly; the position glides by 1/1800 per frame.
// Any other output channel count passes unchanged. The spread may be
// modulated on the 32-sample control grid. No dry path.

#include "effects/base/DspModule.h"

class StereoModellerDsp final : public ModuleClass<StereoModellerDsp> {
public:
    static constexpr int32_t RingFrames = 1024;

    // The base settings, the spread and pan targets and the pseudo switch;
    // the spread itself only while this module is not modulated. The
    // current pan and the delay ring stay.
    void CopySettings(const DspObject& other) override;
    // Clears `changed` and the modulation offset.
    void Reset() override;
    void Process(int32_t row, bool replace) override;
    // Also empties the delay ring; the pan stays where it is.
    void ClearState() override;

    bool IsModulated() const { return modulationInput != nullptr || changed; }
    void SetModulationInput(int32_t k, const float* values) override
    {
        if (k == 0)
            modulationInput = values;
    }
    float GetModulatedValue(int32_t k) const override { return k == 0 ? spread : 0.0f; }

    // The spread the kernel uses, 0 … 1 (0.5 + 0.5 × the slot's −1 … 1).
    float spread = 0.5f;
    float spreadTarget = 0.5f;
    // One value per 32-sample period of the block, or none.
    const float* modulationInput = nullptr;
    float modulationOffset = 0.0f;
    // −1 fully left … +1 fully right.
    float panTarget = 0.0f;
    bool pseudo = false;
    // The current (gliding) pan position.
    float pan = 0.0f;
    // The pseudo-stereo delay of the right channel.
    float delayRing[RingFrames] = {};
    int32_t ringPosition = 0;

private:
    // The stereo and pan steps (two output channels) or the copy (any other
    // count) over one stretch of the block.
    void Render(int32_t row, int32_t offset, int32_t count);
};
