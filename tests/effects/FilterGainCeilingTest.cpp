// The two-pole low-pass's gain ceiling bounds what it can give: the sum of
// the magnitudes of its impulse response (the peak it gives for the worst
// input of peak 1, the sign pattern of that response reversed) at every
// cutoff, rate and resonance up to the one asked, and the peaks of square
// waves through a cutoff swept over its whole range.
#include "effects/filters/TwoPoleFilters.h"

#include <gtest/gtest.h>

#include <cmath>
#include <vector>

namespace {

constexpr int32_t CeilingBlock = 1024;

void SetUpCeilingLowPass(Lp2Filter& filter, float rate, float cutoff, float resonance, float* buffer)
{
    filter.SetSampleRate(rate);
    filter.SetCutoffAndResonance(cutoff, resonance);
    filter.ClearState();
    filter.SetInputChannelCount(1);
    filter.SetOutputChannelCount(1);
    filter.SetInput(buffer, 0);
    filter.SetOutput(buffer, 0);
}

// The sum of the magnitudes of the impulse response, block by block until a
// block adds less than 1e-9 of it (or 2^17 frames).
double ImpulseResponseSum(float rate, float cutoff, float resonance)
{
    Lp2Filter filter;
    std::vector<float> buffer(CeilingBlock, 0.0f);
    SetUpCeilingLowPass(filter, rate, cutoff, resonance, buffer.data());
    buffer[0] = 1.0f;
    double sum = 0.0;
    for (int32_t b = 0; b < 128; ++b) {
        filter.SetBlockLength(CeilingBlock);
        filter.Process(0, true);
        double added = 0.0;
        for (float v : buffer)
            added += std::fabs(double(v));
        sum += added;
        std::fill(buffer.begin(), buffer.end(), 0.0f);
        if (b > 0 && added < 1e-9 * sum)
            break;
    }
    return sum;
}

TEST(FilterGainCeiling, BoundsTheImpulseResponseAtEveryCutoffRateAndLowerResonance)
{
    const float resonances[] = {0.0f, 0.02f, 0.1f, 0.33f, 0.5f, 0.77f, 0.9f, 1.0f};
    for (float rate : {22050.0f, 44100.0f, 96000.0f}) {
        for (float resonance : resonances) {
            double largest = 0.0;
            for (int32_t i = 0; i <= 100; ++i) {
                const float cutoff = float(i) / 100.0f;
                const double sum = ImpulseResponseSum(rate, cutoff, resonance);
                largest = std::max(largest, sum);
                for (float asked : resonances) {
                    if (asked >= resonance) {
                        ASSERT_LE(sum, Lp2Filter::GainCeiling(asked))
                            << "rate " << rate << " cutoff " << cutoff << " resonance " << resonance << " asked "
                            << asked;
                    }
                }
            }
            // The ceiling stays near what the filter gives at its worst, within
            // the steps of its table, where the cutoff's range reaches the
            // Nyquist frequency (at 44.1 kHz and below).
            if (rate <= 44100.0f) {
                EXPECT_GE(largest, 0.8 * Lp2Filter::GainCeiling(resonance))
                    << "rate " << rate << " resonance " << resonance;
            }
        }
    }
    // Values outside 0..1 fold back into the curve: the ceiling of them all.
    for (float folded : {-0.5f, 1.5f, 2.0f, NAN})
        EXPECT_EQ(Lp2Filter::GainCeiling(1.0f), Lp2Filter::GainCeiling(folded)) << folded;
}

// Square waves of peak 1 through the cutoff swept up and down over its whole
// range, one value per 32 frames: the output's peak stays within the
// ceiling, which the running filter takes at any resonance while its
// resonance is modulated.
TEST(FilterGainCeiling, BoundsSquareWavesThroughASweptCutoff)
{
    constexpr int32_t Blocks = 64;
    for (float resonance : {0.0f, 0.3f, 0.7f, 1.0f}) {
        for (int32_t period : {2, 3, 8, 40, 400}) {
            Lp2Filter filter;
            std::vector<float> buffer(CeilingBlock);
            SetUpCeilingLowPass(filter, 44100.0f, 0.0f, resonance, buffer.data());
            std::vector<float> sweep(CeilingBlock / 32);
            float peak = 0.0f;
            for (int32_t b = 0; b < Blocks; ++b) {
                for (int32_t i = 0; i < CeilingBlock; ++i)
                    buffer[size_t(i)] = ((b * CeilingBlock + i) / period) % 2 == 0 ? 1.0f : -1.0f;
                for (size_t k = 0; k < sweep.size(); ++k) {
                    const float x = float(b * int32_t(sweep.size()) + int32_t(k)) / float(Blocks * sweep.size() / 2);
                    sweep[k] = x <= 1.0f ? x : 2.0f - x;
                }
                filter.cutoffModulation = sweep.data();
                filter.SetBlockLength(CeilingBlock);
                filter.Process(0, true);
                for (float v : buffer)
                    peak = std::max(peak, std::fabs(v));
            }
            EXPECT_LE(peak, filter.GainCeiling()) << "resonance " << resonance << " period " << period;
        }
    }
    Lp2Filter filter;
    filter.resonance = 0.1f;
    EXPECT_EQ(Lp2Filter::GainCeiling(0.1f), filter.GainCeiling());
    const float values[CeilingBlock / 32] = {};
    filter.resonanceModulation = values;
    EXPECT_EQ(Lp2Filter::GainCeiling(1.0f), filter.GainCeiling());
}

} // namespace
