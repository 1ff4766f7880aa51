/*
 * Checks a streaming resampler that turns groups of input samples into groups of output samples at
 * small whole-number ratios. Init, SetRatio and Reset prepare it in that order; the kernel then
 * converts a block and keeps the input history in the channel's state, so that blocks ending on a
 * group join up. Expected results come from Python scripts, which exchange raw float files with
 * the tests through a scratch folder, and from short signals with known outputs. The last test
 * covers the start and stop of the DSP library, which ends the process on a second start or a
 * wrong version word.
 */
#include "dsp/src/FixedRatioResampler.h"
#include "dsp/src/Init_DSP.h"
#include "tests/gp/Common/ScratchFolder.h"
#include "tests/support/ExternalTools.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <climits>
#include <cmath>
#include <cstring>
#include <iomanip>
#include <random>
#include <sstream>
#include <string>
#include <vector>

using OV::DSP::FixedRatioResampler;

namespace {

// One group of a conversion: in input samples give out output samples, so 3:2 turns 1200 inputs
// into 800 outputs.
struct RatioCase {
    int32_t in;
    int32_t out;
};

// The ratios are in lowest terms. The signals run through all of them have lengths that 1, 2, 3
// and 4 divide, such as 1200 and 2400, so that they end on a whole group.
const RatioCase Ratios[] = {{1, 1}, {2, 1}, {3, 1}, {4, 1}, {1, 2}, {1, 3},
                            {1, 4}, {3, 2}, {2, 3}, {4, 3}, {3, 4}};

// The star import also has to supply np, which the scripts that start with these lines use without
// importing numpy themselves.
std::string ModelScript()
{
    return "import sys; sys.path.insert(0, '" + std::string(VANTREL_SOURCE_DIR) + "/tests/dsp')\n"
           "from resampler_model import *\n";
}

// Writes the samples in the machine's own byte order, while the scripts read them as '<f4', so the
// two agree on a little-endian machine.
void WriteFloats(const std::string& file, const std::vector<float>& values)
{
    WriteBytes(file, std::string(reinterpret_cast<const char*>(values.data()), values.size() * sizeof(float)));
}

std::vector<float> ReadFloats(const std::string& file)
{
    std::string bytes = ReadBytes(file);
    // The division drops a trailing part of a float, and the copy below then takes just the whole
    // ones.
    std::vector<float> values(bytes.size() / sizeof(float));
    std::memcpy(values.data(), bytes.data(), values.size() * sizeof(float));
    return values;
}

// Runs a whole signal through a fresh resampler in blocks of whole groups of
// varying size.
std::vector<float> Convert(const RatioCase& ratio, const std::vector<float>& input, bool replace)
{
    FixedRatioResampler resampler;
    resampler.Init(1);
    resampler.SetRatio(ratio.in, ratio.out, replace);
    resampler.Reset();
    // The replacing form starts on 123, so that an output added to or skipped stands out; the
    // adding form starts on 0 and must give the same signal.
    std::vector<float> output(input.size() / size_t(ratio.in) * size_t(ratio.out), replace ? 123.0f : 0.0f);
    size_t position = 0;
    // Block sizes run from 1 to 7 groups and start again. Each block begins on a group, which
    // makes the output offset exact: at 4:3, input position 12 is output position 9.
    for (int32_t groups = 1; position < input.size(); groups = groups % 7 + 1) {
        size_t count = std::min(input.size() - position, size_t(groups * ratio.in));
        resampler.kernel(input.data() + position, output.data() + position / size_t(ratio.in) * size_t(ratio.out),
                         int32_t(count), resampler.channelStates[0]);
        position += count;
    }
    resampler.Destroy();
    return output;
}

// Runs one block through channel 0. Outputs the kernel does not write keep the fill, and the
// history stays in the resampler, so a second call carries on the same signal.
std::vector<float> Feed(FixedRatioResampler& resampler, std::vector<float> input, size_t outputs, float fill = 0.0f)
{
    std::vector<float> output(outputs, fill);
    resampler.kernel(input.data(), output.data(), int32_t(input.size()), resampler.channelStates[0]);
    return output;
}

// Init has to come before SetRatio, because it selects 1:1 adding itself and would undo the
// choice.
FixedRatioResampler Selected(int32_t in, int32_t out, bool replace = true)
{
    FixedRatioResampler resampler;
    resampler.Init(2);
    resampler.SetRatio(in, out, replace);
    resampler.Reset();
    return resampler;
}

} // namespace

