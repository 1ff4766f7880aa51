/*
 * Turns a raw impulse response into the one to convolve with, working on a copy. ShapeResponse
 * first brings it to the processing rate, since split, filters and delay are all counted in frames
 * at that rate. ShapePart then handles the early and late parts separately, and the envelope,
 * reversal, gain and pre-delay act on the rejoined whole. Each step works on the result of the one
 * before, so their order changes the sound.
 */
#include "platform/irc/ResponseShaping.h"

#include <algorithm>
#include <cmath>

namespace {

constexpr double Pi = 3.14159265358979323846;

// Input past the end counts as 0, so the last frames slope towards silence: {1, 3} at ratio 2
// gives 1, 2, 3, 1.5.
std::vector<float> Resample(const std::vector<float>& in, double ratio, std::size_t frames)
{
    std::vector<float> out(frames);
    for (std::size_t n = 0; n < frames; ++n) {
        double position = double(n) / ratio;
        auto i = std::size_t(position);
        double t = position - double(i);
        double a = i < in.size() ? in[i] : 0.0;
        double b = i + 1 < in.size() ? in[i + 1] : 0.0;
        out[n] = float(a + (b - a) * t);
    }
    return out;
}

// Filters in place from a zero state, so nothing carries over between parts or channels.
void LowPass(float* x, std::size_t n, double a)
{
    double y = 0.0;
    for (std::size_t i = 0; i < n; ++i) {
        y += a * (double(x[i]) - y);
        x[i] = float(y);
    }
}

double PoleFactor(double frequency, double rate) { return 1.0 - std::exp(-2.0 * Pi * frequency / rate); }

// One part: truncated to its ratio, then filtered.
void ShapePart(float* x, std::size_t n, float ratio, float lowPass, float highPass, double rate)
{
    // A ratio of 0.5 on 101 frames keeps 50. Cutting before filtering lets the filters smooth the
    // cut edge and ring on into the zeroed frames.
    auto kept = std::size_t(std::floor(double(std::clamp(ratio, 0.0f, 1.0f)) * double(n)));
    std::fill(x + kept, x + n, 0.0f);
    if (lowPass < 20000.0f && lowPass < rate / 2.0 && lowPass > 0.0f)
        LowPass(x, n, PoleFactor(lowPass, rate));
    if (highPass > 20.0f && highPass < rate / 2.0) {
        // LowPass overwrites its input, so the part to subtract is computed on a copy.
        std::vector<float> low(x, x + n);
        LowPass(low.data(), n, PoleFactor(highPass, rate));
        for (std::size_t i = 0; i < n; ++i)
            x[i] -= low[i];
    }
}

// Interpolates in dB, not in linear gain: between 0 dB at 0.2 and −12 dB at 0.6, t = 0.3 gives −3
// dB.
double EnvelopeGainDb(const ResponseShape& shape, double t)
{
    const float* times = shape.envelopeTimes;
    const float* levels = shape.envelopeLevels;
    if (t <= times[0])
        return levels[0];
    for (int k = 1; k < 8; ++k) {
        if (t <= times[k]) {
            double span = double(times[k]) - double(times[k - 1]);
            double f = span > 0.0 ? (t - times[k - 1]) / span : 1.0;
            return levels[k - 1] + (double(levels[k]) - levels[k - 1]) * f;
        }
    }
    return levels[7];
}

} // namespace

ResponseChannels ShapeResponse(const ResponseChannels& response, int32_t responseRate, int32_t processingRate,
                               const ResponseShape& shape, float& splitFraction)
{
    splitFraction = -1.0f;
    ResponseChannels out = response;
    if (out.empty())
        return out;
    // Falls back to 1 so the divisions by rate stay defined.
    const double rate = processingRate > 0 ? processingRate : 1;
    if (responseRate > 0 && processingRate > 0 && responseRate != processingRate) {
        double ratio = double(processingRate) / double(responseRate);
        auto frames = std::size_t(std::ceil(double(response[0].size()) * ratio));
        for (std::vector<float>& channel : out)
            channel = Resample(channel, ratio, frames);
    }
    const std::size_t length = out[0].size();
    // With a split of −1 at 48000 Hz the early part is 3840 frames; a response of 3000 frames is
    // then all early, and splitFraction becomes 1.
    std::size_t split = shape.split >= 0.0f && shape.split <= 1.0f
                            ? std::size_t(double(shape.split) * double(length))
                            : std::size_t(std::lround(0.08 * rate));
    split = std::min(split, length);
    if (length > 0)
        splitFraction = shape.split >= 0.0f && shape.split <= 1.0f ? shape.split : float(double(split) / double(length));
    for (std::vector<float>& channel : out) {
        ShapePart(channel.data(), split, shape.lengthRatioEarly, shape.lowPassEarly, shape.highPassEarly, rate);
        ShapePart(channel.data() + split, length - split, shape.lengthRatioLate, shape.lowPassLate,
                  shape.highPassLate, rate);
        if (shape.envelopeActive) {
            for (std::size_t n = 0; n < length; ++n)
                channel[n] = float(channel[n] * std::pow(10.0, EnvelopeGainDb(shape, double(n) / double(length)) / 20.0));
        }
        if (shape.reverse)
            std::reverse(channel.begin(), channel.end());
    }
    // One gain for all channels keeps their balance: energies of 4 and 1 give a gain of 0.5 and
    // become 1 and 0.25. A silent response is left as it is, which avoids dividing by zero.
    if (shape.autoGain) {
        double loudest = 0.0;
        for (const std::vector<float>& channel : out) {
            double energy = 0.0;
            for (float v : channel)
                energy += double(v) * v;
            loudest = std::max(loudest, energy);
        }
        if (loudest > 0.0) {
            double g = 1.0 / std::sqrt(loudest);
            for (std::vector<float>& channel : out)
                for (float& v : channel)
                    v = float(v * g);
        }
    }
    // Added last, so the silence stays in front even of a reversed response; 20 ms at 48000 Hz is
    // 960 frames.
    auto delay = std::size_t(std::lround(double(std::clamp(shape.preDelay, 0.0f, 1000.0f)) * rate / 1000.0));
    if (delay > 0)
        for (std::vector<float>& channel : out)
            channel.insert(channel.begin(), delay, 0.0f);
    return out;
}
