#include "samples/core/Sample.h"
#include "samples/core/SampleLoadResult.h"
#include "tests/samples/SampleTestSupport.h"
#include "tests/gp/Common/ScratchFolder.h"

#include <gtest/gtest.h>

#include <bit>
#include <cmath>
#include <cstring>
#include <string>
#include <vector>

namespace {

std::string AnalysisFile(const std::string& name) { return ProcessScratchFile("analysis_" + name); }

template <typename T>
std::vector<T> ReadValues(const std::string& file)
{
    std::string bytes = ReadBytes(file);
    std::vector<T> values(bytes.size() / sizeof(T));
    std::memcpy(values.data(), bytes.data(), values.size() * sizeof(T));
    return values;
}

// A sample of the given format holding the frames (channel-interleaved).
void MakeSample(Sample& sample, int32_t format, int32_t channels, const std::vector<float>& frames, int32_t rate)
{
    auto count = int32_t(frames.size() / size_t(channels));
    ASSERT_EQ(sample.AllocateData(format, channels, count), SampleLoadOk);
    for (int32_t i = 0; i < count; ++i)
        for (int32_t c = 0; c < channels; ++c)
            sample.SetSampleValue(i, c, frames[size_t(i) * size_t(channels) + size_t(c)]);
    sample.sampleRate = rate;
    sample.targetRate = rate;
}

// Writes numpy frames x (one column per channel) as a 16-bit WAV file, loads
// it through the readers, and leaves the decoded values beside it for the
// python models.
void LoadWav(Sample& sample, const std::string& name, int rate, const std::string& code)
{
    std::string file = AnalysisFile(name + ".wav");
    RunFixturePython(code + "\nsf.write('" + file + "', x, " + std::to_string(rate) + ", subtype='PCM_16')\n");
    ASSERT_EQ(sample.Load(NativePath(file), 0, false, 0), SampleLoadOk);
    sample.targetRate = rate;
}

struct Marker {
    int32_t position;
    float value;
    bool operator==(const Marker&) const = default;
};

std::vector<Marker> Markers(const SliceSet& set)
{
    std::vector<Marker> markers;
    for (int32_t k = 0; k < set.markers.GetCount(); ++k)
        markers.push_back({set.markers.GetPosition(k), std::bit_cast<float>(set.markers.GetValue(k))});
    return markers;
}

std::vector<int32_t> Positions(const SliceSet& set)
{
    std::vector<int32_t> positions;
    for (int32_t k = 0; k < set.markers.GetCount(); ++k)
        positions.push_back(set.markers.GetPosition(k));
    return positions;
}

const int32_t Formats[] = {SampleFormatInt16, SampleFormatInt24, SampleFormatFloat};

TEST(SampleAnalysis, ZeroCrossingEdgeCases)
{
    for (int32_t format : Formats) {
        Sample sample;
        MakeSample(sample, format, 1, {-0.5f, 0.0f, 0.3f, -0.1f, 0.2f}, 44100);
        sample.RunZeroCrossingAnalysis();
        EXPECT_EQ(Positions(sample.zeroCrossings), (std::vector<int32_t>{0, 1, 4, 5})) << format;
        EXPECT_EQ(sample.zeroCrossings.markers.GetFrameCount(), 5);
    }
    // A signal that never rises through zero gives the two ends only; the
    // second channel does not count.
    Sample stereo;
    MakeSample(stereo, SampleFormatFloat, 2, {0.5f, -0.5f, 0.4f, 0.5f, 0.3f, -0.5f}, 44100);
    stereo.RunZeroCrossingAnalysis();
    EXPECT_EQ(Positions(stereo.zeroCrossings), (std::vector<int32_t>{0, 3}));
}

TEST(SampleAnalysis, ZeroCrossingsOfARealSampleMatchNumpy)
{
    Sample sample;
    LoadWav(sample, "crossings", 44100,
            "rng = np.random.default_rng(2)\n"
            "t = np.arange(30000) / 44100\n"
            "x = np.stack([0.5 * np.sin(2 * np.pi * 220 * t) + 0.1 * rng.standard_normal(len(t)),"
            " rng.standard_normal(len(t)) * 0.3], 1).clip(-1, 1)\n");
    std::string expected = RunFixturePython(
        "x, rate = sf.read('" + AnalysisFile("crossings.wav") + "', dtype='float32')\n"
        "c = x[:, 0]\n"
        "marks = np.nonzero((c[:-1] < 0) & (c[1:] >= 0))[0] + 1\n"
        "print(' '.join(str(v) for v in [0, *marks, len(c)]))\n");
    sample.RunZeroCrossingAnalysis();
    std::string actual;
    for (int32_t p : Positions(sample.zeroCrossings))
        actual += (actual.empty() ? "" : " ") + std::to_string(p);
    EXPECT_EQ(actual + "\n", expected);
}

// Grain markers against a numpy model: the correlation of the 5 ms at p with
// the 30 ms after it, taken directly, and the RMS of each segment.
void ExpectGrainsMatchModel(Sample& sample, const std::string& wav, int rate)
{
    sample.RunGrainAnalysis();
    std::string base = AnalysisFile(wav + ".grains");
    RunFixturePython("x, _ = sf.read('" + AnalysisFile(wav + ".wav") + "', dtype='float32')\n"
                     "x = (x[:, 0] if x.ndim == 2 else x).astype(np.float64)\n"
                     "rate = " + std::to_string(rate) + "\n"
                     "N = int(rate * 0.03); S = int(rate * 0.005); F = len(x)\n"
                     "marks = [0]; p = 0\n"
                     "while N + p + S < F:\n"
                     "    c = np.correlate(x[p + S + 1:p + S + N], x[p:p + S], 'valid')\n"
                     "    p += S + int(np.argmax(c))\n"
                     "    marks.append(p)\n"
                     "if marks[-1] < F: marks.append(F)\n"
                     "rms = [np.sqrt(np.mean(x[a:b] ** 2)) for a, b in zip(marks, marks[1:])] + [0.0]\n"
                     "np.array(marks, dtype='<i4').tofile('" + base + ".positions')\n"
                     "np.array(rms, dtype='<f4').tofile('" + base + ".rms')\n");
    std::vector<int32_t> positions = ReadValues<int32_t>(base + ".positions");
    std::vector<float> rms = ReadValues<float>(base + ".rms");
    std::vector<Marker> markers = Markers(sample.grains);
    ASSERT_EQ(markers.size(), positions.size());
    for (size_t i = 0; i < markers.size(); ++i) {
        ASSERT_EQ(markers[i].position, positions[i]) << i;
        ASSERT_NEAR(markers[i].value, rms[i], 1e-6f + 1e-5f * rms[i]) << i;
    }
    EXPECT_EQ(sample.grains.rate, double(rate));
}

TEST(SampleAnalysis, GrainsOfARealSampleMatchNumpy)
{
    // A voiced signal with a drifting period and noise; the windows follow
    // the target rate (1323 and 220 frames at 44.1 kHz, 1440 and 240 at 48).
    for (int rate : {44100, 48000}) {
        Sample sample;
        std::string name = "grains" + std::to_string(rate);
        LoadWav(sample, name, rate,
                "rng = np.random.default_rng(6)\n"
                "t = np.arange(20000) / " + std::to_string(rate) + "\n"
                "f = 150 + 40 * t\n"
                "x = np.stack([0.4 * np.sign(np.sin(2 * np.pi * f * t)) * np.exp(-t)"
                " + 0.05 * rng.standard_normal(len(t)), np.zeros(len(t))], 1)\n");
        ExpectGrainsMatchModel(sample, name, rate);
    }
}

TEST(SampleAnalysis, GrainEdgeCases)
{
    // At most N + S frames: the two ends, with the RMS of the whole sample.
    Sample shortOne;
    std::vector<float> frames(1543);
    double sum = 0.0;
    for (size_t i = 0; i < frames.size(); ++i) {
        frames[i] = float(std::sin(double(i) * 0.01) * 0.5);
        sum += double(frames[i]) * double(frames[i]);
    }
    MakeSample(shortOne, SampleFormatFloat, 1, frames, 44100);
    shortOne.RunGrainAnalysis();
    std::vector<Marker> markers = Markers(shortOne.grains);
    ASSERT_EQ(markers.size(), 2u);
    EXPECT_EQ(markers[0].position, 0);
    EXPECT_NEAR(markers[0].value, std::sqrt(sum / 1543.0), 1e-6);
    EXPECT_EQ(markers[1], (Marker{1543, 0.0f}));

    // On silence every correlation is 0: the first lag wins, so the grains
    // step by 5 ms.
    Sample silent;
    MakeSample(silent, SampleFormatInt16, 1, std::vector<float>(3000, 0.0f), 44100);
    silent.RunGrainAnalysis();
    EXPECT_EQ(Positions(silent.grains), (std::vector<int32_t>{0, 220, 440, 660, 880, 1100, 1320, 1540, 3000}));

    // A rate too low for a 5 ms step leaves the set empty.
    Sample slow;
    MakeSample(slow, SampleFormatFloat, 1, frames, 44100);
    slow.targetRate = 100;
    slow.RunGrainAnalysis();
    EXPECT_FALSE(slow.grains.markers.Exists());
}

// The slice set against the detector model run on channel 0 or the sum of
// two channels, with the entries past the frames dropped and the ends added.
void ExpectSlicesMatchModel(Sample& sample, const std::string& wav, int rate, int resolution, bool sum)
{
    std::string base = AnalysisFile(wav + ".slices");
    RunFixturePython("import sys\nsys.path.insert(0, '" + std::string(VANTREL_SOURCE_DIR) +
                     "/tests/samples')\nimport onset_model\n"
                     "x, _ = sf.read('" + AnalysisFile(wav + ".wav") + "', dtype='float32')\n"
                     "x = x.reshape(len(x), -1)\n"
                     "mono = (x[:, 0] + x[:, 1]).astype(np.float32) if " + (sum ? "True" : "False") +
                     " else x[:, 0]\n"
                     "F = len(mono)\n"
                     "entries, _ = onset_model.detect(mono, " + std::to_string(rate) + ", " +
                     std::to_string(resolution) + ")\n"
                     "entries = [e for e in entries if e[0] <= F]\n"
                     "if entries[0][0] != 0: entries.insert(0, (0, 0.0))\n"
                     "if entries[-1][0] < F: entries.append((F, 0.0))\n"
                     "np.array([p for p, s in entries], dtype='<i4').tofile('" + base + ".positions')\n"
                     "np.array([s for p, s in entries], dtype='<f4').tofile('" + base + ".strengths')\n");
    std::vector<int32_t> positions = ReadValues<int32_t>(base + ".positions");
    std::vector<float> strengths = ReadValues<float>(base + ".strengths");
    std::vector<Marker> markers = Markers(sample.slices);
    ASSERT_EQ(markers.size(), positions.size());
    for (size_t i = 0; i < markers.size(); ++i) {
        ASSERT_EQ(markers[i].position, positions[i]) << i;
        ASSERT_NEAR(markers[i].value, strengths[i], 1e-5f) << i;
    }
}

TEST(SampleAnalysis, SlicesOfStereoMonoAndWiderSamples)
{
    // Channel 1 holds the only onsets: a stereo sample sees them, a sample
    // of three channels is sliced on channel 0 alone.
    const std::string signal = "rng = np.random.default_rng(12)\n"
                               "n = 30000; x = np.zeros((n, CH))\n"
                               "x[:, 0] = 0.05 * rng.standard_normal(n)\n"
                               "for at in (6000, 17000):\n"
                               "    x[at:at + 3000, 1] = 0.7 * np.sin(np.arange(3000) * 0.07)\n";
    for (int channels : {2, 3}) {
        Sample sample;
        std::string name = "slices" + std::to_string(channels);
        std::string code = signal;
        code.replace(code.find("CH"), 2, std::to_string(channels));
        LoadWav(sample, name, 44100, code);
        sample.RunSpectralAnalysis(2);
        EXPECT_EQ(sample.slices.rate, 44100.0);
        EXPECT_EQ(sample.slices.resolution, 2);
        ExpectSlicesMatchModel(sample, name, 44100, 512, channels == 2);
    }
    Sample mono;
    LoadWav(mono, "slices1", 48000,
            "x = np.zeros(12288); x[5000:] = 0.5 * np.sin(np.arange(12288 - 5000) * 0.2)\n");
    mono.RunSpectralAnalysis(4);
    ExpectSlicesMatchModel(mono, "slices1", 48000, 2048, false);
}

TEST(SampleAnalysis, SliceResolutionCodes)
{
    // On silence every step is half the detector's window.
    struct Case {
        int32_t code, step;
    };
    const Case cases[] = {{1, 128}, {2, 256}, {3, 512}, {4, 1024}, {9, 256}, {-3, 256}, {0, 64}};
    for (const Case& c : cases) {
        Sample sample;
        MakeSample(sample, SampleFormatInt16, 1, std::vector<float>(20000, 0.0f), 44100);
        sample.RunSpectralAnalysis(c.code);
        std::vector<int32_t> positions = Positions(sample.slices);
        ASSERT_GE(positions.size(), 3u) << c.code;
        EXPECT_EQ(positions[1], c.step) << "code " << c.code;
        EXPECT_EQ(positions.back(), 20000) << "the end is added";
    }
}

TEST(SampleAnalysis, SliceEndsAndBlocks)
{
    // 8192 frames, a multiple of 4096 and of the steps: a whole block of
    // zeros follows, and the boundary at the last frame keeps its strength
    // word and gets no second end entry.
    Sample exact;
    MakeSample(exact, SampleFormatFloat, 1, std::vector<float>(8192, 0.0f), 44100);
    exact.RunSpectralAnalysis(2);
    std::vector<int32_t> positions = Positions(exact.slices);
    EXPECT_EQ(positions.size(), 8192u / 256 + 1);
    EXPECT_EQ(positions.back(), 8192);
    for (size_t i = 1; i < positions.size(); ++i)
        EXPECT_EQ(positions[i] - positions[i - 1], 256);

    // 8000 frames: boundaries beyond the end are dropped and the end added.
    Sample cut;
    MakeSample(cut, SampleFormatFloat, 1, std::vector<float>(8000, 0.0f), 44100);
    cut.RunSpectralAnalysis(2);
    positions = Positions(cut.slices);
    ASSERT_GE(positions.size(), 2u);
    EXPECT_EQ(positions[positions.size() - 2], 7936);
    EXPECT_EQ(positions.back(), 8000);

    // Growing noise whose detector lays a boundary exactly on its last
    // frame: the boundary stays with its strength, and no end is added.
    Sample onEnd;
    LoadWav(onEnd, "sliceend", 44100,
            "rng = np.random.default_rng(5)\n"
            "x = (np.arange(12000) / 12000 * 0.8 * rng.standard_normal(12000))[:6178]\n");
    onEnd.RunSpectralAnalysis(1);
    std::vector<Marker> markers = Markers(onEnd.slices);
    ASSERT_GE(markers.size(), 2u);
    EXPECT_EQ(markers.back().position, 6178);
    EXPECT_GT(markers.back().value, 0.05f);
    EXPECT_LT(markers[markers.size() - 2].position, 6178);
    ExpectSlicesMatchModel(onEnd, "sliceend", 44100, 256, false);
}

TEST(SampleAnalysis, SlicesAreRecomputedOnlyForANewCode)
{
    Sample sample;
    MakeSample(sample, SampleFormatInt16, 1, std::vector<float>(10000, 0.0f), 44100);
    sample.RunSpectralAnalysis(1);
    ASSERT_EQ(sample.slices.markers.GetPosition(1), 128);
    // A mark of our own survives a second request at the same code.
    sample.slices.markers.SetSlicePosition(1, 77);
    sample.RunSpectralAnalysis(1);
    EXPECT_EQ(sample.slices.markers.GetPosition(1), 77);
    sample.RunSpectralAnalysis(3);
    EXPECT_EQ(sample.slices.markers.GetPosition(1), 512);
    EXPECT_EQ(sample.slices.resolution, 3);

    // Purging drops the lists but keeps the code; the next analysis at
    // that code runs again once there is data.
    sample.zeroCrossings.markers.Reset(1, 1);
    sample.grains.markers.Reset(1, 1);
    sample.slices.startSlice = 4;
    sample.FreeBuffers();
    for (SliceSet* set : {&sample.zeroCrossings, &sample.grains, &sample.slices}) {
        EXPECT_FALSE(set->markers.Exists());
        EXPECT_EQ(set->startSlice, -1);
        EXPECT_EQ(set->endSlice, -1);
    }
    EXPECT_EQ(sample.slices.resolution, 3);
    MakeSample(sample, SampleFormatInt16, 1, std::vector<float>(10000, 0.0f), 44100);
    sample.RunSpectralAnalysis(3);
    EXPECT_EQ(sample.slices.markers.GetPosition(1), 512);
}

TEST(SampleAnalysis, NothingWithoutData)
{
    // No data, a header only, or a purged sample: every analysis leaves its
    // set without a list.
    Sample none;
    Sample header;
    header.format = SampleFormatInt16;
    header.frameCount = 5000;
    header.channelCount = 2;
    header.headerOnly = 1;
    header.targetRate = 44100;
    Sample zeroFrames;
    ASSERT_EQ(zeroFrames.AllocateData(SampleFormatInt16, 1, 0), SampleLoadOk);
    zeroFrames.targetRate = 44100;
    for (Sample* sample : {&none, &header, &zeroFrames}) {
        sample->RunSpectralAnalysis(2);
        sample->RunGrainAnalysis();
        sample->RunZeroCrossingAnalysis();
        EXPECT_FALSE(sample->slices.markers.Exists());
        EXPECT_FALSE(sample->grains.markers.Exists());
        EXPECT_FALSE(sample->zeroCrossings.markers.Exists());
    }
    EXPECT_TRUE(header.IsPurged());
    EXPECT_EQ(zeroFrames.slices.resolution, 2) << "the code is stored before the checks";
}

} // namespace
