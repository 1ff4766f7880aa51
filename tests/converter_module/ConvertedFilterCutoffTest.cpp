// A SoundFont zone's low-pass, converted by the built library and played
// by the engine, falls where the bank puts it: a looped sine sample played
// at keys below, at and above the zone's cutoff, against the same notes of
// an unfiltered preset, gives the two-pole Butterworth response of the
// standard's filter (resonance 0) at that cutoff, lowered by the default
// velocity modulator (2400 cents × (1 − 127/128) at velocity 127, at a
// softer velocity by the bank's own modulator where it names one): the
// zone's initialFilterFc, and with a modulation envelope the cutoff that
// envelope gives, modEnvToFilterFc times its level in cents above
// initialFilterFc, at its peak, at its sustain and along its decay. With
// initialFilterQ the response follows the standard's resonant two-pole
// low-pass, its response at the cutoff that many centibels above its gain
// at DC. The modulation LFO swings the cutoff by modLfoToFilterFc cents
// either way. A zone at the highest initial cutoff is filtered where its
// modulation moves the cutoff down. A high-pass zone written by the patch
// writer rises at its cutoff.
#include "tests/converter/SoundFontBuilder.h"
#include "tests/converter_module/ConvertedBank.h"
#include "tests/converter_module/ConvertedSine.h"

#include "converter/files/OsPath.h"
#include "converter/readers/soundfont/SoundFontReader.h"
#include "converter/writer/CVantrel.h"
#include "formats/PatchFileLoading.h"
#include "tests/gp/Common/ScratchFolder.h"
#include "tests/support/Commands.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <filesystem>
#include <fstream>
#include <memory>
#include <numbers>
#include <string>
#include <utility>
#include <vector>

