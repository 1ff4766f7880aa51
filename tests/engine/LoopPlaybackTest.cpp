// Loops set through the editors' operations play as set: a note held on a
// zone of noise whose loop was placed by its start and length setters
// repeats with the loop's length to the frame, by numpy's autocorrelation
// of the render, for 16-bit, 24-bit and float samples, in memory and
// streamed from disk.
#include "tests/engine/SoundingEngine.h"
#include "tests/gp/Common/ScratchFolder.h"
#include "tests/support/Commands.h"

#include "engine/core/DfdBinding.h"
#include "engine/model/GroupSettings.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <cstring>
#include <filesystem>
#include <random>
#include <sstream>
#include <string>
#include <vector>

namespace {

constexpr int32_t PlaybackSampleFrames = 80000;
constexpr int32_t PlaybackLoopStart = 30011;
constexpr int32_t PlaybackLoopLength = 1237;
constexpr int32_t PlaybackFrames = PlaybackLoopStart + 12 * PlaybackLoopLength;

// The lag of the largest normalised autocorrelation of each series, over
// lags that hold a loop of a sixth to twice the length.
constexpr const char* PlaybackPeriods = R"(
import sys
import numpy as np
for path in sys.argv[1:]:
    x = np.fromfile(path, dtype='<f4').astype(np.float64)
    best, lag = -2.0, -1
    for k in range(200, 2600):
        a, b = x[:-k], x[k:]
        r = np.dot(a, b) / np.sqrt(np.dot(a, a) * np.dot(b, b))
        if r > best:
            best, lag = r, k
    print(lag, round(best, 6))
)";

} // namespace

TEST(LoopPlayback, ASustainedNoteRepeatsWithTheLoopLength)
{
    ASSERT_TRUE(DfdBinding::Get().LoadFrom(VANTREL_DFD_LIBRARY_FOLDER));
    // The last engine to go unloads the streaming library: this one stays
    // while the cases' engines come and go.
    auto keeper = MakeEngine();
    std::vector<std::string> series;
    // The tails of every case, and the script that reads them.
    const ScratchFolder periods;
    std::vector<std::string> names;
    for (int32_t bits : {16, 24, 32}) {
        for (bool streamed : {false, true}) {
            const std::string name = std::to_string(bits) + (streamed ? "-bit streamed" : "-bit in memory");
            SCOPED_TRACE(name);
            SoundingEngine s;
            // Streamed segments are read as the voices ask, not by the
            // streaming thread, so the render does not depend on timing.
            s.engine->SetDeferredFlag(true);
            std::mt19937 random{uint32_t(bits)};
            std::vector<int16_t> noise(PlaybackSampleFrames);
            for (int16_t& v : noise)
                v = int16_t(int32_t(random() % 40001) - 20000);
            Sample* sample = s.LoadStoredSample(2, PlaybackSampleFrames, bits,
                                                [&](int32_t f, int32_t) { return noise[size_t(f)]; });
            Zone* zone = nullptr;
            int32_t z = 0;
            if (streamed) {
                s.group->playbackMode.type = PlaybackStreaming;
                z = s.instrument->AddZone(0);
                ASSERT_EQ(ZoneSampleLoaded, s.engine->LoadZoneSample(0, z, sample->filePath, Path(), false, true, false));
                zone = s.instrument->GetZone(z);
                zone->highKey = 127;
                zone->highVelocity = 127;
                zone->rootKey = 60;
                s.instrument->RebuildKeyMap();
                ASSERT_EQ(1, zone->sample->streamed);
            } else {
                zone = s.AddZone(sample, 0, 127, 60);
            }
            ASSERT_EQ(0, s.engine->SetZoneLoopMode(0, z, 0, SampleLoopUntilEnd, false));
            ASSERT_EQ(0, s.engine->SetZoneLoopStart(0, z, 0, PlaybackLoopStart, true, false));
            ASSERT_EQ(0, s.engine->SetZoneLoopLength(0, z, 0, PlaybackLoopLength, true, false));
            ASSERT_EQ(zone->loops[0].loopStart, PlaybackLoopStart);
            ASSERT_EQ(zone->loops[0].loopLength, PlaybackLoopLength);

            const StereoOut out = s.Play({NoteOn(0, 60)}, PlaybackFrames);
            // Past the loop's first pass the note only repeats it.
            const std::vector<float> tail(out.left.begin() + PlaybackLoopStart + PlaybackLoopLength, out.left.end());
            float peak = 0.0f;
            for (float v : tail)
                peak = std::max(peak, std::fabs(v));
            EXPECT_GT(peak, 0.1f);
            const std::string file = periods / (std::to_string(series.size()) + ".f32");
            std::string bytes(tail.size() * sizeof(float), '\0');
            std::memcpy(bytes.data(), tail.data(), bytes.size());
            WriteBytes(file, bytes);
            series.push_back(file);
            names.push_back(name);
        }
    }
    keeper.reset();
    DfdBinding::Get().Release();

    const std::string script = periods / "periods.py";
    WriteBytes(script, PlaybackPeriods);
    std::string command = "/usr/bin/python3 '" + script + "'";
    for (const std::string& file : series)
        command += " '" + file + "'";
    std::istringstream lines(RunCommand(command));
    for (const std::string& name : names) {
        int32_t lag = 0;
        double correlation = 0.0;
        ASSERT_TRUE(lines >> lag >> correlation) << name;
        EXPECT_EQ(lag, PlaybackLoopLength) << name;
        EXPECT_GT(correlation, 0.999) << name;
    }
}

