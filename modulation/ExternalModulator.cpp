/*
 * Turns occasional writes of a controller value into a smooth signal. WriteTarget sets only the
 * target; the next block ramps current towards it while output trails behind through the smoother.
 * When nothing moves any more, RestsOver lets both block methods skip the arithmetic, and the
 * GetStatic methods express the value as a single number. SetSampleRate resets the smoothing to
 * none, so SetDelay or CopySettings must come after it.
 */
#include "modulation/ExternalModulator.h"

#include "dsp/src/SimdFlag.h"
#include "gp/src/Memory/MemorySystem.h"
#include "gp/src/Common/ResultCode.h"

#include <algorithm>
#include <bit>
#include <cmath>
#include <cstring>
#include <emmintrin.h>

namespace {

// Keeps the smoothed value out of the denormal range.
constexpr float Denormal = 1e-28f;
constexpr float Ln2 = std::bit_cast<float>(0x3f317218u);

} // namespace

void ExternalModulator::SetSampleRate(float rate)
{
    Modulator::SetSampleRate(rate);
    target = output = current = 0.0f;
    // Unipolar without touching the table: only a change of source clips it.
    bipolar = 0;
    bipolarSource = false;
    smoothing1 = smoothing4 = 1.0f;
}

void ExternalModulator::CopySettings(const DspObject& other)
{
    Modulator::CopySettings(other);
    if (const auto* source = dynamic_cast<const ExternalModulator*>(&other)) {
        smoothing1 = source->smoothing1;
        smoothing4 = source->smoothing4;
    }
}

void ExternalModulator::ProcessBlock(float* out, int32_t n)
{
    if (n <= 0)
        return;
    // At rest every sample of the block is the smoothed value.
    if (RestsOver(n)) {
        std::fill_n(out, n, output);
        current = target;
        return;
    }
    // Sample 0 sits at current and the target falls on sample n, the next block's start: from 0 to
    // 1 over four samples the ramp reads 0, 0.25, 0.5, 0.75.
    const float step = (target - current) / float(n);
    // The ramp value of sample i is current + i·step, counted rather than
    // summed so that it carries no rounding from sample to sample.
    const float c0 = current;
    float s = output;
    int32_t i = 0;
    // The aligned store below needs a 16-byte boundary; other outputs take the scalar loop.
    if (SseAvailable && n >= 32 && (reinterpret_cast<uintptr_t>(out) & 15) == 0) {
        // Four interleaved lanes: the first four samples as the scalar law,
        // then each lane moves on four samples at a time with w4.
        for (; i < 4; ++i) {
            s = s + (c0 + float(i) * step - s) * smoothing1 + Denormal;
            out[i] = s;
        }
        // The lanes side by side in one register, each with the operations
        // of the scalar law in the same order.
        __m128 lane = _mm_load_ps(out);
        __m128i index = _mm_setr_epi32(4, 5, 6, 7);
        const __m128 c4 = _mm_set1_ps(c0), step4 = _mm_set1_ps(step), w4 = _mm_set1_ps(smoothing4);
        const __m128 guard = _mm_set1_ps(Denormal);
        for (; i + 4 <= n; i += 4) {
            const __m128 ramp = _mm_add_ps(c4, _mm_mul_ps(_mm_cvtepi32_ps(index), step4));
            // Each lane continues from its own value four samples earlier, hence the coefficient
            // for four steps.
            lane = _mm_add_ps(_mm_add_ps(lane, _mm_mul_ps(_mm_sub_ps(ramp, lane), w4)), guard);
            _mm_store_ps(out + i, lane);
            index = _mm_add_epi32(index, _mm_set1_epi32(4));
        }
        // The scalar tail continues from the last sample written.
        s = out[i - 1];
    }
    for (; i < n; ++i) {
        s = s + (c0 + float(i) * step - s) * smoothing1 + Denormal;
        out[i] = s;
    }
    output = s;
    // Taking the target itself keeps rounding in the step out of the next block.
    current = target;
}

// Demands exact equality, because callers repeat output without computing it. An output of exactly
// 0 is not yet at rest: without smoothing the first step lifts it to 1e-28, which further steps
// give back unchanged. n must be above 0.
bool ExternalModulator::RestsOver(int32_t n) const
{
    const float step = (target - current) / float(n);
    const float rest = current + 0.0f * step;
    const float s = output;
    return step == 0.0f && s + (rest - s) * smoothing1 + Denormal == s && s + (rest - s) * smoothing4 + Denormal == s;
}