namespace {

constexpr int32_t SinePitch = SineRoot;
// The default velocity modulator's fall at velocity 127.
constexpr double FullVelocityCents = -2400.0 * (1.0 - 127.0 / 128.0);

double KeyHertz(int key) { return double(SineRate) / SinePeriod * std::exp2((key - SinePitch) / 12.0); }
double CentsHertz(double cents) { return 440.0 * std::exp2((cents - 6900.0) / 1200.0); }

// |H|² of a digital two-pole Butterworth low-pass at fc, in dB: the
// frequency transformation keeps the ratio of the half-angle tangents.
double ButterworthDecibels(double hertz, double fc)
{
    const double r = std::tan(std::numbers::pi * hertz / SineRate) / std::tan(std::numbers::pi * fc / SineRate);
    return -10.0 * std::log10(1.0 + r * r * r * r);
}

// |H|² of the standard's resonant two-pole low-pass at fc, in dB: its
// response at fc stands q (a factor) above its gain at DC.
double ResonantDecibels(double hertz, double fc, double q)
{
    const double r = std::tan(std::numbers::pi * hertz / SineRate) / std::tan(std::numbers::pi * fc / SineRate);
    return -10.0 * std::log10((1.0 - r * r) * (1.0 - r * r) + r * r / (q * q));
}

// The same for a high-pass: the ratio is inverted.
double HighPassDecibels(double hertz, double fc) { return ButterworthDecibels(fc * fc / hertz, fc); }

// The standard's default velocity to cutoff modulator cancelled.
constexpr SfModulator NoVelocityFall{0x0102, GenInitialFilterFc, 0, 0x0D02, 0};

SfItem SineItem(const std::string& name, std::vector<SfGenerator> generators)
{
    SfItem item;
    item.name = name;
    item.zones.push_back({std::move(generators)});
    return item;
}

// Modulators of the filtered preset's instrument zone and preset zone.
struct SineModulators {
    std::vector<SfModulator> instrument, preset;
};

// A bank of two presets over one sine sample: program 0 through the
// filter generators (and modulators) given, program 1 without a filter (the
// standard's default velocity modulator, which would lower its cutoff from
// the top, cancelled).
std::string SineBank(const std::string& folder, std::vector<SfGenerator> filter, const SineModulators& modulators = {})
{
    SfFile file;
    SfSample sine;
    sine.name = "sine";
    for (int32_t i = 0; i < SineRate; ++i)
        sine.points.push_back(int16_t(std::lround(16000.0 * std::sin(2.0 * std::numbers::pi * i / SinePeriod))));
    sine.loopStart = 10 * SinePeriod;
    sine.loopEnd = 430 * SinePeriod;
    sine.pitch = SinePitch;
    file.samples.push_back(sine);
    filter.insert(filter.end(), {{GenSampleModes, 1}, {GenSampleID, 0}});
    file.instruments.push_back(SineItem("filtered", filter));
    file.instruments.push_back(SineItem("open", {{GenSampleModes, 1}, {GenSampleID, 0}}));
    SfItem open = SineItem("open", {{GenInstrument, 1}});
    open.program = 1;
    file.instruments[0].zones[0].modulators = modulators.instrument;
    file.instruments[1].zones[0].modulators = {NoVelocityFall};
    file.presets = {SineItem("filtered", {{GenInstrument, 0}}), open};
    file.presets[0].zones[0].modulators = modulators.preset;
    const std::string path = folder + "/sine.sf2";
    std::ofstream(path, std::ios::binary) << BuildSoundFont(file);
    return path;
}

// The level (dB) of a note held a second past the window's end, over the
// window (seconds from the note-on).
double NoteDecibels(const std::string& patch, int key, double from = 0.3, double to = 0.9, uint8_t velocity = 127)
{
    ConvertedPlayer player(SineRate);
    EXPECT_EQ(player.Load(0, patch), PatchLoaded);
    const auto k = static_cast<uint8_t>(key);
    const int64_t length = int64_t((to + 1.0) * SineRate);
    const std::vector<float> out = player.Play({{0, 0x90, k, velocity}, {length, 0x80, k, 0}}, length);
    double sum = 0.0;
    for (std::size_t i = std::size_t(from * SineRate) * 2; i < std::size_t(to * SineRate) * 2; ++i)
        sum += double(out[i]) * double(out[i]);
    return 10.0 * std::log10(sum);
}

// A stretch of a note and the cutoff (Hz) the bank gives it there.
struct CutoffWindow {
    double from, to, fc;
};

// Over each window, the filtered preset's notes against the open one's at
// keys an octave below, at and an octave above the window's cutoff follow
// the two-pole Butterworth low-pass there. With initialFilterQ among the
// generators (centibels), they follow the resonant low-pass of that height
// at keys round the cutoff, against a key three octaves below it. Notes
// play at the velocity given.
void ExpectLowPassAt(const std::vector<SfGenerator>& filter, const std::vector<CutoffWindow>& windows,
                     uint8_t velocity = 127, const SineModulators& modulators = {})
{
    double q = 0.0;
    for (const SfGenerator& g : filter)
        if (g.number == GenInitialFilterQ)
            q = std::pow(10.0, g.amount / 200.0);
    ScratchFolder scratch;
    const ConvertedBank bank = ConvertBankPresets(SineBank(scratch.Path(), filter, modulators), scratch.Path() + "/out", 2);
    ASSERT_EQ(bank.instruments.size(), 2u);
    const bool openFirst = bank.instruments[0].find("open") != std::string::npos;
    const std::string& filtered = bank.instruments[openFirst ? 1 : 0];
    const std::string& open = bank.instruments[openFirst ? 0 : 1];
    ASSERT_NE(open.find("open"), std::string::npos);
    for (const CutoffWindow& w : windows) {
        const int at = SinePitch + int(std::lround(12.0 * std::log2(w.fc / KeyHertz(SinePitch))));
        const auto response = [&](int key) {
            return NoteDecibels(filtered, key, w.from, w.to, velocity) -
                   NoteDecibels(open, key, w.from, w.to, velocity);
        };
        if (q == 0.0) {
            for (const int key : {at - 12, at, at + 12})
                EXPECT_NEAR(response(key), ButterworthDecibels(KeyHertz(key), w.fc), 1.0)
                    << "key " << key << ", " << KeyHertz(key) << " Hz, cutoff " << w.fc << " Hz, " << w.from
                    << " to " << w.to << " s";
            continue;
        }
        const int reference = at - 36;
        const double base = response(reference), baseModel = ResonantDecibels(KeyHertz(reference), w.fc, q);
        for (const int key : {at - 12, at - 3, at - 1, at, at + 1, at + 3, at + 12})
            EXPECT_NEAR(response(key) - base, ResonantDecibels(KeyHertz(key), w.fc, q) - baseModel, 1.0)
                << "key " << key << ", " << KeyHertz(key) << " Hz, cutoff " << w.fc << " Hz, Q " << q;
    }
}

TEST(ConvertedFilterCutoff, TheLowPassFallsAtTheBanksCutoff)
{
    // 440 Hz and 1480 Hz.
    for (const int16_t cents : {6900, 9000}) {
        SCOPED_TRACE(cents);
        ExpectLowPassAt({{GenInitialFilterFc, cents}}, {{0.3, 0.9, CentsHertz(cents + FullVelocityCents)}});
    }
}

struct VelocityFallCase {
    const char* name;
    SineModulators modulators;
    uint8_t velocity;
    // Where the cutoff lies at that velocity, in cents from the bank's.
    double cents;
};

// The standard's concave velocity curve at u (0..1): -20/96 log10 of the
// square of what is left of the range.
double ConcaveShare(double u) { return -20.0 / 96.0 * std::log10((1.0 - u) * (1.0 - u)); }

// A soft note falls by the velocity to cutoff modulators the bank gives:
// the standard's default where it names none, none where it cancels it,
// its own amount where it sets one, and a preset's amount added; along a
// concave or convex curve where the bank's modulator names one, and by the
// sum where several act.
TEST(ConvertedFilterCutoff, ASoftNoteFallsByTheBanksVelocityModulator)
{
    const auto velocityToCutoff = [](int16_t amount, uint16_t amountSource) {
        return SfModulator{0x0102, GenInitialFilterFc, amount, amountSource, 0};
    };
    const auto curved = [](uint16_t source, int16_t amount) {
        return SfModulator{source, GenInitialFilterFc, amount, 0, 0};
    };
    const SfModulator cancel = velocityToCutoff(0, 0x0D02);
    const VelocityFallCase cases[] = {
        // At velocity 64 the linear law's fall is half its amount.
        {"the default", {}, 64, -1200.0},
        {"cancelled", {{cancel}, {}}, 64, 0.0},
        {"an amount of its own", {{velocityToCutoff(-1000, 0)}, {}}, 64, -500.0},
        {"a preset amount added to the default", {{}, {velocityToCutoff(-1200, 0x0D02)}}, 64, -1800.0},
        {"concave at 32", {{cancel, curved(0x0502, -4800)}, {}}, 32, -4800.0 * ConcaveShare(1.0 - 32.0 / 128.0)},
        {"concave at 64", {{cancel, curved(0x0502, -4800)}, {}}, 64, -4800.0 * ConcaveShare(0.5)},
        {"convex upward at 100",
         {{cancel, curved(0x0802, -1200)}, {}},
         100,
         -1200.0 * (1.0 - ConcaveShare(1.0 - 100.0 / 128.0))},
        {"concave beside the default at 64", {{curved(0x0502, -2400)}, {}}, 64, -1200.0 - 2400.0 * ConcaveShare(0.5)},
    };
    constexpr int16_t Cents = 9000;
    for (const VelocityFallCase& c : cases) {
        SCOPED_TRACE(c.name);
        ExpectLowPassAt({{GenInitialFilterFc, Cents}}, {{0.3, 0.9, CentsHertz(Cents + c.cents)}}, c.velocity,
                        c.modulators);
    }
}

// The response at the cutoff stands initialFilterQ above the gain at DC,
// alone and where the filter envelope holds the cutoff.
TEST(ConvertedFilterCutoff, TheResonancePeaksAtTheBanksCutoffByTheBanksQ)
{
    struct Case {
        int16_t cents, q, envelope;
    };
    const Case cases[] = {{6900, 170, 0}, {9000, 60, 0}, {6900, 120, 3600}};
    for (const Case& c : cases) {
        SCOPED_TRACE(std::to_string(c.cents) + " Q " + std::to_string(c.q) + " " + std::to_string(c.envelope));
        std::vector<SfGenerator> filter = {{GenInitialFilterFc, c.cents}, {GenInitialFilterQ, c.q}};
        if (c.envelope != 0)
            filter.insert(filter.end(), {{GenModEnvToFilterFc, c.envelope}, {GenSustainModEnv, 0}});
        ExpectLowPassAt(filter, {{0.3, 0.9, CentsHertz(c.cents + c.envelope + FullVelocityCents)}});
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
                        {{0.3, 0.9, CentsHertz(c.cents + held + FullVelocityCents)}});
    }
}

