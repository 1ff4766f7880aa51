// Four frames at a time with unaligned loads and stores (chain buffers need
// not be aligned), the rest one at a time; the same operations in the same
// order as the plain forms, so the results are identical.
#include "effects/EffectLevelSources.h"
#include "effects/EffectLevels.h"

void ScaleLevelSse(float* dst, const float* src, float gain, int32_t n, bool replace, LevelSource source)
{
    int32_t i = WithLevelSource(source, [&](auto op) {
        const __m128 g = _mm_set1_ps(gain);
        int32_t k = 0;
        // Four vectors per step, all loads before the stores.
        auto scaled = [&](int32_t at) { return _mm_mul_ps(g, op(_mm_loadu_ps(src + at))); };
        if (replace) {
            for (; k + 16 <= n; k += 16) {
                __m128 a = scaled(k), b = scaled(k + 4), c = scaled(k + 8), d = scaled(k + 12);
                _mm_storeu_ps(dst + k, a);
                _mm_storeu_ps(dst + k + 4, b);
                _mm_storeu_ps(dst + k + 8, c);
                _mm_storeu_ps(dst + k + 12, d);
            }
            for (; k + 4 <= n; k += 4)
                _mm_storeu_ps(dst + k, scaled(k));
        } else {
            auto added = [&](int32_t at) { return _mm_add_ps(_mm_loadu_ps(dst + at), scaled(at)); };
            for (; k + 16 <= n; k += 16) {
                __m128 a = added(k), b = added(k + 4), c = added(k + 8), d = added(k + 12);
                _mm_storeu_ps(dst + k, a);
                _mm_storeu_ps(dst + k + 4, b);
                _mm_storeu_ps(dst + k + 8, c);
                _mm_storeu_ps(dst + k + 12, d);
            }
            for (; k + 4 <= n; k += 4)
                _mm_storeu_ps(dst + k, added(k));
        }
        return k;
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
