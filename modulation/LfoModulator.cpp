#include "modulation/LfoModulator.h"

#include "dsp/src/SaturatingCast.h"

#include <algorithm>
#include <cmath>

void LfoModulator::StartVoice()
{
    // Every state the waiting steps would move starts again.
    pending_.used = 0;
    pending_.frames = 0;
    Modulator::StartVoice();
    fadeLevel = 0.3;
    fadeCounter = 0;
}

void LfoModulator::SetFadeIn(float milliseconds)
{
    Settle();
    const long double b = (long double)milliseconds * (long double)0.001f * (long double)sampleRate;
    // Negative, NaN and sub-sample fades count as one sample.
    const int32_t whole = SaturatingTruncate(double(b));
    if (whole <= 0) {
        fadeStep[0] = INT32_MIN;
    } else {
        // 2^31 / b: 2^31 itself (b just above 1) wraps to −2^31, a fade of one
        // sample; a fade beyond 2^31 samples (over 12 hours) takes the
        // smallest step rather than none, so that it still ends.
        fadeStep[0] = int32_t(uint32_t(std::max<int64_t>(int64_t(2147483648.0L / b), 1)));
    }
    // The truncated increment takes ceil(2^31 / increment) steps to reach
    // the sign bit, one or more beyond trunc(b) unless b divides 2^31:
    // the factor is spread over the steps the counter really takes, so the
    // curve arrives at its end instead of overshooting it.
    const uint64_t increment = uint32_t(fadeStep[0]);
    const uint64_t steps = (uint64_t(1) << 31) / increment + ((uint64_t(1) << 31) % increment != 0 ? 1 : 0);
    fadeFactor[0] = std::pow(double(FadeRange), 1.0 / double(steps));
}

void LfoModulator::DeferAdvance(int32_t n)
{
    PendingAdvance& p = pending_;
    PendingAdvance::Run* last = p.used > 0 ? &p.runs[p.used - 1] : nullptr;
    if (last != nullptr && n % 4 == 0 && last->count % 4 == 0) {
        last->count += n;
    } else if (last != nullptr && last->count == n) {
        ++last->times;
    } else {
        if (p.used == PendingAdvance::Runs)
            Settle();
        p.runs[p.used++] = {n, 1};
    }
    p.frames += n;
    if (p.frames >= PendingAdvance::FrameLimit)
        Settle();
}

void LfoModulator::SettleRuns()
{
    SettleWait(pending_);
    pending_.used = 0;
    pending_.frames = 0;
}

void LfoModulator::ReplayWait(const PendingAdvance& wait)
{
    for (int32_t r = 0; r < wait.used; ++r)
        for (int32_t t = 0; t < wait.runs[r].times; ++t)
            AdvanceBlock(wait.runs[r].count);
}

int32_t LfoModulator::TakeFadeRun(int32_t count)
{
    const uint32_t step = uint32_t(fadeStep[0]);
    if (fadeCounter < 0 || step > 0x80000000u || count <= 0)
        return 0;
    // The counter, below 2^31, reaches the sign bit before it could wrap;
    // the step that gets there ends the fade.
    const uint32_t left = step == 0 ? UINT32_MAX : (0x80000000u - uint32_t(fadeCounter) + (step - 1)) / step;
    const int32_t run = int32_t(std::min(left - 1, uint32_t(count)));
    fadeCounter = int32_t(uint32_t(fadeCounter) + uint32_t(run) * step);
    return run;
}