// A modulation envelope falls straight in its own level, and so in cents,
// from its peak at the rate of decayModEnv (here 2 s for the whole fall) to
// its sustain (here 0), after its hold (here 0.5 s): 50 ms windows in the
// hold and a quarter, half and three quarters of the way down.
TEST(ConvertedFilterCutoff, TheFilterEnvelopeDecaysStraightInCents)
{
    struct Case {
        int16_t cents, envelope;
    };
    for (const Case c : {Case{6900, 3600}, Case{9600, -3600}}) {
        SCOPED_TRACE(std::to_string(c.cents) + " " + std::to_string(c.envelope));
        std::vector<CutoffWindow> windows;
        for (const double level : {1.0, 0.75, 0.5, 0.25}) {
            const double t = level == 1.0 ? 0.25 : 0.5 + 2.0 * (1.0 - level);
            windows.push_back({t - 0.025, t + 0.025, CentsHertz(c.cents + c.envelope * level + FullVelocityCents)});
        }
        ExpectLowPassAt({{GenInitialFilterFc, c.cents},
                         {GenModEnvToFilterFc, c.envelope},
                         {GenHoldModEnv, -1200},
                         {GenDecayModEnv, 1200},
                         {GenSustainModEnv, 1000}},
                        windows);
    }
}

