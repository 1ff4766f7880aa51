#include "effects/modules/DistortionDsp.h"

#include "dsp/src/SimdFlag.h"

#include <algorithm>
#include <cmath>
#include <xmmintrin.h>

namespace {

// The float nearest 16/9.
constexpr float SixteenNinths = 1.7777777910232544f;

// The tube curve's constants at a drive D: slope S at 0, and the weights
// of the bent sample on the negative (P) and positive (N) halves.
struct TubeShaper {
    explicit TubeShaper(float d)
        : s(1.5f * d + 1.0f),
          p(d > 0.75f ? 1.0f : (0.5625f - (0.75f - d) * (0.75f - d)) * SixteenNinths),
          n(d >= 0.25f ? (0.5625f - (1.0f - d) * (1.0f - d)) * SixteenNinths : 0.0f)
    {
    }

    // Held to ±1; NaN stays NaN.
    static float Clamp(float q) { return q > 1.0f ? 1.0f : (q < -1.0f ? -1.0f : q); }

    // Both halves, then the one of x's sign; neither denominator reaches 0.
    float operator()(float x) const
    {
        float qp = Clamp(x * (s + x) / (x * x + 1.0f + (s - 1.0f) * x));
        float u = 1.0f - qp;
        float positive = (1.0f - n) * x + n * (1.0f - u * u * u);
        float qn = Clamp(x * (s - x) / (x * x + 1.0f - x * (s - 1.0f)));
        float negative = (1.0f - p) * x + p * (qn * qn * qn);
        return x >= 0.0f ? positive : negative;
    }

    // The same, four samples at a time, operation for operation.
    __m128 operator()(__m128 x) const
    {
        const __m128 one = _mm_set1_ps(1.0f), minusOne = _mm_set1_ps(-1.0f);
        const __m128 vs = _mm_set1_ps(s), vp = _mm_set1_ps(p), vn = _mm_set1_ps(n);
        const __m128 slope = _mm_sub_ps(vs, one);
        const __m128 square = _mm_add_ps(_mm_mul_ps(x, x), one);
        auto clamp = [&](__m128 q) { return _mm_min_ps(one, _mm_max_ps(minusOne, q)); };
        __m128 qp = clamp(_mm_div_ps(_mm_mul_ps(x, _mm_add_ps(vs, x)), _mm_add_ps(square, _mm_mul_ps(slope, x))));
        __m128 u = _mm_sub_ps(one, qp);
        __m128 cube = _mm_mul_ps(_mm_mul_ps(u, u), u);
        __m128 positive = _mm_add_ps(_mm_mul_ps(_mm_sub_ps(one, vn), x), _mm_mul_ps(vn, _mm_sub_ps(one, cube)));
        __m128 qn = clamp(_mm_div_ps(_mm_mul_ps(x, _mm_sub_ps(vs, x)), _mm_sub_ps(square, _mm_mul_ps(x, slope))));
        __m128 negative =
            _mm_add_ps(_mm_mul_ps(_mm_sub_ps(one, vp), x), _mm_mul_ps(vp, _mm_mul_ps(_mm_mul_ps(qn, qn), qn)));
        __m128 sign = _mm_cmpge_ps(x, _mm_setzero_ps());
        return _mm_or_ps(_mm_and_ps(sign, positive), _mm_andnot_ps(sign, negative));
    }

    float s, p, n;
};

// The transistor curve's constants at a drive D: the level L = 48 D − 72 dB
// where the negative half's linear segment ends (H = 2^(L/6)), that
// segment's slope k, and the power E of the negative half (1/E lifts the
// positive half).
struct TransistorShaper {
    explicit TransistorShaper(float d) : d(d)
    {
        float level = 48.0f * d - 72.0f;
        double h = std::pow(2.0, double(level) * 0.16666666666666666);
        knee = float(h);
        k = float((1.0 / h) * (1.0 / 4096.0));
        e = -60.0f / (level + 12.0f);
    }

    float operator()(float x) const
    {
        if (x >= 0.0f) {
            if (x >= 0.25f)
                return x;
            float s = x > 1.0f / 4096.0f ? float(0.25 * std::pow(4.0 * double(x), 1.0 / double(e))) : x / k;
            return (1.0f - d) * x + d * s;
        }
        float a = -x;
        if (a > 0.25f)
            return x;
        float s = a >= knee ? float(0.25 * std::pow(4.0 * double(a), double(e))) : a * k;
        return (1.0f - d) * x - d * s;
    }

