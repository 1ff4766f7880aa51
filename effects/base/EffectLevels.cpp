/*
 * Glides a level one frame at a time, and passes constant gains and plain sums to the SSE or the
 * plain kernels, chosen by SseAvailable on each call. The glide is serial: each frame's level is
 * computed from the one before.
 */
#include "effects/base/EffectLevels.h"

#include "dsp/src/SimdFlag.h"
#include "effects/base/EffectLevelSources.h"

namespace {

// 1/5400 as a 32-bit float (0.0001851851848186925).
constexpr float RampCoefficient = 1.0f / 5400.0f;
// Keeps a decaying level out of the denormal range.
constexpr float RampOffset = 1e-28f;

}

float RampLevel(float* dst, const float* src, float level, float target, int32_t n, bool replace,
                LevelSource source)
{
    return WithLevelSource(source, [&](auto op) {
        float l = level;
        for (int32_t i = 0; i < n; ++i) {
            float y = l * op(src[i]);
            dst[i] = replace ? y : dst[i] + y;
            // Updated after the write, so frame 0 uses the level passed in: from 0 towards 1 the
            // gains run 0, then about 0.000185.
            l = (RampOffset + l) + (target - l) * RampCoefficient;
        }
        return l;
    });
}

void ScaleLevel(float* dst, const float* src, float gain, int32_t n, bool replace, LevelSource source)
{
    if (SseAvailable)
        ScaleLevelSse(dst, src, gain, n, replace, source);
    else
        ScaleLevelPlain(dst, src, gain, n, replace, source);
}

void AddLevel(float* dst, const float* src, int32_t n)
{
    if (SseAvailable)
        AddLevelSse(dst, src, n);
    else
        AddLevelPlain(dst, src, n);
}
