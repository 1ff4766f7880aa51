// The editors' operations on the sample behind a zone: stepping through the
// audio files of a folder made by sox (order, wrap-around, files passed
// over), replacement with positions moved to the new file's frames and a
// failed replacement that leaves the zone as it was, WAV files read back by
// python's soundfile and struct, file loops given once per shared sample,
// loop ends moved, DC removal with the engine suspended, and the preview
// player's requests, hand-over and sound.
#include "tests/engine/SoundingEngine.h"

#include "engine/core/DfdBinding.h"
#include "engine/model/GroupSettings.h"

#include <gtest/gtest.h>

#include <cmath>
#include <cstdio>
#include <cstring>
#include <fstream>
#include <sstream>

namespace {

// A folder of sox-made files, each mono at 44.1 kHz with its own length so
// that the frame count tells which one a zone plays, listed as a.wav, b.aif,
// c.txt, d.wav (a folder), e.wav.
struct StepFolder {
    explicit StepFolder(const std::string& root) : folder(root + "/step")
    {
        std::filesystem::create_directories(folder + "/d.wav");
        Tone("a.wav", 100);
        Tone("b.aif", 200);
        Tone("e.wav", 300);
        WriteBytes(folder + "/c.txt", "not audio\n");
        std::filesystem::create_directories(folder + "/alone");
        Tone("alone/x.wav", 500);
        WriteBytes(folder + "/alone/notes.txt", "not audio\n");
    }
    void Tone(const std::string& name, int32_t frames, int32_t rate = 44100) const
    {
        RunCommand("sox -r " + std::to_string(rate) + " -n -r " + std::to_string(rate) + " -c 1 -b 16 '" + folder +
                   "/" + name + "' synth " + std::to_string(frames) + "s sine 440 vol 0.5");
    }
    Path operator()(const std::string& name) const { return NativePath(folder + "/" + name); }

    std::string folder;
};

// A zone of the rig's group loaded from the file through the engine.
int32_t LoadedZone(SoundingEngine& s, const Path& file)
{
    const int32_t z = s.instrument->AddZone(0);
    EXPECT_EQ(ZoneSampleLoaded, s.engine->LoadZoneSample(0, z, file, Path(), false, true, false));
    return z;
}

// The preview's volume preference while the scope lasts.
class PreviewVolumeScope {
public:
    explicit PreviewVolumeScope(int32_t hundredthsDb) { GetPreferences().previewVolume = hundredthsDb; }
    ~PreviewVolumeScope() { GetPreferences().previewVolume = 0; }
    PreviewVolumeScope(const PreviewVolumeScope&) = delete;
    PreviewVolumeScope& operator=(const PreviewVolumeScope&) = delete;
};

int32_t ReferencesOf(SoundingEngine& s, const Sample* sample)
{
    return s.engine->samplePool.GetReferenceCount(sample->poolIndex);
}

// The sample a preview of the file shares, held by the test so that the
// preview's own reference shows in the count.
Sample* HeldAsPreviewed(SoundingEngine& s, const Path& file)
{
    return s.engine->samplePool.Acquire(file, 61440, 0, false, 0);
}

} // namespace

TEST(ZoneSampleEdits, StepsThroughTheAudioFilesOfTheFolder)
{
    struct Case {
        const char* name;
        const char* from;
        bool forward;
        int32_t wantFrames;
    } cases[] = {
        {"forward to the next audio file", "a.wav", true, 200},
        {"forward past a text file and a folder", "b.aif", true, 300},
        {"forward from the last wraps to the first", "e.wav", true, 100},
        {"backward from the first wraps to the last", "a.wav", false, 300},
        {"backward past a folder and a text file", "e.wav", false, 200},
        {"a file no longer there steps forward to the first", "gone.wav", true, 100},
        {"a file no longer there steps backward to the last", "gone.wav", false, 300},
        {"the only audio file of its folder stays", "alone/x.wav", true, 500},
        {"the only audio file of its folder stays, backward", "alone/x.wav", false, 500},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        SoundingEngine s;
        StepFolder files(s.folder);
        if (std::string(c.from) == "gone.wav")
            files.Tone("gone.wav", 400);
        const int32_t z = LoadedZone(s, files(c.from));
        Sample* before = s.instrument->GetZone(z)->sample;
        if (std::string(c.from) == "gone.wav")
            std::filesystem::remove(files.folder + "/gone.wav");
        s.engine->StepZoneSample(0, z, c.forward);
        const Zone* zone = s.instrument->GetZone(z);
        ASSERT_NE(zone->sample, nullptr);
        EXPECT_EQ(zone->sample->frameCount, c.wantFrames);
        if (c.wantFrames == 500)
            EXPECT_EQ(zone->sample, before) << "no replacement at all";
        else
            EXPECT_EQ(ReferencesOf(s, zone->sample), 1);
    }
}

