#include "effects/modules/LimiterDsp.h"

#include <algorithm>
#include <iterator>
#include <bit>
#include <cmath>
#include <cstdint>
#include <emmintrin.h>

namespace {

// The float nearest 1e-18, added to the follower and the smoother states on
// every sample so that silence never leaves them denormal.
constexpr float LimiterGuard = 1e-18f;

float Larger(float a, float b) { return a > b ? a : b; }

// Each frame's gained inputs into the outputs and their largest magnitude
// over the channels into peaks, four frames at a time. The maximum keeps
// std::max's choice (the new magnitude unless the running one is larger),
// NaN included.
template <int32_t FixedChannels>
void TakePeaks(float* const* in, float* const* out, int32_t channels, float gain, float* peaks, int32_t n)
{
    if (FixedChannels > 0)
        channels = FixedChannels;
    const __m128 g = _mm_set1_ps(gain);
    const __m128 magnitude = _mm_castsi128_ps(_mm_set1_epi32(0x7fffffff));
    int32_t i = 0;
    for (; i + 4 <= n; i += 4) {
        __m128 m = _mm_setzero_ps();
        for (int32_t c = 0; c < channels; ++c) {
            const __m128 v = _mm_mul_ps(g, _mm_loadu_ps(in[c] + i));
            _mm_storeu_ps(out[c] + i, v);
            const __m128 a = _mm_and_ps(v, magnitude);
            m = c == 0 ? a : _mm_max_ps(m, a);
        }
        _mm_storeu_ps(peaks + i, m);
    }
    for (; i < n; ++i) {
        float m = 0.0f;
        for (int32_t c = 0; c < channels; ++c) {
            const float v = gain * in[c][i];
            out[c][i] = v;
            const float a = std::fabs(v);
            m = c == 0 ? a : std::max(a, m);
        }
        peaks[i] = m;
    }
}

// `count` frames of a channel: each delayed sample through its frame's
// gain, clamped to ±1, times the post-clamp gain. The SSE minimum and
// maximum keep std::min's and std::max's choices.
void LimitFrames(float* out, const float* delayed, const float* gains, float post, int32_t count)
{
    const __m128 low = _mm_set1_ps(-1.0f), high = _mm_set1_ps(1.0f), level = _mm_set1_ps(post);
    int32_t i = 0;
    for (; i + 4 <= count; i += 4) {
        const __m128 x = _mm_mul_ps(_mm_loadu_ps(gains + i), _mm_loadu_ps(delayed + i));
        _mm_storeu_ps(out + i, _mm_mul_ps(_mm_min_ps(high, _mm_max_ps(low, x)), level));
    }
    for (; i < count; ++i)
        out[i] = std::min(std::max(gains[i] * delayed[i], -1.0f), 1.0f) * post;
}

// `count` slots of a 32-slot ring from slot `from` on, wrapping at the end.
void ReadRing(const float* ring, int32_t from, float* to, int32_t count)
{
    const int32_t first = std::min(count, LimiterDsp::Lookahead - from);
    std::copy(ring + from, ring + from + first, to);
    std::copy(ring, ring + count - first, to + first);
}

void WriteRing(float* ring, int32_t from, const float* values, int32_t count)
{
    const int32_t first = std::min(count, LimiterDsp::Lookahead - from);
    std::copy(values, values + first, ring + from);
    std::copy(values + first, values + count, ring);
}

// A channel whose gained inputs stand in out: out becomes the limited
// signal 32 frames late, the first 32 frames from the delay line (read from
// the slot after `at`), and the line takes the block's last 32 inputs. The
// slots read are those written (all 32 once the block is that long), so the
// line is read whole before it is written.
void ApplyGains(float* out, float* line, int32_t at, const float* gains, float post, int32_t n)
{
    constexpr int32_t L = LimiterDsp::Lookahead;
    const int32_t kept = std::min(n, L);
    float head[L];
    ReadRing(line, (at + 1) & (L - 1), head, kept);
    WriteRing(line, (at + 1 + n - kept) & (L - 1), out + n - kept, kept);
    // From the end down in steps of four, so that every frame reads its
    // input 32 frames back before that frame is overwritten.
    int32_t i = n;
    for (; i - 4 >= L; i -= 4)
        LimitFrames(out + i - 4, out + i - 4 - L, gains + i - 4, post, 4);
    for (; i > L; --i)
        LimitFrames(out + i - 1, out + i - 1 - L, gains + i - 1, post, 1);
    LimitFrames(out, head, gains, post, kept);
}

// 20 · log10 (g) as (exponent + mantissa − 1) · 20 log10 2.
float GainInDecibels(float gain)
{
    float g = std::max(gain, 1e-12f);
    uint32_t bits = std::bit_cast<uint32_t>(g);
    float exponent = float(int32_t((bits >> 23) & 0xff) - 127);
    float mantissa = std::bit_cast<float>((bits & 0x007fffffu) | 0x3f800000u);
    return (mantissa - 1.0f + exponent) * 6.0205302238464355f;
}

}

float LimiterDsp::ReleaseCoefficient(float releaseMs, float rate)
{
    float samples = releaseMs * 0.001f * rate;
    // NaN gives the maximum's 1.0.
    return Ln2 / (samples > 1.0f ? samples : 1.0f);
}

