/*
 * Narrows, scales and low-passes the input in place, then sends it through a pre-delay, parallel
 * combs and serial allpasses into scratch. All rings are read at ringPosition, and a delay is
 * simply how far a line's write position lies ahead of it. Whatever moves ringPosition must
 * therefore move the write positions too: Reverberate advances them together, while ClearState and
 * PlaceTaps set them afresh. The tail markers are ring positions as well, and they decide how long
 * the effect stays active.
 */
#include "effects/modules/ReverbDsp.h"

#include "dsp/src/SaturatingCast.h"

#include <algorithm>
#include <cmath>
#include <iterator>

namespace {

// The allpass, then the comb delays in milliseconds at channel 0.
constexpr double TapMilliseconds[ReverbDsp::Allpasses + ReverbDsp::Combs] = {
    12.607709750566894, 10.0, 7.732426303854876, 5.1020408163265305, 25.306122448979593, 26.93877551020408,
    28.95691609977324,  30.74829931972789, 32.244897959183675, 33.80952380952381, 35.30612244897959,
    36.666666666666664};
// What each further channel adds.
constexpr double ChannelSpread = 0.5215419501133787;
// A channel is heard while its block's running sum passes this.
constexpr float Audible = 13.0f / 65536.0f;
constexpr float Denormal = 1e-28f;
// The ring length is a power of two, so an AND with this wraps a position in either direction:
// 8192 becomes 0 and −1 becomes 8191.
constexpr int32_t Mask = ReverbDsp::RingLength - 1;

float Magnitude(float v) { return v < 0.0f ? -v : v; }

}

int32_t ReverbDsp::TapDelay(int32_t tap, int32_t channel, float rate)
{
    double spread = 0.0;
    for (int32_t ch = 0; ch < channel; ++ch)
        spread += ChannelSpread;
    // Truncated to whole samples: at 48 kHz the first allpass gets 605 samples on channel 0 and
    // 630 on channel 1.
    const int32_t d = SaturatingTruncate((TapMilliseconds[tap] + spread) * (double(rate) * 0.001));
    // A ring of 8192 holds at most 8191 samples of delay.
    return std::clamp(d, 0, Mask);
}

void ReverbDsp::SetSampleRate(float rate)
{
    DspModule::SetSampleRate(rate);
    inputFilter.SetSampleRate(rate);
    SetChannelCount(inputChannels);
}

void ReverbDsp::SetParameters(float preDelay, float roomsize, float color, float stereo, float filter)
{
    combFeedback = 0.3f * roomsize + 0.65f;
    allpassCoefficient = 0.5f;
    damping = 1.0f - 0.35f * (1.0f - color);
    stereoWidth = 0.5f + 0.5f * stereo;
    const double frames = std::trunc(double(sampleRate) * double(preDelay) * 0.001);
    // The limits are tested in double, before the cast, because converting an out-of-range value
    // to int32_t is undefined. A negative or NaN time fails both tests and gives 0; 10 ms at 48
    // kHz gives 480.
    const int32_t n = frames >= double(Mask) ? Mask : (frames >= 1.0 ? int32_t(frames) : 0);
    preDelayLine.writePosition = (n + ringPosition) & Mask;
    inputFilter.SetCutoffAndResonance(float(0.25 + 0.75 * (1.0 - double(filter))), 0.0f);
    inputFilter.currentCutoff = inputFilter.targetCutoff;
}

void ReverbDsp::SetRate(float rate)
{
    DspModule::SetRate(rate);
    inputFilter.SetRate(rate);
    PlaceTaps();
}

void ReverbDsp::CopySettings(const DspObject& other)
{
    DspModule::CopySettings(other);
    const auto* reverb = dynamic_cast<const ReverbDsp*>(&other);
    if (reverb == nullptr)
        return;
    combFeedback = reverb->combFeedback;
    damping = reverb->damping;
    stereoWidth = reverb->stereoWidth;
    // The pre-delay travels as a distance, since the two ring positions differ. A write position
    // of 10 with a ring position of 8100 gives −8090 & 8191 = 102 samples.
    const int32_t preDelay = (reverb->preDelayLine.writePosition - reverb->ringPosition) & Mask;
    preDelayLine.writePosition = (ringPosition + preDelay) & Mask;
    inputFilter.CopySettings(reverb->inputFilter);
}

