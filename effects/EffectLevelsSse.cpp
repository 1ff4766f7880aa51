// Four frames at a time with unaligned loads and stores (chain buffers need
// not be aligned), the rest one at a time; the same operations in the same
// order as the plain forms, so the results are identical.
#include "effects/EffectLevels.h"

#include <xmmintrin.h>

void ScaleLevelSse(float* dst, const float* src, float gain, int32_t n, bool replace)
{
    const __m128 g = _mm_set1_ps(gain);
    int32_t i = 0;
    if (replace) {
        for (; i + 4 <= n; i += 4)
            _mm_storeu_ps(dst + i, _mm_mul_ps(g, _mm_loadu_ps(src + i)));
    } else {
        for (; i + 4 <= n; i += 4)
            _mm_storeu_ps(dst + i, _mm_add_ps(_mm_loadu_ps(dst + i), _mm_mul_ps(g, _mm_loadu_ps(src + i))));
    }
    ScaleLevelPlain(dst + i, src + i, gain, n - i, replace);
}

void AddLevelSse(float* dst, const float* src, int32_t n)
{
    int32_t i = 0;
    for (; i + 4 <= n; i += 4)
        _mm_storeu_ps(dst + i, _mm_add_ps(_mm_loadu_ps(dst + i), _mm_loadu_ps(src + i)));
    AddLevelPlain(dst + i, src + i, n - i);
}
