#include "engine/kernels/PeakMeter.h"

#include <emmintrin.h>

#include <atomic>
#include <cmath>

void PeakMeter::Reset()
{
    for (float& h : history_)
        h = 0.0f;
    idle_ = true;
    peak_ = 0.0f;
    index_ = 0;
}

void PeakMeter::Process(const float* samples, int32_t count, int32_t delayFrames, float gain, bool advance)
{
    idle_ = false;
    int32_t blocksBack = delayFrames / BlockFrames;
    if (blocksBack == 0)
        blocksBack = 1;
    int32_t delayed = (index_ - blocksBack) % HistoryLength;
    if (delayed < 0)
        delayed += HistoryLength;
    // Only this thread raises the peak; a reader may take it meanwhile, and
    // then the raise leaves a new peak for the next read.
    std::atomic_ref<float> held(peak_);
    if (history_[delayed] > held.load(std::memory_order_relaxed))
        held.store(history_[delayed], std::memory_order_relaxed);

    // The largest value in four lanes, then across them: a maximum picks
    // the same value in any order (max (v, current) keeps current where v
    // is NaN, as the comparison does).
    const __m128 magnitude = _mm_castsi128_ps(_mm_set1_epi32(0x7fffffff)), g = _mm_set1_ps(gain);
    __m128 lanes = _mm_set1_ps(history_[index_]);
    int32_t i = 0;
    for (; i + 4 <= count; i += 4)
        lanes = _mm_max_ps(_mm_mul_ps(_mm_and_ps(_mm_loadu_ps(samples + i), magnitude), g), lanes);
    lanes = _mm_max_ps(lanes, _mm_shuffle_ps(lanes, lanes, _MM_SHUFFLE(1, 0, 3, 2)));
    lanes = _mm_max_ps(lanes, _mm_shuffle_ps(lanes, lanes, _MM_SHUFFLE(2, 3, 0, 1)));
    float current = _mm_cvtss_f32(lanes);
    for (; i < count; ++i) {
        float v = std::fabs(samples[i]) * gain;
        if (v > current)
            current = v;
    }
    history_[index_] = current;
    if (advance)
        Advance();
}

void PeakMeter::Advance()
{
    index_ = (index_ + 1) % HistoryLength;
    history_[index_] = 0.0f;
}

float PeakMeter::ReadLevel()
{
    return DisplayLevel(std::atomic_ref<float>(peak_).exchange(0.0f, std::memory_order_relaxed));
}

float PeakMeter::GetPeak() const
{
    return std::atomic_ref<float>(const_cast<float&>(peak_)).load(std::memory_order_relaxed);
}

float PeakMeter::DisplayLevel(float v)
{
    if (!(v >= 1.0f / 512.0f))
        return 0.0f;
    if (v > 1.0f)
        v = 1.0f;
    if (v - 1.0f > -0.0001f)
        return 1.0f + 1.0f / 9.0f;
    // log2 by normalising into 0.125 … 1 and the series of ln(1 + x) to its
    // eighth term.
    float exponent = 0.0f;
    while (v < 0.125f) {
        v += v;
        exponent -= 1.0f;
    }
    float x = v - 1.0f;
    float x2 = x * x, x3 = x2 * x, x4 = x3 * x, x5 = x4 * x, x6 = x5 * x, x7 = x6 * x, x8 = x7 * x;
    float ln = x - x2 * 0.5f + x3 * (1.0f / 3.0f) - x4 * 0.25f + x5 * (1.0f / 5.0f) - x6 * (1.0f / 6.0f) +
               x7 * (1.0f / 7.0f) - x8 * 0.125f;
    float log2 = exponent + 1.442695f * ln;
    return 1.0f + log2 / 9.0f;
}
