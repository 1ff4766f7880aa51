#include "effects/filters/SampleEnvelope.h"
#include "gp/src/Paths/Path.h"
#include "samples/core/Sample.h"
#include "samples/core/SampleFiles.h"
#include "samples/core/SampleLoadResult.h"
#include "tests/support/ExternalTools.h"
#include "tests/gp/Common/ScratchFolder.h"

#include <gtest/gtest.h>

#include <cmath>
#include <cstring>
#include <new>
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

// Stereo files made by sox (a plucked string and noise that swells and
// fades, an onset in the middle) in the three stored formats and at two
// rates; numpy and scipy make the curve from what libsndfile reads: channel
// mean, the high-pass from hertz as the model designs it, squares summed
// over the trailing window.
TEST(SampleEnvelope, MatchesTheNumpyModelOnSoxFiles)
{
    struct Case {
        const char* name;
        const char* encoding;
        int32_t rate;
        int32_t window;
        float cutoff;
    };
    const Case cases[] = {{"int16", "-e signed -b 16", 44100, 240, 2000.0f},
                          {"int24", "-e signed -b 24", 48000, 240, 2000.0f},
                          {"float", "-e floating-point -b 32", 44100, 240, 2000.0f},
                          {"plain", "-e signed -b 16", 44100, 100, 0.0f}};
    std::string script = "import sys; sys.path.insert(0, '" VANTREL_SOURCE_DIR "/tests/effects')\n"
                         "import numpy as np, soundfile as sf, filter_model as m\n"
                         "from scipy import signal\n"
                         "def curve(path, window, cutoff, out):\n"
                         "    d, rate = sf.read(path, dtype='float64', always_2d=True)\n"
                         "    x = d.astype(np.float32).sum(1, dtype=np.float32) * np.float32(1 / d.shape[1])\n"
                         "    y = x.astype(np.float64)\n"
                         "    if cutoff > 0:\n"
                         "        y = signal.lfilter(*m.hp2_from_hertz(cutoff, rate), y)\n"
                         "    c = np.cumsum(np.concatenate([np.zeros(window), y * y]))\n"
                         "    e = np.zeros(len(y))\n"
                         "    k = len(y) - window\n"
                         "    e[:k] = np.sqrt(np.maximum(c[window:window + k] - c[:k], 0) / window)\n"
                         "    e.astype('<f4').tofile(out)\n";
    for (const Case& c : cases) {
        std::string base = ProcessScratchFile(std::string("envelope_") + c.name);
        RunCommand("sox -n -r " + std::to_string(c.rate) + " -c 2 " + c.encoding + " " + base +
                   ".wav synth 0.3 pluck 220 pinknoise synth 0.3 sine amod 3 : synth 0.2 square 880 "
                   "whitenoise gain -6");
        script += "curve('" + base + ".wav', " + std::to_string(c.window) + ", " + std::to_string(c.cutoff) +
                  ", '" + base + ".expected')\n";
    }
    RunPython(script);
    // The loader's scratch, as the module start-up makes it.
    struct SampleUnit {
        SampleUnit() { SampleFilesStartup(); }
        ~SampleUnit() { SampleFilesShutdown(); }
    } unit;
    for (const Case& c : cases) {
        std::string base = ProcessScratchFile(std::string("envelope_") + c.name);
        Sample sample;
        ASSERT_EQ(sample.Load(NativePath(base + ".wav"), 0, false, 0), SampleLoadOk) << c.name;
        std::vector<float> expected = ReadFloats(base + ".expected");
        ASSERT_EQ(expected.size(), size_t(sample.frameCount)) << c.name;
        SampleEnvelope envelope;
        ASSERT_TRUE(envelope.Compute(&sample, c.window, c.cutoff));
        ASSERT_EQ(envelope.length, sample.frameCount);
        const std::vector<float>& values = envelope.Values();
        ASSERT_EQ(values.size(), expected.size());
        float peak = 0.0f;
        for (size_t i = 0; i < values.size(); ++i) {
            ASSERT_NEAR(values[i], expected[i], 1e-6) << c.name << " frame " << i;
            peak = std::max(peak, values[i]);
        }
        EXPECT_GT(peak, 0.05f) << c.name;
        for (size_t i = values.size() - size_t(c.window); i < values.size(); ++i)
            ASSERT_EQ(values[i], 0.0f) << c.name << ": no value past length − window";
    }
}

