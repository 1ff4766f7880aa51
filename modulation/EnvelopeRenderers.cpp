// The block renderers of the AHDSR and DBD envelopes: one stage-clock step
// per value. The AHDSR envelope also has a four-wide path for runs inside one
// stage; it keeps the plain path's double-precision curve, so both give the
// same values to the last bit, and only maps four curve values to levels at
// a time.
#include "dsp/src/SimdFlag.h"
#include "modulation/AhdsrEnvelope.h"
#include "modulation/DbdEnvelope.h"
#include "modulation/StageClock.h"

#include <cstdint>
#include <emmintrin.h>

namespace {

// The four-wide path needs a stage of more than 8 values, 8 values asked for
// and 16 steps of room left in the stage.
constexpr uint32_t LongStageStep = 1u << 28;
constexpr int32_t SseMinimumRequest = 16;

} // namespace

float AhdsrEnvelope::RenderValue()
{
    int32_t s = segment;
    float v = float(double(levelOffset[s]) + double(levelScale[s]) * (state[s] - CurveFloor));
    value = v;
    state[s] = state[s] * factor[s];
    state[s] = state[s] + Denormal;
    if (AdvanceStageClock(phase, step[s]))
        segment = s + 1 == skippedStage ? s + 2 : s + 1;
    return v;
}

int32_t AhdsrEnvelope::RenderValuesSse(float* out, int32_t n)
{
    int32_t s = segment;
    uint32_t q = step[s];
    if ((reinterpret_cast<uintptr_t>(out) & 15) != 0 || q >= LongStageStep || n < 8 ||
        uint64_t(phase) + 16 * uint64_t(q) >= PhaseEnd)
        return 0;
    const __m128d floor = _mm_set1_pd(CurveFloor);
    const __m128d scale = _mm_set1_pd(double(levelScale[s]));
    const __m128d offset = _mm_set1_pd(double(levelOffset[s]));
    const double f = factor[s];
    double x = state[s];
    int32_t remaining = n;
    while (remaining >= 4) {
        double lane[4];
        for (double& v : lane) {
            v = x;
            x = x * f;
            x = x + Denormal;
        }
        __m128d low = _mm_add_pd(offset, _mm_mul_pd(scale, _mm_sub_pd(_mm_loadu_pd(lane), floor)));
        __m128d high = _mm_add_pd(offset, _mm_mul_pd(scale, _mm_sub_pd(_mm_loadu_pd(lane + 2), floor)));
        _mm_store_ps(out, _mm_movelh_ps(_mm_cvtpd_ps(low), _mm_cvtpd_ps(high)));
        out += 4;
        remaining -= 4;
        phase += 4 * q;
        if (uint64_t(phase) + 4 * uint64_t(q) >= PhaseEnd)
            break;
    }
    state[s] = x;
    return n - remaining;
}

void AhdsrEnvelope::ProcessBlock(float* out, int32_t n)
{
    if (n >= SseMinimumRequest && SseAvailable) {
        int32_t done = RenderValuesSse(out, n);
        out += done;
        n -= done;
    }
    for (; n > 0; --n)
        *out++ = RenderValue();
}

void DbdEnvelope::ProcessBlock(float* out, int32_t n)
{
    for (; n > 0; --n) {
        int32_t s = segment;
        float v = float(level[s]);
        value = v;
        level[s] = level[s] + slope[s];
        if (AdvanceStageClock(phase, step[s]))
            segment = s + 1;
        *out++ = v;
    }
}
