/*
 * Turns the level of the input into a gain below or around 1 by one of three models and writes the
 * scaled input to the scratch row. SetParameters derives coefficients for the chosen model only,
 * from the sample rate in force, so the rate must be set first and a change of model or rate needs
 * another call. Process then picks the kernel, and each kernel carries its envelopes from block to
 * block in members. Classic and enhanced take their level from Detector channel by channel, while
 * pro works frame by frame because ProGain gives one gain for all channels.
 */
#include "effects/modules/CompressorDsp.h"

#include <algorithm>
#include <bit>
#include <cmath>
#include <cstring>
#include <iterator>

namespace {

// The floor of the threshold: the enhanced model's own.
constexpr float LowestThreshold = 0.0004f;
// Added to the pro model's histories as they shift, against denormals.
constexpr float ProGuard = 1e-18f;

// The value held to [low, high]; NaN gives the fallback.
float Held(float value, float low, float high, float fallback)
{
    // The test for NaN is needed because std::clamp would hand a NaN back; infinities are clamped
    // to a bound.
    return std::isnan(value) ? fallback : std::clamp(value, low, high);
}

// ms · 0.001 · rate truncated towards zero, at least 1 frame.
int32_t FramesOf(float ms, float rate)
{
    // The result is used as a divisor, hence the minimum: 0.01 ms at 48000 Hz is 0.48 frames and
    // gives 1. The upper bound keeps the conversion to an integer defined.
    const double frames = double(ms) * 0.001 * double(rate);
    return frames >= 1.0 ? int32_t(std::min(frames, 2147483647.0)) : 1;
}

// The enhanced model's curve of the scaled excess over the threshold.
float EnhancedCurve(float e)
{
    // The segments meet at their ends, so the gain does not jump: at 0.5 both the first and the
    // second give 0.23. The slopes fall from 0.46 to about 0.2, so further excess counts for less.
    // A changed constant needs its neighbours changed with it.
    if (e <= 0.5f)
        return 0.46f * e;
    if (e <= 1.207f)
        return 0.381895f * e + 0.0390524f;
    if (e <= 2.207f)
        return 0.34f * e + 0.08962f;
    if (e <= 3.621f)
        return 0.29703f * e + 0.184456f;
    if (e <= 5.621f)
        return 0.26f * e + 0.31854f;
    if (e <= 8.449f)
        return 0.23338f * e + 0.468168f;
    if (e <= 12.449f)
        return 0.215f * e + 0.623465f;
    return 0.198195f * e + 0.832671f;
}

// 6·log2 of a positive float from its exponent and a quadratic in its
// mantissa, in units of 6.02 dB.
float ProLevel(float m)
{
    // The exponent field gives the whole part k, and the mantissa, put back under exponent 0,
    // gives t in 0 to 1. For m = 0.5, k is −1 and t is 0, giving −6.02. The quadratic reaches 1 at
    // t = 1, so the level stays continuous across powers of two. Needs m above 0, which ProGain
    // ensures.
    const uint32_t bits = std::bit_cast<uint32_t>(m);
    const float k = float(int32_t((bits >> 23) & 0xff) - 127);
    const float t = std::bit_cast<float>((bits & 0x7fffffu) | 0x3f800000u) - 1.0f;
    return (k + t * (1.34625f - 0.346247f * t)) * 6.0205302f;
}

// 2^e from the exponent field and a quadratic in the fraction.
float ProExp2(float e)
{
    // fmin and fmax hold a NaN to a bound, so the integer conversion below
    // always gets a number in range; the NaN still reaches the result.
    const float n = std::nearbyint(std::fmax(std::fmin(e, 127.0f), -126.0f));
    // f lies within ±0.5 for e in range, where the quadratic is close: e = 1.5 rounds to n = 2, f
    // = −0.5, and 4 · 0.708 = 2.832 against the exact 2.828.
    const float f = e - n;
    const float power = std::bit_cast<float>(uint32_t(int32_t(n) + 127) << 23);
    return power * (1.0f + f * (0.708f + 0.248f * f));
}

} // namespace

