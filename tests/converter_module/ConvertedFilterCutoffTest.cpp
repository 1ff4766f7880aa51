// A SoundFont zone's low-pass, converted by the built library and played
// by the engine, falls where the bank puts it: a looped sine sample played
// at keys below, at and above the zone's cutoff, against the same notes of
// an unfiltered preset, gives the two-pole Butterworth response of the
// standard's filter (resonance 0) at that cutoff, lowered by the default
// velocity modulator (2400 cents × (1 − 127/128) at velocity 127): the
// zone's initialFilterFc, and with a modulation envelope the cutoff that
// envelope holds at its peak or its sustain, modEnvToFilterFc times its
// level in cents above initialFilterFc. A high-pass zone written by the
// patch writer rises at its cutoff.
#include "tests/converter/SoundFontBuilder.h"
#include "tests/converter_module/ConvertedBank.h"

#include "converter/files/OsPath.h"
#include "converter/writer/CVantrel.h"
#include "formats/PatchFileLoading.h"
#include "tests/gp/Common/ScratchFolder.h"
#include "tests/support/Commands.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <filesystem>
#include <fstream>
#include <memory>
#include <numbers>
#include <string>
#include <utility>
#include <vector>

namespace {

constexpr int32_t Rate = 44100;
constexpr int32_t Period = 100; // the sample's sine: 441 Hz at its pitch
constexpr int32_t SamplePitch = 69;
constexpr uint16_t GenInitialFilterFc = 8, GenModEnvToFilterFc = 11, GenSustainModEnv = 29, GenInstrument = 41,
                   GenSampleModes = 54, GenSampleId = 53;
// The default velocity modulator's fall at velocity 127.
constexpr double FullVelocityCents = -2400.0 * (1.0 - 127.0 / 128.0);

double KeyHertz(int key) { return double(Rate) / Period * std::exp2((key - SamplePitch) / 12.0); }
double CentsHertz(double cents) { return 440.0 * std::exp2((cents - 6900.0) / 1200.0); }

// |H|² of a digital two-pole Butterworth low-pass at fc, in dB: the
// frequency transformation keeps the ratio of the half-angle tangents.
double ButterworthDecibels(double hertz, double fc)
{
    const double r = std::tan(std::numbers::pi * hertz / Rate) / std::tan(std::numbers::pi * fc / Rate);
    return -10.0 * std::log10(1.0 + r * r * r * r);
}

// The same for a high-pass: the ratio is inverted.
double HighPassDecibels(double hertz, double fc) { return ButterworthDecibels(fc * fc / hertz, fc); }

SfItem Item(const std::string& name, std::vector<SfGenerator> generators)
{
    SfItem item;
    item.name = name;
    item.zones.push_back({std::move(generators)});
    return item;
}

// A bank of two presets over one sine sample: program 0 through the
// filter generators given, program 1 without a filter.
std::string SineBank(const std::string& folder, std::vector<SfGenerator> filter)
{
    SfFile file;
    SfSample sine;
    sine.name = "sine";
    for (int32_t i = 0; i < Rate; ++i)
        sine.points.push_back(int16_t(std::lround(16000.0 * std::sin(2.0 * std::numbers::pi * i / Period))));
    sine.loopStart = 10 * Period;
    sine.loopEnd = 430 * Period;
    sine.pitch = SamplePitch;
    file.samples.push_back(sine);
    filter.insert(filter.end(), {{GenSampleModes, 1}, {GenSampleId, 0}});
    file.instruments.push_back(Item("filtered", filter));
    file.instruments.push_back(Item("open", {{GenSampleModes, 1}, {GenSampleId, 0}}));
    SfItem open = Item("open", {{GenInstrument, 1}});
    open.program = 1;
    file.presets = {Item("filtered", {{GenInstrument, 0}}), open};
    const std::string path = folder + "/sine.sf2";
    std::ofstream(path, std::ios::binary) << BuildSoundFont(file);
    return path;
}

// The level (dB) of a held note from its 0.3th to its 0.9th second.
double NoteDecibels(const std::string& patch, int key)
{
    ConvertedPlayer player(Rate);
    EXPECT_EQ(player.Load(0, patch), PatchLoaded);
    const auto k = static_cast<uint8_t>(key);
    const std::vector<float> out = player.Play({{0, 0x90, k, 127}, {Rate, 0x80, k, 0}}, Rate);
    double sum = 0.0;
    for (std::size_t i = std::size_t(0.3 * Rate) * 2; i < std::size_t(0.9 * Rate) * 2; ++i)
        sum += double(out[i]) * double(out[i]);
    return 10.0 * std::log10(sum);
}

// The filtered preset's notes against the open one's at keys an octave
// below, at and an octave above the cutoff given (Hz) follow the two-pole
// Butterworth low-pass there.
void ExpectLowPassAt(const std::vector<SfGenerator>& filter, double fc)
{
    ScratchFolder scratch;
    const ConvertedBank bank = ConvertBankPresets(SineBank(scratch.Path(), filter), scratch.Path() + "/out", 2);
    ASSERT_EQ(bank.instruments.size(), 2u);
    const bool openFirst = bank.instruments[0].find("open") != std::string::npos;
    const std::string& filtered = bank.instruments[openFirst ? 1 : 0];
    const std::string& open = bank.instruments[openFirst ? 0 : 1];
    ASSERT_NE(open.find("open"), std::string::npos);
    const int at = SamplePitch + int(std::lround(12.0 * std::log2(fc / KeyHertz(SamplePitch))));
    for (const int key : {at - 12, at, at + 12}) {
        const double response = NoteDecibels(filtered, key) - NoteDecibels(open, key);
        EXPECT_NEAR(response, ButterworthDecibels(KeyHertz(key), fc), 1.0)
            << "key " << key << ", " << KeyHertz(key) << " Hz, cutoff " << fc << " Hz";
    }
}

TEST(ConvertedFilterCutoff, TheLowPassFallsAtTheBanksCutoff)
{
    // 440 Hz and 1480 Hz.
    for (const int16_t cents : {6900, 9000}) {
        SCOPED_TRACE(cents);
        ExpectLowPassAt({{GenInitialFilterFc, cents}}, CentsHertz(cents + FullVelocityCents));
    }
}

// The modulation envelope's attack and decay take their default of a
// millisecond, so from 0.3 s on the envelope holds its sustain: its peak
// with a sustain of 0, half of it with 500 thousandths below the peak.
TEST(ConvertedFilterCutoff, TheFilterEnvelopeOpensTheLowPassToTheBanksCutoff)
{
    struct Case {
        int16_t cents, envelope, sustain;
    };
    const Case cases[] = {{6900, 3600, 0}, {6900, 3600, 500}, {9000, -2400, 0}, {8000, 3000, 0}};
    for (const Case& c : cases) {
        SCOPED_TRACE(std::to_string(c.cents) + " " + std::to_string(c.envelope) + " " + std::to_string(c.sustain));
        const double held = c.envelope * (1.0 - c.sustain / 1000.0);
        ExpectLowPassAt({{GenInitialFilterFc, c.cents}, {GenModEnvToFilterFc, c.envelope}, {GenSustainModEnv, c.sustain}},
                        CentsHertz(c.cents + held + FullVelocityCents));
    }
}

// One zone over a 441 Hz sine of eight seconds (unlooped: a note of a
// second, even 33 keys up, never reaches its end), written by the patch
// writer with the filter given or none.
std::string WrittenSineZone(const std::string& folder, const std::u16string& name, int filterType, int cutoff)
{
    const std::string sample = folder + "/sine.wav";
    if (!std::filesystem::exists(sample))
        RunCommand("sox -n -r 44100 -b 16 '" + sample + "' synth 8 sine 441 vol 0.5");
    CVantrel writer;
    auto zone = std::make_unique<CVantrelStruct>();
    zone->samplePath = FromOsPath(sample);
    zone->sample.rootKey = SamplePitch;
    zone->sample.sampleEnd = 8 * Rate;
    zone->filterOn = filterType >= 0 ? 1 : 0;
    zone->filterType = std::max(filterType, 0);
    zone->filterPoles = 2;
    zone->filterCutoff = cutoff;
    writer.AddSample(*zone);
    TextList written;
    const std::u16string out = FromOsPath(folder);
    writer.AddProgram(out, name, false, written);
    writer.WriteFile(out, name, written);
    EXPECT_EQ(written.size(), 1u);
    return written.empty() ? std::string() : ToOsPath(written[0]);
}

TEST(ConvertedFilterCutoff, TheHighPassRisesAtTheZonesCutoff)
{
    ScratchFolder scratch;
    const std::string open = WrittenSineZone(scratch.Path(), u"open", -1, 20000);
    for (const int cutoff : {440, 1480}) {
        SCOPED_TRACE(cutoff);
        const std::string filtered = WrittenSineZone(scratch.Path(), u"highpass" + FromOsPath(std::to_string(cutoff)), 1, cutoff);
        const int at = SamplePitch + int(std::lround(12.0 * std::log2(cutoff / KeyHertz(SamplePitch))));
        for (const int key : {at - 12, at, at + 12}) {
            const double response = NoteDecibels(filtered, key) - NoteDecibels(open, key);
            EXPECT_NEAR(response, HighPassDecibels(KeyHertz(key), cutoff), 1.0)
                << "key " << key << ", " << KeyHertz(key) << " Hz";
        }
    }
}

} // namespace
