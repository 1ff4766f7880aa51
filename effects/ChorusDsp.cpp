/*
 * Adds two moving echoes of each channel. Process stores the input in a ring, reads it back at two
 * points that LFOs shift around their own base delays, smooths each reading and leaves the sum in
 * the scratch row for WriteOutput. The smoothing values carry over from block to block until
 * ClearState zeroes them.
 */
#include "effects/ChorusDsp.h"

#include <algorithm>
#include <iterator>

namespace {

constexpr float Audible = 1.52587890625e-05f;
constexpr float Denormal = 1e-28f;

}

void ChorusDsp::CopySettings(const DspObject& other)
{
    DspModule::CopySettings(other);
    const auto* chorus = dynamic_cast<const ChorusDsp*>(&other);
    // Another kind of module passes on only the base settings; the chorus fields here stay
    // unchanged.
    if (chorus == nullptr)
        return;
    phaseOffset = chorus->phaseOffset;
    baseDelay = chorus->baseDelay;
    halfDelay = chorus->halfDelay;
    depth = chorus->depth;
    CopyLfoSpeeds(*chorus);
    SetPhaseFrom(1, 0, phaseOffset);
    SetPhaseFrom(2, 2, 0.015);
    SetPhaseFrom(3, 2, phaseOffset);
}

void ChorusDsp::ClearState()
{
    ModulatedDelayDsp::ClearState();
    std::fill(std::begin(smoothing), std::end(smoothing), 0.0f);
}

void ChorusDsp::Process(int32_t row, bool replace)
{
    const int32_t n = blockLength;
    WriteDry(row, n, replace, false);
    const long double first = BlockReadBase(baseDelay);
    const long double second = BlockReadBase(halfDelay);
    const double d = depth;
    ForEachChannel(row, n, [&](int32_t ch, int32_t w0) {
        constexpr int32_t mask = RingLength - 1;
        float* ring = line.channel[ch];
        const float* in = input[ch];
        float* out = scratch[row][ch];
        SineLfo& lfo1 = lfo[ch & 1];
        SineLfo& lfo2 = lfo[2 + (ch & 1)];
        // The second echo's values follow the first's: with two channels, slots 0 and 1 serve the
        // first echo, 2 and 3 the second.
        float s1 = smoothing[ch], s2 = smoothing[std::min(inputChannels, int32_t(MaxChannels)) + ch];
        int32_t w = w0;
        long double x1 = first, x2 = second;
        for (int32_t i = 0; i < n; ++i) {
            ring[w] = in[i];
            readPoint = float(x1 + d * lfo1.Step());
            // Each step covers 95% of the distance, so a jump from 0 to 1 gives 0.95, then 0.9975.
            // In silence the added constant holds the value near 1e-28, clear of slow subnormal
            // floats.
            s1 = (s1 + Denormal) + 0.95f * (ReadAt(ring, readPoint) - s1);
            readPoint = float(x2 + d * lfo2.Step());
            s2 = (s2 + Denormal) + 0.95f * (ReadAt(ring, readPoint) - s2);
            out[i] = s1 + s2;
            const float v = ring[w] < 0.0f ? -ring[w] : ring[w];
            if (tail.marker[ch] == w || v > Audible)
                tail.Observe(ch, w, v > Audible);
            // Wrapping by mask works only while RingLength is a power of two.
            w = (w + 1) & mask;
            x1 = NextReadBase(x1);
            x2 = NextReadBase(x2);
        }
        smoothing[ch] = s1;
        smoothing[std::min(inputChannels, int32_t(MaxChannels)) + ch] = s2;
    });
    WriteOutput(row, n, replace, false);
}
