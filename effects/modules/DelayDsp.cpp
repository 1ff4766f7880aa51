/*
 * Runs each input channel through its ring block by block and leaves the low-passed repeats in a
 * scratch row for the output stage. Process writes the dry signal, then renders a cross-fed pair
 * or independent channels. The gap between the two ring positions alone encodes the delay, so new
 * parameters and copied settings move the write position and leave the read position running. What
 * is read from the rings tells the tail whether the effect still sounds.
 */
#include "effects/modules/DelayDsp.h"

#include <algorithm>
#include <cmath>
#include <iterator>

namespace {

// What the tail tracker hears as sound.
constexpr float Audible = 1.52587890625e-05f;
constexpr float Denormal = 1e-28f;

float Magnitude(float v) { return v < 0.0f ? -v : v; }

}

void DelayDsp::SetSampleRate(float rate)
{
    DspModule::SetSampleRate(rate);
    SetChannelCount(inputChannels);
}

void DelayDsp::SetParameters(float time, float damping, float feedbackValue, float panningValue)
{
    const double frames = std::trunc(double(sampleRate) * double(time) * 0.001);
    // The comparisons run in double before the cast, so a huge time cannot overflow the integer.
    // At 48000 Hz, 500 ms gives 24000 frames, while 10 s gives 480000 and is held to 262143.
    const int32_t n = frames >= double(RingLength - 1) ? RingLength - 1 : (frames >= 1.0 ? int32_t(frames) : 0);
    // The mask wraps past the ring's end: read position 262000 with a delay of 1000 gives 263000,
    // which becomes 856.
    line.writePosition = (line.readPosition + n) & (RingLength - 1);
    dampingCoefficient = 1.0f - 0.7f * damping;
    feedback = 0.98f * feedbackValue;
    panning = panningValue;
}

void DelayDsp::CopySettings(const DspObject& other)
{
    DspModule::CopySettings(other);
    const auto* delay = dynamic_cast<const DelayDsp*>(&other);
    if (delay == nullptr)
        return;
    dampingCoefficient = delay->dampingCoefficient;
    panning = delay->panning;
    feedback = delay->feedback;
    // Masking a negative difference still yields the forward distance: write 100 and read 262100
    // give 144.
    const int32_t distance = (delay->line.writePosition - delay->line.readPosition) & (RingLength - 1);
    line.writePosition = (distance + line.readPosition) & (RingLength - 1);
}

void DelayDsp::SetKeepActive(bool active)
{
    if (active)
        tail.Arm(inputChannels, line.readPosition, RingLength - 1);
}

void DelayDsp::SetChannelCount(int32_t n)
{
    DspModule::SetChannelCount(n);
    line.Allocate(inputChannels, RingLength);
}

void DelayDsp::ClearState()
{
    DspModule::ClearState();
    line.Clear();
    tail.Clear();
    std::fill(std::begin(dampingState), std::end(dampingState), 0.0f);
}

void DelayDsp::Process(int32_t row, bool replace)
{
    const int32_t n = blockLength;
    WriteDry(row, n, replace, false);
    const int32_t channels = std::min(inputChannels, line.channelCount);
    if (!line.HasRing()) {
        // No ring to delay through: silence, and nothing left to ring out.
        for (int32_t ch = 0; ch < inputChannels; ++ch)
            std::fill(scratch[row][ch], scratch[row][ch] + n, 0.0f);
        tail.Clear();
    } else if (channels == 2) {
        ProcessStereo(row, n);
    } else if (channels > 0) {
        ProcessChannels(row, n);
    }
    WriteOutput(row, n, replace, false);
}

void DelayDsp::ProcessStereo(int32_t row, int32_t n)
{
    const float f = feedback;
    // The two gains share F: a stays on its own side, b crosses over. With F 0.5, panning 1 and no
    // damping, a left impulse of 1 enters ring 0 as 0.5, ring 1 as 0.25, then ring 0 again as
    // 0.125; the right input is muted.
    const float a = f * (1.0f - panning);
    const float b = f * panning;
    const float d = dampingCoefficient;
    // The damping filter's state moves by one multiply and add per frame,
    // the rest of its step kept off that chain: the loop runs at the speed
    // of the chain.
    const float keep = 1.0f - d;
    const int32_t mask = RingLength - 1;
    float* ring0 = line.channel[0];
    float* ring1 = line.channel[1];
    const float* in0 = input[0];
    const float* in1 = input[1];
    float* o0 = scratch[row][0];
    float* o1 = scratch[row][1];
    float s0 = dampingState[0], s1 = dampingState[1];
    const int32_t r0 = line.readPosition;
    int32_t w = line.writePosition, r = r0;
    int32_t loud0 = -1, loud1 = -1;
    for (int32_t i = 0; i < n; ++i) {
        float v0 = f * in0[i];
        float v1 = a * in1[i];
        o0[i] = s0;
        o1[i] = s1;
        v0 = v0 + a * s0;
        v1 = v1 + a * s1;
        // Both writes come before the reads below: at delay 0, w equals r and the read must find
        // this frame's sample, not one from a whole ring ago.
        ring0[w] = v0 + b * s1;
        ring1[w] = v1 + b * s0;
        const float x0 = ring0[r], x1 = ring1[r];
        // On silence the state settles near 1e-28 / d instead of sinking into denormal floats,
        // which are slow to compute with.
        s0 = s0 * keep + (x0 * d + Denormal);
        s1 = s1 * keep + (x1 * d + Denormal);
        // Keeps the ring index of the last audible sample read, or -1 if the block had none.
        loud0 = Magnitude(x0) > Audible ? r : loud0;
        loud1 = Magnitude(x1) > Audible ? r : loud1;
        w = (w + 1) & mask;
        r = (r + 1) & mask;
    }
    tail.ObserveRun(0, r0, n, loud0, mask);
    tail.ObserveRun(1, r0, n, loud1, mask);
    dampingState[0] = s0;
    dampingState[1] = s1;
    line.writePosition = w;
    line.readPosition = r;
}

void DelayDsp::ProcessChannels(int32_t row, int32_t n)
{
    const float f = feedback;
    const float d = dampingCoefficient;
    const float keep = 1.0f - d;
    const int32_t mask = RingLength - 1;
    // Every channel starts from the same two positions, so the members move on only once, after
    // the loop.
    const int32_t w0 = line.writePosition, r0 = line.readPosition;
    for (int32_t ch = 0; ch < std::min(inputChannels, line.channelCount); ++ch) {
        float* ring = line.channel[ch];
        const float* in = input[ch];
        float* o = scratch[row][ch];
        float s = dampingState[ch];
        int32_t w = w0, r = r0, loud = -1;
        for (int32_t i = 0; i < n; ++i) {
            const float v = f * in[i];
            o[i] = s;
            ring[w] = v + f * s;
            const float x = ring[r];
            s = s * keep + (x * d + Denormal);
            loud = Magnitude(x) > Audible ? r : loud;
            w = (w + 1) & mask;
            r = (r + 1) & mask;
        }
        tail.ObserveRun(ch, r0, n, loud, mask);
        dampingState[ch] = s;
    }
    line.writePosition = (w0 + n) & mask;
    line.readPosition = (r0 + n) & mask;
}
