/*
 * Computes power and cross spectra, with one scalar routine for the half-complex order and one SSE
 * routine for the Perm order. The two public functions pick the routine by order, which must match
 * the layout of the data. Bins 0 and n/2 are purely real and share a pair in Perm order, so each
 * routine treats them apart from the general bins.
 */
#include "samples/analysis/SpectrumKernels.h"

#include <xmmintrin.h>

namespace {

void PowerHalfComplex(float* data, int32_t n)
{
    data[0] *= data[0];
    for (int32_t k = 1; k < n - k; ++k) {
        float re = data[k];
        float im = data[n - k];
        data[k] = re * re + im * im;
        data[n - k] = 0.0f;
    }
    if (n % 2 == 0)
        data[n / 2] = 0.0f;
}

// Pairs (re, im) two bins per vector; pair 0 holds Re(0) and Re(n/2) and is
// put right afterwards.
void PowerPerm(float* data, int32_t n)
{
    float re0 = data[0];
    // The intrinsic lists the highest lane first; lanes 0 and 2, the real places, pass the mask.
    const __m128 keepReal = _mm_castsi128_ps(_mm_set_epi32(0, -1, 0, -1));
    int32_t i = 0;
    for (; i + 4 <= n; i += 4) {
        __m128 v = _mm_loadu_ps(data + i);
        __m128 squares = _mm_mul_ps(v, v);
        __m128 swapped = _mm_shuffle_ps(squares, squares, _MM_SHUFFLE(2, 3, 0, 1));
        _mm_storeu_ps(data + i, _mm_and_ps(_mm_add_ps(squares, swapped), keepReal));
    }
    for (; i + 2 <= n; i += 2) {
        data[i] = data[i] * data[i] + data[i + 1] * data[i + 1];
        data[i + 1] = 0.0f;
    }
    // The loop treated Re(0) and Re(n/2) as one complex bin, so pair 0 is rewritten from the value
    // saved beforehand.
    data[0] = re0 * re0;
    data[1] = 0.0f;
}

void CrossHalfComplex(const float* a, const float* b, float* out, int32_t n)
{
    // Both real bins are taken before anything is written, because out may be a or b.
    float dc = a[0] * b[0];
    float nyquist = n % 2 == 0 ? a[n / 2] * b[n / 2] : 0.0f;
    for (int32_t k = 1; k < n - k; ++k) {
        float ar = a[k], ai = a[n - k], br = b[k], bi = b[n - k];
        float sign = k % 2 ? -1.0f : 1.0f;
        out[k] = (ar * br + ai * bi) * sign;
        out[n - k] = (ai * br - ar * bi) * sign;
    }
    out[0] = dc;
    if (n % 2 == 0)
        out[n / 2] = nyquist;
}

// Bins 2j and 2j + 1 per vector: signs + and −.
void CrossPerm(const float* a, const float* b, float* out, int32_t n)
{
    float dc = a[0] * b[0];
    float nyquist = a[1] * b[1];
    // Lanes 0 and 1 hold an even bin and lanes 2 and 3 an odd one, since i advances in fours.
    const __m128 signs = _mm_set_ps(-1.0f, -1.0f, 1.0f, 1.0f);
    int32_t i = 0;
    for (; i + 4 <= n; i += 4) {
        __m128 va = _mm_loadu_ps(a + i);
        __m128 vb = _mm_loadu_ps(b + i);
        // (ar br, ai bi) and (ar bi, ai br) per bin.
        __m128 straight = _mm_mul_ps(va, vb);
        __m128 crossed = _mm_mul_ps(va, _mm_shuffle_ps(vb, vb, _MM_SHUFFLE(2, 3, 0, 1)));
        __m128 re = _mm_add_ps(straight, _mm_shuffle_ps(straight, straight, _MM_SHUFFLE(2, 3, 0, 1)));
        // Lanes 0 and 2 end up as ai × br − ar × bi; the other two lanes hold the negatives and
        // are dropped by the next shuffle.
        __m128 im = _mm_sub_ps(_mm_shuffle_ps(crossed, crossed, _MM_SHUFFLE(2, 3, 0, 1)), crossed);
        // (re0, re1, im0, im1), then interleaved.
        __m128 gathered = _mm_shuffle_ps(re, im, _MM_SHUFFLE(2, 0, 2, 0));
        __m128 pairs = _mm_shuffle_ps(gathered, gathered, _MM_SHUFFLE(3, 1, 2, 0));
        _mm_storeu_ps(out + i, _mm_mul_ps(pairs, signs));
    }
    // Runs once when n is not a multiple of 4: n = 6 leaves bin 2 at i = 4, with sign +1.
    for (; i + 2 <= n; i += 2) {
        float ar = a[i], ai = a[i + 1], br = b[i], bi = b[i + 1];
        float sign = (i / 2) % 2 ? -1.0f : 1.0f;
        out[i] = (ar * br + ai * bi) * sign;
        out[i + 1] = (ai * br - ar * bi) * sign;
    }
    out[0] = dc;
    out[1] = nyquist;
}

} // namespace

void PowerSpectrum(float* data, int32_t n, SpectrumOrder order)
{
    if (n < 2)
        return;
    if (order == SpectrumOrder::Perm)
        PowerPerm(data, n);
    else
        PowerHalfComplex(data, n);
}

void CrossSpectrum(const float* a, const float* b, float* out, int32_t n, SpectrumOrder order)
{
    if (n < 2)
        return;
    if (order == SpectrumOrder::Perm)
        CrossPerm(a, b, out, n);
    else
        CrossHalfComplex(a, b, out, n);
}
