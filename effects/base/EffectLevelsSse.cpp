// Four frames at a time with unaligned loads and stores (chain buffers need
// not be aligned), the rest one at a time; the same operations in the same
// order as the plain forms, so the results are identical.
#include "effects/base/EffectLevelSources.h"
#include "effects/base/EffectLevels.h"

namespace {

// Four vectors per step, all loads before the stores.
template <bool Replace, typename F>
int32_t Run(float* dst, const float* src, int32_t n, F f)
{
    auto value = [&](int32_t at) {
        __m128 y = f(_mm_loadu_ps(src + at));
        if constexpr (Replace)
            return y;
        else
            return _mm_add_ps(_mm_loadu_ps(dst + at), y);
    };
    int32_t k = 0;
    for (; k + 16 <= n; k += 16) {
        __m128 a = value(k), b = value(k + 4), c = value(k + 8), d = value(k + 12);
        _mm_storeu_ps(dst + k, a);
        _mm_storeu_ps(dst + k + 4, b);
        _mm_storeu_ps(dst + k + 8, c);
        _mm_storeu_ps(dst + k + 12, d);
    }
    for (; k + 4 <= n; k += 4)
        _mm_storeu_ps(dst + k, value(k));
    return k;
}

}

void ScaleLevelSse(float* dst, const float* src, float gain, int32_t n, bool replace, LevelSource source)
{
    // Unity on the samples in place: nothing to do.
    if (replace && gain == 1.0f && source.kind == LevelSource::Plain && dst == src)
        return;
    int32_t i = WithLevelFunction(gain, source, [&](auto f) {
        return replace ? Run<true>(dst, src, n, f) : Run<false>(dst, src, n, f);
    });
    ScaleLevelPlain(dst + i, src + i, gain, n - i, replace, source);
}

void AddLevelSse(float* dst, const float* src, int32_t n)
{
    int32_t i = 0;
    for (; i + 4 <= n; i += 4)
        _mm_storeu_ps(dst + i, _mm_add_ps(_mm_loadu_ps(dst + i), _mm_loadu_ps(src + i)));
    AddLevelPlain(dst + i, src + i, n - i);
}
