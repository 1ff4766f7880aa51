// A SoundFont zone's pitch converted by the built converter library and
// played by the engine, as the standard defines it, on a looped sine of
// 441 Hz at its root key. Scale tuning (cents of pitch per key): keys
// around the root sound at 441 Hz times 2 to the (key - root) x scale
// tuning / 1200, the zone's fine tune added; a scale tuning of 0 plays every
// key at the root's pitch. Pitch modulations (cents): a modulation
// envelope held at its peak moves the pitch by its whole depth, and the
// vibrato LFO swings it by its depth either way. A MachFive keygroup's LFO
// to pitch swings by the semitones its slot gives, either way, fading in
// over the LFO's delay, and an EXS24 instrument's LFO by the cents of its
// routing or slot. An NN-XT zone plays its key's distance from its root
// key with its octave, semitone and cents of tune added, and either of its
// LFOs swings the pitch by the cents of its routing.
#include "tests/converter_module/ConvertedBank.h"
#include "tests/converter_module/ConvertedSine.h"
#include "tests/converter_module/ConvertedSources.h"

#include "converter/readers/soundfont/SoundFontReader.h"
#include "formats/PatchFileLoading.h"
#include "tests/gp/Common/ScratchFolder.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <string>
#include <utility>
#include <vector>

namespace {

constexpr int32_t ScaleRate = SineRate;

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

// The lowest and highest pitch in cents from the root's 441 Hz, over
// periods one at a time of frames 0.2 s to 0.9 s (past an LFO's delay).
std::pair<double, double> PitchSwing(const std::vector<float>& out)
{
    const std::vector<double> track = SinePitchTrack(out, ScaleRate / 5, ScaleRate * 9 / 10);
    const auto [lowest, highest] = std::minmax_element(track.begin(), track.end());
    return {*lowest, *highest};
}

// Key 69 held a second, the modulation wheel set before it unless wheel is
// -1: the pitch swings by the cents either way.
void ExpectSwingOfCents(const std::string& patch, int wheel, double swing)
{
    ConvertedPlayer player(ScaleRate);
    ASSERT_EQ(player.Load(0, patch), PatchLoaded);
    std::vector<ConvertedMidiEvent> events = {{0, 0x90, SineRoot, 127}, {ScaleRate, 0x80, SineRoot, 0}};
    if (wheel >= 0)
        events.insert(events.begin(), {0, 0xB0, 1, uint8_t(wheel)});
    const auto [lowest, highest] = PitchSwing(player.Play(events, ScaleRate));
    EXPECT_NEAR(highest, swing, 5.0);
    EXPECT_NEAR(lowest, -swing, 5.0);
}

class ConvertedScaleTuning : public testing::TestWithParam<ScaleCase> {};

TEST_P(ConvertedScaleTuning, KeysPlayAtTheScalesPitch)
{
    const ScaleCase& c = GetParam();
    ScratchFolder folder;
    folder.WriteFile("scale.sf2", LoopedSine({{GenScaleTuning, c.scaleTuning}, {GenFineTune, c.fineTune}}));
    const ConvertedBank bank = ConvertBank(folder / "scale.sf2", folder / "converted");
    ASSERT_EQ(bank.instruments.size(), 1u);
    for (const int32_t key : ScaleKeys) {
        ConvertedPlayer player(ScaleRate);
        ASSERT_EQ(player.Load(0, bank.instruments[0]), PatchLoaded);
        const std::vector<float> out =
            player.Play({{0, 0x90, uint8_t(key), 127}, {ScaleRate, 0x80, uint8_t(key), 0}}, ScaleRate);
        const double expected =
            ScaleRate / double(SinePeriod) * std::exp2(((key - SineRoot) * c.scaleTuning + c.fineTune) / 1200.0);
        const double heard = SineFrequency(out, ScaleRate / 10, ScaleRate * 9 / 10);
        ASSERT_GT(heard, 0.0) << "key " << key;
        EXPECT_NEAR(1200.0 * std::log2(heard / expected), 0.0, 0.5)
            << "key " << key << ": " << heard << " Hz, the scale gives " << expected << " Hz";
    }
}

INSTANTIATE_TEST_SUITE_P(Scales, ConvertedScaleTuning, testing::ValuesIn(ScaleCases),
                         [](const testing::TestParamInfo<ScaleCase>& info) { return info.param.name; });

// Key 69 held a second: with the modulation envelope's sustain at its peak
// (sustainModEnv 0) the pitch stays its depth above the root's over the
// note; a vibrato LFO's fastest and slowest periods lie its depth either
// side.
TEST(ConvertedPitchModulation, EnvelopeAndVibratoDepthsAreCents)
{
    struct Case {
        const char* name;
        std::vector<SfGenerator> generators;
        double held, swing; // cents
    };
    const Case cases[] = {
        {"envelope an octave up", {{GenModEnvToPitch, 1200}, {GenSustainModEnv, 0}}, 1200.0, 0.0},
        {"envelope a fifth down", {{GenModEnvToPitch, -700}, {GenSustainModEnv, 0}}, -700.0, 0.0},
        {"envelope a quarter tone up", {{GenModEnvToPitch, 50}, {GenSustainModEnv, 0}}, 50.0, 0.0},
        {"vibrato a semitone", {{GenVibLfoToPitch, 100}}, 0.0, 100.0},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        ScratchFolder folder;
        folder.WriteFile("pitch.sf2", LoopedSine(c.generators));
        const ConvertedBank bank = ConvertBank(folder / "pitch.sf2", folder / "converted");
        ASSERT_EQ(bank.instruments.size(), 1u);
        ConvertedPlayer player(ScaleRate);
        ASSERT_EQ(player.Load(0, bank.instruments[0]), PatchLoaded);
        const std::vector<float> out =
            player.Play({{0, 0x90, SineRoot, 127}, {ScaleRate, 0x80, SineRoot, 0}}, ScaleRate);
        const double root = ScaleRate / double(SinePeriod);
        const auto cents = [&](double hertz) { return 1200.0 * std::log2(hertz / root); };
        if (c.swing == 0.0) {
            EXPECT_NEAR(cents(SineFrequency(out, ScaleRate / 5, ScaleRate * 9 / 10)), c.held, 1.0);
            continue;
        }
        const auto [lowest, highest] = PitchSwing(out);
        EXPECT_NEAR(highest, c.swing, 5.0);
        EXPECT_NEAR(lowest, -c.swing, 5.0);
    }
}

// A keygroup playing a two-second sine of 441 Hz at its root key 69, with
// an LFO of 5 Hz to pitch in its pitch slot: the keygroup's second LFO by a
// semitone, the program's first by two. A slot whose LFO the modulation
// wheel drives swings by its semitones with the wheel at its top, and not
// at all with the wheel at its bottom. A patch converted in the first
// generation and converted again from there swings as the first one.
TEST(ConvertedPitchModulation, AMachFiveLfoSwingsByItsSemitones)
{
    struct Case {
        const char* name;
        int code;
        double amount, swing; // semitones, cents
        int wheel = -1;       // no controller sent
        bool again = false;
    };
    const Case cases[] = {
        {"keygroup LFO B a semitone", 11, 1.0, 100.0},
        {"program LFO A two semitones", 4, 2.0, 200.0},
        {"keygroup LFO B by the wheel at its top, a semitone", 13, 1.0, 100.0, 127},
        {"program LFO A by the wheel at its top, two semitones", 6, 2.0, 200.0, 127},
        {"keygroup LFO B by the wheel at its bottom", 13, 1.0, 0.0, 0},
        {"keygroup LFO B a semitone, converted again", 11, 1.0, 100.0, -1, true},
        {"by the wheel at its top, converted again", 13, 1.0, 100.0, 127, true},
        {"by the wheel at its bottom, converted again", 13, 1.0, 0.0, 0, true},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const std::string writer =
            "from machfive_programs import *\n"
            "import numpy, soundfile\n"
            "BANK = f + 'Lib/Bank.m5b'\n"
            "os.makedirs(BANK + '/Samples', exist_ok=True)\n"
            "sine = 16000 * numpy.sin(2 * numpy.pi * numpy.arange(88200) / 100)\n"
            "soundfile.write(BANK + '/Samples/a.wav', sine.astype('int16'), 44100, subtype='PCM_16')\n"
            "lfo = (0, 5.0, 0.0, 0)\n"
            "save(BANK + '/presets/Vib.m5p', program([dict(sample='Samples/a.wav', keys=(0, 127, 0, 127), root=69,"
            " amp=(0.0, 0.0, 0.5, 1.0, 0.3), slots={64: (" +
            std::to_string(c.code) + ", " + std::to_string(c.amount) +
            ")}, lfoB=lfo)], dict(lfoA=lfo)))\n";
        ScratchFolder folder;
        std::vector<std::string> patches =
            ConvertWrittenSource({"MachFive", writer, "Lib/Bank.m5b/presets/Vib.m5p", 292}, folder.Path(),
                                 c.again ? FirstGenerationDialect : CurrentDialect);
        ASSERT_EQ(patches.size(), 1u);
        if (c.again) {
            patches = ConvertSourceItem(folder.Path() + "/again", patches[0], 271, "Vib");
            ASSERT_EQ(patches.size(), 1u);
        }
        ExpectSwingOfCents(patches[0], c.wheel, c.swing);
    }
}

// The keygroup of the MachFive test above with its LFO B fading in over a
// delay of 0.8 s, which the record gives in seconds: a semitone's swing
// stays within a third of it over the first quarter second and reaches it
// at the end of the delay.
TEST(ConvertedPitchModulation, AMachFiveLfoFadesInOverItsDelay)
{
    const std::string writer = "from machfive_programs import *\n"
                               "import numpy, soundfile\n"
                               "BANK = f + 'Lib/Bank.m5b'\n"
                               "os.makedirs(BANK + '/Samples', exist_ok=True)\n"
                               "sine = 16000 * numpy.sin(2 * numpy.pi * numpy.arange(88200) / 100)\n"
                               "soundfile.write(BANK + '/Samples/a.wav', sine.astype('int16'), 44100, subtype='PCM_16')\n"
                               "save(BANK + '/presets/Vib.m5p', program([dict(sample='Samples/a.wav', keys=(0, 127, 0, "
                               "127), root=69, amp=(0.0, 0.0, 0.5, 1.0, 0.3), slots={64: (11, 1.0)}, lfoB=(0, 5.0, 0.8, "
                               "2))], dict(lfoA=(0, 5.0, 0.0, 2))))\n";
    ScratchFolder folder;
    const std::vector<std::string> patches =
        ConvertWrittenSource({"MachFive", writer, "Lib/Bank.m5b/presets/Vib.m5p", 292}, folder.Path());
    ASSERT_EQ(patches.size(), 1u);
    ConvertedPlayer player(ScaleRate);
    ASSERT_EQ(player.Load(0, patches[0]), PatchLoaded);
    const std::vector<float> out =
        player.Play({{0, 0x90, SineRoot, 127}, {ScaleRate * 3 / 2, 0x80, SineRoot, 0}}, ScaleRate * 3 / 2);
    const auto swing = [&](int64_t from, int64_t to) {
        const std::vector<double> track = SinePitchTrack(out, from, to);
        const auto [lowest, highest] = std::minmax_element(track.begin(), track.end());
        return std::max(std::fabs(*lowest), std::fabs(*highest));
    };
    EXPECT_LT(swing(ScaleRate / 50, ScaleRate / 4), 100.0 / 3.0);
    EXPECT_NEAR(swing(ScaleRate * 9 / 10, ScaleRate * 13 / 10), 100.0, 5.0);
}

// An EXS24 instrument playing a two-second sine of 441 Hz at its root key
// 69 with its first LFO at 5.15 Hz: the LFO's fixed pitch routing swings
// the pitch by its cents either way, the wheel's routing by its cents with
// the wheel at its top and not at all at its bottom, and a modulation slot
// from either LFO to the pitch by the cents of its amount (720, two
// semitones), inverted or not.
TEST(ConvertedPitchModulation, AnExsLfoSwingsByItsCents)
{
    struct Case {
        const char* name;
        const char* params; // python entries after the LFOs' rates and shapes
        double swing;       // cents
        int wheel = -1;     // no controller sent
    };
    const Case cases[] = {
        {"fixed routing, a semitone", "(47, 0), (70, 100)", 100.0},
        {"fixed routing of the second LFO, a quarter tone", "(47, 1), (70, -50)", 50.0},
        {"the wheel's routing at its top, a semitone", "(47, 0), (71, 100)", 100.0, 127},
        {"the wheel's routing at its bottom", "(47, 0), (71, 100)", 0.0, 0},
        {"slot from the first LFO, two semitones", "(47, -1)] + slots([(0, 6, -12, 0, 720, 0, 0, 0)]) + [",
         200.0},
        {"inverted slot from the second LFO, two semitones",
         "(47, -1)] + slots([(0, 6, -11, 0, 720, 0, 1, 0)]) + [", 200.0},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const std::string writer = std::string("from exs_instruments import *\n"
                                               "import numpy, soundfile\n"
                                               "sine = 16000 * numpy.sin(2 * numpy.pi * numpy.arange(88200) / 100)\n"
                                               "soundfile.write(f + 'a.wav', sine.astype('int16'), 44100, "
                                               "subtype='PCM_16')\n"
                                               "zone = dict(sample=0, root=69, loopon=1, loopstart=0, loopend=88199, "
                                               "end=88199)\n"
                                               "params = [(61, 95), (62, 0), (63, 95), (64, 0), (81, 127), ") +
            c.params + "]\n"
                       "open(f + 'vib.exs', 'wb').write(instrument([zone], [], [dict(name='a.wav', folder=win(f))], "
                       "params))\n";
        ScratchFolder folder;
        const std::vector<std::string> patches =
            ConvertWrittenSource({"EXS24", writer, "vib.exs", 225}, folder.Path());
        ASSERT_EQ(patches.size(), 1u);
        ExpectSwingOfCents(patches[0], c.wheel, c.swing);
    }
}

// Python that defines nnxt(path, zone): an NN-XT patch of the zone record
// over every key, its group of four voices, playing a two-second sine of
// 441 Hz looped over whole periods (frames 0 .. 88199), with its amplitude
// envelope's attack and hold at their shortest and its sustain at the top.
const char* const NnxtSine = R"(
from nnxt_patches import *
import numpy, soundfile
def sine_zone(root):
    z = Zone(); z.u8(4, 0); z.u8(5, 127); z.u8(7, 127); z.u8(8, root); z.s32(15, 88200)
    z.u8(31, 1); z.s32(19, 0); z.s32(23, 88200)
    for offset in (202, 207, 220):
        z.s32(offset, -14400)
    return z
def nnxt(path, z):
    sine = 16000 * numpy.sin(2 * numpy.pi * numpy.arange(88200) / 100)
    soundfile.write(f + 'a.wav', sine.astype('int16'), 44100, subtype='PCM_16')
    refs = [refe(absolute=('', computer_parts(f + 'a.wav')), file_name='a.wav')]
    open(f + path, 'wb').write(patch(refs, 'Sine', body([group(4, 47)], [z], [link(0)])))
)";