void CompressorDsp::SetSampleRate(float rate)
{
    // The base goes first because the pro model's preparation reads sampleRate.
    DspModule::SetSampleRate(rate);
    ResetProModel();
}

void CompressorDsp::CopySettings(const DspObject& other)
{
    DspModule::CopySettings(other);
    const auto* compressor = dynamic_cast<const CompressorDsp*>(&other);
    if (compressor == nullptr)
        return;
    // Derived coefficients are copied as they stand and not worked out again for this object's
    // rate. A new field written by SetParameters has to be added here too.
    stereoLink = compressor->stereoLink;
    model = compressor->model;
    classicAttack = compressor->classicAttack;
    classicRelease = compressor->classicRelease;
    threshold = compressor->threshold;
    classicReductionGain = compressor->classicReductionGain;
    enhancedSmoothing = compressor->enhancedSmoothing;
    enhancedRelease = compressor->enhancedRelease;
    enhancedScale = compressor->enhancedScale;
    const CompressorProBlock& from = compressor->pro;
    pro.thresholdLevel = from.thresholdLevel;
    pro.releaseTime = from.releaseTime;
    pro.attackTime = from.attackTime;
    pro.releaseFactor = from.releaseFactor;
    pro.detectorFilter = from.detectorFilter;
    pro.oneMinusRatio = from.oneMinusRatio;
    pro.ratioMinusOne = from.ratioMinusOne;
    pro.makeUpLevel = from.makeUpLevel;
}

void CompressorDsp::Process(int32_t row, bool replace)
{
    const int32_t n = blockLength;
    switch (model) {
    case Classic: ProcessClassic(row, 0, n); break;
    case Enhanced: ProcessEnhanced(row, 0, n); break;
    case Pro: ProcessPro(row, 0, n); break;
    // No kernel has filled the scratch row here, so the output stage gets a different last
    // argument and the input passes through.
    default: WriteOutput(row, n, replace, true); return;
    }
    WriteOutput(row, n, replace, false);
}

void CompressorDsp::ClearState()
{
    controlCounter = 0;
    // Zero is the resting state: a classic gain envelope of 0 and an enhanced peak of 0 both give
    // a gain of 1.
    std::fill(std::begin(classicTrigger), std::end(classicTrigger), 0.0);
    std::fill(std::begin(classicEnvelope), std::end(classicEnvelope), 0.0);
    std::fill(std::begin(enhancedBand), std::end(enhancedBand), 0.0f);
    std::fill(std::begin(enhancedLevel), std::end(enhancedLevel), 0.0f);
    std::fill(std::begin(enhancedPeak), std::end(enhancedPeak), 0.0f);
}

