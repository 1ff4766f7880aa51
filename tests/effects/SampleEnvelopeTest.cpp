#include "effects/SampleEnvelope.h"
#include "samples/Sample.h"
#include "samples/SampleLoadResult.h"
#include "tests/support/ExternalTools.h"

#include <gtest/gtest.h>

#include <cmath>
#include <cstring>
#include <string>
#include <vector>

namespace {

std::vector<float> ReadFloats(const std::string& file)
{
    std::string bytes = ReadBytes(file);
    std::vector<float> values(bytes.size() / sizeof(float));
    std::memcpy(values.data(), bytes.data(), values.size() * sizeof(float));
    return values;
}

// A stereo sample of tone bursts and noise in the given stored format, and
// scipy's envelope of its stored values: mono mix, Butterworth low-pass at
// 2000 Hz, root mean square over 240 frames.
struct EnvelopeCase {
    int32_t format;
    const char* name;
};

class SampleEnvelopeOracle : public ::testing::TestWithParam<EnvelopeCase> {};

TEST_P(SampleEnvelopeOracle, MatchesScipy)
{
    const EnvelopeCase& c = GetParam();
    const int32_t frames = 30000;
    Sample sample;
    ASSERT_EQ(sample.AllocateData(c.format, 2, frames), SampleLoadOk);
    sample.sampleRate = 44100;
    std::string base = std::string(VANTREL_TEST_BINARY_DIR) + "/envelope_" + c.name;
    RunPython("import numpy as np\n"
              "rng = np.random.default_rng(5)\n"
              "n = 30000; t = np.arange(n) / 44100.0\n"
              "left = 0.6 * np.sin(2 * np.pi * 440 * t) * (t > 0.2) + 0.05 * rng.standard_normal(n)\n"
              "right = 0.4 * np.sin(2 * np.pi * 5000 * t) * ((t > 0.1) & (t < 0.5))\n"
              "np.clip(np.stack([left, right], 1), -0.99, 0.99).astype('<f4').tofile('" +
              base + ".in')\n");
    std::vector<float> input = ReadFloats(base + ".in");
    ASSERT_EQ(input.size(), size_t(frames) * 2);
    for (int32_t i = 0; i < frames; ++i)
        for (int32_t ch = 0; ch < 2; ++ch)
            sample.SetSampleValue(i, ch, input[size_t(i) * 2 + size_t(ch)]);
    // The oracle reads back the values as stored, so quantisation is shared.
    std::vector<float> stored(size_t(frames) * 2);
    for (int32_t i = 0; i < frames; ++i)
        for (int32_t ch = 0; ch < 2; ++ch)
            stored[size_t(i) * 2 + size_t(ch)] = sample.GetSampleFloat(i, ch, false);
    WriteBytes(base + ".stored", std::string(reinterpret_cast<const char*>(stored.data()), stored.size() * 4));
    RunPython("import numpy as np\n"
              "from scipy import signal\n"
              "x = np.fromfile('" + base + ".stored', dtype='<f4').astype(np.float64).reshape(-1, 2)\n"
              "mono = x.sum(1) / 2\n"
              "b, a = signal.butter(2, 2000, fs=44100)\n"
              "y = signal.lfilter(b, a, mono)\n"
              "w = 240; c = np.concatenate([[0.0], np.cumsum(y * y)])\n"
              "e = np.zeros(len(y))\n"
              "k = len(y) - w\n"
              "e[:k] = np.sqrt(np.maximum(c[w:w + k] - c[:k], 0) / w)\n"
              "e.astype('<f4').tofile('" + base + ".expected')\n");
    std::vector<float> expected = ReadFloats(base + ".expected");
    ASSERT_EQ(expected.size(), size_t(frames));

    SampleEnvelope envelope;
    ASSERT_TRUE(envelope.Compute(sample, 240, 2000.0f));
    const std::vector<float>& values = envelope.Values();
    ASSERT_EQ(values.size(), size_t(frames));
    for (int32_t i = 0; i < frames; ++i)
        ASSERT_NEAR(values[size_t(i)], expected[size_t(i)], 1e-5 + 1e-4 * expected[size_t(i)]) << "frame " << i;
    for (int32_t i = frames - 240; i < frames; ++i)
        EXPECT_EQ(values[size_t(i)], 0.0f) << "windows that pass the end read 0";
}

INSTANTIATE_TEST_SUITE_P(Formats, SampleEnvelopeOracle,
                         ::testing::Values(EnvelopeCase{SampleFormatInt16, "int16"},
                                           EnvelopeCase{SampleFormatInt24, "int24"},
                                           EnvelopeCase{SampleFormatFloat, "float"}),
                         [](const auto& info) { return std::string(info.param.name); });

TEST(SampleEnvelope, NothingWithoutDataOrWindow)
{
    SampleEnvelope envelope;
    Sample empty;
    EXPECT_FALSE(envelope.Compute(empty, 240, 2000.0f));
    EXPECT_TRUE(envelope.Values().empty());

    Sample headerOnly;
    headerOnly.frameCount = 5000;
    headerOnly.channelCount = 1;
    headerOnly.format = SampleFormatInt16;
    EXPECT_FALSE(envelope.Compute(headerOnly, 240, 2000.0f)) << "a header without data";

    Sample shortOne;
    ASSERT_EQ(shortOne.AllocateData(SampleFormatFloat, 1, 100), SampleLoadOk);
    shortOne.sampleRate = 44100;
    shortOne.SetSampleValue(10, 0, 0.5f);
    EXPECT_FALSE(envelope.Compute(shortOne, 0, 2000.0f));
    ASSERT_TRUE(envelope.Compute(shortOne, 240, 2000.0f)) << "shorter than the window: all 0";
    EXPECT_EQ(envelope.Values(), std::vector<float>(100, 0.0f));

    // Without a corner the mix is not filtered: a lone value v gives
    // sqrt(v² / window) in every window that holds it.
    ASSERT_TRUE(envelope.Compute(shortOne, 4, 0.0f));
    for (int32_t i = 0; i < 96; ++i)
        EXPECT_FLOAT_EQ(envelope.Values()[size_t(i)], i >= 7 && i <= 10 ? 0.25f : 0.0f) << i;
}

} // namespace