// On false neither the buffer nor the state has been touched. On true only indices 0, step, 2·step
// and so on are written.
bool ExternalModulator::ProcessControlValues(float* out, int32_t n, int32_t step)
{
    if (step <= 1 || n <= 0 || !RestsOver(n))
        return false;
    for (int32_t i = 0; i < n; i += step)
        out[i] = output;
    // Output does not change at rest, so the ramp start is all a rewind has to restore.
    controlStart_ = current;
    current = target;
    return true;
}

void ExternalModulator::StartVoice()
{
    Modulator::StartVoice();
    output = current = target;
}

void ExternalModulator::CopyRunningState(const Modulator& other)
{
    if (const auto* source = dynamic_cast<const ExternalModulator*>(&other)) {
        current = source->current;
        output = source->output;
        target = source->target;
    }
}

// Looser than RestsOver: a value still creeping within the tolerance already counts.
bool ExternalModulator::IsStatic() const
{
    return std::fabs(target - output) <= 0.00001f && std::fabs(target - current) <= 0.00001f;
}

float ExternalModulator::GetStaticLevel(float intensity) const
{
    // At intensity 0.5 a bipolar value of -1 gives 1 and a value of 1 gives 0.5.
    if (bipolar != 0)
        return 1.0f - (current * intensity * 0.5f + std::fabs(intensity) * 0.5f);
    return current * intensity + (intensity < 0.0f ? -intensity : 0.0f);
}

float ExternalModulator::GetStaticOffset(float intensity) const { return current * intensity; }

float ExternalModulator::GetStaticPitchFactor(float intensity) const
{
    const float z = current * intensity * Ln2;
    if (std::fabs(z) < 0.00001f)
        return 1.0f;
    // Series for e^z up to the sixth power, so the factor is about 2^(current · intensity): a
    // product of 1 gives about 1.99998. The error grows with the size of z.
    return 1.0f + z * (1.0f + z * (0.5f + z * (1.0f / 6.0f + z * (1.0f / 24.0f + z * (1.0f / 120.0f + z * (1.0f / 720.0f))))));
}

void ExternalModulator::SetBipolar(bool on)
{
    // Tests the old mode, so it must run before the assignment below. Clipped points are lost:
    // switching back to bipolar does not restore them.
    if (bipolar != 0 && !on && table != nullptr)
        for (int32_t i = 0; i < TablePoints; ++i)
            table[i] = std::clamp(table[i], 0.0f, 1.0f);
    bipolar = on ? 1 : 0;
    bipolarSource = on;
}

void ExternalModulator::SetDelay(float milliseconds)
{
    const double samples = double(milliseconds) * 0.001 * double(sampleRate);
    constexpr double Ln001 = -4.605170185988091;
    // Written as a negation so that NaN also ends up without smoothing.
    if (!(samples > 0.0)) {
        smoothing1 = smoothing4 = 1.0f;
        return;
    }
    // After the delay 1 % of a step remains. At 48000 Hz, 10 ms is 480 samples, giving about
    // 0.00955 per sample and 0.0376 per four.
    smoothing1 = float(1.0 - std::exp(Ln001 / samples));
    smoothing4 = float(1.0 - std::exp(Ln001 / (samples * 0.25)));
}

bool ExternalModulator::SetTable(const float* points)
{
    if (points == nullptr) {
        tableStorage_.Free();
        table = nullptr;
        return true;
    }
    // Storage already held is reused, so a new table overwrites the old points in place.
    if (!ReserveTable()) {
        table = nullptr;
        return false;
    }
    table = static_cast<float*>(tableStorage_.GetData());
    std::memcpy(table, points, TablePoints * sizeof(float));
    return true;
}

// Leaves the table pointer alone, so WriteTarget ignores the new storage until SetTable has filled
// it.
bool ExternalModulator::ReserveTable()
{
    if (tableStorage_.IsAllocated())
        return true;
    tableStorage_.SetHeap(ModelHeap);
    return tableStorage_.Allocate(int32_t(TablePoints * sizeof(float)), false) == ResultOk;
}

// With a table the value argument is ignored. Points of 0.5 and 0.6 with a fraction of 0.5 give
// 0.55.
void ExternalModulator::WriteTarget(float value, int32_t index, float fraction)
{
    targetWritten = 1;
    if (table == nullptr) {
        target = value;
        return;
    }
    const int32_t i = std::clamp(index, 0, TablePoints - 1);
    float v = table[i];
    // The last point has no successor, so its fraction is dropped; a NaN fraction counts as 0.
    if (i < TablePoints - 1)
        v += std::clamp(fraction == fraction ? fraction : 0.0f, 0.0f, 1.0f) * (table[i + 1] - table[i]);
    target = v;
}
