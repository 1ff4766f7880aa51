// The block renderers of the AHDSR and DBD envelopes. The AHDSR envelope
// steps its curve in groups of four (AhdsrEnvelope.h): the plain path one
// value at a time, the four-wide path a group at a time with the same
// double-precision operations, so both give the same values to the last bit.
// A DBD value is its line's anchor plus elapsed samples times the slope, so
// a run of them has no chain from one sample to the next.
#include "dsp/src/SimdFlag.h"
#include "modulation/AhdsrEnvelope.h"
#include "modulation/DbdEnvelope.h"
#include "modulation/StageClock.h"

#include <algorithm>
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
    const int32_t s = segment;
    const int32_t r = groupPosition;
    const double x = CurveValue(s, r == 0 ? state[s] : state[s] * factorPowers[s][r - 1]);
    const float v = float(double(levelOffset[s]) + double(levelScale[s]) * (x - CurveFloor));
    value = v;
    if (r == 3) {
        state[s] = state[s] * factorPowers[s][3];
        state[s] = state[s] + Denormal;
        groupPosition = 0;
    } else {
        groupPosition = r + 1;
    }
    if (AdvanceStageClock(phase, step[s]))
        NextStage(s);
    return v;
}

int32_t AhdsrEnvelope::RenderValuesSse(float* out, int32_t n)
{
    const int32_t s = segment;
    const uint32_t q = step[s];
    if ((reinterpret_cast<uintptr_t>(out) & 15) != 0 || q >= LongStageStep || n < 8 ||
        uint64_t(phase) + 16 * uint64_t(q) >= PhaseEnd)
        return 0;
    // Four values from the group position on: lane i is position r + i,
    // from this group's x below 4 and from the next group's above (the
    // masks), times the power of m its place in its group asks for (1 for
    // the first, which leaves x as it is).
    const int32_t r = groupPosition;
    double power[4];
    alignas(16) uint64_t next[4];
    for (int32_t i = 0; i < 4; ++i) {
        const int32_t place = (r + i) % 4;
        power[i] = place == 0 ? 1.0 : factorPowers[s][place - 1];
        next[i] = r + i >= 4 ? ~uint64_t(0) : 0;
    }
    const __m128d lowPower = _mm_loadu_pd(power), highPower = _mm_loadu_pd(power + 2);
    const __m128d lowNext = _mm_load_pd(reinterpret_cast<const double*>(next));
    const __m128d highNext = _mm_load_pd(reinterpret_cast<const double*>(next + 2));
    const __m128d floor = _mm_set1_pd(CurveFloor);
    const __m128d lowest = _mm_set1_pd(curveLow[s]), highest = _mm_set1_pd(curveHigh[s]);
    const __m128d scale = _mm_set1_pd(double(levelScale[s]));
    const __m128d offset = _mm_set1_pd(double(levelOffset[s]));
    const double m4 = factorPowers[s][3];
    double x = state[s];
    int32_t remaining = n;
    // A stage whose x stays where it is (the hold and the sustain: m = 1, and
    // the step's Denormal lost in x) gives every lane the first lane's value:
    // it is written as it is, without the curve's arithmetic.
    const double* m = factorPowers[s];
    if (m[0] == 1.0 && m[1] == 1.0 && m[2] == 1.0 && m4 == 1.0 && x * m4 + Denormal == x) {
        const __m128d level = _mm_add_pd(
            offset, _mm_mul_pd(scale, _mm_sub_pd(_mm_min_pd(highest, _mm_max_pd(lowest, _mm_set1_pd(x))), floor)));
        const __m128 values = _mm_movelh_ps(_mm_cvtpd_ps(level), _mm_cvtpd_ps(level));
        // The groups the loop below would render: while four values are
        // asked for, and up to the first group after which a step of four
        // would reach the stage's end.
        int64_t groups = remaining / 4;
        if (q != 0)
            groups = std::min<int64_t>(groups, (uint64_t(PhaseEnd) - phase - 4 * uint64_t(q) + 4 * uint64_t(q) - 1) /
                                                   (4 * uint64_t(q)));
        for (int64_t g = 0; g < groups; ++g)
            _mm_store_ps(out + 4 * g, values);
        phase += uint32_t(4 * groups) * q;
        return int32_t(4 * groups);
    }
    while (remaining >= 4) {
        const double following = x * m4 + Denormal;
        const __m128d now = _mm_set1_pd(x), then = _mm_set1_pd(following);
        const __m128d low = _mm_mul_pd(_mm_or_pd(_mm_and_pd(lowNext, then), _mm_andnot_pd(lowNext, now)), lowPower);
        const __m128d high =
            _mm_mul_pd(_mm_or_pd(_mm_and_pd(highNext, then), _mm_andnot_pd(highNext, now)), highPower);
        // The choices of CurveValue's std::max and std::min, NaN included.
        const __m128d lowX = _mm_min_pd(highest, _mm_max_pd(lowest, low));
        const __m128d highX = _mm_min_pd(highest, _mm_max_pd(lowest, high));
        const __m128d lowLevel = _mm_add_pd(offset, _mm_mul_pd(scale, _mm_sub_pd(lowX, floor)));
        const __m128d highLevel = _mm_add_pd(offset, _mm_mul_pd(scale, _mm_sub_pd(highX, floor)));
        _mm_store_ps(out, _mm_movelh_ps(_mm_cvtpd_ps(lowLevel), _mm_cvtpd_ps(highLevel)));
        x = following;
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
    while (n > 0) {
        if (n >= SseMinimumRequest && SseAvailable) {
            const int32_t done = RenderValuesSse(out, n);
            out += done;
            n -= done;
        }
        // Plain values to the stage's end (the four-wide path stops short of
        // it), then on to an aligned output for the next stage.
        const int32_t s = segment;
        while (n > 0 && segment == s) {
            *out++ = RenderValue();
            --n;
        }
        while (n > 0 && (reinterpret_cast<uintptr_t>(out) & 15) != 0) {
            *out++ = RenderValue();
            --n;
        }
    }
}

void DbdEnvelope::ProcessBlock(float* out, int32_t n)
{
    while (n > 0) {
        const int32_t s = segment;
        const uint32_t left = StageSamplesLeft(phase, step[s]);
        const int32_t count = int32_t(std::min(uint32_t(n), left));
        const double from = level[s], perSample = slope[s];
        // A long stage's truncated increment runs it a few hundred samples
        // beyond its slope's length: the line stops at the stage's end value
        // rather than run past it (below 0 after the second decay).
        const double start = s == StageFirstDecay ? 1.0 : s == StageSecondDecay ? double(breakValue) : 0.0;
        const double end = s == StageFirstDecay ? double(breakValue) : 0.0;
        const double lowest = std::min(start, end), highest = std::max(start, end);
        for (int32_t i = 0; i < count; ++i)
            out[i] = float(std::min(std::max(from + double(elapsed + uint32_t(i)) * perSample, lowest), highest));
        value = out[count - 1];
        out += count;
        n -= count;
        if (uint32_t(count) == left) {
            segment = s + 1;
            phase = 0;
            elapsed = 0;
        } else {
            phase += uint32_t(count) * step[s];
            elapsed += uint32_t(count);
        }
    }
}
