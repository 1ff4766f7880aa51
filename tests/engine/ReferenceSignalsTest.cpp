// The tuning tone sounds at the pitch of its key under the master tuning,
// and the metronome clicks every 60 / tempo × rate frames on the same frames
// whatever the block size.
#include "VantrelUI/base/Preferences.h"
#include "tests/engine/SoundingEngine.h"

#include <cmath>
#include <fstream>
#include <sstream>

namespace {

// The destructor sets the key to 69, not to the value it found, so a scope nested in another would
// leave the outer one running on 69.
struct PreferenceScope {
    PreferenceScope(int32_t masterTune, int32_t refTone) : tuning(masterTune) { GetPreferences().refTone = refTone; }
    ~PreferenceScope() { GetPreferences().refTone = 69; }
    MasterTuningScope tuning;
};

TEST(ReferenceSignals, TheToneFollowsItsKeyAndTheMasterTuning)
{
    struct Case {
        int32_t rate, key, masterTune;
        double expected;
    };
    // From these expectations the tuning's centre is 2000 and 1000 units make a semitone: 3000
    // raises the tone by one semitone, 1500 lowers it by half of one. Key 57 lies twelve keys
    // under 69, hence 220 Hz.
    const Case cases[] = {{44100, 69, 2000, 440.0},
                          {44100, 69, 3000, 440.0 * std::exp2(1.0 / 12.0)},
                          {48000, 57, 2000, 220.0},
                          {48000, 69, 1500, 440.0 * std::exp2(-0.5 / 12.0)}};
    const int32_t frames = 32768;
    // The process id keeps test runs going on at the same time from writing each other's file.
    const std::string file = std::string(VANTREL_TEST_BINARY_DIR) + "/tone-" + std::to_string(getpid()) + ".f32";
    {
        // The stream closes with this block, so all the samples are on disk before Python reads
        // them.
        std::ofstream raw(file, std::ios::binary);
        for (const Case& c : cases) {
            PreferenceScope preferences(c.masterTune, c.key);
            SoundingEngine s(c.rate);
            s.engine->toneOn = true;
            StereoOut out = s.Play({}, frames, {1024, 100, 17});
            EXPECT_EQ(out.left, out.right);
            // The level settles at the default −12 dB from the start.
            float peak = *std::max_element(out.left.begin(), out.left.end());
            EXPECT_NEAR(0.25f * 0.999f, peak, 1e-3f);
            raw.write(reinterpret_cast<const char*>(out.left.data()), frames * sizeof(float));
        }
    }
    std::ostringstream rates;
    for (const Case& c : cases)
        rates << c.rate << ",";
    // The strongest bin of the padded spectrum, with bin 0 left out, gives a first guess; bins lie
    // 44100 / 262144, about 0.17 Hz, apart. Each of the twelve rounds then fits a cosine and a
    // sine at omega by least squares and shifts omega by the part of the residual that lies along
    // j, the fit's derivative by omega.
    std::string printed = RunPython(
        "import numpy as np\n"
        "N = " + std::to_string(frames) + "\n"
        "d = np.fromfile('" + file + "', dtype='<f4').reshape(-1, N).astype(np.float64)\n"
        "n = np.arange(N, dtype=np.float64)\n"
        "for x, rate in zip(d, [" + rates.str() + "]):\n"
        "    X = np.abs(np.fft.rfft(x * np.hanning(N), 8 * N))\n"
        "    omega = 2 * np.pi * (np.argmax(X[1:]) + 1) / (8 * N)\n"
        "    for _ in range(12):\n"
        "        c, s = np.cos(omega * n), np.sin(omega * n)\n"
        "        a, b = np.linalg.lstsq(np.stack([c, s], 1), x, rcond=None)[0]\n"
        "        j = n * (-a * s + b * c)\n"
        "        omega += np.dot(j, x - a * c - b * s) / np.dot(j, j)\n"
        "    print(repr(float(omega * rate / (2 * np.pi))))\n");
    std::remove(file.c_str());
    std::istringstream measured(printed);
    for (const Case& c : cases) {
        double f = 0.0;
        measured >> f;
        // One cent at 440 Hz is about 0.25 Hz. If Python printed too few lines, f stays 0, its
        // logarithm is minus infinity and the check fails.
        EXPECT_LT(std::fabs(1200.0 * std::log2(f / c.expected)), 1.0) << c.key << " at " << c.masterTune;
    }
}

// The frames on which clicks start: a click's first frame is silent (its
// sine starts at 0), so a click starts one frame before a sound that follows
// silence.
std::vector<int32_t> ClickStarts(const std::vector<float>& x)
{
    std::vector<int32_t> starts;
    // Two zeros must come before the sound, so a single zero sample inside a click starts nothing.
    // At i = 1 only one earlier frame exists and it is enough, which lets a click start on frame
    // 0.
    for (size_t i = 1; i < x.size(); ++i)
        if (x[i] != 0.0f && x[i - 1] == 0.0f && (i < 2 || x[i - 2] == 0.0f))
            starts.push_back(int32_t(i) - 1);
    return starts;
}

TEST(ReferenceSignals, ClicksFallEveryBeatOnTheSameFramesInAnyBlockSize)
{
    for (int32_t rate : {44100, 48000}) {
        for (float tempo : {120.0f, 97.0f}) {
            std::vector<int32_t> reference;
            for (const std::vector<int32_t>& blocks :
                 std::vector<std::vector<int32_t>>{{1024}, {64}, {1}, {333, 7, 1000, 64}}) {
                SoundingEngine s(rate);
                s.engine->hostSync = false;
                s.engine->clickOn = true;
                s.engine->SetTempo(tempo);
                StereoOut out = s.Play({}, 5 * rate, blocks);
                std::vector<int32_t> starts = ClickStarts(out.left);
                ASSERT_GE(starts.size(), 4u);
                // The period need not be whole: 97 BPM at 44100 Hz gives about 27278.35 frames.
                // Click 3 belongs at 81835.05; adding up a period cut to 27278 would put it on
                // 81834, outside the half frame allowed.
                const double period = 60.0 / tempo * rate;
                for (size_t k = 0; k < starts.size(); ++k)
                    EXPECT_LE(std::fabs(starts[k] - double(k) * period), 0.5 + 1e-9)
                        << "click " << k << " with blocks of " << blocks[0];
                // The first block size sets the reference that the other three must match exactly.
                if (reference.empty())
                    reference = starts;
                else
                    EXPECT_EQ(reference, starts) << "blocks of " << blocks[0];
            }
        }
    }
}

TEST(ReferenceSignals, ATempoChangeKeepsTheFractionOfTheBeatToGo)
{
    // At 120 BPM and 44.1 kHz a beat is 22050 frames; half of it has gone
    // when the tempo halves, so the half still to go lasts 22050 frames.
    SoundingEngine s;
    s.engine->hostSync = false;
    s.engine->clickOn = true;
    s.engine->SetTempo(120.0f);
    StereoOut first = s.Play({}, 11025);
    s.engine->SetTempo(60.0f);
    StereoOut second = s.Play({}, 44100);
    // Joined into one signal, the starts count from the first frame of the first part.
    std::vector<float> out = first.left;
    out.insert(out.end(), second.left.begin(), second.left.end());
    std::vector<int32_t> starts = ClickStarts(out);
    ASSERT_GE(starts.size(), 2u);
    EXPECT_EQ(0, starts[0]);
    // Keeping the 11025 frames left at the old tempo, instead of the fraction, would put this
    // click on 22050.
    EXPECT_EQ(11025 + 22050, starts[1]);
}

TEST(ReferenceSignals, TheToneWritesAndTheClickAddsOnASilentOutput)
{
    SoundingEngine tone, click, both;
    tone.engine->toneOn = true;
    click.engine->clickOn = true;
    both.engine->toneOn = both.engine->clickOn = true;
    StereoOut a = tone.Play({}, 4096), b = click.Play({}, 4096), c = both.Play({}, 4096);
    // Exact equality holds because the sum takes one float addition a frame, in the engine as
    // here.
    for (size_t i = 0; i < a.left.size(); ++i)
        ASSERT_EQ(a.left[i] + b.left[i], c.left[i]) << i;
}

} // namespace
