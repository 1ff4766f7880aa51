/*
 * Writes each input block into per-channel rings and reads every ring back at two moving points,
 * whose smoothed taps are summed into the wet signal. SetParameters and CopySettings prepare the
 * delays, depth and LFO placing; Process writes the dry path, runs the kernel over one or two
 * channels at a time, then calls the output stage. LFOs, smoothers and the last read point live in
 * members between blocks and are loaded and stored back around each kernel run. The loudest-slot
 * search runs on the input beforehand, and its result goes to the tail tracker once the samples
 * are in the ring.
 */
#include "effects/modules/ChorusDsp.h"

#include "dsp/src/SimdFlag.h"

#include <algorithm>
#include <bit>
#include <cstdint>
#include <emmintrin.h>
#include <iterator>

namespace {

constexpr float Audible = 1.52587890625e-05f;
// Added at every smoother step, so a state fading in silence settles near 1e-28 instead of sinking
// into the slow denormal range.
constexpr float Denormal = 1e-28f;

}

int32_t ChorusDsp::LastAudibleSlot(const float* in, int32_t n, int32_t w0)
{
    // Four samples at a time from the end (a silent block is read whole),
    // then the first few one at a time. A magnitude that is not a number is
    // never audible, either way.
    const __m128 magnitude = _mm_castsi128_ps(_mm_set1_epi32(0x7fffffff));
    const __m128 audible = _mm_set1_ps(Audible);
    int32_t i = n;
    for (; i >= 4; i -= 4) {
        const int32_t loud = _mm_movemask_ps(_mm_cmpgt_ps(_mm_and_ps(_mm_loadu_ps(in + i - 4), magnitude), audible));
        // Bit j of the mask is sample i − 4 + j, and bit_width is the highest set bit plus 1. With
        // i = 8 and mask 0100 it is 3, so the slot is w0 + 6, the third sample of that group.
        if (loud != 0)
            return (w0 + i - 5 + std::bit_width(uint32_t(loud))) & (RingLength - 1);
    }
    while (--i >= 0) {
        const float v = in[i] < 0.0f ? -in[i] : in[i];
        if (v > Audible)
            return (w0 + i) & (RingLength - 1);
    }
    return -1;
}

void ChorusDsp::CopySettings(const DspObject& other)
{
    DspModule::CopySettings(other);
    const auto* chorus = dynamic_cast<const ChorusDsp*>(&other);
    if (chorus == nullptr)
        return;
    phaseOffset = chorus->phaseOffset;
    baseDelay = chorus->baseDelay;
    halfDelay = chorus->halfDelay;
    depth = chorus->depth;
    CopyLfoSpeeds(*chorus);
    // The order matters: lfo 2 moves on from its own position before lfo 3 is placed from it. Each
    // call moves lfo 2 a further 0.015 of a cycle.
    SetPhaseFrom(1, 0, phaseOffset);
    SetPhaseFrom(2, 2, 0.015);
    SetPhaseFrom(3, 2, phaseOffset);
}

void ChorusDsp::SetParameters(float delayTime, float depthValue, float speed, float phase)
{
    SetDelayAndDepth(delayTime, double(depthValue) * 75.0, baseDelay, depth);
    // The shift drops a half: a base delay of 441 gives 220.
    halfDelay = baseDelay >> 1;
    for (SineLfo& l : lfo)
        SetSpeed(l, speed);
    phaseOffset = 0.25f * phase;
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
    const double first = BlockReadBase(baseDelay);
    const double second = BlockReadBase(halfDelay);
    const double d = depth;
    // The second voices' smoothers follow the first voices'.
    float* voice2 = smoothing + std::min(inputChannels, int32_t(MaxChannels));
    ForEachPair(row, n, [&](auto count, int32_t ch0, int32_t w0) {
        constexpr int32_t N = decltype(count)::value;
        // N is a compile-time constant, so the pair branch is compiled only for two channels; a
        // single channel, or a machine without SSE, takes the loop below.
        if constexpr (N == 2)
            if (SseAvailable) {
                ProcessPairSse(row, ch0, n, w0, first, second);
                return;
            }
        constexpr int32_t mask = RingLength - 1;
        float* ring[N];
        const float* in[N];
        float* out[N];
        // The LFOs and smoothers in locals: the ring writes cannot touch them.
        SineLfo lfo1[N], lfo2[N];
        float s1[N], s2[N];
        for (int32_t k = 0; k < N; ++k) {
            const int32_t ch = ch0 + k;
            ring[k] = line.channel[ch];
            in[k] = input[ch];
            out[k] = scratch[row][ch];
            lfo1[k] = lfo[ch & 1];
            lfo2[k] = lfo[2 + (ch & 1)];
            s1[k] = smoothing[ch];
            s2[k] = voice2[ch];
        }
        // Taken before the kernel writes the outputs, which may be the inputs.
        int32_t loud[N];
        for (int32_t k = 0; k < N; ++k)
            loud[k] = LastAudibleSlot(in[k], n, w0);
        int32_t w = w0;
        double x1 = first, x2 = second;
        // Starts from the stored point so that an empty block leaves readPoint as it was.
        float q = readPoint;
        for (int32_t i = 0; i < n; ++i) {
            for (int32_t k = 0; k < N; ++k) {
                // Written before the taps are read, so a read point close to w finds the current
                // sample and not one from a full ring ago.
                ring[k][w] = in[k][i];
                q = float(x1 + d * lfo1[k].Step());
                // The weights 0.05 and 0.95 sum to 1, so a steady tap passes at its own level and
                // the two voices together give twice that.
                s1[k] = s1[k] * ChorusKeep + (ChorusPole * ReadAt(ring[k], q) + Denormal);
                q = float(x2 + d * lfo2[k].Step());
                s2[k] = s2[k] * ChorusKeep + (ChorusPole * ReadAt(ring[k], q) + Denormal);
                out[k][i] = s1[k] + s2[k];
            }
            w = (w + 1) & mask;
            x1 = NextReadBase(x1);
            x2 = NextReadBase(x2);
        }
        for (int32_t k = 0; k < N; ++k)
            tail.ObserveRun(ch0 + k, w0, n, loud[k], mask);
        readPoint = q;
        for (int32_t k = 0; k < N; ++k) {
            const int32_t ch = ch0 + k;
            lfo[ch & 1] = lfo1[k];
            lfo[2 + (ch & 1)] = lfo2[k];
            smoothing[ch] = s1[k];
            voice2[ch] = s2[k];
        }
    });
    WriteOutput(row, n, replace, false);
}
