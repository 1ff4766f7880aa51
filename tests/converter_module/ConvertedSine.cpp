/*
 * Makes a SoundFont of a looped sine and measures what the engine plays of it. Pitch comes from
 * rising zero crossings: SineFrequency measures one stretch, SinePitchTrack slides it along the
 * render, and VibratoHertz times the swings of that track. Levels come from sums of squares over
 * frames. The measuring functions index the interleaved pairs without a bounds check, so callers
 * must keep their frame ranges inside the render.
 */
#include "tests/converter_module/ConvertedSine.h"

#include "converter/readers/soundfont/SoundFontReader.h"
#include "formats/PatchFileLoading.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <bit>
#include <fstream>
#include <iterator>
#include <cmath>
#include <numbers>
#include <utility>

SfFile LoopedSineFile(std::vector<SfGenerator> generators)
{
    SfSample sine;
    sine.name = "Sine";
    for (int32_t i = 0; i < SineRate; ++i)
        sine.points.push_back(int16_t(std::lround(16000.0 * std::sin(2.0 * M_PI * i / SinePeriod))));
    // Frames 1000 to 43000 are 420 whole periods, so both ends of the loop lie at the same phase.
    sine.loopStart = 10 * SinePeriod;
    sine.loopEnd = 430 * SinePeriod;
    sine.pitch = SineRoot;
    SfItem instrument;
    instrument.name = "Instrument";
    // These follow the caller's generators because the SoundFont standard wants the sample ID last
    // in an instrument zone's list.
    generators.push_back({GenSampleModes, 1});
    generators.push_back({GenSampleID, 0});
    instrument.zones.push_back({generators});
    SfItem preset;
    preset.name = "Preset";
    preset.zones.push_back({{{GenInstrument, 0}}});
    SfFile file;
    file.presets = {preset};
    file.instruments = {instrument};
    file.samples = {sine};
    return file;
}

std::string LoopedSine(std::vector<SfGenerator> generators)
{
    return BuildSoundFont(LoopedSineFile(std::move(generators)));
}

double SineFrequency(const std::vector<float>& pairs, int64_t first, int64_t last)
{
    double firstCrossing = -1.0, lastCrossing = -1.0;
    int32_t crossings = 0;
    for (int64_t n = first + 1; n < last; ++n) {
        const double a = pairs[size_t(2 * (n - 1))], b = pairs[size_t(2 * n)];
        // One strict and one open comparison count a point of exactly zero once and keep a - b
        // from being zero. With a = -1 and b = 3 the crossing lies 0.25 of a frame after n - 1.
        if (a < 0.0 && b >= 0.0) {
            const double at = double(n - 1) + a / (a - b);
            if (firstCrossing < 0.0)
                firstCrossing = at;
            lastCrossing = at;
            ++crossings;
        }
    }
    // Crossings bound periods, so there is one period fewer: 10 crossings over 900 frames give 9 x
    // 44100 / 900 = 441 Hz.
    return crossings > 1 ? (crossings - 1) * SineRate / (lastCrossing - firstCrossing) : 0.0;
}

double SineDecibels(const std::vector<float>& pairs, int64_t frame)
{
    double sum = 0.0;
    for (int64_t i = frame; i < frame + SinePeriod; ++i) {
        // The sides are added before squaring, so opposite phases cancel here, while PairDecibels
        // adds their powers.
        const double x = double(pairs[size_t(2 * i)]) + double(pairs[size_t(2 * i + 1)]);
        sum += x * x;
    }
    return 10.0 * std::log10(sum / SinePeriod + 1e-300);
}

double PairDecibels(const std::vector<float>& pairs, int64_t first, int64_t last)
{
    double sum = 0.0;
    for (int64_t i = first; i < last; ++i)
        for (int side = 0; side < 2; ++side) {
            const double x = pairs[std::size_t(2 * i + side)];
            sum += x * x;
        }
    return 10.0 * std::log10(sum / double(last - first) + 1e-300);
}

std::vector<float> ReadFloats(const std::string& path)
{
    std::ifstream in(path, std::ios::binary);
    const std::string bytes((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
    std::vector<float> values;
    // One to three bytes left at the end are dropped, and a file that does not open gives an empty
    // list.
    for (std::size_t at = 0; at + 4 <= bytes.size(); at += 4) {
        uint32_t word = 0;
        for (int b = 3; b >= 0; --b)
            word = word << 8 | uint8_t(bytes[at + std::size_t(b)]);
        values.push_back(std::bit_cast<float>(word));
    }
    return values;
}

std::vector<double> SinePitchTrack(const std::vector<float>& pairs, int64_t first, int64_t last)
{
    const double root = SineRate / double(SinePeriod);
    std::vector<double> track;
    // A window is 300 frames and the step 100, so neighbours share two periods. A window without
    // two crossings measures 0 Hz and enters the track as minus infinity.
    for (int64_t at = first; at + SinePeriod * 3 < last; at += SinePeriod)
        track.push_back(1200.0 * std::log2(SineFrequency(pairs, at, at + SinePeriod * 3) / root));
    return track;
}

double VibratoHertz(const std::vector<float>& pairs, int64_t first, int64_t last)
{
    const std::vector<double> track = SinePitchTrack(pairs, first, last);
    constexpr double Band = 10.0;
    std::vector<double> rises;
    bool below = false;
    for (std::size_t i = 1; i < track.size(); ++i) {
        // The flag stays set until a crossing is counted, so the dip may lie many windows before
        // the rise.
        below = below || track[i - 1] < -Band;
        if (below && track[i - 1] < 0.0 && track[i] >= 0.0) {
            rises.push_back(double(first + int64_t(i) * SinePeriod) / SineRate);
            below = false;
        }
    }
    if (rises.size() < 2)
        return 0.0;
    return (rises.size() - 1) / (rises.back() - rises.front());
}

std::vector<double> WindowDecibels(const std::string& patch, int key, double seconds,
                                   const std::vector<ConvertedMidiEvent>& before)
{
    constexpr int64_t Window = SineRate / 100;
    ConvertedPlayer player(SineRate);
    EXPECT_EQ(player.Load(0, patch), PatchLoaded);
    const auto k = static_cast<uint8_t>(key);
    // The extra half second puts the note-off after the last measured window, so no release enters
    // the levels.
    const int64_t length = int64_t((seconds + 0.5) * SineRate);
    std::vector<ConvertedMidiEvent> events = before;
    events.push_back({0, 0x90, k, 127});
    events.push_back({length, 0x80, k, 0});
    const std::vector<float> out = player.Play(events, length);
    std::vector<double> levels;
    for (int64_t at = 0; at + Window <= int64_t(seconds * SineRate); at += Window) {
        double sum = 0.0;
        for (int64_t i = 2 * at; i < 2 * (at + Window); ++i)
            sum += double(out[std::size_t(i)]) * double(out[std::size_t(i)]);
        // The sum is not divided by the window's length, so these levels compare with each other
        // but not with PairDecibels. Silence gives -300 dB.
        levels.push_back(10.0 * std::log10(std::max(sum, 1e-30)));
    }
    return levels;
}

double ButterworthCutoff(double hertz, double decibels)
{
    // The power response 1 / (1 + r^4) solved for r, the sine's frequency over the cutoff on the
    // warped scale: -12.3 dB gives r of about 2. The tangents below apply the bilinear transform's
    // frequency warping.
    const double r = std::pow(std::pow(10.0, -decibels / 10.0) - 1.0, 0.25);
    return std::atan(std::tan(std::numbers::pi * hertz / SineRate) / r) * SineRate / std::numbers::pi;
}
