#pragma once
// The functions of LevelSource as operations on one sample and on four, and
// the dispatch from a gain and a LevelSource to a kernel templated over the
// whole function gain × source(x). A gain of exactly 1 is left out of the
// function: 1 × y is y.

#include "effects/base/EffectLevels.h"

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

template <typename Op>
struct ThenScale {
    float gain;
    Op op;
    float operator()(float x) const { return gain * op(x); }
    __m128 operator()(__m128 x) const { return _mm_mul_ps(_mm_set1_ps(gain), op(x)); }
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

// Calls kernel (f) with f (x) = gain × source (x).
template <typename Kernel>
auto WithLevelFunction(float gain, LevelSource source, Kernel kernel)
{
    return WithLevelSource(source, [&](auto op) {
        if (gain == 1.0f)
            return kernel(op);
        return kernel(ThenScale<decltype(op)>{gain, op});
    });
}
