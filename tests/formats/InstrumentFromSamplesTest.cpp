// Audio files dropped on a rack slot, as a user drops them: sox tones of
// distinct frequencies with a text file and a converter location among
// them become one instrument whose zones share out keys 12..119 in the
// drop order; every key of a zone sounds its file's tone at the pitch its
// root key gives (numpy finds the peak within 1 cent). A drop without any
// audio file changes nothing, and a file that does not load leaves its
// keys empty.
#include "engine/model/Group.h"
#include "engine/model/Instrument.h"
#include "engine/model/Zone.h"
#include "gp/src/Paths/ConverterLocation.h"
#include "tests/engine/SoundingEngine.h"
#include "tests/formats/UndoFolderScope.h"
#include "tests/gp/Common/ScratchFolder.h"
#include "tests/support/Commands.h"
#include "tests/support/ToneFrequencies.h"

#include <cmath>
#include <fstream>

namespace {

constexpr int32_t DroppedToneCount = 109;
// The first five tones play up to 53 semitones above their root: their
// files hold enough frames for the longest render at that speed.
constexpr int32_t StretchedTones = 5;
constexpr int32_t StretchedFrames = 32768;
constexpr int32_t UnisonFrames = 8192;
constexpr int32_t SettleFrames = 2048;

double DroppedToneFrequency(int32_t i) { return 440.0 * std::pow(2.0, double(i) / 96.0); }

std::string DroppedToneName(int32_t i)
{
    char name[16];
    std::snprintf(name, sizeof name, "tone%03d", i);
    return name;
}

// The 109 tones written by sox, the first five long, the rest one second.
std::vector<std::string> MakeDroppedTones(const std::string& folder)
{
    std::vector<std::string> files;
    std::string commands;
    for (int32_t i = 0; i < DroppedToneCount; ++i) {
        files.push_back(folder + "/" + DroppedToneName(i) + ".wav");
        commands += "sox -n -r 44100 -c 1 -b 16 '" + files.back() + "' synth " +
                    (i < StretchedTones ? "24" : "1") + " sine " + std::to_string(DroppedToneFrequency(i)) +
                    " vol 0.5 && ";
    }
    RunCommand(commands + "true");
    return files;
}

Path DroppedConverterLocation()
{
    ConverterLocation location;
    location.FileType = 1;
    ConverterLocation::SetText(location.SourcePath, u"/nowhere/bank.sf2");
    ConverterLocation::SetText(location.DisplayName, u"piano.wav");
    Path path;
    path.SetConverterLocation(location);
    return path;
}

struct DroppedZone {
    int32_t low, high, root, tone;
};

struct DroppedLayout {
    int32_t tones;       // usable files
    int32_t width;
    int32_t rootOfFirst; // the single file's root key, else the low key
};

struct DroppedKey {
    int32_t key;
    double want; // 0: silent
};

// Each key in turn, note on at 0, the last frames frames measured.
std::vector<double> PlayDroppedKeys(SoundingEngine& s, const std::vector<DroppedKey>& keys, int32_t frames)
{
    const std::string file = s.folder + "/keys.f32";
    {
        std::ofstream out(file, std::ios::binary);
        for (const DroppedKey& k : keys) {
            StereoOut rendered = s.Play({NoteOn(0, k.key)}, SettleFrames + frames);
            while (Voice* v = s.engine->voicePool.GetHead())
                s.engine->FreeVoice(*v);
            out.write(reinterpret_cast<const char*>(rendered.left.data() + SettleFrames),
                      std::streamsize(frames) * std::streamsize(sizeof(float)));
        }
    }
    return MeasureToneFrequencies(file, frames, {44100.0});
}

TEST(InstrumentFromSamples, DroppedTonesShareOutTheKeyboardAndSoundAtTheirRootKeys)
{
    ScratchFolder work;
    std::filesystem::create_directories(work / "install/default");
    const UndoFolderScope install(work / "install");
    const std::vector<std::string> tones = MakeDroppedTones(work.Path());
    work.WriteFile("notes.txt", "these are no samples\n");

    const DroppedLayout layouts[] = {{1, 108, 60}, {2, 54, 12}, {3, 36, 12}, {5, 21, 12}, {108, 1, 12}, {109, 1, 12}};
    for (const DroppedLayout& drop : layouts) {
        SCOPED_TRACE("files " + std::to_string(drop.tones));
        SoundingEngine s;
        Engine& engine = *s.engine;
        // The text file after the first tone, the converter location with
        // an audio name at the end: both count for nothing.
        std::vector<Path> dropped;
        for (int32_t i = 0; i < drop.tones; ++i) {
            dropped.push_back(NativePath(tones[size_t(i)]));
            if (i == 0)
                dropped.push_back(NativePath(work / "notes.txt"));
        }
        dropped.push_back(DroppedConverterLocation());
        ASSERT_EQ(engine.CreateInstrumentFromSamples(0, dropped), 0);

        Instrument* instrument = engine.rack.GetInstrument(0);
        ASSERT_NE(instrument, nullptr);
        const std::string expectedName =
            drop.tones == 1 ? "tone000" : "tone000 + " + std::to_string(drop.tones - 1) + " others";
        EXPECT_STREQ(instrument->name.Text(), expectedName.c_str());
        EXPECT_STREQ(instrument->GetGroup(0)->name.Text(), (std::to_string(drop.tones) + " samples").c_str());
        const int32_t placed = std::min(drop.tones, 108);
        ASSERT_EQ(instrument->GetZoneCount(), placed);

        std::vector<DroppedZone> zones;
        for (int32_t z = 0; z < placed; ++z) {
            const int32_t low = 12 + z * drop.width;
            zones.push_back({low, low + drop.width - 1, drop.tones == 1 ? drop.rootOfFirst : low, z});
            const Zone* zone = instrument->GetZone(z);
            EXPECT_EQ(zone->groupIndex, 0) << z;
            EXPECT_EQ(zone->lowKey, zones.back().low) << z;
            EXPECT_EQ(zone->highKey, zones.back().high) << z;
            EXPECT_EQ(zone->rootKey, zones.back().root) << z;
            EXPECT_EQ(zone->lowVelocity, 1) << z;
            EXPECT_EQ(zone->highVelocity, 127) << z;
        }

        // Every key of the one-key layouts; the edges and root of each wider
        // zone; the keys no zone took stay silent.
        std::vector<DroppedKey> keys;
        auto wanted = [&](const DroppedZone& z, int32_t key) {
            return DroppedToneFrequency(z.tone) * std::pow(2.0, double(key - z.root) / 12.0);
        };
        for (const DroppedZone& z : zones)
            for (int32_t key : {z.low, z.root, z.high})
                if (keys.empty() || keys.back().key != key)
                    keys.push_back({key, wanted(z, key)});
        for (int32_t key = zones.back().high + 1; key < 128 && key <= zones.back().high + 3; ++key)
            keys.push_back({key, 0.0});
        keys.push_back({11, 0.0});
        const int32_t frames = drop.width == 1 ? UnisonFrames : StretchedFrames;
        const std::vector<double> peaks = PlayDroppedKeys(s, keys, frames);
        ASSERT_EQ(peaks.size(), keys.size());
        for (size_t k = 0; k < keys.size(); ++k) {
            if (keys[k].want == 0.0) {
                EXPECT_EQ(peaks[k], 0.0) << "key " << keys[k].key;
                continue;
            }
            EXPECT_NEAR(1200.0 * std::log2(peaks[k] / keys[k].want), 0.0, 1.0)
                << "key " << keys[k].key << " wants " << keys[k].want << " Hz, sounds " << peaks[k];
        }
    }
}

TEST(InstrumentFromSamples, DropsWithoutAudioFilesOrWithFilesThatDoNotLoad)
{
    ScratchFolder work;
    std::filesystem::create_directories(work / "install/default");
    const UndoFolderScope install(work / "install");
    const std::string good = work / "good.wav";
    RunCommand("sox -n -r 44100 -c 1 -b 16 '" + good + "' synth 0.2 sine 500");
    work.WriteFile("notes.txt", "no samples\n");
    work.WriteFile("broken.wav", "RIFF\x04\0\0\0WAVEjunk");

    SoundingEngine s;
    Engine& engine = *s.engine;
    Instrument* before = engine.rack.GetInstrument(0);
    before->name = String("the user's own");
    const int32_t zonesBefore = before->GetZoneCount();

    // Nothing usable: -1, and the user's instrument is untouched.
    struct Unusable {
        const char* what;
        std::vector<Path> files;
    };
    const Unusable unusable[] = {{"an empty list", {}},
                                 {"a text file", {NativePath(work / "notes.txt")}},
                                 {"a converter location", {DroppedConverterLocation()}}};
    for (const Unusable& u : unusable) {
        EXPECT_EQ(engine.CreateInstrumentFromSamples(0, u.files), -1) << u.what;
        ASSERT_EQ(engine.rack.GetInstrument(0), before) << u.what;
        EXPECT_STREQ(before->name.Text(), "the user's own") << u.what;
        EXPECT_EQ(before->GetZoneCount(), zonesBefore) << u.what;
    }

    // The broken file counts for its block of keys but gets no zone; the
    // good ones keep their places on either side.
    ASSERT_EQ(engine.CreateInstrumentFromSamples(0, {NativePath(good), NativePath(work / "broken.wav"),
                                                     NativePath(good)}),
              0);
    Instrument* instrument = engine.rack.GetInstrument(0);
    ASSERT_NE(instrument, nullptr);
    ASSERT_EQ(instrument->GetZoneCount(), 2);
    EXPECT_EQ(instrument->GetZone(0)->lowKey, 12);
    EXPECT_EQ(instrument->GetZone(0)->highKey, 47);
    EXPECT_EQ(instrument->GetZone(1)->lowKey, 84);
    EXPECT_EQ(instrument->GetZone(1)->highKey, 119);
    EXPECT_EQ(instrument->GetZone(1)->rootKey, 84);
    EXPECT_STREQ(instrument->name.Text(), "good + 2 others");
    EXPECT_STREQ(instrument->GetGroup(0)->name.Text(), "3 samples");
}

} // namespace