TEST(ZoneSampleEdits, ReplacementMovesPositionsToTheNewFilesFrames)
{
    SoundingEngine s;
    StepFolder files(s.folder);
    files.Tone("f48.wav", 4800, 48000);
    const int32_t z = LoadedZone(s, files("a.wav"));
    Zone* zone = s.instrument->GetZone(z);
    zone->sampleStart = 41;
    zone->sampleEnd = -20;
    SoundingEngine::SetLoop(*zone, 1, 44, 22);

    // Kept as file frames: 41 frames of the 44.1 kHz file are 41 of the
    // 48 kHz file, which loads as 41 × 44100 / 48000 = 37.67 engine frames.
    ASSERT_EQ(0, s.engine->ReplaceZoneSample(0, z, files("f48.wav"), false, true));
    EXPECT_EQ(zone->sample->frameCount, 4410);
    EXPECT_EQ(zone->sampleStart, 38);
    EXPECT_EQ(zone->sampleEnd, -18);
    EXPECT_EQ(zone->loops[1].loopStart, 40);
    EXPECT_EQ(zone->loops[1].loopLength, 20);
    EXPECT_EQ(zone->loops[1].mode, SampleLoopUntilEnd) << "the zone's loops kept";

    // Back to a 44.1 kHz file: the 48 kHz sample's frames go back to file
    // frames first (38 × 48000 / 44100 = 41.4).
    ASSERT_EQ(0, s.engine->ReplaceZoneSample(0, z, files("e.wav"), false, false));
    EXPECT_EQ(zone->sampleStart, 41);
    EXPECT_EQ(zone->sampleEnd, -20);
    EXPECT_EQ(zone->loops[1].mode, SampleLoopOff) << "the file's loops, which are none";
}

TEST(ZoneSampleEdits, AFailedReplacementLeavesTheZoneAsItWas)
{
    SoundingEngine s;
    StepFolder files(s.folder);
    files.Tone("f48.wav", 4800, 48000);
    // A sample whose scale does not come back exactly through file frames.
    const int32_t z = LoadedZone(s, files("f48.wav"));
    Zone* zone = s.instrument->GetZone(z);
    Sample* sample = zone->sample;
    zone->sampleStart = 37;
    zone->sampleEnd = -17;
    SoundingEngine::SetLoop(*zone, 0, 101, 33);
    struct {
        int32_t sampleStart, sampleEnd, playStart;
        SampleLoop loops[Zone::LoopCount + 1];
    } before = {zone->sampleStart, zone->sampleEnd, zone->playStart, {}};
    std::memcpy(before.loops, zone->loops, sizeof before.loops);
    for (const char* name : {"c.txt", "missing.wav"}) {
        SCOPED_TRACE(name);
        EXPECT_EQ(-1, s.engine->ReplaceZoneSample(0, z, files(name), true, false));
        EXPECT_EQ(zone->sample, sample);
        EXPECT_EQ(ReferencesOf(s, sample), 1);
        EXPECT_EQ(zone->sampleStart, before.sampleStart);
        EXPECT_EQ(zone->sampleEnd, before.sampleEnd);
        EXPECT_EQ(zone->playStart, before.playStart);
        EXPECT_EQ(0, std::memcmp(zone->loops, before.loops, sizeof zone->loops));
        EXPECT_TRUE(sample->filePath.Equals(files("f48.wav")));
    }
}

TEST(ZoneSampleEdits, TheEditedCopyKeepsTheOldPathWhenAsked)
{
    SoundingEngine s;
    StepFolder files(s.folder);
    const int32_t z = LoadedZone(s, files("a.wav"));
    Zone* zone = s.instrument->GetZone(z);
    ASSERT_EQ(0, s.engine->ReplaceZoneSample(0, z, files("b.aif"), true, false));
    EXPECT_EQ(zone->sample->frameCount, 200) << "the data of the new file";
    EXPECT_TRUE(zone->sample->filePath.Equals(files("a.wav"))) << "under the old file's name";
}