void CompressorDsp::SetParameters(float thresholdValue, float ratioValue, float attackValue, float releaseValue,
                                 int32_t modelValue, bool link)
{
    // Each value is held to the range the models are made for: past it an
    // infinite threshold, or a ratio above 1 or below 0, overflows the
    // reduction and make-up gains, and a NaN runs through every coefficient.
    threshold = thresholdValue > 0.0f ? std::min(thresholdValue, 1.0f) : LowestThreshold;
    const float ratio = Held(ratioValue, 0.0f, 1.0f, 1.0f);
    const float attack = Held(attackValue, 0.0f, 1000.0f, 0.0f);
    const float release = Held(releaseValue, 0.0f, 5000.0f, 0.0f);
    model = modelValue;
    stereoLink = link;
    const float rate = sampleRate;
    if (model == Classic) {
        // Works out to threshold^(1 − ratio). For threshold 0.25 and ratio 0.5, x is 12 and the
        // gain 2^(12 · −0.5 / 6) = 0.5; ratio 1 gives 1.
        const double x = -6.0 * std::log(double(threshold)) / std::log(2.0);
        classicReductionGain = float(std::pow(2.0, x * (double(ratio) - 1.0) / 6.0));
        // Per-frame factors: over the attack time the gain envelope's distance from 1 shrinks to
        // 0.625 of itself, and over the release time the trigger falls to a third.
        classicAttack = std::pow(0.625, 1.0 / double(FramesOf(attack, rate)));
        classicRelease = std::pow(1.0 / 3.0, 1.0 / double(FramesOf(release, rate)));
    } else if (model == Enhanced) {
        // A positive threshold below the floor is stored as given; only the scale uses the raised
        // value, which bounds 1 / t at 2500.
        const float t = std::max(threshold, LowestThreshold);
        enhancedSmoothing = attack >= 1.0f ? 2513.2f / (rate * attack) : 2513.2f / rate;
        enhancedRelease = 1.0f - 1778.3f / (rate * std::max(release, 50.0f));
        // The two cases nearly meet, as the formula gives about 4.998 at 0.04. At ratio 1 it
        // leaves about 0.001, so there is almost no compression.
        const double q = ratio < 0.04f ? 5.0 : 1.0 / (0.13 + double(ratio)) - 0.884;
        // An attack below 1 ms counts as 1 ms here too: its logarithm would
        // turn the scale negative or infinite.
        const double attackLog = std::log(double(std::max(attack, 1.0f)));
        // The last constant is 1 / ln(1000), so the factor grows from 1 at an attack of 1 ms to 3
        // at 1000 ms.
        enhancedScale = float((1.0 / double(t)) * q * (1.0 + 2.0 * attackLog * 0.14476472536076904));
    } else if (model == Pro) {
        // Pro narrows the times further than the common ranges: 0.1 to 10 ms for the attack, 10 to
        // 1000 ms for the release.
        pro.attackTime = std::clamp(attack, 0.1f, 10.0f);
        DesignProDetector(pro.attackTime);
        pro.releaseTime = std::clamp(release, 10.0f, 1000.0f);
        // ln 2 over the release time in frames: closing this share of the gap in every frame
        // halves it in about one release time. 100 ms at 48000 Hz gives about 0.000144.
        pro.releaseFactor = 0.693147f / std::max(pro.releaseTime * 0.001f * rate, 1.0f);
        pro.thresholdLevel = float(std::log(double(threshold)) * 8.656170245333781);
        pro.oneMinusRatio = 1.0f - ratio;
        pro.ratioMinusOne = ratio - 1.0f;
        // The threshold level is at most 0, so the make-up is never negative. Threshold 0.25
        // (level −12) with ratio 0.5 gives 0.5 · −12 · −0.666, about 4.
        pro.makeUpLevel = pro.oneMinusRatio * pro.thresholdLevel * -0.666f;
    }
}

void CompressorDsp::DesignProDetector(float attackTime)
{
    // The cutoff in Hz is one over the attack time in seconds: 1 ms gives 1000 Hz. An attack of 0
    // divides to infinity, which the clamp turns into the highest cutoff. SetProRateLimits must
    // have run for the current rate.
    const float fc = std::clamp(1.0f / (attackTime * 0.001f), pro.lowestCutoff, pro.highestCutoff);
    const float omega = fc * pro.angularScale;
    const float w = omega * omega;
    // Sine and, below, cosine of omega as polynomials in its square; the cutoff limit keeps omega
    // below pi.
    const float s =
        omega *
        (1.0f + w * (-0.166667f + w * (0.00833333f + w * (-0.000198409f + w * (2.7526e-06f + w * -2.39e-08f)))));
    const float c = 1.0f + w * (-0.499923f + w * (0.0416666f + w * (-0.00138884f + w * (2.47609e-05f + w * -2.605e-07f))));
    const float alpha = 0.91f * s;
    const float g = 1.0f / (1.0f + alpha);
    BiquadSection& k = pro.detectorFilter;
    // A second-order low-pass with a gain of 1 at DC, so a steady level passes unchanged. a1 and
    // a2 are stored with the sign that lets ProGain add the feedback terms.
    k.b0 = (1.0f - c) * 0.5f * g;
    k.b2 = k.b0;
    k.b1 = (1.0f - c) * g;
    k.a1 = 2.0f * c * g;
    k.a2 = -(1.0f - alpha) * g;
}

void CompressorDsp::SetRate(float rate)
{
    DspModule::SetRate(rate);
    SetProRateLimits();
}

void CompressorDsp::SetProRateLimits()
{
    const float rate = sampleRate;
    pro.lowestCutoff = rate * 4.069010537932627e-05f;
    pro.highestCutoff = rate * 0.47058823704719543f;
    pro.angularScale = 6.28318977355957f / rate;
}