namespace {

// A 32 kHz file whose loop holds whole periods of a sine, so that it is
// seamless at the file's rate; its loop does not take a whole number of
// frames at 44.1 kHz (65036 × 44100 / 32000 = 89627.74).
constexpr int32_t ConvertedFileRate = 32000;
constexpr int32_t ConvertedLoopStart = 18470;
constexpr int32_t ConvertedLoopLength = 65036;
constexpr int32_t ConvertedFrames = ConvertedLoopStart + ConvertedLoopLength + 2000;
constexpr int32_t ConvertedPeriods = 406; // about 200 Hz
constexpr double ConvertedAmplitude = 0.5;

double ConvertedTone(int64_t frame)
{
    return ConvertedAmplitude * std::sin(2.0 * M_PI * double(ConvertedPeriods) * double(frame) / ConvertedLoopLength);
}

std::string WriteConvertedToneFile(const std::string& folder)
{
    Sample source;
    source.sampleRate = ConvertedFileRate;
    EXPECT_EQ(0, source.AllocateData(SampleFormatFloat, 2, ConvertedFrames));
    for (uint32_t c = 0; c < 2; ++c) {
        uint8_t* data = source.WithBufferSet([&](auto& set) { return set.GetElement(c)->GetFramePointer(); },
                                             (uint8_t*)nullptr);
        for (int32_t f = 0; f < ConvertedFrames; ++f)
            FloatSamples::Encode(data + int64_t(f) * 4, float(ConvertedTone(f)));
    }
    source.fileLoops[0].mode = SampleLoopUntilEnd;
    source.fileLoops[0].loopStart = ConvertedLoopStart;
    source.fileLoops[0].loopLength = ConvertedLoopLength;
    const std::string file = folder + "/looped tone.wav";
    EXPECT_EQ(0, source.WriteWav(NativePath(file), 32, nullptr, false));
    return file;
}

// The same tone as a 24-bit AIFF written by soundfile, with its loop as the
// sustain loop of an "INST" chunk between two markers, both chunks written
// here field by field.
std::string WriteConvertedToneAiff(const std::string& folder)
{
    const std::string file = folder + "/looped tone.aif";
    RunPython("import struct, numpy as np, soundfile as sf\n"
              "f = np.arange(" + std::to_string(ConvertedFrames) + ")\n"
              "x = " + std::to_string(ConvertedAmplitude) + " * np.sin(2 * np.pi * " +
              std::to_string(ConvertedPeriods) + " * f / " + std::to_string(ConvertedLoopLength) + ")\n"
              "path = '" + file + "'\n"
              "sf.write(path, np.stack([x, x], 1), " + std::to_string(ConvertedFileRate) +
              ", subtype='PCM_24', format='AIFF')\n"
              "data = open(path, 'rb').read()\n"
              "assert data[:4] == b'FORM' and data[8:12] == b'AIFF'\n"
              "def name(text):\n"
              "    b = bytes([len(text)]) + text\n"
              "    return b + b'\\0' * (len(b) % 2)\n"
              "start, end = " + std::to_string(ConvertedLoopStart) + ", " +
              std::to_string(ConvertedLoopStart + ConvertedLoopLength) + "\n"
              "mark = struct.pack('>H', 2) + struct.pack('>hI', 1, start) + name(b'begin')"
              " + struct.pack('>hI', 2, end) + name(b'end')\n"
              // Root key 60, no detune, keys 0..127, velocities 1..127, no
              // gain; a forward sustain loop from marker 1 to 2, no release
              // loop.
              "inst = struct.pack('>bbbbbbh', 60, 0, 0, 127, 1, 127, 0) + struct.pack('>hhh', 1, 1, 2)"
              " + struct.pack('>hhh', 0, 0, 0)\n"
              "body = data[12:] + b'MARK' + struct.pack('>I', len(mark)) + mark"
              " + b'INST' + struct.pack('>I', len(inst)) + inst\n"
              "open(path, 'wb').write(b'FORM' + struct.pack('>I', 4 + len(body)) + b'AIFF' + body)\n");
    return file;
}

} // namespace

