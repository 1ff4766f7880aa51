/*
 * Runs a delay line whose read point is swept by a sine LFO, with the delayed signal fed back
 * inverted. Process writes the dry signal, fills the row's scratch buffers with the delayed one
 * and hands them to WriteOutput. Even channels use the first LFO and odd channels the second.
 */
#include "effects/FlangerDsp.h"

namespace {

constexpr float Audible = 1.52587890625e-05f;
constexpr float Denormal = 1e-28f;

}

void FlangerDsp::CopySettings(const DspObject& other)
{
    DspModule::CopySettings(other);
    const auto* flanger = dynamic_cast<const FlangerDsp*>(&other);
    if (flanger == nullptr)
        return;
    phaseOffset = flanger->phaseOffset;
    baseDelay = flanger->baseDelay;
    depth = flanger->depth;
    feedback = flanger->feedback;
    CopyLfoSpeeds(*flanger);
    SetPhaseFrom(1, 0, phaseOffset);
}

void FlangerDsp::Process(int32_t row, bool replace)
{
    const int32_t n = blockLength;
    WriteDry(row, n, replace, false);
    const long double base = BlockReadBase(baseDelay);
    const double d = depth;
    const float f = feedback;
    ForEachChannel(row, n, [&](int32_t ch, int32_t w0) {
        // Wrapping by mask needs RingLength to be a power of two.
        constexpr int32_t mask = RingLength - 1;
        float* ring = line.channel[ch];
        const float* in = input[ch];
        float* out = scratch[row][ch];
        SineLfo& l = lfo[ch & 1];
        int32_t w = w0;
        long double x = base;
        for (int32_t i = 0; i < n; ++i) {
            ring[w] = in[i];
            readPoint = float(x + d * l.Step());
            const float v = ReadAt(ring, readPoint);
            out[i] = v;
            // Feedback joins the ring after the read, so v never contains this sample's own
            // feedback.
            ring[w] = ring[w] + (-v * f + Denormal);
            const float heard = ring[w] < 0.0f ? -ring[w] : ring[w];
            // Quiet samples are reported only when the write position meets the channel's marker.
            if (tail.marker[ch] == w || heard > Audible)
                tail.Observe(ch, w, heard > Audible);
            w = (w + 1) & mask;
            x = NextReadBase(x);
        }
    });
    WriteOutput(row, n, replace, false);
}
