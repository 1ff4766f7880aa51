#pragma once
// The stage clock of the envelopes: a 31-bit counter that adds the stage's
// increment every sample; the stage ends on the sample whose sum reaches
// 2^31. A stage of T samples gets the increment 2^31 / T, so it lasts
// ceil(2^31 / increment) samples; increment 2^31 lasts one sample and 0
// never ends on its own.

#include "dsp/src/SaturatingCast.h"

#include <cstdint>

constexpr uint32_t PhaseEnd = 0x80000000u;

// The samples a stage of that many milliseconds lasts at the rate, in
// single precision.
inline float StageSamples(float milliseconds, float rate) { return milliseconds * 0.001f * rate; }

// The whole samples of a stage: truncated, 0 for a negative or NaN count.
inline uint32_t WholeStageSamples(float samples)
{
    int32_t whole = SaturatingTruncate(samples);
    return whole > 0 ? uint32_t(whole) : 0u;
}

// The increment of a stage of that many whole samples; 0 samples last one.
inline uint32_t StageIncrement(uint32_t wholeSamples)
{
    return wholeSamples == 0 ? PhaseEnd : PhaseEnd / wholeSamples;
}

// One sample of the clock: answers true when the stage ends with it, the
// counter then restarting at 0.
inline bool AdvanceStageClock(uint32_t& phase, uint32_t increment)
{
    uint32_t sum = phase + increment;
    phase = sum >= PhaseEnd ? 0u : sum;
    return sum >= PhaseEnd;
}

// The samples a stage clock at that counter has left at that increment, the
// one that ends the stage included: ceil((2^31 − counter) / increment); an
// increment of 0 never ends (the largest count).
inline uint32_t StageSamplesLeft(uint32_t phase, uint32_t increment)
{
    if (increment == 0)
        return UINT32_MAX;
    return uint32_t((uint64_t(PhaseEnd - phase) + increment - 1) / increment);
}

// The counter at a fraction of the stage (a running phase in 0..1), held
// below 2^31.
inline uint32_t PhaseAtFraction(double fraction)
{
    int32_t counter = SaturatingTruncate(fraction * double(PhaseEnd));
    return uint32_t(counter < 0 ? 0 : counter);
}