// Keys round the root key of an NN-XT zone that tracks the key whole
// (key tracking 100), its tune in octaves, semitones and cents of the
// zone and cents of the sample: each key sounds the sine's 441 Hz times 2
// to its distance from the root in semitones plus the tune.
TEST(ConvertedNnxtPitch, KeysPlayTheirDistanceFromTheRootPlusTheTune)
{
    struct Case {
        int root, octave, semitone, fine, sampleTune;
        std::vector<int> keys;
    };
    const Case cases[] = {
        {69, 0, 0, 0, 0, {57, 69, 81, 93}},      {60, 0, 0, 0, 0, {48, 60, 67, 72}},
        {69, 1, 0, 0, 0, {57, 69, 81}},          {72, -1, 5, 0, 0, {60, 72, 84}},
        {64, 0, -7, 30, -12, {52, 64, 71, 76}},  {69, -2, 12, -40, 25, {45, 69, 93}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE("root " + std::to_string(c.root) + ", octave " + std::to_string(c.octave) + ", semitone " +
                     std::to_string(c.semitone) + ", cents " + std::to_string(c.fine) + " and " +
                     std::to_string(c.sampleTune));
        const std::string writer = std::string(NnxtSine) + "z = sine_zone(" + std::to_string(c.root) +
            ")\nz.s16(181, 100); z.u8(174, " + std::to_string(c.octave) + "); z.s16(175, " +
            std::to_string(c.semitone) + "); z.s16(177, " + std::to_string(c.fine) + "); z.s16(9, " +
            std::to_string(c.sampleTune) + ")\nnnxt('tuned.sxt', z)\n";
        ScratchFolder folder;
        const std::vector<std::string> patches =
            ConvertWrittenSource({"NN-XT", writer, "tuned.sxt", 278}, folder.Path());
        ASSERT_EQ(patches.size(), 1u);
        const double tune = 1200.0 * c.octave + 100.0 * c.semitone + c.fine + c.sampleTune;
        for (const int key : c.keys) {
            ConvertedPlayer player(ScaleRate);
            ASSERT_EQ(player.Load(0, patches[0]), PatchLoaded);
            const std::vector<float> out =
                player.Play({{0, 0x90, uint8_t(key), 127}, {ScaleRate / 2, 0x80, uint8_t(key), 0}}, ScaleRate / 2);
            const double expected =
                ScaleRate / double(SinePeriod) * std::exp2(((key - c.root) * 100.0 + tune) / 1200.0);
            const double heard = SineFrequency(out, ScaleRate / 10, ScaleRate * 4 / 10);
            ASSERT_GT(heard, 0.0) << "key " << key;
            EXPECT_NEAR(1200.0 * std::log2(heard / expected), 0.0, 0.5)
                << "key " << key << ": " << heard << " Hz, the zone gives " << expected << " Hz";
        }
    }
}
// The NN-XT sine at its root key 69 with both LFOs at 5 Hz and no delay:
// the first LFO's pitch routing, which the wheel's routing amount scales
// by its thousandths, swings the pitch by the cents of the product with
// the wheel at its top and not at all at its bottom; the second LFO's
// routing by its own cents, either sign.
TEST(ConvertedNnxtPitch, EitherLfoSwingsThePitchByTheCentsOfItsRouting)
{
    struct Case {
        const char* name;
        const char* routing; // python on the zone record z
        double swing;        // cents
        int wheel = -1;      // no controller sent
    };
    const Case cases[] = {
        {"the first LFO by the wheel at its top, a semitone", "z.s32(104, 100); z.s32(44, 1000)", 100.0, 127},
        {"the first LFO by half the wheel at its top, two semitones", "z.s32(104, 400); z.s32(44, 500)", 200.0,
         127},
        {"the first LFO by the wheel at its bottom", "z.s32(104, 100); z.s32(44, 1000)", 0.0, 0},
        {"the second LFO, a semitone", "z.s32(126, 100)", 100.0},
        {"the second LFO, two semitones the other way", "z.s32(126, -200)", 200.0},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const std::string writer = std::string(NnxtSine) +
            "z = sine_zone(69)\nz.s16(181, 100); z.u8(82, 1)\n"
            "z.s32(93, -851); z.u8(102, 1); z.s32(117, -851); z.u8(125, 1)\n" +
            c.routing + "\nnnxt('vib.sxt', z)\n";
        ScratchFolder folder;
        const std::vector<std::string> patches = ConvertWrittenSource({"NN-XT", writer, "vib.sxt", 278}, folder.Path());
        ASSERT_EQ(patches.size(), 1u);
        ExpectSwingOfCents(patches[0], c.wheel, c.swing);
    }
}

} // namespace