TEST(ZoneSampleEdits, WavFilesOfEveryStoredFormatReadBackBitForBit)
{
    constexpr int32_t Frames = 500;
    const auto value = [](int32_t f, int32_t c) { return int16_t((f * 131 + c * 7919) % 65536 - 32768); };
    for (int32_t bits : {16, 24, 32}) {
        SCOPED_TRACE(bits);
        SoundingEngine s;
        Zone* zone = s.AddZone(s.LoadStoredSample(2, Frames, bits, value), 0, 127, 60);
        SoundingEngine::SetLoop(*zone, 0, 100, 200, SampleLoopUntilEnd);
        SoundingEngine::SetLoop(*zone, 2, 50, 60, SampleLoopUntilRelease);
        const std::string target = s.folder + "/written.wav";
        ASSERT_EQ(0, s.engine->WriteZoneSampleWav(0, 0, NativePath(target), 0, zone->loops, false));
        const std::string out = RunPython("import soundfile, struct\n"
                                          "data, rate = soundfile.read('" +
                                          target + "', dtype='" + (bits == 32 ? "float32" : "int32") +
                                          "')\n"
                                          "info = soundfile.info('" +
                                          target +
                                          "')\n"
                                          "print(info.subtype, data.shape[0], data.shape[1])\n"
                                          "print(' '.join(str(v) for v in data.flatten().tolist()))\n"
                                          "raw = open('" +
                                          target +
                                          "', 'rb').read()\n"
                                          "at = 12\n"
                                          "while at + 8 <= len(raw):\n"
                                          "    cid, size = struct.unpack_from('<4sI', raw, at)\n"
                                          "    if cid == b'smpl':\n"
                                          "        count = struct.unpack_from('<I', raw, at + 8 + 28)[0]\n"
                                          "        for i in range(count):\n"
                                          "            f = struct.unpack_from('<6I', raw, at + 8 + 36 + 24 * i)\n"
                                          "            print('loop', f[2], f[3])\n"
                                          "    at += 8 + size + (size & 1)\n");
        std::istringstream lines(out);
        std::string subtype;
        int32_t frames = 0, channels = 0;
        lines >> subtype >> frames >> channels;
        EXPECT_EQ(subtype, bits == 16 ? "PCM_16" : bits == 24 ? "PCM_24" : "FLOAT");
        ASSERT_EQ(frames, Frames);
        ASSERT_EQ(channels, 2);
        int32_t mismatches = 0;
        for (int32_t f = 0; f < Frames; ++f)
            for (int32_t c = 0; c < 2; ++c) {
                double read = 0.0;
                lines >> read;
                // soundfile gives integers left-justified in 32 bits.
                const double want = bits == 32 ? double(float(value(f, c)) / 32768.0f) : double(value(f, c)) * 65536.0;
                mismatches += read != want;
            }
        EXPECT_EQ(mismatches, 0);
        std::string word;
        std::vector<std::pair<int32_t, int32_t>> loops;
        for (int32_t start, end; lines >> word >> start >> end;)
            loops.emplace_back(start, end);
        EXPECT_EQ(loops, (std::vector<std::pair<int32_t, int32_t>>{{100, 299}, {50, 109}}));
    }
}

// Written at another depth than stored: 2 or 3 bytes per sample give 16- or
// 24-bit files whose integers move by whole bits (24 to 16 keeps the upper
// 16), and floats become integers clamped to -1..1, scaled by 32767 or
// 8388607 and truncated toward zero.
TEST(ZoneSampleEdits, WavFilesAtTwoAndThreeBytesPerSample)
{
    constexpr int32_t Frames = 300;
    const auto value = [](int32_t f, int32_t c) { return int16_t((f * 977 + c * 4099) % 65536 - 32768); };
    SoundingEngine s;
    const int32_t storedBits[] = {16, 24, 32};
    std::string files;
    for (int32_t z = 0; z < 3; ++z) {
        s.AddZone(s.LoadStoredSample(1, Frames, storedBits[z], value), 0, 127, 60);
        for (int32_t bytes : {2, 3}) {
            const std::string target = s.folder + "/depth" + std::to_string(z) + std::to_string(bytes) + ".wav";
            ASSERT_EQ(0, s.engine->WriteZoneSampleWav(0, z, NativePath(target), bytes, nullptr, false));
            files += "'" + target + "', ";
        }
    }
    std::istringstream read(RunPython("import soundfile\n"
                                      "for f in [" + files + "]:\n"
                                      "    data, rate = soundfile.read(f, dtype='int32')\n"
                                      "    print(soundfile.info(f).subtype, ' '.join(str(v) for v in data.tolist()))\n"));
    for (int32_t bits : storedBits) {
        for (int32_t bytes : {2, 3}) {
            SCOPED_TRACE(testing::Message() << "stored " << bits << " bits, written " << bytes << " bytes");
            std::string line, subtype;
            ASSERT_TRUE(std::getline(read, line));
            std::istringstream values(line);
            values >> subtype;
            EXPECT_EQ(subtype, bytes == 2 ? "PCM_16" : "PCM_24");
            int32_t mismatches = 0, count = 0;
            for (int64_t got; values >> got; ++count) {
                const int32_t v = value(count, 0);
                int64_t want;
                if (bits == 32) {
                    const double x = std::clamp(double(float(v) / 32768.0f), -1.0, 1.0);
                    want = int64_t(std::trunc(x * (bytes == 2 ? 32767.0 : 8388607.0)));
                } else {
                    want = bytes == 2 ? v : int64_t(v) * 256;
                }
                // soundfile gives integers left-justified in 32 bits.
                mismatches += got != want * (bytes == 2 ? 65536 : 256);
            }
            EXPECT_EQ(count, Frames);
            EXPECT_EQ(mismatches, 0);
        }
    }
}

