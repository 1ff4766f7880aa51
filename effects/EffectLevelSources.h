#pragma once
// The functions of LevelSource as operations on one sample and on four, and
// the dispatch from a LevelSource to a kernel templated over them.

#include "effects/EffectLevels.h"

#include <xmmintrin.h>

struct AsIs {
    float operator()(float x) const { return x; }
    __m128 operator()(__m128 x) const { return x; }
};

struct Negate {
    float operator()(float x) const { return 0.0f - x; }
    __m128 operator()(__m128 x) const { return _mm_sub_ps(_mm_setzero_ps(), x); }
};

struct Prescale {
    float factor;
    float operator()(float x) const { return factor * x; }
    __m128 operator()(__m128 x) const { return _mm_mul_ps(_mm_set1_ps(factor), x); }
};

// Calls kernel (op) with the operation the source names.
template <typename Kernel>
auto WithLevelSource(LevelSource source, Kernel kernel)
{
    switch (source.kind) {
    case LevelSource::Negated: return kernel(Negate{});
    case LevelSource::Scaled: return kernel(Prescale{source.factor});
    default: return kernel(AsIs{});
    }
}