Sample* MakeConstant(void* memory, float value, int32_t frames)
{
    auto* sample = new (memory) Sample;
    EXPECT_EQ(sample->AllocateData(SampleFormatFloat, 2, frames), SampleLoadOk);
    sample->sampleRate = 44100;
    for (int32_t i = 0; i < frames; ++i) {
        sample->SetSampleValue(i, 0, value);
        sample->SetSampleValue(i, 1, value);
    }
    return sample;
}

TEST(SampleEnvelope, ConstantSignalsWindowsAndTheCache)
{
    alignas(Sample) unsigned char memory[sizeof(Sample)];
    const float a = 0.375f;
    Sample* sample = MakeConstant(memory, a, 3000);
    SampleEnvelope envelope;
    // Unfiltered, a constant A gives A once the window is filled, and the
    // root of the filled share before.
    ASSERT_TRUE(envelope.Compute(sample, 200, 0.0f));
    for (int32_t i = 0; i < 2800; ++i)
        ASSERT_NEAR(envelope.Values()[size_t(i)], a * std::sqrt(std::min(i + 1, 200) / 200.0), 1e-6) << i;
    // The high-pass lets the constant decay towards 0.
    ASSERT_TRUE(envelope.Compute(sample, 200, 2000.0f));
    EXPECT_GT(envelope.Values()[10], 0.01f);
    EXPECT_LT(envelope.Values()[2799], 1e-6f);

    // A cached call does no work: an edit of the data in place is not seen.
    sample->SetSampleValue(2500, 0, -1.0f);
    sample->SetSampleValue(2500, 1, -1.0f);
    const float* before = envelope.Values().data();
    ASSERT_TRUE(envelope.Compute(sample, 200, 2000.0f));
    EXPECT_EQ(envelope.Values().data(), before);
    EXPECT_LT(envelope.Values()[2600], 1e-6f);
    // Another window (or cutoff) makes it anew.
    ASSERT_TRUE(envelope.Compute(sample, 201, 2000.0f));
    EXPECT_GT(envelope.Values()[2600], 0.01f);

    // A new sample at a freed one's address never gets the old curve.
    ASSERT_TRUE(envelope.Compute(sample, 200, 0.0f));
    sample->~Sample();
    sample = MakeConstant(memory, 0.125f, 3000);
    ASSERT_TRUE(envelope.Compute(sample, 200, 0.0f));
    EXPECT_NEAR(envelope.Values()[1000], 0.125f, 1e-6);
    // So does the load of any other sample.
    Sample other;
    ASSERT_EQ(other.AllocateData(SampleFormatInt16, 1, 10), SampleLoadOk);
    sample->SetSampleValue(1000, 0, 1.0f);
    ASSERT_TRUE(envelope.Compute(sample, 200, 0.0f));
    EXPECT_GT(envelope.Values()[1000], 0.125f);
    sample->~Sample();
}

TEST(SampleEnvelope, NothingWithoutDataOrWindow)
{
    SampleEnvelope envelope;
    Sample empty;
    EXPECT_FALSE(envelope.Compute(&empty, 240, 2000.0f));
    EXPECT_FALSE(envelope.Compute(nullptr, 240, 2000.0f));
    EXPECT_TRUE(envelope.Values().empty());

    Sample headerOnly;
    headerOnly.frameCount = 5000;
    headerOnly.channelCount = 1;
    headerOnly.format = SampleFormatInt16;
    EXPECT_FALSE(envelope.Compute(&headerOnly, 240, 2000.0f)) << "a header without data";

    Sample shortOne;
    ASSERT_EQ(shortOne.AllocateData(SampleFormatFloat, 1, 100), SampleLoadOk);
    shortOne.sampleRate = 44100;
    shortOne.SetSampleValue(10, 0, 0.5f);
    EXPECT_FALSE(envelope.Compute(&shortOne, 0, 2000.0f));
    ASSERT_TRUE(envelope.Compute(&shortOne, 240, 2000.0f)) << "not longer than the window: no values";
    EXPECT_EQ(envelope.Values(), std::vector<float>(100, 0.0f));

    // Without a cutoff the mix is not filtered: a lone value v gives
    // sqrt(v² / window) in every trailing window that holds it.
    ASSERT_TRUE(envelope.Compute(&shortOne, 4, 0.0f));
    for (int32_t i = 0; i < 96; ++i)
        EXPECT_FLOAT_EQ(envelope.Values()[size_t(i)], i >= 10 && i <= 13 ? 0.25f : 0.0f) << i;
}

} // namespace