TEST(ZoneSampleEdits, WavWritingRefusals)
{
    ASSERT_TRUE(DfdBinding::Get().LoadFrom(VANTREL_DFD_LIBRARY_FOLDER));
    SoundingEngine s;
    const int32_t empty = s.instrument->AddZone(0);
    const std::string target = s.folder + "/refused.wav";
    EXPECT_EQ(-1, s.engine->WriteZoneSampleWav(0, empty, NativePath(target), 0, nullptr, false));

    s.group->playbackMode.type = PlaybackStreaming;
    const Path file = s.LoadStoredSample(2, 120000, 16, [](int32_t f, int32_t) { return int16_t(f); })->filePath;
    const int32_t streamed = LoadedZone(s, file);
    ASSERT_EQ(1, s.instrument->GetZone(streamed)->sample->streamed);
    EXPECT_EQ(6, s.engine->WriteZoneSampleWav(0, streamed, NativePath(target), 0, nullptr, false));
    EXPECT_FALSE(std::filesystem::exists(target));
}

TEST(ZoneSampleEdits, FileLoopsGoToTheFirstZoneOfASharedSample)
{
    for (int32_t scope : {0, -1}) {
        SCOPED_TRACE(scope);
        SoundingEngine s;
        Sample* shared = s.LoadSample(1, 1000, [](int32_t, int32_t) { return 0.0f; });
        Sample* own = s.LoadSample(1, 1000, [](int32_t, int32_t) { return 0.0f; });
        for (Sample* sample : {shared, own}) {
            sample->fileLoops[0].mode = SampleLoopUntilEnd;
            sample->fileLoops[0].loopStart = sample == shared ? 100 : 300;
            sample->fileLoops[0].loopLength = 200;
        }
        Zone* zones[] = {s.AddZone(shared, 0, 40, 60), s.AddZone(shared, 41, 80, 60), s.AddZone(own, 81, 127, 60),
                         s.instrument->GetZone(s.instrument->AddZone(0))};
        // With the selection as scope, the first zone is not selected.
        for (Zone* zone : zones)
            zone->selected = scope >= 0 || zone != zones[0];
        s.instrument->modified = false;
        s.engine->ApplySampleFileLoops(0, scope);
        const int32_t wantStarts[] = {scope >= 0 ? 100 : 0, scope >= 0 ? 0 : 100, 300};
        for (int32_t i = 0; i < 3; ++i) {
            SCOPED_TRACE(i);
            EXPECT_EQ(zones[i]->loops[0].loopStart, wantStarts[i]);
            EXPECT_EQ(zones[i]->loops[0].mode, wantStarts[i] != 0 ? SampleLoopUntilEnd : SampleLoopOff);
            EXPECT_EQ(zones[i]->loops[0].changed, wantStarts[i] != 0 ? 1 : 0) << "voices take the loop up";
        }
        EXPECT_TRUE(s.instrument->modified);
    }
}

TEST(ZoneSampleEdits, LoopEndsMoveByTheStepInsideTheSample)
{
    struct Case {
        const char* name;
        int32_t frames, start, length, step;
        int32_t wantLength;
    } cases[] = {
        {"a step forward", 3000, 1000, 1000, 10, 1010},
        {"cut where the sample ends", 2005, 1000, 1000, 10, 1005},
        {"a step back", 3000, 1000, 1000, -10, 990},
        {"a step back past the start leaves 4 frames", 2005, 1000, 1000, -2000, 4},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        SoundingEngine s;
        Zone* zone = s.AddZone(s.LoadSample(1, c.frames, [](int32_t, int32_t) { return 0.25f; }), 0, 127, 60);
        for (int32_t j = 0; j < Zone::LoopCount; ++j)
            SoundingEngine::SetLoop(*zone, j, c.start, c.length, j == 3 ? SampleLoopOff : SampleLoopUntilEnd);
        s.instrument->modified = false;
        s.engine->MoveZoneLoopEnds(0, 0, c.step);
        for (int32_t j = 0; j < Zone::LoopCount; ++j) {
            EXPECT_EQ(zone->loops[j].loopStart, c.start) << j;
            EXPECT_EQ(zone->loops[j].loopLength, c.wantLength) << "every loop, whatever its mode: " << j;
        }
        EXPECT_TRUE(s.instrument->modified);
    }
}