    float d, knee, k, e;
};

template <typename Curve>
void Bend(const Curve& curve, const float* in, float* out, int32_t count)
{
    for (int32_t i = 0; i < count; ++i)
        out[i] = curve(in[i]);
}

// The tube curve four samples at a time where the processor allows it.
void BendTube(const TubeShaper& curve, const float* in, float* out, int32_t count)
{
    int32_t i = 0;
    if (SseAvailable)
        for (; i + 4 <= count; i += 4)
            _mm_storeu_ps(out + i, curve(_mm_loadu_ps(in + i)));
    Bend(curve, in + i, out + i, count - i);
}

// Points a filter at count frames of the given channel buffers, in place.
void Wire(FilterDsp& filter, float* const* channels, int32_t channelCount, int32_t count)
{
    for (int32_t c = 0; c < channelCount; ++c) {
        filter.SetInput(channels[c], c);
        filter.SetOutput(channels[c], c);
    }
    filter.SetBlockLength(count);
    filter.SetChannelCount(channelCount);
}

using DampedOffsetShape = ChainedShape<FirstOrderShape<1>, BiquadKernel>;

// The damping filter, then the offset filter, in place. While neither
// glides nor is modulated, both run in one pass (the same floats as one
// filter after the other; the two recursions overlap instead of waiting
// one for the other).
void DampAndRemoveOffset(Lp1Filter& damping, Hp2Filter& offset, float* const* channels, int32_t channelCount,
                         int32_t row, int32_t count)
{
    Wire(damping, channels, channelCount, count);
    Wire(offset, channels, channelCount, count);
    if (!damping.Steady() || !offset.Steady()) {
        damping.Process(row, true);
        offset.Process(row, true);
        return;
    }
    DampedOffsetShape::History h[DspModule::MaxChannels];
    const int32_t n = std::min(channelCount, int32_t(DspModule::MaxChannels));
    for (int32_t c = 0; c < n; ++c)
        h[c] = {damping.state[c], offset.state[c]};
    const DampedOffsetShape::Coefficients<FirstOrderSection, BiquadSection> k{damping.sections, offset.sections};
    RunSections<DampedOffsetShape>(damping, h, &k, 0, count, true);
    for (int32_t c = 0; c < n; ++c) {
        damping.state[c] = h[c].first;
        offset.state[c] = h[c].second;
    }
    damping.CountSteadyBlock(count);
    offset.CountSteadyBlock(count);
}

}

float TubeCurve(float drive, float x) { return TubeShaper(drive)(x); }

float TransistorCurve(float drive, float x) { return TransistorShaper(drive)(x); }

DistortionDsp::DistortionDsp() { dampingFilter.targetCutoff = dampingFilter.currentCutoff = 1.0f; }

void DistortionDsp::SetSampleRate(float rate)
{
    DspModule::SetSampleRate(rate);
    dampingFilter.SetSampleRate(rate);
    offsetFilter.SetSampleRate(rate);
    offsetFilter.DesignFromHertz(OffsetCornerHz);
    offsetFilter.currentCutoff = offsetFilter.targetCutoff;
    // Coefficients made for the new rate: a damping the settings never set
    // still leaves a defined filter.
    dampingFilter.SetCutoffAndResonance(dampingFilter.targetCutoff, 0.0f);
    dampingFilter.currentCutoff = dampingFilter.targetCutoff;
    curveType = Tube;
}

void DistortionDsp::SetRate(float rate)
{
    DspModule::SetRate(rate);
    dampingFilter.SetRate(rate);
    offsetFilter.SetRate(rate);
    offsetFilter.DesignFromHertz(OffsetCornerHz);
    offsetFilter.currentCutoff = offsetFilter.targetCutoff;
}

void DistortionDsp::CopySettings(const DspObject& other)
{
    DspModule::CopySettings(other);
    const auto* distortion = dynamic_cast<const DistortionDsp*>(&other);
    if (distortion == nullptr)
        return;
    driveBase = distortion->driveBase;
    if (!IsModulated())
        drive = distortion->drive;
    curveType = distortion->curveType;
    dampingFilter.CopySettings(distortion->dampingFilter);
}

void DistortionDsp::Reset()
{
    changed = false;
    driveOffset = 0.0f;
}

void DistortionDsp::SetScratchMemory(float* base)
{
    DspModule::SetScratchMemory(base);
    dampingFilter.SetScratchMemory(base);
    offsetFilter.SetScratchMemory(base);
}

bool DistortionDsp::IsActive() const { return keepActive || dampingFilter.IsActive() || offsetFilter.IsActive(); }

void DistortionDsp::ClearState()
{
    controlCounter = 0;
    dampingFilter.ClearState();
    offsetFilter.ClearState();
}

void DistortionDsp::Process(int32_t row, bool replace)
{
    const int32_t n = blockLength;
    if (curveType != Tube && curveType != Transistor) {
        AdvanceControlCounter(n);
        WriteOutput(row, n, replace, true);
        return;
    }
    if (!IsModulated()) {
        RenderStretch(row, 0, n);
        AdvanceControlCounter(n);
    } else {
        RunOnControlGrid(
            driveModulation, n,
            [&](float m) { drive = std::min(std::max(driveOffset + m + driveBase, 0.0f), 1.0f); },
            [&](int32_t offset, int32_t count) { RenderStretch(row, offset, count); });
    }
    WriteOutput(row, n, replace, false);
}

void DistortionDsp::RenderStretch(int32_t row, int32_t offset, int32_t count)
{
    const int32_t channels = inputChannels;
    float* stretch[MaxChannels];
    for (int32_t c = 0; c < channels; ++c)
        stretch[c] = scratch[row][c] + offset;
    if (curveType == Tube) {
        const TubeShaper curve(drive);
        for (int32_t c = 0; c < channels; ++c)
            BendTube(curve, input[c] + offset, stretch[c], count);
    } else {
        const TransistorShaper curve(drive);
        for (int32_t c = 0; c < channels; ++c)
            Bend(curve, input[c] + offset, stretch[c], count);
    }
    DampAndRemoveOffset(dampingFilter, offsetFilter, stretch, channels, row, count);
}
