// A SoundFont zone's scale tuning (cents of pitch per key) converted by the
// built converter library and played by the engine: a looped sine of 441 Hz
// at its root key sounds, on keys around it, at 441 Hz times 2 to the
// (key - root) x scale tuning / 1200, the zone's fine tune added, as the
// standard defines the pitch; a scale tuning of 0 plays every key at the
// root's pitch.
#include "tests/converter_module/ConvertedBank.h"

#include "converter/readers/soundfont/SoundFontReader.h"
#include "formats/PatchFileLoading.h"
#include "tests/converter/SoundFontBuilder.h"
#include "tests/gp/Common/ScratchFolder.h"

#include <gtest/gtest.h>

#include <cmath>
#include <string>
#include <vector>

namespace {

constexpr int32_t ScaleRate = 44100;
constexpr int32_t SinePeriod = 100; // 441 Hz
constexpr int32_t SineRoot = 69;

struct ScaleCase {
    const char* name;
    int16_t scaleTuning;
    int16_t fineTune;
};

const ScaleCase ScaleCases[] = {
    {"Semitone", 100, 0}, {"HalfSemitone", 50, 0}, {"FifthOfSemitone", 20, 0},
    {"TenthOfSemitoneFineTuned", 10, 30}, {"OnePitch", 0, 0},
};

constexpr int32_t ScaleKeys[] = {40, 57, 68, 69, 70, 81, 100};

// One preset over one instrument zone playing a looped sine whose loop holds
// whole periods, so that the loop goes round without a seam.
std::string ScaleTunedSine(const ScaleCase& c)
{
    SfSample sine;
    sine.name = "Sine";
    for (int32_t i = 0; i < ScaleRate; ++i)
        sine.points.push_back(int16_t(std::lround(16000.0 * std::sin(2.0 * M_PI * i / SinePeriod))));
    sine.loopStart = 10 * SinePeriod;
    sine.loopEnd = 430 * SinePeriod;
    sine.pitch = SineRoot;
    SfItem instrument;
    instrument.name = "Instrument";
    instrument.zones.push_back(
        {{{GenScaleTuning, c.scaleTuning}, {GenFineTune, c.fineTune}, {GenSampleModes, 1}, {GenSampleID, 0}}});
    SfItem preset;
    preset.name = "Preset";
    preset.zones.push_back({{{GenInstrument, 0}}});
    SfFile file;
    file.presets = {preset};
    file.instruments = {instrument};
    file.samples = {sine};
    return BuildSoundFont(file);
}

// The frequency of a channel of interleaved pairs over frames first ..
// last - 1: rising zero crossings placed between frames by the straight
// line through the two frames round each.
double ScaleFrequency(const std::vector<float>& pairs, int64_t first, int64_t last)
{
    double firstCrossing = -1.0, lastCrossing = -1.0;
    int32_t crossings = 0;
    for (int64_t n = first + 1; n < last; ++n) {
        const double a = pairs[size_t(2 * (n - 1))], b = pairs[size_t(2 * n)];
        if (a < 0.0 && b >= 0.0) {
            const double at = double(n - 1) + a / (a - b);
            if (firstCrossing < 0.0)
                firstCrossing = at;
            lastCrossing = at;
            ++crossings;
        }
    }
    return crossings > 1 ? (crossings - 1) * ScaleRate / (lastCrossing - firstCrossing) : 0.0;
}

class ConvertedScaleTuning : public testing::TestWithParam<ScaleCase> {};

TEST_P(ConvertedScaleTuning, KeysPlayAtTheScalesPitch)
{
    const ScaleCase& c = GetParam();
    ScratchFolder folder;
    folder.WriteFile("scale.sf2", ScaleTunedSine(c));
    const ConvertedBank bank = ConvertBank(folder / "scale.sf2", folder / "converted");
    ASSERT_EQ(bank.instruments.size(), 1u);
    for (const int32_t key : ScaleKeys) {
        ConvertedPlayer player(ScaleRate);
        ASSERT_EQ(player.Load(0, bank.instruments[0]), PatchLoaded);
        const std::vector<float> out =
            player.Play({{0, 0x90, uint8_t(key), 127}, {ScaleRate, 0x80, uint8_t(key), 0}}, ScaleRate);
        const double expected =
            ScaleRate / double(SinePeriod) * std::exp2(((key - SineRoot) * c.scaleTuning + c.fineTune) / 1200.0);
        const double heard = ScaleFrequency(out, ScaleRate / 10, ScaleRate * 9 / 10);
        ASSERT_GT(heard, 0.0) << "key " << key;
        EXPECT_NEAR(1200.0 * std::log2(heard / expected), 0.0, 0.5)
            << "key " << key << ": " << heard << " Hz, the scale gives " << expected << " Hz";
    }
}

INSTANTIATE_TEST_SUITE_P(Scales, ConvertedScaleTuning, testing::ValuesIn(ScaleCases),
                         [](const testing::TestParamInfo<ScaleCase>& info) { return info.param.name; });

} // namespace
