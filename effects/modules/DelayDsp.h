#pragma once
// The delay (effect type 18): a feedback delay of up to 262143 samples with a
// one-pole damping low-pass in the loop and, for two channels, a cross-feed
// ("panning") that turns it into a ping-pong delay. The distance from the
// read position forward to the write position is the delay D: a sample read
// back D samples after it entered reaches the wet output one sample later,
// through the damping low-pass, and each repeat is scaled by the feedback
// gain F. It has a dry path.

#include "effects/modules/DelayLine.h"
#include "effects/base/DspModule.h"
#include "effects/modules/RingTail.h"

class DelayDsp final : public ModuleClass<DelayDsp> {
public:
    static constexpr int32_t RingLength = 262144;

    // Stores the rate and clears the state, then allocates the rings.
    void SetSampleRate(float rate) override;
    // The damping, panning and feedback, and the other's delay, placed ahead
    // of this delay's read position: ring and states stay.
    void CopySettings(const DspObject& other) override;
    // From the slot's values (time in ms): the delay trunc(rate · time ·
    // 0.001) samples, held to 0 … 262143 (a delay of the whole ring would
    // put the write position on the read position, the shortest delay),
    // placed ahead of the read position; damping 1 − 0.7 × damping, 0.98 ×
    // feedback and the panning. Indices and coefficients only: a line
    // without memory is fine.
    void SetParameters(float time, float damping, float feedback, float panning);
    bool UsesOwnBuffers() const override { return true; }
    void SetKeepActive(bool active) override;
    bool IsActive() const override { return tail.IsActive(); }
    // n rings of 262144 samples (kept while the count stays).
    void SetChannelCount(int32_t n) override;
    void Process(int32_t row, bool replace) override;
    void ClearState() override;

    DelayLine line;
    // 1 − 0.7 × damping: 1 passes the delayed signal unfiltered.
    float dampingCoefficient = 1.0f;
    // Per channel, the low-passed delayed signal: the wet output.
    float dampingState[MaxChannels] = {};
    // F = 0.98 × feedback.
    float feedback = 0.0f;
    // P, the cross-feed 0..1 of two channels.
    float panning = 0.0f;
    RingTail tail;

private:
    void ProcessStereo(int32_t row, int32_t n);
    void ProcessChannels(int32_t row, int32_t n);
};
