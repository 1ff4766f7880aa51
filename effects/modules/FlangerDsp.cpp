/*
 * Sweeps the read point of each channel's ring with an LFO and feeds the echo back inverted. For
 * each frame, Process puts the input into the ring, reads the echo at the moving point, then
 * completes the ring sample with its feedback. LFO state and read point are stored back after the
 * run, so the next block continues the sweep.
 */
#include "effects/modules/FlangerDsp.h"

namespace {

constexpr float Audible = 1.52587890625e-05f;
constexpr float Denormal = 1e-28f;

}

void FlangerDsp::SetParameters(float color, float depthValue, float speed, float phase, float feedbackValue)
{
    SetDelayAndDepth(color, double(depthValue) * 50.0, baseDelay, depth);
    SetSpeed(lfo[0], speed);
    SetSpeed(lfo[1], speed);
    // For feedback values from 0 to 1 the loop gain stays at or below 0.95, so repeats die away.
    feedback = 0.95f * feedbackValue;
    phaseOffset = 0.25f * phase;
    SetPhaseFrom(1, 0, phaseOffset);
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
    const double base = BlockReadBase(baseDelay);
    const double d = depth;
    const float f = feedback;
    // N comes from the type of count, so the arrays and inner loops have sizes fixed at compile
    // time.
    ForEachPair(row, n, [&](auto count, int32_t ch0, int32_t w0) {
        constexpr int32_t N = decltype(count)::value;
        constexpr int32_t mask = RingLength - 1;
        float* ring[N];
        const float* in[N];
        float* out[N];
        // The LFOs in locals: the ring writes cannot touch them.
        SineLfo l[N];
        for (int32_t k = 0; k < N; ++k) {
            ring[k] = line.channel[ch0 + k];
            in[k] = input[ch0 + k];
            out[k] = scratch[row][ch0 + k];
            l[k] = lfo[(ch0 + k) & 1];
        }
        int32_t w = w0;
        int32_t loud[N];
        for (int32_t k = 0; k < N; ++k)
            loud[k] = -1;
        double x = base;
        float q = readPoint;
        for (int32_t i = 0; i < n; ++i) {
            for (int32_t k = 0; k < N; ++k) {
                // The bare input goes in first so that a read point reaching w finds the current
                // frame; the feedback needs v and is added afterwards. Input 0.5, v 0.4 and f 0.5
                // leave 0.5 - 0.2 = 0.3.
                ring[k][w] = in[k][i];
                q = float(x + d * l[k].Step());
                const float v = ReadAt(ring[k], q);
                out[k][i] = v;
                ring[k][w] = ring[k][w] + (-v * f + Denormal);
            }
            for (int32_t k = 0; k < N; ++k) {
                // Measured on the finished ring sample, feedback included, and recorded by write
                // position.
                const float heard = ring[k][w] < 0.0f ? -ring[k][w] : ring[k][w];
                loud[k] = heard > Audible ? w : loud[k];
            }
            w = (w + 1) & mask;
            x = NextReadBase(x);
        }
        for (int32_t k = 0; k < N; ++k)
            tail.ObserveRun(ch0 + k, w0, n, loud[k], mask);
        readPoint = q;
        for (int32_t k = 0; k < N; ++k)
            lfo[(ch0 + k) & 1] = l[k];
    });
    WriteOutput(row, n, replace, false);
}
