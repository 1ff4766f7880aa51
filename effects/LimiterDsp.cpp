#include "effects/LimiterDsp.h"

#include <algorithm>
#include <iterator>
#include <bit>
#include <cmath>
#include <cstdint>

namespace {

// The float nearest 1e-18, added to the follower and the smoother states on
// every sample so that silence never leaves them denormal.
constexpr float LimiterGuard = 1e-18f;

float Larger(float a, float b) { return a > b ? a : b; }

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
    const int32_t channels = FixedChannels > 0 ? FixedChannels : inputChannels;
    float* out[MaxChannels];
    for (int32_t c = 0; c < channels; ++c)
        out[c] = scratch[row][c];
    // The running values in locals: the output stores could otherwise alias
    // them and force a reload on every sample.
    const float gain = inputGain, release = releaseCoefficient, post = postClampGain;
    const float k1 = a1, k2 = a2, n0 = b0, n1 = b1, n2 = b2;
    float p = peak, s = follower, z1 = w1, z2 = w2;
    int32_t at = windowIndex;
    int32_t lineAt = channels > 0 ? delayIndex[0] : 0;
    bool inStep = true;
    for (int32_t c = 1; c < channels; ++c)
        inStep = inStep && delayIndex[c] == lineAt;
    // The window's maximum without a scan per sample: the slots up to the
    // write index hold this pass over the window (their maximum grows in
    // `prefix`), the slots after it the previous pass, whose maxima from
    // each slot to the end (`suffix`) are taken once per pass.
    float suffix[Lookahead + 1];
    auto takeSuffix = [&] {
        suffix[Lookahead] = -INFINITY;
        for (int32_t j = Lookahead - 1; j >= 0; --j)
            suffix[j] = Larger(window[j], suffix[j + 1]);
    };
    takeSuffix();
    float prefix = -INFINITY;
    for (int32_t j = 0; j <= at; ++j)
        prefix = Larger(window[j], prefix);
    float delayed[MaxChannels];
    float G = 1.0f;
    for (int32_t i = 0; i < n; ++i) {
        const float z2Old = z2;
        z2 = z1 + LimiterGuard;
        if (channels > 0) {
            float m = 0.0f;
            if (inStep)
                lineAt = (lineAt + 1) & (Lookahead - 1);
            for (int32_t c = 0; c < channels; ++c) {
                float v = gain * input[c][i];
                int32_t k = inStep ? lineAt : (delayIndex[c] = (delayIndex[c] + 1) & (Lookahead - 1));
                delayed[c] = delay[c][k];
                delay[c][k] = v;
                float a = std::fabs(v);
                m = c == 0 ? a : std::max(a, m);
            }
            p = m;
        }
        // Both sides computed and one taken: no branch to mispredict.
        const float released = s + (p - s) * release;
        const float followed = p - s > 0.0f ? p : released;
        s = followed + LimiterGuard;
        at = (at + 1) & (Lookahead - 1);
        if (at == 0) {
            takeSuffix();
            prefix = -INFINITY;
        }
        window[at] = followed;
        prefix = Larger(followed, prefix);
        const float M = Larger(suffix[at + 1], prefix);
        const float w = M + k1 * z1 + k2 * z2Old;
        const float e = n0 * w + n1 * z1 + n2 * z2Old;
        z1 = w + LimiterGuard;
        const float k = std::min(e, 2.0f);
        G = 1.0f / (1.0f + e - k * (1.0f - 0.25f * k));
        for (int32_t c = 0; c < channels; ++c) {
            out[c][i] = std::min(std::max(G * delayed[c], -1.0f), 1.0f) * post;
        }
    }
    if (inStep)
        for (int32_t c = 0; c < channels; ++c)
            delayIndex[c] = lineAt;
    peak = p;
    follower = s;
    w1 = z1;
    w2 = z2;
    windowIndex = at;
    if (n > 0)
        gainDb = GainInDecibels(G);
}