void CompressorDsp::ResetProModel()
{
    pro = CompressorProBlock{};
    // Clearing the block also zeroed the limits, and DesignProDetector reads them, so they come
    // first.
    SetProRateLimits();
    // The release factor for a release of one frame.
    pro.releaseFactor = 0.693147f;
    DesignProDetector(0.0f);
    // One frame of silence: the running levels take their silent values.
    ProGain(0.0f, 1);
    pro.channelCount = 0.0f;
    std::fill(std::begin(pro.peakRing), std::end(pro.peakRing), 0.0f);
    pro.peakPosition = 0;
}

const float* CompressorDsp::Detector(int32_t c, int32_t start, int32_t count, float* link) const
{
    const int32_t channels = std::min(inputChannels, MaxChannels);
    if (!stereoLink || channels < 2)
        return input[c] + start;
    // The mean is built once, on channel 0, and the same buffer serves the later channels. Callers
    // must therefore start at channel 0 and leave the buffer alone until the last channel is done.
    if (c == 0) {
        const float share = 1.0f / float(channels);
        for (int32_t i = 0; i < count; ++i) {
            float sum = 0.0f;
            for (int32_t k = 0; k < channels; ++k)
                sum += input[k][start + i] * share;
            link[i] = sum;
        }
    }
    return link;
}

void CompressorDsp::ProcessClassic(int32_t row, int32_t start, int32_t count)
{
    float link[MaxBlockFrames];
    // The mean is written to a buffer of MaxBlockFrames, so the count must not exceed it.
    count = std::clamp(count, 0, MaxBlockFrames);
    const double full = double(classicReductionGain) - 1.0;
    for (int32_t c = 0; c < std::min(inputChannels, MaxChannels); ++c) {
        const float* detector = Detector(c, start, count, link);
        const float* in = input[c] + start;
        float* out = scratch[row][c] + start;
        double hold = classicTrigger[c];
        double gain = classicEnvelope[c];
        for (int32_t i = 0; i < count; ++i) {
            const float d = std::fabs(detector[i]);
            // While the input stays loud the trigger still decays from 1 until it is below 0.985,
            // and is then set to 1 again.
            if (d <= threshold || hold >= 0.985)
                hold *= classicRelease;
            else
                hold = 1.0;
            if (gain < hold)
                gain = 1.0 - classicAttack * (1.0 - gain);
            // The envelope never exceeds the trigger, so once the trigger has dropped to it the
            // gain recovers at the release rate.
            gain = std::min(gain, hold);
            // After a peak too short for the attack to catch up, the trigger is pulled down to
            // just above the gain envelope, so the release does not wait for it. With gain 0.5 and
            // hold 0.9 the quotient is 0.79, and hold becomes 1.5 / 0.985 − 1, about 0.523.
            if (hold < 0.97 && (1.0 + gain) / (1.0 + hold) < 0.985)
                hold = (1.0 + gain) * 1.015228426395939 - 1.0;
            out[i] = float((full * gain + 1.0) * double(in[i]));
        }
        classicTrigger[c] = hold;
        classicEnvelope[c] = gain;
    }
}

void CompressorDsp::ProcessEnhanced(int32_t row, int32_t start, int32_t count)
{
    float link[MaxBlockFrames];
    count = std::clamp(count, 0, MaxBlockFrames);
    const float f = enhancedSmoothing;
    for (int32_t c = 0; c < std::min(inputChannels, MaxChannels); ++c) {
        const float* detector = Detector(c, start, count, link);
        const float* in = input[c] + start;
        float* out = scratch[row][c] + start;
        float band = enhancedBand[c];
        float low = enhancedLevel[c];
        float peak = enhancedPeak[c];
        for (int32_t i = 0; i < count; ++i) {
            const float e = std::fabs(detector[i]) - threshold;
            const float s = e < 0.0f ? 0.0f : EnhancedCurve(e * enhancedScale);
            // The band state uses the previous low state and the low state the new band, so the
            // order of these lines is part of the filter. It settles with band near 0 and low near
            // s.
            band = band + (s - (1.8f * band + low)) * f;
            low = low + 1e-12f + band * f;
            // Rises with the filter at once and otherwise decays by the release factor. A scaled
            // excess held at 0.5 settles at 0.23, so the output is the input / 1.23.
            peak = std::max(low, peak * enhancedRelease);
            out[i] = in[i] / (peak + 1.0f);
        }
        enhancedBand[c] = band;
        enhancedLevel[c] = low;
        enhancedPeak[c] = peak;
    }
}