double HertzCents(double hertz) { return 6900.0 + 1200.0 * std::log2(hertz / 440.0); }

struct CutoffLfoCase {
    int16_t cents, depth;
    // The cents the cutoff reaches above and below where it is held, and
    // how near; whether the swing from the one to the other is the bank's
    // twice the depth.
    double up, down, within;
    bool wholeSwing;
    // A filter envelope's depth and sustain, which hold the cutoff at
    // modEnvToFilterFc times the sustain's level above the zone's cutoff.
    int16_t envelope = 0, sustain = 0;
};

// The cutoff (Hz) of the filtered patch against the open one, window by
// window (10 ms) over the seconds given, from the sine played at the keys:
// in each window the key whose fall through the filter lies nearest 20 dB,
// within 4 to 70 dB, read back through the Butterworth response; 0 where no
// key falls that far. The open patch's levels are kept across calls.
std::vector<double> CutoffTrack(const std::string& filtered, const std::string& open, const std::vector<int>& keys,
                                double seconds, std::vector<std::vector<double>>& openLevels)
{
    if (openLevels.empty())
        for (const int key : keys)
            openLevels.push_back(WindowDecibels(open, key, seconds));
    std::vector<std::vector<double>> falls;
    for (std::size_t k = 0; k < keys.size(); ++k) {
        std::vector<double> levels = WindowDecibels(filtered, keys[k], seconds);
        for (std::size_t w = 0; w < levels.size(); ++w)
            levels[w] -= openLevels[k][w];
        falls.push_back(levels);
    }
    std::vector<double> cutoffs;
    for (std::size_t w = 0; w < falls[0].size(); ++w) {
        std::size_t best = keys.size();
        for (std::size_t k = 0; k < keys.size(); ++k)
            if (falls[k][w] < -4.0 && falls[k][w] > -70.0 &&
                (best == keys.size() || std::fabs(falls[k][w] + 20.0) < std::fabs(falls[best][w] + 20.0)))
                best = k;
        cutoffs.push_back(best < keys.size() ? ButterworthCutoff(KeyHertz(keys[best]), falls[best][w]) : 0.0);
    }
    return cutoffs;
}

// The converted bank's filtered and open instruments.
std::pair<std::string, std::string> FilteredAndOpen(const ConvertedBank& bank)
{
    const bool openFirst = bank.instruments[0].find("open") != std::string::npos;
    return {bank.instruments[openFirst ? 1 : 0], bank.instruments[openFirst ? 0 : 1]};
}

// A zone at the highest initial cutoff (13500 cents, 19.9 kHz) and no
// filter modulation of its own is filtered by the standard's default
// velocity modulator: its softest note plays 2400 x 127/128 cents below
// the top. Where the bank cancels the default it plays as the open zone,
// at the same keys, within a tenth of the fall there.
TEST(ConvertedFilterCutoff, ASoftNoteAtTheTopCutoffFallsByTheDefaultVelocityModulator)
{
    constexpr double TopCents = 13500.0;
    constexpr uint8_t Softest = 1;
    const double fc = CentsHertz(TopCents - 2400.0 * (1.0 - Softest / 128.0));
    ExpectLowPassAt({}, {{0.3, 0.9, fc}}, Softest);

    ScratchFolder scratch;
    const SineModulators cancelled{{NoVelocityFall}, {}};
    const ConvertedBank bank = ConvertBankPresets(SineBank(scratch.Path(), {}, cancelled), scratch.Path() + "/out", 2);
    ASSERT_EQ(bank.instruments.size(), 2u);
    const auto [filtered, open] = FilteredAndOpen(bank);
    const int at = SinePitch + int(std::lround(12.0 * std::log2(fc / KeyHertz(SinePitch))));
    for (const int key : {at, at + 12}) {
        const double fall = ButterworthDecibels(KeyHertz(key), fc);
        EXPECT_NEAR(NoteDecibels(filtered, key, 0.3, 0.9, Softest) - NoteDecibels(open, key, 0.3, 0.9, Softest), 0.0,
                    -0.1 * fall)
            << "key " << key << ", " << KeyHertz(key) << " Hz";
    }
}

