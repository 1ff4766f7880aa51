// The chorus kernel's vector form for a channel pair: the four voices of the
// pair (lanes: even channel's first and second voice, odd channel's first
// and second voice) step their LFOs, place their read points and
// interpolate side by side, with the same operations in the same order as
// the plain form, so the results are identical.
#include "effects/modules/ChorusDsp.h"

#include <emmintrin.h>

namespace {

constexpr int32_t Mask = ModulatedDelayDsp::RingLength - 1;

// The four interpolation points r − 2 .. r + 1 of one lane.
__m128 Points(const float* ring, int32_t r)
{
    const int32_t first = (r - 2) & Mask;
    if (first <= Mask - 3)
        return _mm_loadu_ps(ring + first);
    return _mm_setr_ps(ring[first], ring[(r - 1) & Mask], ring[r & Mask], ring[(r + 1) & Mask]);
}

}

void ChorusDsp::ProcessPairSse(int32_t row, int32_t ch0, int32_t n, int32_t w0, double first, double second)
{
    float* ring[2] = {line.channel[ch0], line.channel[ch0 + 1]};
    const float* in[2] = {input[ch0], input[ch0 + 1]};
    float* out[2] = {scratch[row][ch0], scratch[row][ch0 + 1]};
    float* voice2 = smoothing + std::min(inputChannels, int32_t(MaxChannels));
    // Lanes: lfo 0, lfo 2, lfo 1, lfo 3.
    __m128 s = _mm_setr_ps(lfo[0].sine, lfo[2].sine, lfo[1].sine, lfo[3].sine);
    __m128 c = _mm_setr_ps(lfo[0].cosine, lfo[2].cosine, lfo[1].cosine, lfo[3].cosine);
    const __m128 k = _mm_setr_ps(lfo[0].rotation, lfo[2].rotation, lfo[1].rotation, lfo[3].rotation);
    __m128 smooth = _mm_setr_ps(smoothing[ch0], voice2[ch0], smoothing[ch0 + 1], voice2[ch0 + 1]);
    const __m128d d = _mm_set1_pd(depth);
    const __m128 zero = _mm_setzero_ps(), top = _mm_set1_ps(16777216.0f);
    const __m128 one = _mm_set1_ps(1.0f), two = _mm_set1_ps(2.0f), six = _mm_set1_ps(6.0f);
    const __m128 half = _mm_set1_ps(0.5f), pole = _mm_set1_ps(ChorusPole), keep = _mm_set1_ps(ChorusKeep);
    const __m128 guard = _mm_set1_ps(1e-28f);
    double x1 = first, x2 = second;
    int32_t w = w0;
    alignas(16) int32_t whole[4];
    // Taken before the kernel writes the outputs, which may be the inputs.
    const int32_t loud[2] = {LastAudibleSlot(in[0], n, w0), LastAudibleSlot(in[1], n, w0)};
    __m128 lastPoint = _mm_set1_ps(readPoint);
    for (int32_t i = 0; i < n; ++i) {
        ring[0][w] = in[0][i];
        ring[1][w] = in[1][i];
        s = _mm_sub_ps(s, _mm_mul_ps(k, c));
        c = _mm_add_ps(c, _mm_mul_ps(k, s));
        // x + D·m in double, then rounded to float.
        const __m128d x = _mm_setr_pd(x1, x2);
        const __m128d low = _mm_add_pd(x, _mm_mul_pd(d, _mm_cvtps_pd(s)));
        const __m128d high = _mm_add_pd(x, _mm_mul_pd(d, _mm_cvtps_pd(_mm_movehl_ps(s, s))));
        __m128 point = _mm_movelh_ps(_mm_cvtpd_ps(low), _mm_cvtpd_ps(high));
        point = _mm_and_ps(point, _mm_and_ps(_mm_cmpge_ps(point, zero), _mm_cmplt_ps(point, top)));
        lastPoint = point;
        const __m128i r = _mm_cvttps_epi32(point);
        const __m128 f = _mm_sub_ps(point, _mm_cvtepi32_ps(r));
        _mm_store_si128(reinterpret_cast<__m128i*>(whole), r);
        __m128 y0 = Points(ring[0], whole[0]), y1 = Points(ring[0], whole[1]);
        __m128 y2 = Points(ring[1], whole[2]), y3 = Points(ring[1], whole[3]);
        _MM_TRANSPOSE4_PS(y0, y1, y2, y3);
        const __m128 fp1 = _mm_add_ps(f, one), fm1 = _mm_sub_ps(f, one), fm2 = _mm_sub_ps(f, two);
        const __m128 outer = _mm_div_ps(_mm_sub_ps(_mm_mul_ps(_mm_mul_ps(_mm_mul_ps(fp1, f), fm1), y3),
                                                   _mm_mul_ps(_mm_mul_ps(_mm_mul_ps(f, fm1), fm2), y0)),
                                        six);
        const __m128 inner = _mm_mul_ps(_mm_mul_ps(half, fm2), _mm_sub_ps(_mm_mul_ps(_mm_mul_ps(fp1, fm1), y1),
                                                                          _mm_mul_ps(_mm_mul_ps(fp1, f), y2)));
        const __m128 value = _mm_add_ps(outer, inner);
        smooth = _mm_add_ps(_mm_mul_ps(smooth, keep), _mm_add_ps(_mm_mul_ps(pole, value), guard));
        // Each channel's two voices summed (lanes 0 + 1 and 2 + 3).
        const __m128 sum = _mm_add_ps(smooth, _mm_shuffle_ps(smooth, smooth, _MM_SHUFFLE(2, 3, 0, 1)));
        _mm_store_ss(out[0] + i, sum);
        _mm_store_ss(out[1] + i, _mm_movehl_ps(sum, sum));
        w = (w + 1) & Mask;
        x1 = NextReadBase(x1);
        x2 = NextReadBase(x2);
    }
    readPoint = _mm_cvtss_f32(_mm_shuffle_ps(lastPoint, lastPoint, _MM_SHUFFLE(3, 3, 3, 3)));
    for (int32_t ch = 0; ch < 2; ++ch)
        tail.ObserveRun(ch0 + ch, w0, n, loud[ch], Mask);
    alignas(16) float lane[4];
    const int32_t index[4] = {0, 2, 1, 3};
    _mm_store_ps(lane, s);
    for (int32_t j = 0; j < 4; ++j)
        lfo[index[j]].sine = lane[j];
    _mm_store_ps(lane, c);
    for (int32_t j = 0; j < 4; ++j)
        lfo[index[j]].cosine = lane[j];
    _mm_store_ps(lane, smooth);
    smoothing[ch0] = lane[0];
    voice2[ch0] = lane[1];
    smoothing[ch0 + 1] = lane[2];
    voice2[ch0 + 1] = lane[3];
}