// The model reads the very samples the kernel gets, from a file, and a single Python run writes
// one output file per ratio. Both the replacing and the adding form are then held against that
// file.
TEST(FixedRatioResampler, EveryRatioMatchesANumpyModelOfItsTaps)
{
    std::mt19937 random(7);
    std::uniform_real_distribution<float> value(-1.0f, 1.0f);
    std::vector<float> input(1200);
    for (float& v : input)
        v = value(random);
    const ScratchFolder oracle;
    std::string in = oracle / "model_in";
    WriteFloats(in, input);

    std::ostringstream script;
    script << ModelScript() << "x = np.fromfile('" << in << "', dtype='<f4')\n";
    for (const RatioCase& ratio : Ratios) {
        std::string name = oracle / ("model_" + std::to_string(ratio.in) + "_" + std::to_string(ratio.out));
        script << "model(" << ratio.in << ", " << ratio.out << ", x).astype('<f4').tofile('" << name << "')\n";
    }
    RunPython(script.str());

    for (const RatioCase& ratio : Ratios) {
        std::string name = oracle / ("model_" + std::to_string(ratio.in) + "_" + std::to_string(ratio.out));
        std::vector<float> expected = ReadFloats(name);
        for (bool replace : {true, false}) {
            std::vector<float> actual = Convert(ratio, input, replace);
            ASSERT_EQ(actual.size(), expected.size()) << ratio.in << ":" << ratio.out;
            for (size_t i = 0; i < actual.size(); ++i)
                ASSERT_NEAR(actual[i], expected[i], 1e-6) << ratio.in << ":" << ratio.out << " output " << i;
        }
    }
}

TEST(FixedRatioResampler, EachOutputPhaseHasTheResponseScipyGivesItsTaps)
{
    // A cosine through each ratio: the outputs of phase j, fitted as
    // Re(H e^(i w k m)), must give the complex response freqz computes from
    // the phase's taps.
    const double frequencies[] = {0.05 * M_PI, 0.3 * M_PI, 0.7 * M_PI};
    const ScratchFolder oracle;
    std::ostringstream script;
    // Seventeen digits carry a double over unchanged. With the stream's usual six, 0.05 pi would
    // be off by about 4e-7, which over 2400 samples grows to a phase error near 1e-3, far above
    // the tolerance of 1e-5.
    script << std::setprecision(17) << ModelScript() << "worst = 0.0\n";
    for (const RatioCase& ratio : Ratios) {
        // No frequency here times 1, 2, 3 or 4 inputs is a multiple of pi. One that is, such as
        // 0.5 pi at 2:1, would make the sine column of the fit zero and leave the imaginary part
        // undetermined.
        for (double w : frequencies) {
            std::vector<float> input(2400);
            for (size_t t = 0; t < input.size(); ++t)
                input[t] = float(std::cos(w * double(t)));
            std::vector<float> output = Convert(ratio, input, true);
            // The script runs after both loops, so each ratio and frequency needs a file of its
            // own; the frequencies give 157, 942 and 2199.
            std::string name = oracle / ("phase_" + std::to_string(ratio.in) + "_" + std::to_string(ratio.out) + "_" +
                                         std::to_string(int(w * 1000)));
            WriteFloats(name, output);
            // Output k * n + j belongs to input time k * m. The real part of the response there is
            // re * cos(w k m) - im * sin(w k m), hence the sign of the second column. Starting at
            // group 8 leaves out the onset of the signal.
            script << "m, n, w = " << ratio.in << ", " << ratio.out << ", " << w << "\n"
                   << "y = np.fromfile('" << name << "', dtype='<f4').astype(np.float64)\n"
                   << "for j in range(n):\n"
                   << "    k = np.arange(8, len(y) // n)\n"
                   << "    basis = np.stack([np.cos(w * k * m), -np.sin(w * k * m)], axis=1)\n"
                   << "    (re, im), *_ = np.linalg.lstsq(basis, y[k * n + j], rcond=None)\n"
                   << "    worst = max(worst, abs(complex(re, im) - phase_response(m, n, j, w)))\n";
        }
    }
    script << "print(worst)\n";
    // The worst error must be all the script prints, since its output is parsed as one number.
    double worst = std::stod(RunPython(script.str()));
    EXPECT_LT(worst, 1e-5);
}