// 0.5 Hz in absolute cents of 8.176 Hz.
constexpr int16_t LfoHalfHertz = -4838;

// The modulation LFO moves the cutoff by modLfoToFilterFc cents either way
// of the zone's cutoff at its full excursion, whatever the sign. The cutoff
// is followed window by window over one period of the LFO at 0.5 Hz, from
// the sine played at keys an octave apart and at the top key. A window's
// mean near the triangle's turn lies within about 15 cents of it, so the
// swing from the highest cutoff to the lowest is the bank's within 50
// cents. The module's cutoff curve is not exponential in cents: its octaves
// per unit fall from about 9.7 at 100 Hz to 8.2 at 8 kHz, so an even swing
// along it reaches above the zone's cutoff a little less far than below (by
// 100 cents of 4800 at 1480 Hz, 200 at 220 Hz). At its lowest, about 43.6
// Hz (2900 cents), the module holds the cutoff where the bank's falls
// further.
// Where a filter envelope holds the cutoff elsewhere (its attack and decay
// of a millisecond over long before the LFO turns), the swing is the bank's
// around the held cutoff: up from 220 Hz to 1.8 kHz, down from 2.5 kHz to
// 260 Hz, half of 3600 cents up from 440 Hz.
TEST(ConvertedFilterCutoff, TheModulationLfoSwingsTheCutoffByTheBanksCents)
{
    constexpr double FloorCents = 2900.0;
    const CutoffLfoCase cases[] = {
        {6900, 600, 600.0, -600.0, 40.0, true},
        {9000, 2400, 2400.0, -2400.0, 90.0, true},
        {8400, -2400, 2400.0, -2400.0, 90.0, true},
        {6900, 2400, 2400.0, -2400.0, 100.0, true},
        {5700, 2400, 2400.0, -2400.0, 150.0, true},
        {4800, 6000, 6000.0, FloorCents - 4800.0 - FullVelocityCents, 100.0, false},
        {5700, 2400, 2400.0, -2400.0, 90.0, true, 3600, 0},
        {9600, 1200, 1200.0, -1200.0, 60.0, true, -3600, 0},
        {6900, 1200, 1200.0, -1200.0, 60.0, true, 3600, 500},
    };
    constexpr double Seconds = 2.3, From = 0.3;
    const std::vector<int> keys = {33, 45, 57, 69, 81, 93, 105, 117, 127};
    std::vector<std::vector<double>> open;
    for (const CutoffLfoCase& c : cases) {
        SCOPED_TRACE(std::to_string(c.cents) + " cents, LFO " + std::to_string(c.depth) + ", envelope " +
                     std::to_string(c.envelope) + " sustain " + std::to_string(c.sustain));
        std::vector<SfGenerator> filter = {
            {GenInitialFilterFc, c.cents}, {GenFreqModLfo, LfoHalfHertz}, {GenModLfoToFilterFc, c.depth}};
        if (c.envelope != 0)
            filter.insert(filter.end(), {{GenModEnvToFilterFc, c.envelope}, {GenSustainModEnv, c.sustain}});
        ScratchFolder scratch;
        const ConvertedBank bank = ConvertBankPresets(SineBank(scratch.Path(), filter), scratch.Path() + "/out", 2);
        ASSERT_EQ(bank.instruments.size(), 2u);
        const auto [filtered, openPatch] = FilteredAndOpen(bank);
        const std::vector<double> track = CutoffTrack(filtered, openPatch, keys, Seconds, open);
        double highest = 0.0, lowest = 1e9;
        for (std::size_t w = std::size_t(From * 100); w < track.size(); ++w) {
            ASSERT_GT(track[w], 0.0) << "no key measures the cutoff at " << w * 10 << " ms";
            highest = std::max(highest, track[w]);
            lowest = std::min(lowest, track[w]);
        }
        const double base = c.cents + c.envelope * (1.0 - c.sustain / 1000.0) + FullVelocityCents;
        const double up = HertzCents(highest) - base, down = HertzCents(lowest) - base;
        EXPECT_NEAR(up, c.up, c.within) << lowest << " .. " << highest << " Hz";
        EXPECT_NEAR(down, c.down, c.within) << lowest << " .. " << highest << " Hz";
        if (c.wholeSwing)
            EXPECT_NEAR(up - down, 2.0 * std::abs(c.depth), 50.0) << lowest << " .. " << highest << " Hz";
    }
}

