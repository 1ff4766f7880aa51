/*
 * Mixes a block into a destination at a gliding or a fixed level, the fixed forms picking the SSE
 * or the plain loop by SseAvailable.
 */
#include "effects/EffectLevels.h"

#include "dsp/src/SimdFlag.h"

namespace {

// 1/5400 as a 32-bit float (0.0001851851848186925).
constexpr float RampCoefficient = 1.0f / 5400.0f;
// Keeps a decaying level out of the denormal range.
constexpr float RampOffset = 1e-28f;

}

float RampLevel(float* dst, const float* src, float level, float target, int32_t n, bool replace)
{
    for (int32_t i = 0; i < n; ++i) {
        float y = level * src[i];
        dst[i] = replace ? y : dst[i] + y;
        // One-pole glide applied after the sample is scaled: from 0 towards 1 the level is about
        // 0.000185 after one frame. The caller needs the returned level to continue the glide in
        // the next block.
        level = (RampOffset + level) + (target - level) * RampCoefficient;
    }
    return level;
}

void ScaleLevel(float* dst, const float* src, float gain, int32_t n, bool replace)
{
    if (SseAvailable)
        ScaleLevelSse(dst, src, gain, n, replace);
    else
        ScaleLevelPlain(dst, src, gain, n, replace);
}

void AddLevel(float* dst, const float* src, int32_t n)
{
    if (SseAvailable)
        AddLevelSse(dst, src, n);
    else
        AddLevelPlain(dst, src, n);
}
