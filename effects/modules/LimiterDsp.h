#pragma once
// The limiter (effect type 3): keeps the level of all channels below full
// scale. A peak detector linked across the channels drives a follower with
// instant attack and an exponential release; the largest follower value of
// the last 32 samples goes through a second-order low-pass (corner at the
// rate / 32) and a soft gain curve, 1 / (1 + e²/4) below e = 2 and 1 / e
// above, that meets every delayed sample after a 32-sample look-ahead. Each
// output sample is clamped to ±1 before the output level applies, so the
// limiter attenuates every level, not only those above full scale (a
// constant A settles at A / (1 + A²/4)).
//
// The signal leaves 32 samples late, which GetLatency answers so that
// chains can compensate. A rate change clears the delay lines, the
// follower and the smoother but keeps the input gain and the release
// coefficient: the limiter keeps sounding.

#include "effects/base/DspModule.h"

#include <array>
#include <limits>

class LimiterDsp final : public ModuleClass<LimiterDsp> {
public:
    static constexpr int32_t Lookahead = 32;
    // The float nearest ln 2: the release coefficient of a zero release time.
    static constexpr float Ln2 = 0.6931470036506653f;

    // The base's rate and state clear, then the limiter's running state
    // cleared and its smoother designed for the rate.
    void SetSampleRate(float rate) override;
    // The base settings, the input gain and the release coefficient.
    void CopySettings(const DspObject& other) override;
    int32_t GetLatency() const override { return Lookahead; }
    void Process(int32_t row, bool replace) override;

    // ln 2 / max(1, release time in ms · 0.001 · rate), in floats: the
    // follower falls by half in the release time.
    static float ReleaseCoefficient(float releaseMs, float rate);

    // 20 · log10 of the last sample's gain, by a piecewise-linear log2.
    float gainDb = 0.0f;
    // The input channels of the last block.
    int32_t channelsInUse = 0;
    // Linear, on every input sample.
    float inputGain = 1.0f;
    float releaseCoefficient = Ln2;
    // The largest input magnitude over the channels of the last sample.
    float peak = 0.0f;
    float follower = 0.0f;
    // The smoother, direct form II: states w1, w2 and the coefficients.
    float w1 = 0.0f;
    float a1 = 0.0f;
    float w2 = 0.0f;
    float a2 = 0.0f;
    float b0 = 0.0f;
    float b1 = 0.0f;
    float b2 = 0.0f;
    // Linear, after the clamp.
    float postClampGain = 1.0f;
    int32_t delayIndex[MaxChannels] = {};
    int32_t windowIndex = 0;
    float delay[MaxChannels][Lookahead] = {};
    // The follower's last 32 values.
    float window[Lookahead] = {};
    // The window's running maxima, kept from block to block: windowSuffix[j]
    // the largest of slots j to the end as the previous pass over the window
    // left them (the last entry −∞), windowPrefix the largest of the slots
    // this pass has written, up to windowIndex.
    std::array<float, Lookahead + 1> windowSuffix = EmptyWindowSuffix();
    float windowPrefix = 0.0f;

private:
    // The suffix maxima of a silent window.
    static constexpr std::array<float, Lookahead + 1> EmptyWindowSuffix()
    {
        std::array<float, Lookahead + 1> suffix = {};
        suffix[Lookahead] = -std::numeric_limits<float>::infinity();
        return suffix;
    }
    // The block into scratch row `row`, for that many channels (0: for
    // inputChannels).
    template <int32_t FixedChannels>
    void Limit(int32_t row, int32_t n);
    // The follower, the window's maximum, the smoother and the gain curve
    // over n frames' peaks (with fromPeaks false, the last peak held), each
    // peak replaced by its frame's gain; answers the last gain (1.0 for an
    // empty block).
    float FollowAndSmooth(float* peaks, bool fromPeaks, int32_t n);
};