TEST(ZoneSampleEdits, ALoopEndWithoutACrossingMovesByTheStep)
{
    SoundingEngine s;
    // Rising crossings only at frames 0, 100, ... 900: none after 900.
    Zone* zone =
        s.AddZone(s.LoadSample(1, 1000, [](int32_t f, int32_t) { return f % 100 < 50 ? 0.5f : -0.5f; }), 0, 127, 60);
    zone->snapMode = 1;
    SoundingEngine::SetLoop(*zone, 0, 100, 500);
    SoundingEngine::SetLoop(*zone, 1, 100, 850);
    s.engine->MoveZoneLoopEnds(0, 0, 10);
    EXPECT_EQ(zone->loops[0].loopLength, 600) << "snapped to the crossing at 700";
    EXPECT_EQ(zone->loops[1].loopLength, 860) << "no crossing after 960: the stepped end";
}

TEST(ZoneSampleEdits, DcRemovalRunsWithTheVoicesStopped)
{
    SoundingEngine s;
    // A tone over an offset of 0.25.
    const auto toned = [](int32_t f, int32_t) { return 0.25f + 0.5f * float(std::sin(f * 0.05)); };
    Sample* shared = s.LoadSample(1, 44100, toned);
    s.AddZone(shared, 0, 63, 60);
    s.AddZone(shared, 64, 127, 60);
    s.Play({NoteOn(0, 60), NoteOn(0, 70)}, 1024);
    ASSERT_FALSE(s.engine->voicePool.IsEmpty());
    s.engine->RemoveZoneDcOffset(0, 0);
    EXPECT_TRUE(s.engine->voicePool.IsEmpty()) << "no voice read the data while it was filtered";
    // The offset is gone and the tone kept.
    double mean = 0.0, power = 0.0;
    for (int32_t f = 22050; f < 44100; ++f) {
        const double v = shared->GetChannel0Value(f);
        mean += v;
        power += v * v;
    }
    mean /= 22050.0;
    EXPECT_NEAR(mean, 0.0, 0.01);
    EXPECT_NEAR(std::sqrt(power / 22050.0 - mean * mean), 0.5 / std::sqrt(2.0), 0.01);
}

// The filter runs once on each sample in scope, however many zones play it:
// a sample two selected zones share ends exactly as one filtered once, and
// the zones left out of a selected-only scope keep their data.
TEST(ZoneSampleEdits, DcRemovalFiltersEachSampleInScopeOnce)
{
    const auto offset = [](int32_t f, int32_t) { return 0.3f + 0.4f * float(std::sin(f * 0.02)); };
    struct Case {
        const char* name;
        int32_t scope;
        bool otherFiltered;
    } cases[] = {{"the selected zones", -1, false}, {"every zone", 0, true}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        SoundingEngine s;
        Sample* shared = s.LoadSample(1, 20000, offset);
        Sample* other = s.LoadSample(1, 20000, offset);
        Sample* once = s.LoadSample(1, 20000, offset);
        s.AddZone(shared, 0, 40, 20)->selected = true;
        s.AddZone(shared, 41, 80, 60)->selected = true;
        s.AddZone(other, 81, 127, 100);
        once->RemoveDcOffset();
        s.engine->RemoveZoneDcOffset(0, c.scope);
        int32_t sharedDiffers = 0, otherFiltered = 0;
        for (int32_t f = 0; f < 20000; ++f) {
            sharedDiffers += shared->GetChannel0Value(f) != once->GetChannel0Value(f);
            otherFiltered += other->GetChannel0Value(f) == once->GetChannel0Value(f);
        }
        EXPECT_EQ(sharedDiffers, 0);
        EXPECT_EQ(otherFiltered == 20000, c.otherFiltered);
        EXPECT_FALSE(s.engine->IsSuspended());
    }
}

TEST(ZoneSampleEdits, PreviewOfAFileSoundsAtThePreviewVolume)
{
    PreviewVolumeScope volume(600);
    SoundingEngine s;
    const auto value = [](int32_t f, int32_t c) { return float(std::sin(f * 0.01 + c)) * 0.8f; };
    const Path file = s.LoadSample(2, 3000, value)->filePath;
    Sample* held = HeldAsPreviewed(s, file);
    EXPECT_EQ(0, s.engine->previewState);
    s.engine->PreviewFile(file);
    EXPECT_EQ(3, s.engine->previewState);
    Sample* previewed = s.engine->preview.sample;
    ASSERT_EQ(previewed, held);
    EXPECT_EQ(ReferencesOf(s, held), 2);
    const StereoOut out = s.Play({}, 4096);
    EXPECT_EQ(1, s.engine->previewState) << "played to its end";
    double worst = 0.0;
    for (int32_t f = 0; f < 4096; ++f) {
        const double want = f < 3000 ? 0.5 * double(value(f, 0)) : 0.0;
        worst = std::max(worst, std::abs(double(out.left[size_t(f)]) - want));
    }
    EXPECT_LT(worst, 1e-6);
    EXPECT_EQ(ReferencesOf(s, held), 2) << "held until EndPreview";
    s.engine->EndPreview();
    EXPECT_EQ(0, s.engine->previewState);
    EXPECT_EQ(nullptr, s.engine->preview.sample);
    EXPECT_EQ(ReferencesOf(s, held), 1) << "the preview's own reference given back";
    EXPECT_EQ(0, held->preview);
}