void LimiterDsp::SetSampleRate(float rate)
{
    DspModule::SetSampleRate(rate);
    gainDb = 0.0f;
    channelsInUse = 0;
    peak = 0.0f;
    std::fill(std::begin(delayIndex), std::end(delayIndex), 0);
    windowIndex = 0;
    for (auto& line : delay)
        std::fill(std::begin(line), std::end(line), 0.0f);
    std::fill(std::begin(window), std::end(window), 0.0f);
    windowSuffix = EmptyWindowSuffix();
    windowPrefix = 0.0f;

    // A second-order low-pass at rate / 32 (ω ≈ 0.19635 at every rate), its
    // sine and cosine by fixed polynomials.
    float fc = rate * 0.03125f;
    float h = 6.28318977355957f / rate;
    float w = h * fc;
    float r = w * w;
    float s = w * (1.0f + r * (-0.16666699945926666f +
                               r * (0.008333330042660236f +
                                    r * (-0.00019840900495182723f +
                                         r * (2.7526000394573202e-06f + r * -2.3900000201138027e-08f)))));
    float c = 1.0f + r * (-0.4999229907989502f +
                          r * (0.04166660085320473f +
                               r * (-0.0013888400280848145f +
                                    r * (2.476090048730839e-05f + r * -2.605000020139414e-07f))));
    float alpha = 0.9100000262260437f * s;
    float t = 1.0f / (1.0f + alpha);
    a1 = 2.0f * c * t;
    a2 = -(1.0f - alpha) * t;
    b0 = b2 = 0.5f * (1.0f - c) * t;
    b1 = (1.0f - c) * t;
    // A silent sample's step from zero.
    follower = w1 = w2 = LimiterGuard;
}

void LimiterDsp::CopySettings(const DspObject& other)
{
    DspModule::CopySettings(other);
    if (const auto* limiter = dynamic_cast<const LimiterDsp*>(&other)) {
        releaseCoefficient = limiter->releaseCoefficient;
        inputGain = limiter->inputGain;
    }
}

void LimiterDsp::Process(int32_t row, bool replace)
{
    const int32_t n = blockLength;
    channelsInUse = inputChannels;
    // Mono and stereo, the common cases, with their channel loops unrolled.
    switch (inputChannels) {
    case 1: Limit<1>(row, n); break;
    case 2: Limit<2>(row, n); break;
    default: Limit<0>(row, n); break;
    }
    WriteOutput(row, n, replace, false);
}

template <int32_t FixedChannels>
void LimiterDsp::Limit(int32_t row, int32_t n)
{
    // Only the first 16 channels have buffers.
    const int32_t channels = FixedChannels > 0 ? FixedChannels : std::clamp(inputChannels, 0, int32_t(MaxChannels));
    float* out[MaxChannels];
    for (int32_t c = 0; c < channels; ++c)
        out[c] = scratch[row][c];
    // The block runs in three passes so that only the follower and the
    // smoother, which depend on the previous sample, run sample by sample:
    // the gained inputs into the outputs with each frame's peak over the
    // channels in `gains`; the gain curve over those peaks, in place; and
    // the delayed samples through the gains, four frames at a time. Every
    // value is formed as in a single loop, by the same operations.
    float* gains = auxScratch[row];
    const float gain = inputGain;
    if (channels > 0)
        TakePeaks<FixedChannels>(input, out, channels, gain, gains, n);
    const float G = FollowAndSmooth(gains, channels > 0, n);
    for (int32_t c = 0; c < channels; ++c) {
        const int32_t at = delayIndex[c];
        ApplyGains(out[c], delay[c], at, gains, postClampGain, n);
        delayIndex[c] = (at + n) & (Lookahead - 1);
    }
    if (n > 0)
        gainDb = GainInDecibels(G);
}

float LimiterDsp::FollowAndSmooth(float* peaks, bool fromPeaks, int32_t n)
{
    // The running values in locals: the stores into peaks could otherwise
    // alias them and force a reload on every sample.
    const float release = releaseCoefficient;
    const float k1 = a1, k2 = a2, n0 = b0, n1 = b1, n2 = b2;
    float p = peak, s = follower, z1 = w1, z2 = w2;
    int32_t at = windowIndex;
    // The window's maximum without a scan per sample: the slots up to the
    // write index hold this pass over the window (their maximum grows in
    // `prefix`), the slots after it the previous pass, whose maxima from
    // each slot to the end (`suffix`) are taken once per pass, as the pass
    // begins, and kept for the next block.
    float* suffix = windowSuffix.data();
    float prefix = windowPrefix;
    float G = 1.0f;
    int32_t i = 0;
    while (i < n) {
        if (at == Lookahead - 1) {
            // Slot 0 is next: the slots after it hold the pass just ended.
            for (int32_t j = Lookahead - 1; j >= 0; --j)
                suffix[j] = Larger(window[j], suffix[j + 1]);
            prefix = -INFINITY;
            at = -1;
        }
        // The frames up to the window's end.
        const int32_t end = std::min(n, i + (Lookahead - 1 - at));
        for (; i < end; ++i) {
            const float z2Old = z2;
            z2 = z1 + LimiterGuard;
            if (fromPeaks)
                p = peaks[i];
            // Attacks are rare and their branch predicted; a masked choice
            // would put the release's arithmetic on every sample's path.
            const float released = s + (p - s) * release;
            const float followed = p - s > 0.0f ? p : released;
            s = followed + LimiterGuard;
            ++at;
            window[at] = followed;
            prefix = Larger(followed, prefix);
            const float M = Larger(suffix[at + 1], prefix);
            const float w = M + k1 * z1 + k2 * z2Old;
            const float e = n0 * w + n1 * z1 + n2 * z2Old;
            z1 = w + LimiterGuard;
            const float k = std::min(e, 2.0f);
            G = 1.0f / (1.0f + e - k * (1.0f - 0.25f * k));
            peaks[i] = G;
        }
    }
    peak = p;
    follower = s;
    w1 = z1;
    w2 = z2;
    windowIndex = at;
    windowPrefix = prefix;
    return G;
}
