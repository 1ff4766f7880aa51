#include "engine/kernels/PeakMeter.h"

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

    float current = history_[index_];
    for (int32_t i = 0; i < count; ++i) {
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