TEST(FixedRatioResampler, DoublingLeavesTheImageOfA1kHzToneBelowMinus80dB)
{
    std::vector<float> input(22050);
    for (size_t t = 0; t < input.size(); ++t)
        input[t] = float(0.5 * std::sin(2.0 * M_PI * 1000.0 * double(t) / 22050.0));
    std::vector<float> output = Convert({1, 2}, input, true);
    const ScratchFolder oracle;
    std::string name = oracle / "doubled";
    WriteFloats(name, output);
    // Amplitudes of the tone and of its image at 22050 - 1000 Hz in the
    // 44100 Hz output, by a least-squares fit past the start.
    std::string result = RunPython("import numpy as np\n"
                                   "y = np.fromfile('" + name + "', dtype='<f4').astype(np.float64)[64:]\n"
                                   "t = np.arange(len(y)) / 44100.0\n"
                                   "cols = []\n"
                                   "for f in (1000.0, 21050.0):\n"
                                   "    cols += [np.cos(2 * np.pi * f * t), np.sin(2 * np.pi * f * t)]\n"
                                   "c, *_ = np.linalg.lstsq(np.stack(cols, axis=1), y, rcond=None)\n"
                                   "tone, image = np.hypot(c[0], c[1]), np.hypot(c[2], c[3])\n"
                                   "print(20 * np.log10(image / tone), tone)\n");
    // The script prints the image's level relative to the tone first, then the tone's amplitude.
    std::istringstream values(result);
    double imageDb = 0.0;
    double tone = 0.0;
    values >> imageDb >> tone;
    // -80 dB is a ratio of 0.0001, so an image of a tone of 0.5 has to stay below 0.00005.
    EXPECT_LT(imageDb, -80.0);
    EXPECT_NEAR(tone, 0.5, 0.001);
}

TEST(FixedRatioResampler, ConstantInputGivesOneExceptWhereTheCoefficientsAreRounded)
{
    struct Case {
        RatioCase ratio;
        std::vector<float> expected;
    };
    // A constant 1 comes out as the sum of a phase's taps. The tolerance of 2e-6 below is fine
    // enough to tell 1.00005 from 1.
    const Case cases[] = {
        {{1, 1}, {1.0f}},
        {{2, 1}, {1.0f}},
        {{3, 1}, {0.9999f}},
        {{4, 1}, {1.0f}},
        {{1, 2}, {1.0f, 1.0f}},
        {{1, 3}, {1.0f, 1.0f, 1.0f}},
        {{1, 4}, {1.0f, 1.0f, 1.0f, 1.0f}},
        {{3, 2}, {1.0f, 1.00005f}},
        {{2, 3}, {1.0f, 1.0f, 1.0f}},
        {{4, 3}, {1.0f, 1.0f, 1.0f}},
        {{3, 4}, {1.0001f, 1.0f, 1.0001f, 1.0f}},
    };
    for (const Case& c : cases) {
        FixedRatioResampler resampler = Selected(c.ratio.in, c.ratio.out);
        // Fill the history first.
        Feed(resampler, std::vector<float>(size_t(c.ratio.in) * 6, 1.0f), size_t(c.ratio.out) * 6);
        std::vector<float> output = Feed(resampler, std::vector<float>(size_t(c.ratio.in), 1.0f), size_t(c.ratio.out));
        for (size_t j = 0; j < output.size(); ++j)
            EXPECT_NEAR(output[j], c.expected[j], 2e-6) << c.ratio.in << ":" << c.ratio.out << " output " << j;
    }
}