void ReverbDsp::SetScratchMemory(float* base)
{
    DspModule::SetScratchMemory(base);
    inputFilter.SetScratchMemory(base);
}

void ReverbDsp::SetKeepActive(bool active)
{
    // Switching off does nothing here: the tail armed earlier runs out by itself after one silent
    // turn of the ring.
    if (active)
        tail.Arm(inputChannels, ringPosition, Mask);
}

void ReverbDsp::SetChannelCount(int32_t n)
{
    DspModule::SetChannelCount(n);
    // Must be tested before the Allocate calls below, which change what it looks at. Kept rings
    // hold signal that belongs to the present taps, so those stay.
    const bool kept = HasRings() && combLine[0].channelCount == inputChannels;
    for (DelayLine& line : allpassLine)
        line.Allocate(inputChannels, RingLength);
    for (DelayLine& line : combLine)
        line.Allocate(inputChannels, RingLength);
    preDelayLine.Allocate(inputChannels, RingLength);
    if (!kept)
        PlaceTaps();
}

void ReverbDsp::PlaceTaps()
{
    for (int32_t ch = 0; ch < MaxChannels; ++ch) {
        for (int32_t j = 0; j < Allpasses; ++j)
            allpassWrite[j][ch] = (ringPosition + TapDelay(j, ch, sampleRate)) & Mask;
        for (int32_t j = 0; j < Combs; ++j)
            combWrite[j][ch] = (ringPosition + TapDelay(Allpasses + j, ch, sampleRate)) & Mask;
    }
}

void ReverbDsp::ClearState()
{
    DspModule::ClearState();
    inputFilter.ClearState();
    // A state clear keeps the pre-delay time.
    const int32_t preDelay = (preDelayLine.writePosition - ringPosition) & Mask;
    // Has to come after the pre-delay is measured and before PlaceTaps, which counts every tap
    // from the ring position.
    ringPosition = 0;
    preDelayLine.writePosition = preDelay;
    tail.Clear();
    PlaceTaps();
    for (auto& states : combState)
        std::fill(std::begin(states), std::end(states), 0.0f);
    // The owner clears the state to silence the tail (the engine does when it
    // suspends): rings left full would replay the old tail at the new
    // positions.
    for (DelayLine& line : allpassLine)
        line.Clear();
    for (DelayLine& line : combLine)
        line.Clear();
    preDelayLine.Clear();
}

bool ReverbDsp::HasRings() const
{
    bool all = preDelayLine.HasRing();
    for (const DelayLine& line : allpassLine)
        all = all && line.HasRing();
    for (const DelayLine& line : combLine)
        all = all && line.HasRing();
    return all;
}

void ReverbDsp::Process(int32_t row, bool replace)
{
    const int32_t n = blockLength;
    // The steps below overwrite the input buffers, so the dry signal has to be dealt with first.
    WriteDry(row, n, replace, false);
    const int32_t channels = std::min(inputChannels, combLine[0].channelCount);
    if (!HasRings()) {
        // No rings to reverberate in: silence, and nothing left to ring out.
        for (int32_t ch = 0; ch < inputChannels; ++ch)
            std::fill(scratch[row][ch], scratch[row][ch] + n, 0.0f);
        tail.Clear();
        WriteOutput(row, n, replace, false);
        return;
    }
    if (channels > 1) {
        // Towards mono: each channel keeps 1 − s of itself and takes s of
        // the average.
        const float r = 1.0f / float(channels);
        // Chosen so that each channel ends up with exactly the stereo width as its own share, the
        // average containing the channel too. Two channels at width 0.75 give s = 0.5, hence 0.75
        // of itself and 0.25 of the other; width 0.5 gives s = 1, full mono.
        const float s = (1.0f - stereoWidth) / (float(channels - 1) * r);
        if (s > 1e-12f) {
            float* mono = auxScratch[row];
            std::fill(mono, mono + n, 0.0f);
            for (int32_t ch = 0; ch < channels; ++ch)
                for (int32_t i = 0; i < n; ++i)
                    mono[i] += input[ch][i] * r;
            for (int32_t ch = 0; ch < channels; ++ch)
                for (int32_t i = 0; i < n; ++i)
                    input[ch][i] = input[ch][i] * (1.0f - s) + mono[i] * s;
        }
    }
    // Makes room for the build-up in the combs: at feedback 0.95 each has a gain of 20 for a
    // constant input, so eight of them reach 160, or 2.4 after this scaling.
    for (int32_t ch = 0; ch < channels; ++ch)
        for (int32_t i = 0; i < n; ++i)
            input[ch][i] *= 0.015f;
    for (int32_t ch = 0; ch < channels; ++ch) {
        inputFilter.SetInput(input[ch], ch);
        inputFilter.SetOutput(input[ch], ch);
    }
    inputFilter.SetBlockLength(n);
    inputFilter.SetChannelCount(channels);
    inputFilter.Process(row, true);
    Reverberate(row, n, channels);
    WriteOutput(row, n, replace, false);
}

