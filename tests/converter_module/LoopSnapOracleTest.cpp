// Loop points snap to the crossings a numpy model of the rule finds, in
// both snap modes and both directions: on sines sox makes and on samples the
// built converter extracts from Debian's TimGM6mb bank, each also converted
// by sox to 24-bit and float data, which must snap to the very same frames.
#include "tests/converter_module/ConvertedBank.h"

#include "engine/core/Engine.h"
#include "engine/model/Instrument.h"
#include "engine/model/Zone.h"
#include "samples/core/Sample.h"
#include "tests/gp/Common/ScratchFolder.h"
#include "tests/support/Commands.h"
#include "tests/support/ExternalTools.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>
#include <fstream>
#include <memory>
#include <sstream>
#include <string>
#include <vector>

namespace {

constexpr int32_t SnapRate = 44100;
constexpr int32_t SnapPositions = 24;

// The model: the first channel as 16-bit values / 2^15; from the clamped
// position, a walk armed by a frame on the far side of the level, ending at
// the next frame on or past it; -1 off either end.
constexpr const char* SnapModel = R"(
import sys, wave
import numpy as np
def values(path):
    w = wave.open(path)
    n, ch = w.getnframes(), w.getnchannels()
    assert w.getsampwidth() == 2
    return np.frombuffer(w.readframes(n), '<i2').reshape(-1, ch)[:, 0].astype(np.float64) / 32768.0
def find(x, pos, direction, rising, ref):
    n = len(x)
    pos = min(max(pos, 0), n - 1)
    level = 0.0
    if ref >= 0:
        if ref >= n:
            return pos
        level = x[ref]
        rising = (x[ref + 1] if direction < 0 else x[ref - 1]) < level
    walk = x[pos::1] if direction > 0 else x[pos::-1]
    arm = np.nonzero(walk <= level if rising else walk >= level)[0]
    if len(arm) == 0:
        return -1
    rest = walk[arm[0] + 1:]
    hit = np.nonzero(rest >= level if rising else rest <= level)[0]
    if len(hit) == 0:
        return -1
    step = arm[0] + 1 + hit[0]
    return pos + step if direction > 0 else pos - step
bad = total = 0
for line in open(sys.argv[1]):
    path, mode, direction, pos, ref, got = line.split()
    mode, direction, pos, ref, got = map(int, (mode, direction, pos, ref, got))
    x = values(path)
    want = find(x, pos, direction, direction > 0, ref if mode == 2 else -1)
    total += 1
    if want != got:
        bad += 1
        print('mismatch', path, mode, direction, pos, ref, got, want)
print(bad, 'of', total)
)";

// The snapped points of one file as the engine finds them, one line per
// case: mode, direction, position, reference, result.
std::vector<std::string> SnapLines(const std::string& file)
{
    std::vector<std::string> lines;
    auto owned = std::make_unique<Engine>();
    Engine& engine = *owned;
    engine.SetSampleRate(SnapRate);
    engine.rack.CreateInstrument(0, false);
    Instrument* instrument = engine.rack.GetInstrument(0);
    instrument->EnsureGroup();
    const int32_t z = instrument->AddZone(0);
    EXPECT_EQ(ZoneSampleLoaded, engine.LoadZoneSample(0, z, NativePath(file), Path(), false, true, false)) << file;
    Zone* zone = instrument->GetZone(z);
    if (zone->sample == nullptr)
        return lines;
    const int32_t n = zone->sample->frameCount;
    for (int16_t mode : {1, 2}) {
        zone->snapMode = mode;
        for (bool forward : {true, false}) {
            for (int32_t i = 0; i < SnapPositions; ++i) {
                const int32_t position = int32_t(int64_t(n) * i / SnapPositions) + (i % 3) * 7 - 3;
                const int32_t reference = int32_t((int64_t(position) * 7919 + i * 131) % (n - 2)) + 1;
                const int32_t result = engine.SnapLoopPoint(0, z, forward, position, reference);
                lines.push_back(std::to_string(mode) + " " + (forward ? "1" : "-1") + " " + std::to_string(position) +
                                " " + std::to_string(reference) + " " + std::to_string(result));
            }
        }
    }
    return lines;
}

} // namespace

TEST(LoopSnapOracle, CrossingsMatchTheModelInEveryFormat)
{
    ScratchFolder scratch;
    const std::string folder = scratch.Path();
    // Two sines, so that a value crossing's slope matters, and two samples
    // of the General MIDI bank as the converter writes them, at the
    // engine's rate so that they load unconverted.
    std::vector<std::string> sources = {folder + "/sines.wav"};
    RunCommand("sox -n -r 44100 -b 16 '" + sources[0] + "' synth 0.2 sine 441 sine 1297 remix 1,2 vol 0.45");
    const ConvertedBank bank = ConvertBank("/usr/share/sounds/sf2/TimGM6mb.sf2", folder + "/bank");
    std::vector<std::string> extracted;
    for (const auto& entry : std::filesystem::recursive_directory_iterator(folder + "/bank/out"))
        if (entry.path().extension() == ".wav")
            extracted.push_back(entry.path().string());
    std::sort(extracted.begin(), extracted.end());
    ASSERT_GE(extracted.size(), 2u);
    for (size_t k : {size_t(0), extracted.size() / 2}) {
        sources.push_back(folder + "/bank" + std::to_string(k) + ".wav");
        RunCommand("sox '" + extracted[k] + "' -b 16 -r 44100 '" + sources.back() + "' remix 1");
    }

    std::ofstream cases(folder + "/cases.txt");
    for (const std::string& source : sources) {
        SCOPED_TRACE(source);
        const std::string wide = source + ".24.wav", floating = source + ".f.wav";
        RunCommand("sox '" + source + "' -b 24 '" + wide + "'");
        RunCommand("sox '" + source + "' -e floating-point -b 32 '" + floating + "'");
        const std::vector<std::string> lines = SnapLines(source);
        ASSERT_EQ(lines.size(), size_t(4 * SnapPositions));
        EXPECT_EQ(SnapLines(wide), lines) << "24-bit";
        EXPECT_EQ(SnapLines(floating), lines) << "float";
        for (const std::string& line : lines)
            cases << source << " " << line << "\n";
        // The cases reach crossings and, somewhere, the end of the sample.
        EXPECT_TRUE(std::any_of(lines.begin(), lines.end(),
                                [](const std::string& l) { return l.substr(l.rfind(' ')) != " -1"; }));
    }
    cases.close();
    const std::string script = folder + "/model.py";
    WriteBytes(script, SnapModel);
    const std::string report = RunCommand("/usr/bin/python3 '" + script + "' '" + folder + "/cases.txt'");
    EXPECT_EQ(report, "0 of " + std::to_string(sources.size() * 4 * SnapPositions) + "\n");
}