TEST(FixedRatioResampler, FirstOutputsAfterReset)
{
    FixedRatioResampler halving = Selected(2, 1);
    // The values follow from weights of 1/4, 1/2 and 1/4 on the input before, the first of the
    // pair and the second: (0 + 2 * 1 + 2) / 4 = 1, then (2 + 2 * 3 + 4) / 4 = 3.
    EXPECT_EQ(Feed(halving, {1, 2, 3, 4}, 2), (std::vector<float>{1.0f, 3.0f}));
    // Doubling delays by two inputs: the input two back, then the point half
    // way to the one after it.
    FixedRatioResampler doubling = Selected(1, 2);
    // The half-way points weigh four inputs by -1/16, 9/16, 9/16 and -1/16, the newest last. The
    // first sees just the 1 and gives -0.0625, the second gives (9 * 1 - 2) / 16 = 0.4375, and
    // once 3 has arrived the next gives (9 * 1 + 9 * 2 - 3) / 16 = 1.5.
    EXPECT_EQ(Feed(doubling, {1, 2}, 4), (std::vector<float>{0.0f, -0.0625f, 0.0f, 0.4375f}));
    EXPECT_EQ(Feed(doubling, {3, 4}, 4), (std::vector<float>{1.0f, 1.5f, 2.0f, 2.5f}));
}

TEST(FixedRatioResampler, BlocksSplitAtGroupsGiveWhatOneBlockGives)
{
    std::vector<float> input(16);
    for (size_t i = 0; i < input.size(); ++i)
        input[i] = float(i * i % 7) - 3.0f;
    FixedRatioResampler whole = Selected(2, 1);
    std::vector<float> once = Feed(whole, input, 8);
    FixedRatioResampler split = Selected(2, 1);
    std::vector<float> first = Feed(split, {input.begin(), input.begin() + 8}, 4);
    // The first output here needs input 7 from the block before: inputs 7, 8 and 9 are -3, -2 and
    // 1, which give (-3 - 4 + 1) / 4 = -1.5. Without the kept history it would be -0.75.
    std::vector<float> second = Feed(split, {input.begin() + 8, input.end()}, 4);
    first.insert(first.end(), second.begin(), second.end());
    EXPECT_EQ(first, once);
}

TEST(FixedRatioResampler, AnUnfinishedGroupWritesTheOutputsItsInputsAllow)
{
    // The outputs written for a block that ends inside a group: those of
    // the whole groups and the ones the last group's inputs allow.
    const struct {
        // In the first row, 7 inputs at 3:2 are two whole groups with 4 outputs and one input
        // more, which allows a fifth.
        int32_t in, out, inputs, written;
    } cases[] = {
        {3, 2, 7, 5}, {3, 2, 8, 5}, {4, 3, 5, 4}, {4, 3, 6, 6}, {4, 3, 7, 6},
        {3, 4, 4, 6}, {3, 4, 5, 7}, {2, 3, 3, 4}, {2, 1, 3, 1}, {4, 1, 7, 1},
    };
    for (const auto& c : cases) {
        FixedRatioResampler partial = Selected(c.in, c.out);
        // The buffer has room for one group beyond the whole ones, 6 outputs for 7 inputs at 3:2,
        // so the unfinished group fits even if it were written in full. Inputs of 1 cannot produce
        // the marker -7, so what differs from it was written.
        std::vector<float> written = Feed(partial, std::vector<float>(size_t(c.inputs), 1.0f),
                                          size_t(c.inputs / c.in + 1) * size_t(c.out), -7.0f);
        EXPECT_EQ(std::count_if(written.begin(), written.end(), [](float v) { return v != -7.0f; }), c.written)
            << c.in << ":" << c.out << ", " << c.inputs << " inputs";
    }
    FixedRatioResampler resampler = Selected(3, 2);
    // A count of 0 writes nothing and keeps the state.
    OV::DSP::ResamplerChannelState before = resampler.channelStates[0];
    std::vector<float> untouched(4, -7.0f);
    // With a count of 0 the input pointer may be null, so the kernel must not read through it.
    resampler.kernel(nullptr, untouched.data(), 0, resampler.channelStates[0]);
    EXPECT_EQ(untouched, std::vector<float>(4, -7.0f));
    EXPECT_EQ(std::memcmp(&before, &resampler.channelStates[0], sizeof before), 0);
}

