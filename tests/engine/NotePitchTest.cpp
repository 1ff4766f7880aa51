// Every key of a looped 440 Hz sine played by MIDI sounds at
// 440·2^((key − 69)/12) × the master tuning, at 44.1 and 48 kHz (the sample
// stored at 44.1 kHz), measured by numpy.
#include "VantrelUI/base/Preferences.h"
#include "tests/engine/SoundingEngine.h"
#include "tests/support/ToneFrequencies.h"

#include <cmath>
#include <fstream>

namespace {

constexpr int32_t SineRate = 44100;
constexpr int32_t Measured = 32768;
constexpr double Pi = 3.14159265358979323846;

struct Case {
    int32_t rate;
    int32_t key;
    int32_t masterTune;
};

TEST(NotePitch, EveryKeySoundsAtItsEqualTemperedPitchUnderTheMasterTuning)
{
    std::vector<Case> cases;
    for (int32_t rate : {44100, 48000})
        for (int32_t key = 0; key < 128; ++key)
            cases.push_back({rate, key, 2000});
    for (int32_t key : {21, 69, 108})
        cases.push_back({48000, key, 3000});
    for (int32_t key : {0, 60, 127})
        cases.push_back({44100, key, 1000});
    // The renderings are written rate by rate.
    std::stable_sort(cases.begin(), cases.end(), [](const Case& a, const Case& b) { return a.rate < b.rate; });

    const std::string file = std::string(VANTREL_TEST_BINARY_DIR) + "/pitch-" + std::to_string(getpid()) + ".f32";
    {
        std::ofstream raw(file, std::ios::binary);
        MasterTuningScope tuning;
        for (int32_t rate : {44100, 48000}) {
            SoundingEngine s(rate);
            // One second of 440 Hz holds whole periods: the loop is seamless.
            Sample* sine = s.LoadSample(1, SineRate,
                                        [](int32_t f, int32_t) {
                                            return float(0.5 * std::sin(2.0 * Pi * 440.0 * f / SineRate));
                                        },
                                        SineRate);
            Zone* zone = s.AddZone(sine, 0, 127, 69);
            // Loops count the frames as stored: the engine keeps the second
            // at its own rate (48000 frames at 48 kHz).
            ASSERT_EQ(rate, sine->frameCount);
            SoundingEngine::SetLoop(*zone, 0, 0, sine->frameCount);
            for (const Case& c : cases) {
                if (c.rate != rate)
                    continue;
                tuning.Set(c.masterTune);
                StereoOut out = s.Play({NoteOn(0, c.key)}, Measured);
                raw.write(reinterpret_cast<const char*>(out.left.data()), Measured * sizeof(float));
                s.Play({NoteOff(0, c.key)}, 2048);
                ASSERT_EQ(0, s.engine->playedVoices) << "the release ends the voice";
            }
        }
    }
    std::vector<double> rates;
    for (const Case& c : cases)
        rates.push_back(c.rate);
    std::vector<double> measured = MeasureToneFrequencies(file, Measured, rates);
    std::remove(file.c_str());
    ASSERT_EQ(measured.size(), cases.size());
    for (size_t i = 0; i < cases.size(); ++i) {
        const Case& c = cases[i];
        double expected = 440.0 * std::exp2((c.key - 69) / 12.0) * std::exp2((c.masterTune - 2000) / 12000.0);
        double cents = 1200.0 * std::log2(measured[i] / expected);
        EXPECT_LT(std::fabs(cents), 1.0) << "key " << c.key << " at " << c.rate << " Hz, master tune "
                                          << c.masterTune << ": " << measured[i] << " Hz";
    }
}

} // namespace