struct TopCutoffCase {
    const char* name;
    std::vector<SfGenerator> modulation;
    // The lowest cutoff the modulation reaches, in cents below the top
    // (none: the zone stays unfiltered), and how near.
    double down, within;
};

// A zone at the highest initial cutoff (13500 cents, 19.9 kHz) that its
// modulation envelope or its modulation LFO moves down is filtered from
// there: the envelope held at its peak (sustain 0) lowers the cutoff by its
// depth, the LFO swings it down by its depth at the triangle's turn, and
// the two add. A zone left at the top plays as the open one: no key falls
// through its filter. The cutoff is followed as for the LFO above, up to
// the keys near 12 kHz.
TEST(ConvertedFilterCutoff, AModulatedCutoffMovesDownFromTheTop)
{
    constexpr double None = 0.0;
    const TopCutoffCase cases[] = {
        {"envelope -6000", {{GenModEnvToFilterFc, -6000}, {GenSustainModEnv, 0}}, -6000.0, 30.0},
        {"envelope -2400", {{GenModEnvToFilterFc, -2400}, {GenSustainModEnv, 0}}, -2400.0, 30.0},
        {"LFO 2400", {{GenFreqModLfo, LfoHalfHertz}, {GenModLfoToFilterFc, 2400}}, -2400.0, 50.0},
        {"envelope -2400 and LFO 1200",
         {{GenModEnvToFilterFc, -2400}, {GenSustainModEnv, 0}, {GenFreqModLfo, LfoHalfHertz},
          {GenModLfoToFilterFc, 1200}},
         -3600.0, 50.0},
        {"envelope up from the top", {{GenModEnvToFilterFc, 2400}, {GenSustainModEnv, 0}}, None, 0.0},
        {"no modulation", {}, None, 0.0},
    };
    constexpr double Seconds = 2.3, From = 0.3;
    constexpr double TopCents = 13500.0;
    const std::vector<int> keys = {33, 45, 57, 69, 81, 93, 105, 117, 127};
    std::vector<std::vector<double>> open;
    for (const TopCutoffCase& c : cases) {
        SCOPED_TRACE(c.name);
        ScratchFolder scratch;
        const ConvertedBank bank =
            ConvertBankPresets(SineBank(scratch.Path(), c.modulation), scratch.Path() + "/out", 2);
        ASSERT_EQ(bank.instruments.size(), 2u);
        const auto [filtered, openPatch] = FilteredAndOpen(bank);
        const std::vector<double> track = CutoffTrack(filtered, openPatch, keys, Seconds, open);
        double lowest = 0.0;
        for (std::size_t w = std::size_t(From * 100); w < track.size(); ++w)
            if (track[w] > 0.0 && (lowest == 0.0 || track[w] < lowest))
                lowest = track[w];
        if (c.down == None) {
            EXPECT_EQ(lowest, 0.0) << "filtered down to " << lowest << " Hz";
            continue;
        }
        if (lowest == 0.0) {
            ADD_FAILURE() << "no key falls through the filter";
            continue;
        }
        EXPECT_NEAR(HertzCents(lowest) - TopCents - FullVelocityCents, c.down, c.within) << lowest << " Hz";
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
    zone->sample.rootKey = SinePitch;
    zone->sample.sampleEnd = 8 * SineRate;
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
        const int at = SinePitch + int(std::lround(12.0 * std::log2(cutoff / KeyHertz(SinePitch))));
        for (const int key : {at - 12, at, at + 12}) {
            const double response = NoteDecibels(filtered, key) - NoteDecibels(open, key);
            EXPECT_NEAR(response, HighPassDecibels(KeyHertz(key), cutoff), 1.0)
                << "key " << key << ", " << KeyHertz(key) << " Hz";
        }
    }
}

} // namespace