TEST(ZoneSampleEdits, PreviewRequestsFollowTheState)
{
    SoundingEngine s;
    const Path file = s.LoadSample(1, 100000, [](int32_t, int32_t) { return 0.1f; })->filePath;
    const Path other = s.LoadSample(1, 100, [](int32_t, int32_t) { return 0.1f; })->filePath;
    struct Case {
        const char* name;
        int32_t state;
        bool canStart;
    } cases[] = {{"idle", 0, true},
                 {"ended", 1, true},
                 {"playing", 2, false},
                 {"requested", 3, false},
                 {"stop requested", 4, false}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        s.engine->previewState = c.state;
        EXPECT_EQ(s.engine->CanStartPreview(), c.canStart);
    }

    s.engine->previewState = 0;
    Sample* first = HeldAsPreviewed(s, file);
    s.engine->PreviewFile(file);
    ASSERT_EQ(first, s.engine->preview.sample);
    const int32_t references = ReferencesOf(s, first);
    s.Play({}, 512);
    ASSERT_EQ(2, s.engine->previewState);
    // Ignored while it plays; EndPreview waits for the end.
    s.engine->PreviewFile(other);
    s.engine->EndPreview();
    EXPECT_EQ(first, s.engine->preview.sample);
    EXPECT_EQ(2, s.engine->previewState);
    // A stop request ends it with its fade.
    s.engine->previewState = 4;
    s.Play({}, 4096);
    EXPECT_EQ(1, s.engine->previewState);
    EXPECT_EQ(ReferencesOf(s, first), references) << "held until EndPreview";
    // From the ended state a new request first gives the old sample back.
    s.engine->PreviewFile(other);
    EXPECT_EQ(3, s.engine->previewState);
    EXPECT_EQ(ReferencesOf(s, first), references - 1);
    EXPECT_EQ(0, first->preview);
    // A file that does not load leaves the preview idle.
    s.Play({}, 4096);
    ASSERT_EQ(1, s.engine->previewState);
    s.engine->PreviewFile(NativePath(s.folder + "/missing.wav"));
    EXPECT_EQ(0, s.engine->previewState);
    EXPECT_EQ(nullptr, s.engine->preview.sample);
}

TEST(ZoneSampleEdits, PreviewOfAZoneSample)
{
    ASSERT_TRUE(DfdBinding::Get().LoadFrom(VANTREL_DFD_LIBRARY_FOLDER));
    SoundingEngine s;
    Sample* memory = s.LoadSample(1, 1000, [](int32_t, int32_t) { return 0.1f; });
    Zone* zone = s.AddZone(memory, 0, 127, 60);
    zone->sampleStart = 10;
    zone->sampleEnd = -20;
    SoundingEngine::SetLoop(*zone, 2, 100, 200);

    // A sample in memory plays itself: the pool's counts stay.
    const int32_t references = ReferencesOf(s, memory);
    s.engine->PreviewZoneSample(0, 0, 2);
    EXPECT_EQ(3, s.engine->previewState);
    EXPECT_EQ(memory, s.engine->preview.sample);
    ASSERT_NE(nullptr, s.engine->preview.loops);
    EXPECT_EQ(100, s.engine->preview.loops[2].loopStart);
    EXPECT_EQ(200, s.engine->preview.loops[2].loopLength);
    EXPECT_EQ(2, s.engine->preview.firstLoop);
    EXPECT_EQ(10, s.engine->preview.start);
    EXPECT_EQ(-20, s.engine->preview.endOffset);
    EXPECT_EQ(ReferencesOf(s, memory), references);
    s.engine->previewState = 1;
    s.engine->EndPreview();
    EXPECT_EQ(ReferencesOf(s, memory), references) << "a zone's own sample is never released";

    // A streamed sample plays from a copy preloaded where the preview
    // loops, or without a loop where it starts.
    const int32_t streamingGroup = s.instrument->AddGroup(-1);
    s.instrument->GetGroup(streamingGroup)->playbackMode.type = PlaybackStreaming;
    s.instrument->GetGroup(streamingGroup)->channelCount = 2;
    const Path file = s.LoadStoredSample(1, 120000, 16, [](int32_t f, int32_t) { return int16_t(f); })->filePath;
    const int32_t z = s.instrument->AddZone(streamingGroup);
    ASSERT_EQ(ZoneSampleLoaded, s.engine->LoadZoneSample(0, z, file, Path(), false, true, false));
    Zone* streamed = s.instrument->GetZone(z);
    ASSERT_EQ(1, streamed->sample->streamed);
    streamed->sampleStart = 5000;
    SoundingEngine::SetLoop(*streamed, 0, 70000, 1000);
    for (int32_t loop : {0, -1}) {
        SCOPED_TRACE(loop);
        s.engine->PreviewZoneSample(0, z, loop);
        Sample* copy = s.engine->preview.sample;
        ASSERT_NE(copy, nullptr);
        EXPECT_NE(copy, streamed->sample);
        EXPECT_EQ(1, copy->preview);
        EXPECT_EQ(copy->streamStart, loop >= 0 ? 70000 : 5000);
        EXPECT_EQ(loop >= 0, s.engine->preview.loops != nullptr);
        if (loop >= 0) {
            EXPECT_EQ(70000, s.engine->preview.loops[0].loopStart);
        }
        s.engine->previewState = 1;
        s.engine->EndPreview();
    }
}

