#pragma once
// The chorus (effect type 16): each channel is the sum of two modulated taps
// of its ring, a first voice around the base delay d and a second around
// d/2, each through a one-pole smoother (pole 0.05). Odd channels' LFOs lead
// the even channels' by the phase offset. No feedback; it has a dry path.

#include "effects/modules/ModulatedDelayDsp.h"

// The smoothers move by keep × state + pole × tap, the state on a chain of
// one multiply and add so that the loop is not held up by it; the plain and
// vector forms share these constants and that order.
inline constexpr float ChorusPole = 0.95f;
inline constexpr float ChorusKeep = 1.0f - ChorusPole;

class ChorusDsp final : public ModuleClass<ChorusDsp, ModulatedDelayDsp> {
public:
    // The phase offset, delays, depth and LFO speeds; then lfo 1 leads lfo 0
    // by the offset, lfo 2 moves 0.015 of a cycle on and lfo 3 leads it by
    // the offset. Ring, smoothers and LFO positions stay.
    void CopySettings(const DspObject& other) override;
    // From the slot's values (speed in Hz): the delays for the delay time,
    // the depth 75 × depth samples, every LFO's speed and 0.25 × phase as
    // the offset; then the LFOs placed as CopySettings places them.
    void SetParameters(float delayTime, float depth, float speed, float phase);
    bool UsesOwnBuffers() const override { return true; }
    void Process(int32_t row, bool replace) override;
    // The base's, then the smoothers zeroed.
    void ClearState() override;

    // In LFO cycles, 0.25 × phase.
    float phaseOffset = 0.0f;
    int32_t baseDelay = 0;
    int32_t halfDelay = 0;
    // Channel ch's first voice uses entry ch, its second inputChannels + ch.
    float smoothing[2 * MaxChannels] = {};
    // D, samples.
    double depth = 0.0;

private:
    // The ring slot of the block's last input sample above 2^-16 in
    // magnitude (the block's first sample at slot w0), or -1: the chorus
    // writes its input into the ring unchanged, so the tail tracker's loud
    // slot comes from the input alone, without a test per sample in the
    // kernels.
    static int32_t LastAudibleSlot(const float* in, int32_t n, int32_t w0);
    // The kernel's vector form for channels ch0 and ch0 + 1 (SseAvailable);
    // the same results as the plain form.
    void ProcessPairSse(int32_t row, int32_t ch0, int32_t n, int32_t w0, double first, double second);
};
