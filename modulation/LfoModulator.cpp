#include "modulation/LfoModulator.h"

#include "dsp/src/SaturatingCast.h"

#include <algorithm>
#include <cmath>

void LfoModulator::StartVoice()
{
    Modulator::StartVoice();
    fadeLevel = 0.3;
    fadeCounter = 0;
}

void LfoModulator::SetFadeIn(float milliseconds)
{
    const long double b = (long double)milliseconds * (long double)0.001f * (long double)sampleRate;
    // Negative, NaN and sub-sample fades count as one sample.
    const int32_t whole = SaturatingTruncate(double(b));
    uint32_t n = uint32_t(whole);
    if (whole <= 0) {
        n = 1;
        fadeStep[0] = INT32_MIN;
    } else {
        // 2^31 / b: 2^31 itself (b just above 1) wraps to −2^31, a fade of one
        // sample.
        fadeStep[0] = int32_t(uint32_t(int64_t(2147483648.0L / b)));
    }
    fadeFactor[0] = std::pow(double(FadeRange), 1.0 / double(n));
}
