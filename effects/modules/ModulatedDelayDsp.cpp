/*
 * Sets up the rings, LFOs and tail of a modulated delay and does its fractional ring reads. A time
 * in ms becomes a whole-sample delay and a bounded depth, the delay becomes a read point lying one
 * turn up, and ReadAt masks that point back into the ring and interpolates.
 */
#include "effects/modules/ModulatedDelayDsp.h"

#include <cmath>

void ModulatedDelayDsp::SetSampleRate(float rate)
{
    DspModule::SetSampleRate(rate);
    for (SineLfo& l : lfo)
        l.SetSampleRate(rate);
    SetChannelCount(inputChannels);
}

void ModulatedDelayDsp::SetRate(float rate)
{
    DspModule::SetRate(rate);
    for (SineLfo& l : lfo)
        l.SetRate(rate);
}

void ModulatedDelayDsp::SetKeepActive(bool active)
{
    // False does nothing here: a tail already armed is left as it stands.
    if (active)
        tail.Arm(inputChannels, line.readPosition, RingLength - 1);
}

void ModulatedDelayDsp::SetChannelCount(int32_t n)
{
    DspModule::SetChannelCount(n);
    line.Allocate(inputChannels, RingLength);
}

void ModulatedDelayDsp::ClearState()
{
    DspModule::ClearState();
    line.Clear();
    tail.Clear();
}

float ModulatedDelayDsp::ReadAt(const float* ring, float q)
{
    constexpr uint32_t mask = RingLength - 1;
    // Read points are positive and far below 2^24; anything else (NaN
    // included) reads at 0.
    if (!(q >= 0.0f && q < 16777216.0f))
        q = 0.0f;
    const int32_t whole = int32_t(q);
    const float f = q - float(whole);
    const uint32_t r = uint32_t(whole);
    // Unsigned subtraction wraps, so r = 0 reads slots 4094, 4095, 0 and 1.
    const float y0 = ring[(r - 2) & mask], y1 = ring[(r - 1) & mask], y2 = ring[r & mask], y3 = ring[(r + 1) & mask];
    // At f = 0 this gives y1, and as f nears 1 it approaches y2.
    return ((f + 1.0f) * f * (f - 1.0f) * y3 - f * (f - 1.0f) * (f - 2.0f) * y0) / 6.0f +
           0.5f * (f - 2.0f) * ((f + 1.0f) * (f - 1.0f) * y1 - (f + 1.0f) * f * y2);
}

double ModulatedDelayDsp::BlockReadBase(int32_t delay) const
{
    constexpr int32_t length = RingLength;
    const int32_t d = std::clamp(delay, 0, length);
    // The added turn keeps the point positive under modulation: delay 100 at write position 50
    // gives 4096 + 4046 = 8142.
    return double(length + (length - d + line.writePosition) % length);
}

void ModulatedDelayDsp::SetPhaseFrom(int32_t to, int32_t from, double offset)
{
    lfo[to].SetPhase(WrapPhase(lfo[from].GetPhase() + offset));
}

void ModulatedDelayDsp::SetDelayAndDepth(float ms, double scaledDepth, int32_t& delay, double& depth) const
{
    const float frames = sampleRate * ms * 0.001f;
    // The range is tested before the cast, so an oversized time never overflows it and NaN gives
    // 0.
    delay = frames >= float(RingLength) ? RingLength : (frames >= 1.0f ? int32_t(frames) : 0);
    depth = std::trunc(scaledDepth) >= double(delay) ? double(delay - 1) : scaledDepth;
}

void ModulatedDelayDsp::CopyLfoSpeeds(const ModulatedDelayDsp& other)
{
    for (int32_t k = 0; k < Lfos; ++k)
        lfo[k].CopySpeed(other.lfo[k]);
}