// A looped file of another rate, converted on load, plays its loop without a
// step at the wraps, whether the zone's loop comes in file frames (as a
// patch gives it) or from the file's own loop, a WAV's "smpl" loop or an
// AIFF's sustain loop; the loop's position in file frames, which a save
// writes, is the file's again. A held note at the root key sounds the
// file's sine at the file's pitch: each output frame is 2 cos(w) times the
// one before less the one before that, up to the interpolation's error; a
// wrap a fraction of a frame out of phase breaks that by about the fraction
// times the sine's slope.
TEST(LoopPlayback, AConvertedLoopWrapsWithoutAStep)
{
    struct Case {
        const char* name;
        std::string (*write)(const std::string& folder);
        bool fromFile;
    };
    const Case cases[] = {
        {"WAV, loop in file frames", WriteConvertedToneFile, false},
        {"WAV, loop from the file", WriteConvertedToneFile, true},
        {"AIFF, loop in file frames", WriteConvertedToneAiff, false},
        {"AIFF, loop from the file", WriteConvertedToneAiff, true},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const bool fromFile = c.fromFile;
        SoundingEngine s(44100);
        const std::string file = c.write(s.folder);
        const int32_t z = s.instrument->AddZone(0);
        Zone* zone = s.instrument->GetZone(z);
        zone->highKey = 127;
        zone->highVelocity = 127;
        zone->rootKey = 60;
        if (!fromFile)
            SoundingEngine::SetLoop(*zone, 0, ConvertedLoopStart, ConvertedLoopLength);
        ASSERT_EQ(ZoneSampleLoaded, s.engine->LoadZoneSample(0, z, NativePath(file), Path(), false, !fromFile, false));
        s.instrument->RebuildKeyMap();
        const double ratio = zone->sample->fileFramesPerStoredFrame;
        ASSERT_NE(ratio, 1.0);
        EXPECT_EQ(zone->FilePosition(zone->loops[0].loopStart), ConvertedLoopStart);
        EXPECT_EQ(zone->FilePosition(zone->loops[0].loopLength), ConvertedLoopLength);
        // The frames move by at most half a frame per loop; the increment
        // makes up for it.
        EXPECT_NEAR(ratio, double(ConvertedFileRate) / 44100.0, 0.5 / zone->loops[0].loopLength);
        EXPECT_NEAR(zone->sample->playbackRatio * ratio, double(ConvertedFileRate) / 44100.0, 1e-15);

        const int32_t loopEnd = zone->loops[0].loopStart + zone->loops[0].loopLength;
        const int32_t total = loopEnd + 3 * zone->loops[0].loopLength + 1000;
        const StereoOut out = s.Play({NoteOn(0, 60)}, total);
        const double w =
            2.0 * M_PI * double(ConvertedPeriods) * (double(ConvertedFileRate) / 44100.0) / ConvertedLoopLength;
        double worst = 0.0, peak = 0.0;
        size_t worstAt = 0;
        for (size_t n = 1000; n + 1 < out.left.size(); ++n) {
            const double e = double(out.left[n + 1]) + double(out.left[n - 1]) - 2.0 * std::cos(w) * out.left[n];
            peak = std::max(peak, std::fabs(double(out.left[n])));
            if (std::fabs(e) > worst) {
                worst = std::fabs(e);
                worstAt = n;
            }
        }
        // The note sounds the tone at its level throughout.
        EXPECT_GT(peak, 0.3);
        // A wrap a quarter of a frame out of phase breaks the recurrence by
        // up to 0.26 × 0.5 × w ≈ 3.7e-3 (1.2e-3 and 3e-3 here).
        EXPECT_LT(worst, 2e-5) << "at output frame " << worstAt << ", loop end " << loopEnd;

        // A reload gives the zone the same loop again.
        const SampleLoop before = zone->loops[0];
        EXPECT_EQ(s.engine->ReloadSamplesWithProgress(0, -1, false, true, false), 0);
        EXPECT_EQ(zone->loops[0].loopStart, before.loopStart);
        EXPECT_EQ(zone->loops[0].loopLength, before.loopLength);
        EXPECT_EQ(zone->FilePosition(zone->loops[0].loopLength), ConvertedLoopLength);
    }
}