TEST(FixedRatioResampler, AddingFormAddsToTheBuffer)
{
    FixedRatioResampler resampler = Selected(2, 1, false);
    EXPECT_EQ(Feed(resampler, {0, 0, 0, 0}, 2, 5.0f), (std::vector<float>{5.0f, 5.0f}));
    // The history is still zero, so the halving gives (0 + 2 * 2 + 2) / 4 = 1.5 and then 2, each
    // on top of the 5 already there.
    EXPECT_EQ(Feed(resampler, {2, 2, 2, 2}, 2, 5.0f), (std::vector<float>{6.5f, 7.0f}));
}

TEST(FixedRatioResampler, RatioSelection)
{
    struct Case {
        int32_t in;
        int32_t out;
        float expected; // the first output for inputs 2, 8, 12, 16 after Reset
    };
    // From 1:2 as the previous selection.
    const Case cases[] = {
        {6, 3, 3.0f},  // reduced to 2:1
        {3, 3, 2.0f},  // reduced to 1:1
        {2, 4, 0.0f},  // no kernel: 1:2 stays
        {5, 1, 0.0f},  // no kernel: 1:2 stays
        // Factors that are not ratios: 1:2 stays, and nothing divides by 0.
        {4, 0, 0.0f},
        {0, 0, 0.0f},
        {-4, -2, 0.0f},
        {INT32_MIN, -1, 0.0f},
    };
    for (const Case& c : cases) {
        FixedRatioResampler resampler = Selected(1, 2);
        resampler.SetRatio(c.in, c.out, true);
        // The first output tells the kernels apart: 2:1 gives (0 + 2 * 2 + 8) / 4 = 3, 1:1 passes
        // the 2 through, and 1:2 still gives 0 because of its delay. Room for 8 outputs is what
        // 1:2 needs for four inputs, the most of the three.
        EXPECT_EQ(Feed(resampler, {2, 8, 12, 16}, 8)[0], c.expected) << c.in << ":" << c.out;
    }
    // Init selects 1:1 adding.
    FixedRatioResampler fresh;
    fresh.Init(32);
    fresh.Reset();
    EXPECT_EQ(fresh.channelCount, 32);
    // Adding to a buffer of ones gives 1 + 1 and 1 + 2.
    EXPECT_EQ(Feed(fresh, {1, 2}, 2, 1.0f), (std::vector<float>{2.0f, 3.0f}));
}

TEST(InitDsp, StartsOnceWithTheRightVersionWords)
{
    EXPECT_EQ(Init_DSP(0x70002, 0x60031), 1);
    EXPECT_TRUE(IsDspInitialised());
    // The exit checks run their statement in a child process, so this test's own process stays
    // initialised and goes on. The number closing each message tells which check ended the child.
    EXPECT_EXIT(Init_DSP(0x70002, 0x60031), testing::ExitedWithCode(1), "Error dsp/src/Init_DSP:53");
    // The library has to be stopped before the checks of the words, or the child would end at the
    // second start, with 53, before reaching them.
    Exit_DSP();
    EXPECT_FALSE(IsDspInitialised());
    // Each call changes one thing from the accepted pair: the first word, the low part of the
    // second, then its high part.
    EXPECT_EXIT(Init_DSP(0x70003, 0x60031), testing::ExitedWithCode(1), "Error dsp/src/Init_DSP:95");
    EXPECT_EXIT(Init_DSP(0x70002, 0x60032), testing::ExitedWithCode(1), "Error dsp/src/Init_DSP:98");
    EXPECT_EXIT(Init_DSP(0x70002, 0x70031), testing::ExitedWithCode(1), "Error dsp/src/Init_DSP:101");
}
