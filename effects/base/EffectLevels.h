#pragma once
// The level kernels of the effects' output and dry stages. A level glides
// towards its target by 1/5400 of the distance per frame; a level within
// 0.1 % of its target (GainsDiffer) is held at the target.
//
// The level multiplies its source sample as it is, or a simple function of
// it (LevelSource): an effect whose whole wet signal is such a function of
// its input lets the output stage compute it on the way, in one pass, with
// the same result as writing it to the scratch row first.

#include <cstdint>

struct LevelSource {
    enum Kind : uint8_t {
        // x
        Plain,
        // 0 − x
        Negated,
        // factor × x
        Scaled,
    };
    Kind kind = Plain;
    float factor = 1.0f;
};

// Writes (replace) or adds level × source(src[i]) to dst[i], the level
// moving after each frame: level = (1e-28 + level) + (target − level) / 5400.
// Answers the level reached after n frames. dst may be src.
float RampLevel(float* dst, const float* src, float level, float target, int32_t n, bool replace,
                LevelSource source = {});

// Writes (replace) or adds gain × source(src[i]) to dst[i]; dst may be src.
// The SSE form (SseAvailable) gives the same values as the plain one.
void ScaleLevel(float* dst, const float* src, float gain, int32_t n, bool replace, LevelSource source = {});
// dst[i] += src[i].
void AddLevel(float* dst, const float* src, int32_t n);

// The two forms, for the tests and benchmarks that compare them.
void ScaleLevelPlain(float* dst, const float* src, float gain, int32_t n, bool replace, LevelSource source = {});
void ScaleLevelSse(float* dst, const float* src, float gain, int32_t n, bool replace, LevelSource source = {});
void AddLevelPlain(float* dst, const float* src, int32_t n);
void AddLevelSse(float* dst, const float* src, int32_t n);
