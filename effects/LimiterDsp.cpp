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

float Largest(const float* values)
{
    float m = values[0];
    for (int32_t k = 1; k < LimiterDsp::Lookahead; ++k)
        m = values[k] > m ? values[k] : m;
    return m;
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
    const int32_t channels = inputChannels;
    channelsInUse = channels;
    float* out[MaxChannels];
    for (int32_t c = 0; c < channels; ++c)
        out[c] = scratch[row][c];
    float delayed[MaxChannels];
    float G = 1.0f;
    for (int32_t i = 0; i < n; ++i) {
        const float w2Old = w2;
        w2 = w1 + LimiterGuard;
        if (channels > 0) {
            float m = 0.0f;
            for (int32_t c = 0; c < channels; ++c) {
                float v = inputGain * input[c][i];
                int32_t k = (delayIndex[c] + 1) & (Lookahead - 1);
                delayIndex[c] = k;
                delayed[c] = delay[c][k];
                delay[c][k] = v;
                float a = std::fabs(v);
                m = c == 0 ? a : std::max(a, m);
            }
            peak = m;
        }
        const float p = peak;
        float s = p - follower > 0.0f ? p : follower + (p - follower) * releaseCoefficient;
        follower = s + LimiterGuard;
        windowIndex = (windowIndex + 1) & (Lookahead - 1);
        window[windowIndex] = s;
        const float M = Largest(window);
        const float w = M + a1 * w1 + a2 * w2Old;
        const float e = b0 * w + b1 * w1 + b2 * w2Old;
        w1 = w + LimiterGuard;
        const float k = std::min(e, 2.0f);
        G = 1.0f / (1.0f + e - k * (1.0f - 0.25f * k));
        for (int32_t c = 0; c < channels; ++c) {
            float y = G * delayed[c];
            y = y > 1.0f ? 1.0f : (y < -1.0f ? -1.0f : y);
            out[c][i] = y * postClampGain;
        }
    }
    if (n > 0)
        gainDb = GainInDecibels(G);
    WriteOutput(row, n, replace, false);
}