// A zone's own sample plays in the preview without a reference of the
// preview's: when the zone lets go of it, requested, playing or ended, the
// preview must let go too, or it starts, stops or gives back freed memory.
TEST(ZoneSampleEdits, AZoneSampleReplacedUnderItsPreviewIsLetGo)
{
    struct Case {
        const char* name;
        int32_t framesBefore;
        int32_t stateBefore;
    } cases[] = {{"requested", 0, 3}, {"playing", 512, 2}, {"ended", 32768, 1}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        SoundingEngine s;
        StepFolder files(s.folder);
        files.Tone("long.wav", 20000);
        const int32_t z = LoadedZone(s, files("long.wav"));
        s.engine->PreviewZoneSample(0, z, -1);
        if (c.framesBefore > 0)
            s.Play({}, c.framesBefore);
        ASSERT_EQ(c.stateBefore, s.engine->previewState);

        ASSERT_EQ(0, s.engine->ReplaceZoneSample(0, z, files("a.wav"), false, false));
        s.Play({}, 32768);
        s.engine->samplePool.PurgeUnused();
        s.engine->EndPreview();
        EXPECT_EQ(0, s.engine->previewState);
        EXPECT_EQ(nullptr, s.engine->preview.sample);

        // The new sample previews as usual.
        s.engine->PreviewZoneSample(0, z, -1);
        EXPECT_EQ(s.instrument->GetZone(z)->sample, s.engine->preview.sample);
        s.Play({}, 4096);
        EXPECT_EQ(1, s.engine->previewState);
    }
}

// A sample two zones share stays previewed when one of them lets go.
TEST(ZoneSampleEdits, ASharedZoneSampleKeepsItsPreview)
{
    SoundingEngine s;
    StepFolder files(s.folder);
    files.Tone("long.wav", 20000);
    const int32_t z = LoadedZone(s, files("long.wav"));
    const int32_t twin = LoadedZone(s, files("long.wav"));
    Sample* shared = s.instrument->GetZone(z)->sample;
    ASSERT_EQ(shared, s.instrument->GetZone(twin)->sample);
    s.engine->PreviewZoneSample(0, z, -1);
    s.Play({}, 512);
    ASSERT_EQ(0, s.engine->ReplaceZoneSample(0, twin, files("a.wav"), false, false));
    EXPECT_EQ(2, s.engine->previewState);
    EXPECT_EQ(shared, s.engine->preview.sample);
}

// The preview plays its own copy of a zone's loops: the zone may be
// deleted, and its loop table freed with it, while the preview loops on.
TEST(ZoneSampleEdits, ALoopedPreviewPlaysOnAfterItsZoneIsDeleted)
{
    SoundingEngine s;
    const auto tone = [](int32_t f, int32_t) { return 0.5f * float(std::sin(f * 0.05)); };
    Zone* zone = s.AddZone(s.LoadSample(1, 20000, tone), 0, 127, 60);
    SoundingEngine::SetLoop(*zone, 0, 1000, 2000);
    s.engine->PreviewZoneSample(0, 0, 0);
    zone->loops[0].loopStart = 5000;
    EXPECT_EQ(1000, s.engine->preview.loops[0].loopStart) << "taken when the preview was asked for";
    s.Play({}, 1024);
    ASSERT_EQ(2, s.engine->previewState);
    zone->selected = true;
    s.engine->RemoveSelectedZones(0);
    ASSERT_EQ(0, s.instrument->GetZoneCount());
    // The rig's own reference keeps the sample: the preview loops on past
    // the sample's end.
    const StereoOut out = s.Play({}, 30000);
    EXPECT_EQ(2, s.engine->previewState);
    float peak = 0.0f;
    for (size_t f = 25000; f < out.left.size(); ++f)
        peak = std::max(peak, std::fabs(out.left[f]));
    EXPECT_GT(peak, 0.05f);
    s.engine->RequestPreviewStop();
    s.Play({}, 4096);
    EXPECT_EQ(1, s.engine->previewState);
    // A file's preview plays none of those loops.
    s.engine->PreviewFile(s.LoadSample(1, 3000, tone)->filePath);
    s.Play({}, 4096);
    EXPECT_EQ(1, s.engine->previewState) << "played once to its end";
}

