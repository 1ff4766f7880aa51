#pragma once
// The flanger (effect type 15): each channel reads its ring at a point that a
// sine LFO moves around the base delay d ("colour"); the value read is the
// wet output and goes back into the ring inverted and scaled by the
// feedback gain. At depth 0 the wet path is z^−(d+1)/(1 + F·z^−(d+1)). Odd
// channels' LFO leads the even channels' by the phase offset; lfo 2 and 3
// are not used. It has a dry path.

#include "effects/modules/ModulatedDelayDsp.h"

class FlangerDsp final : public ModuleClass<FlangerDsp, ModulatedDelayDsp> {
public:
    // The phase offset, delay, depth, feedback and LFO speeds; then lfo 1
    // leads lfo 0 by the offset. Ring and LFO positions stay.
    void CopySettings(const DspObject& other) override;
    // From the slot's values (speed in Hz): the delay for the colour time
    // (ms), the depth 50 × depth samples, lfo 0 and 1's speed, 0.95 ×
    // feedback and 0.25 × phase, by which lfo 1 is placed ahead of lfo 0.
    void SetParameters(float color, float depth, float speed, float phase, float feedback);
    bool UsesOwnBuffers() const override { return true; }
    void Process(int32_t row, bool replace) override;

    // F = 0.95 × feedback.
    float feedback = 0.0f;
    // In LFO cycles, 0.25 × phase.
    float phaseOffset = 0.0f;
    int32_t baseDelay = 0;
    // D, samples.
    double depth = 0.0;
};
