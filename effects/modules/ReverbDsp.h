#pragma once
// The reverb (effect type 17): per channel a pre-delay, eight parallel comb
// filters with a one-pole low-pass in their feedback and four allpass
// filters in series, all on 8192-sample rings read at one common ring
// position. Before the reverberator the input is narrowed towards mono by
// the stereo width, scaled by 0.015 and low-passed by a two-pole filter.
// Every further channel's delays are 23 samples (at 44.1 kHz) longer than
// the previous channel's. It has a dry path; its output level is three times
// the slot's.
//
// A comb of delay d is c[t] = v[t − d], z[t] = (1 − C)·z[t − 1] + C·c[t],
// v[t] = x[t] + F·z[t]; an allpass is (−g + z^−d)/(1 − g·z^−d), g = 0.5.

#include "effects/modules/DelayLine.h"
#include "effects/base/DspModule.h"
#include "effects/modules/RingTail.h"
#include "effects/filters/TwoPoleFilters.h"

class ReverbDsp final : public ModuleClass<ReverbDsp> {
public:
    static constexpr int32_t RingLength = 8192;
    static constexpr int32_t Allpasses = 4;
    static constexpr int32_t Combs = 8;

    // The delay of allpass j (0..3) or comb j (4..11) on a channel at a rate,
    // held at 8191 samples.
    static int32_t TapDelay(int32_t tap, int32_t channel, float rate);

    // Stores the rate and clears the state (the delays follow the rate), then
    // the input filter's rate, then allocates the rings.
    void SetSampleRate(float rate) override;
    // The rate, the input filter's rate and the taps placed for it; rings,
    // states and pre-delay stay.
    void SetRate(float rate) override;
    // F, C, W, the other's pre-delay ahead of this ring position and the
    // input filter's settings: rings, taps, states and tail stay.
    void CopySettings(const DspObject& other) override;
    // From the slot's values: F, C and W, the pre-delay trunc(rate · ms ·
    // 0.001) held to 0 … 8191 ahead of the ring position (the whole ring
    // would be no delay at all), and the input filter at cutoff 0.25 + 0.75
    // × (1 − filter), resonance 0, reached at once.
    void SetParameters(float preDelay, float roomsize, float color, float stereo, float filter);
    bool UsesOwnBuffers() const override { return true; }
    void SetScratchMemory(float* base) override;
    void SetKeepActive(bool active) override;
    bool IsActive() const override { return tail.IsActive(); }
    // n rings of 8192 samples per line (kept while the count stays); rings
    // made anew start with every channel's taps at its tuned delays.
    void SetChannelCount(int32_t n) override;
    void Process(int32_t row, bool replace) override;
    // Ring position 0 and every tap at its tuned delay; every ring and the
    // comb states zeroed, the pre-delay time kept.
    void ClearState() override;
    void SetOutputGain(float level) override { outLevel = 3.0f * level; }

    DelayLine allpassLine[Allpasses];
    DelayLine combLine[Combs];
    // Its write position is the pre-delay's.
    DelayLine preDelayLine;
    int32_t ringPosition = 0;
    // Per tap and channel, where that channel's ring is written: always
    // (ringPosition + delay) AND 8191.
    int32_t allpassWrite[Allpasses][MaxChannels] = {};
    int32_t combWrite[Combs][MaxChannels] = {};
    float combState[MaxChannels][Combs] = {};
    // F = 0.65 + 0.3 × roomsize.
    float combFeedback = 0.65f;
    float allpassCoefficient = 0.5f;
    // C = 1 − 0.35 × (1 − colour).
    float damping = 1.0f;
    // W = 0.5 + 0.5 × stereo.
    float stereoWidth = 1.0f;
    Lp2Filter inputFilter;
    RingTail tail;

private:
    void PlaceTaps();
    bool HasRings() const;
    void Reverberate(int32_t row, int32_t n, int32_t channels);
};