float CompressorDsp::ProGain(float m, int32_t channels)
{
    pro.peakPosition = (pro.peakPosition + 1) & 31;
    float peak = m;
    for (float p : pro.peakRing)
        peak = std::max(peak, p);
    // Stored only after the scan, as the slot still holds the peak from 32 frames ago, the very
    // frame the delay lines now give out. Written earlier, that frame would no longer count
    // towards its own gain.
    pro.peakRing[pro.peakPosition] = m;
    // Keeps silence at a finite level of about −240.
    peak = std::max(peak, 1e-12f);
    // With no channels the last level is kept.
    if (channels > 0)
        pro.lastDetectorLevel = ProLevel(peak) - pro.thresholdLevel;
    const float level = pro.lastDetectorLevel;
    // The soft knee: 0 below −6, (L + 6)² / 24 within ±6, L above.
    const float z = std::max(level + 6.0f, 0.0f) * 0.166667f;
    // Up to z = 2 the next line reduces to 1.5 · z², beyond it to 6 · (z − 1). A level right at
    // the threshold gives z = 1, w = 0.25 and y = 1.5.
    const float w = std::min(z, 2.0f) * 0.25f;
    float y = 6.0f * (z - 4.0f * (w - w * w));
    const float previous = pro.lastComputerOutput;
    // Only a fall is slowed: from 10 towards 4 with factor 0.01 the step goes to 9.94. A rise
    // passes at once and is smoothed by the filter below.
    if (y <= previous)
        y = previous + (y - previous) * pro.releaseFactor;
    pro.lastComputerOutput = y + ProGuard;
    const BiquadSection& k = pro.detectorFilter;
    // Computed before the histories shift, since it needs the last two inputs and outputs in their
    // old places.
    const float v = k.a2 * pro.outputHistory[1] + k.b0 * y + k.b1 * pro.inputHistory[0] +
                    k.b2 * pro.inputHistory[1] + k.a1 * pro.outputHistory[0];
    pro.outputHistory[1] = pro.outputHistory[0];
    pro.outputHistory[0] = v + ProGuard;
    pro.inputHistory[1] = pro.inputHistory[0];
    pro.inputHistory[0] = y + ProGuard;
    pro.lastGainLevel = v * pro.ratioMinusOne;
    // Converts the level back to a factor. A filtered excess of 12 at ratio 0.5 gives −6; with a
    // make-up of 4 the sum is −2, a gain of about 0.79.
    return ProExp2((pro.lastGainLevel + pro.makeUpLevel) * 0.166096f);
}

void CompressorDsp::ProcessPro(int32_t row, int32_t start, int32_t count)
{
    const int32_t channels = std::clamp(inputChannels, 0, int32_t(MaxChannels));
    pro.channelCount = float(channels);
    // All channels of a frame go into the delay lines before the gain is known, so every channel
    // gets the same gain whatever stereoLink says.
    for (int32_t i = start; i < start + count; ++i) {
        float delayed[MaxChannels];
        float m = 0.0f;
        for (int32_t c = 0; c < channels; ++c) {
            int32_t& position = pro.delayPosition[c];
            position = (position + 1) & 31;
            // The slot is read before it is overwritten, which makes the delay the full 32 frames;
            // the gain thus begins to fall before a peak comes out.
            delayed[c] = pro.delayRing[c][position];
            const float x = input[c][i];
            pro.delayRing[c][position] = x;
            m = std::max(m, std::fabs(x));
        }
        const float gain = ProGain(m, channels);
        for (int32_t c = 0; c < channels; ++c)
            scratch[row][c][i] = delayed[c] * gain;
    }
}