void ReverbDsp::Reverberate(int32_t row, int32_t n, int32_t channels)
{
    const float f = combFeedback;
    const float g = allpassCoefficient;
    const float c = damping;
    const float keep = 1.0f - c;
    const int32_t p0 = ringPosition;
    const int32_t q0 = preDelayLine.writePosition;
    // Every channel starts from the same p0 and q0, so the shared positions may advance only after
    // the last channel.
    for (int32_t ch = 0; ch < channels; ++ch) {
        const float* in = input[ch];
        float* out = scratch[row][ch];
        float* pre = preDelayLine.channel[ch];
        float* comb[Combs];
        float* ap[Allpasses];
        int32_t w[Combs], v[Allpasses];
        float z[Combs];
        for (int32_t j = 0; j < Combs; ++j) {
            comb[j] = combLine[j].channel[ch];
            w[j] = combWrite[j][ch];
            z[j] = combState[ch][j];
        }
        for (int32_t k = 0; k < Allpasses; ++k) {
            ap[k] = allpassLine[k].channel[ch];
            v[k] = allpassWrite[k][ch];
        }
        int32_t p = p0, q = q0, loud = -1;
        float a = 0.0f;
        for (int32_t i = 0; i < n; ++i) {
            // Written before the read below, so that a pre-delay of 0, where q equals p, passes
            // the current sample straight through.
            pre[q] = in[i];
            const float x = pre[p];
            a += Magnitude(x);
            q = (q + 1) & Mask;
            // One-pole low-pass on the comb's output. With damping at 1, keep is 0 and the
            // feedback is unfiltered; a lower value dulls each repeat further.
            for (int32_t j = 0; j < Combs; ++j)
                z[j] = (z[j] * keep + Denormal) + c * comb[j][p];
            for (int32_t j = 0; j < Combs; ++j) {
                comb[j][w[j]] = z[j] * f + x;
                w[j] = (w[j] + 1) & Mask;
            }
            float sum = 0.0f, heard = 0.0f;
            for (int32_t j = 0; j < Combs; ++j) {
                sum += comb[j][p];
                heard += Magnitude(comb[j][p]);
            }
            a += heard;
            float u = sum;
            for (int32_t k = 0; k < Allpasses; ++k) {
                const float b = ap[k][p];
                a += Magnitude(b);
                // With g = 0.5 and an empty ring, an input of 1 gives −0.5 now and stores 0.75,
                // which comes out one delay later.
                const float y = u * -g + b;
                ap[k][v[k]] = u + g * y;
                u = y;
            }
            for (int32_t k = 0; k < Allpasses; ++k)
                v[k] = (v[k] + 1) & Mask;
            out[i] = u;
            // The sum never falls within a block, so once it passes the threshold every later
            // position counts as loud and the marker lands on the block's last sample.
            loud = a > Audible ? p : loud;
            p = (p + 1) & Mask;
        }
        tail.ObserveRun(ch, p0, n, loud, Mask);
        for (int32_t j = 0; j < Combs; ++j) {
            combWrite[j][ch] = w[j];
            combState[ch][j] = z[j];
        }
        for (int32_t k = 0; k < Allpasses; ++k)
            allpassWrite[k][ch] = v[k];
    }
    ringPosition = (p0 + n) & Mask;
    preDelayLine.writePosition = (q0 + n) & Mask;
}