// A preview the audio side cannot start has ended, as a played one has: the
// sample it acquired itself is given back and a new one may be asked for.
TEST(ZoneSampleEdits, AFilePreviewWithoutAFreeVoiceEndsAndGivesItsSampleBack)
{
    SoundingEngine s;
    const Path file = s.LoadSample(1, 3000, [](int32_t, int32_t) { return 0.1f; })->filePath;
    Sample* held = HeldAsPreviewed(s, file);
    s.engine->PreviewFile(file);
    ASSERT_EQ(held, s.engine->preview.sample);
    ASSERT_EQ(ReferencesOf(s, held), 2);
    std::vector<Voice*> taken;
    while (Voice* voice = s.engine->voicePool.Allocate())
        taken.push_back(voice);
    s.engine->ServicePreviewVoice();
    for (Voice* voice : taken)
        s.engine->voicePool.Release(voice);
    EXPECT_EQ(1, s.engine->previewState);
    s.engine->EndPreview();
    EXPECT_EQ(0, s.engine->previewState);
    EXPECT_EQ(ReferencesOf(s, held), 1) << "the preview's own reference given back";
    EXPECT_EQ(0, held->preview);
}

TEST(ZoneSampleEdits, LoopSearchAndOverviewRebuildThroughTheEngine)
{
    SoundingEngine s;
    StepFolder files(s.folder);
    files.Tone("sine.wav", 20000);
    const int32_t z = LoadedZone(s, files("sine.wav"));
    const int32_t empty = s.instrument->AddZone(0);
    Zone* zone = s.instrument->GetZone(z);
    // 440 Hz at 44.1 kHz: a loop of 1000 frames ends mid-period, and the
    // search moves its end on to where the wave repeats the start.
    SoundingEngine::SetLoop(*zone, 0, 1000, 1000);
    const int32_t end = s.engine->SearchZoneLoop(0, z, true, true, 0, 40000);
    EXPECT_EQ(end, zone->FindLoopEnd(true, true, 0, 40000));
    EXPECT_GE(end, 2000);
    EXPECT_EQ(-1, s.engine->SearchZoneLoop(0, z, false, true, 0, 40000));
    EXPECT_EQ(-1, s.engine->SearchZoneLoop(0, empty, true, true, 0, 40000));

    EXPECT_EQ(-1, s.engine->RebuildZoneOverview(0, empty));
    // A cache that is current but wrong is read by a build; a rebuild drops
    // it and computes the overview from the file, caching it anew.
    Sample* sample = zone->sample;
    sample->BuildWaveformOverview();
    const uint32_t first = *sample->overview.entries.GetElement(0);
    const std::string cache = files.folder + "/sine.vqo";
    {
        std::fstream bytes(cache, std::ios::in | std::ios::out | std::ios::binary);
        bytes.seekp(36);
        bytes.write("\x01\x00\x02\x00", 4);
    }
    sample->overview.Clear();
    sample->BuildWaveformOverview();
    ASSERT_TRUE(sample->overview.loaded);
    ASSERT_NE(first, *sample->overview.entries.GetElement(0));
    EXPECT_EQ(0, s.engine->RebuildZoneOverview(0, z));
    EXPECT_FALSE(sample->overview.loaded);
    EXPECT_EQ(first, *sample->overview.entries.GetElement(0));
    sample->overview.Clear();
    sample->BuildWaveformOverview();
    EXPECT_TRUE(sample->overview.loaded);
    EXPECT_EQ(first, *sample->overview.entries.GetElement(0)) << "the cache written again";

    // A replaced sample starts without overview and without cache file.
    ASSERT_EQ(0, s.engine->ReplaceZoneSample(0, z, files("a.wav"), true, false));
    EXPECT_EQ(0u, zone->sample->overview.entries.GetCount());
    EXPECT_FALSE(std::filesystem::exists(cache)) << "the old file's cache described other data";
}
