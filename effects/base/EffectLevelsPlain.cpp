// The plain forms, one frame at a time: this file is built without the
// compiler's own vectorisation so that it stays the reference the SSE forms
// are tested and measured against.
#include "effects/base/EffectLevelSources.h"
#include "effects/base/EffectLevels.h"

void ScaleLevelPlain(float* dst, const float* src, float gain, int32_t n, bool replace, LevelSource source)
{
    WithLevelFunction(gain, source, [&](auto f) {
        if (replace) {
            for (int32_t i = 0; i < n; ++i)
                dst[i] = f(src[i]);
        } else {
            for (int32_t i = 0; i < n; ++i)
                dst[i] = dst[i] + f(src[i]);
        }
    });
}

void AddLevelPlain(float* dst, const float* src, int32_t n)
{
    for (int32_t i = 0; i < n; ++i)
        dst[i] = dst[i] + src[i];
}
