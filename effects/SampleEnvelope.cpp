/*
 * Turns stored sample data into one loudness value per frame: the channels are averaged into a
 * double-precision mono mix, optionally low-passed in place, and then measured by a sliding sum of
 * squares. An empty mix is the signal for unusable data, which works because a valid sample has at
 * least one frame.
 */
#include "effects/SampleEnvelope.h"

#include "samples/Sample.h"

#include <algorithm>
#include <cmath>
#include <numbers>

namespace {

// The channels of the stored data mixed to mono (sum / channel count), read
// only within each channel's memory.
template <typename Set>
std::vector<double> MonoMix(const Set& set, int32_t channels, int32_t frames)
{
    std::vector<double> mix(std::size_t(frames), 0.0);
    if (!set.IsAllocated() || set.GetCount() < uint32_t(channels))
        return {};
    for (int32_t c = 0; c < channels; ++c) {
        const auto* segment = set.GetElement(uint32_t(c));
        // A channel shorter than the sample counts as silence past its end, yet the sum is still
        // divided by the full channel count.
        int32_t held = std::min(frames, segment->FrameCount());
        for (int32_t i = 0; i < held; ++i)
            mix[std::size_t(i)] += double(segment->GetValue(i));
    }
    for (double& value : mix)
        value /= double(channels);
    return mix;
}

// A second-order Butterworth low-pass by the bilinear transform with the
// corner prewarped, run in place (direct form I).
void LowPass(std::vector<double>& x, double rate, double corner)
{
    // The corner must lie below half the rate, where the tangent grows without bound; Compute
    // checks this. At a quarter of the rate k is 1, so b0 ≈ 0.293, a1 = 0 and a2 ≈ 0.172.
    double k = std::tan(std::numbers::pi * corner / rate);
    double norm = 1.0 / (1.0 + std::numbers::sqrt2 * k + k * k);
    double b0 = k * k * norm;
    double b1 = 2.0 * b0;
    double b2 = b0;
    double a1 = 2.0 * (k * k - 1.0) * norm;
    double a2 = (1.0 - std::numbers::sqrt2 * k + k * k) * norm;
    double x1 = 0.0, x2 = 0.0, y1 = 0.0, y2 = 0.0;
    for (double& value : x) {
        double y = b0 * value + b1 * x1 + b2 * x2 - a1 * y1 - a2 * y2;
        x2 = x1;
        x1 = value;
        y2 = y1;
        y1 = y;
        value = y;
    }
}

} // namespace

bool SampleEnvelope::Compute(const Sample& sample, int32_t window, float cutoffHz)
{
    values_.clear();
    int32_t frames = sample.frameCount;
    int32_t channels = sample.channelCount;
    if (window < 1 || frames < 1 || channels < 1 || !sample.HasData())
        return false;
    std::vector<double> mix = sample.WithBufferSet(
        [&](const auto& set) { return MonoMix(set, channels, frames); }, std::vector<double>{});
    if (mix.empty())
        return false;
    double rate = double(sample.sampleRate);
    if (cutoffHz > 0.0f && rate > 0.0 && double(cutoffHz) < rate / 2.0)
        LowPass(mix, rate, double(cutoffHz));

    values_.assign(std::size_t(frames), 0.0f);
    if (frames <= window)
        return true;
    double sum = 0.0;
    for (int32_t j = 0; j < window; ++j)
        sum += mix[std::size_t(j)] * mix[std::size_t(j)];
    // Stopping here keeps i + window inside the mix. With window 2 and a mix of 3, 4, 0, 0 the sum
    // goes from 25 to 16, giving about 3.54 and 2.83.
    for (int32_t i = 0; i < frames - window; ++i) {
        // Rounding in the running subtraction can leave the sum slightly below 0, where the root
        // would be NaN.
        values_[std::size_t(i)] = sum > 0.0 ? float(std::sqrt(sum / double(window))) : 0.0f;
        double leaving = mix[std::size_t(i)];
        double entering = mix[std::size_t(i + window)];
        sum += entering * entering - leaving * leaving;
    }
    return true;
}
