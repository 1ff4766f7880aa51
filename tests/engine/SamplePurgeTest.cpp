// The Purge menu's modes and the reload of an instrument's samples: which
// samples drop or regain their data, when the progress window is used, that
// purging and reloading everything sounds exactly as before, which zones a
// reload reaches, and the zones a stopped reload removes.
#include "tests/engine/SoundingEngine.h"

#include "engine/core/GuiServices.h"
#include "engine/core/ProgressReporter.h"

#include <gtest/gtest.h>

#include <cmath>
#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

namespace {

// Records what a job reports, and runs it on the calling thread.
class PurgeProgressRecorder final : public GuiServices, public ProgressReporter {
public:
    void RunWithProgress(void (*job)(ProgressReporter*, void*), void* context) override
    {
        ++windows;
        job(this, context);
    }

    void SetLayout(int32_t, int32_t) override {}
    void SetTitle(const char* text) override { titles.push_back(text); }
    void SetMeters(const float* values, const char* const* texts, int32_t) override
    {
        meters.push_back(values[0]);
        meterTexts.push_back(texts[0] != nullptr ? texts[0] : "");
    }
    void AddStatusLine(const char* text) override { statusTexts.push_back(text); }
    bool TakeFlag(int32_t) override { return false; }
    bool Ask(const char*) override { return false; }

    int windows = 0;
    std::vector<std::string> titles, meterTexts, statusTexts;
    std::vector<float> meters;
};

class AttachedPurgeRecorder {
public:
    explicit AttachedPurgeRecorder(Engine& engine) : engine_(engine) { engine_.AttachGui(&gui); }
    ~AttachedPurgeRecorder() { engine_.DetachGui(false); }
    AttachedPurgeRecorder(const AttachedPurgeRecorder&) = delete;
    AttachedPurgeRecorder& operator=(const AttachedPurgeRecorder&) = delete;
    PurgeProgressRecorder gui;

private:
    Engine& engine_;
};

float PurgeTone(int32_t f, int32_t c) { return float(0.5 * std::sin(2.0 * M_PI * (f + 7 * c) / 91.0)); }

// Four samples in the four states a purge tells apart (played or not, purged
// or not), one of them shared by two zones, and a zone whose sample did not
// load. Zones own the only references, as after a patch load.
struct PurgeRig {
    explicit PurgeRig(int32_t frames = 2000)
    {
        for (int i = 0; i < 4; ++i) {
            samples[i] = s.LoadSample(1, frames, PurgeTone);
            s.AddZone(samples[i], 20 * i, 20 * i + 19, 20 * i + 10);
            s.engine->samplePool.Release(samples[i], false);
        }
        s.AddZone(samples[0], 100, 110, 105);
        s.instrument->AddZone(0);
        samples[0]->playedMark = 1;
        samples[2]->playedMark = 1;
        samples[2]->Load(Path(samples[2]->filePath), 2, true, 0);
        samples[2]->playedMark = 1;
        samples[3]->Load(Path(samples[3]->filePath), 2, true, 0);
    }
    std::string States() const
    {
        std::string text;
        for (const Sample* sample : samples)
            text += sample->IsPurged() ? 'p' : sample->HasData() ? 'L' : '?';
        return text;
    }

    SoundingEngine s;
    Sample* samples[4] = {};
};

} // namespace

TEST(SamplePurge, ModesPurgeAndLoadTheSamplesTheirTableNames)
{
    struct Case {
        const char* name;
        int32_t mode;
        bool allPlayed;
        const char* want;
    } cases[] = {
        {"update: played purged load, unplayed loaded purge", 1, false, "LpLp"},
        {"purge all", 2, false, "pppp"},
        {"reload all", 3, false, "LLLL"},
        {"update with every loaded sample played and none purged does nothing", 1, true, "LLLp"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        PurgeRig rig;
        if (c.allPlayed) {
            rig.samples[1]->playedMark = 1;
            rig.samples[2]->Load(Path(rig.samples[2]->filePath), 2, false, 0);
            rig.samples[2]->playedMark = 1;
            rig.samples[3]->playedMark = 0;
        }
        rig.s.engine->rack.GetSlot(0)->activity = SlotActivityPurgedSample;
        rig.s.engine->PurgeSamples(0, false, c.mode);
        EXPECT_EQ(rig.States(), c.want);
        // A load clears the played mark: the shared, played, loaded sample
        // keeps it unless purged, once although two zones visit it.
        EXPECT_EQ(rig.samples[0]->playedMark != 0, c.mode != 2);
        EXPECT_EQ(rig.s.engine->rack.GetSlot(0)->activity, 0);
        EXPECT_EQ(rig.s.engine->GetSuspendState(), 0);
    }
}

TEST(SamplePurge, UpdateLoadsAPlayedSharedSampleOnceAndKeepsItLoaded)
{
    PurgeRig rig;
    Sample& shared = *rig.samples[0];
    shared.Load(Path(shared.filePath), 2, true, 0);
    shared.playedMark = 1;
    rig.s.engine->PurgeSamples(0, false, 1);
    EXPECT_EQ(rig.States(), "LpLp");
}

TEST(SamplePurge, OnlyMoreThanEightMebibytesToLoadOpenTheProgressWindow)
{
    struct Case {
        const char* name;
        int32_t frames;
        int32_t mode;
        int windows;
        const char* states;
        bool attached = true;
    } cases[] = {
        // Two purged samples of 4 bytes a frame are loaded by reload all;
        // update loads the played one of them only, and counts only it.
        {"exactly 8 MiB loads directly", 1048576, 3, 0, "LLLL"},
        {"one frame more goes to the window", 1048577, 3, 1, "LLLL"},
        {"purge all never opens the window", 1048577, 2, 0, "pppp"},
        {"update counts only the played purged sample", 1048577, 1, 0, "LpLp"},
        {"update with more than 8 MiB to load goes to the window", 2097153, 1, 1, "LpLp"},
        {"without an editor the work runs directly", 1048577, 3, 0, "LLLL", false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        PurgeRig rig(c.frames);
        AttachedPurgeRecorder editor(*rig.s.engine);
        if (!c.attached)
            rig.s.engine->guiServices = nullptr;
        rig.s.engine->PurgeSamples(-1, false, c.mode);
        EXPECT_EQ(editor.gui.windows, c.windows);
        EXPECT_EQ(rig.States(), c.states);
        if (c.windows > 0) {
            EXPECT_EQ(editor.gui.titles, std::vector<std::string>{"sample purge"});
            // Five zones with samples, each reported with its file name.
            ASSERT_EQ(editor.gui.meters.size(), 5u);
            for (size_t i = 0; i < 5; ++i)
                EXPECT_NEAR(editor.gui.meters[i], 0.2 * double(i), 1e-6);
            EXPECT_EQ(editor.gui.meterTexts.back(), "reloading samples");
            EXPECT_EQ(editor.gui.statusTexts.front(), "sample0.wav");
        }
    }
}

TEST(SamplePurge, PurgingAndReloadingEverythingSoundsAsBefore)
{
    // One render thread: the render helper's share of the voices is mixed
    // in whatever order the two threads finish, which moves the last bit.
    const bool multiprocessor = GetPreferences().multiProcessorInEffect;
    GetPreferences().multiProcessorInEffect = false;
    PurgeRig rig;
    GetPreferences().multiProcessorInEffect = multiprocessor;
    rig.s.engine->PurgeSamples(-1, false, 3);
    const std::vector<MidiEvent> notes = {NoteOn(0, 10), NoteOn(100, 30), NoteOn(300, 105), NoteOff(1500, 10)};
    StereoOut before = rig.s.Play(notes, 4096);
    rig.s.engine->PurgeSamples(-1, false, 2);
    EXPECT_EQ(rig.States(), "pppp");
    rig.s.engine->PurgeSamples(-1, false, 3);
    StereoOut after = rig.s.Play(notes, 4096);
    ASSERT_EQ(before.left.size(), after.left.size());
    for (size_t f = 0; f < before.left.size(); ++f) {
        ASSERT_EQ(before.left[f], after.left[f]) << "frame " << f;
        ASSERT_EQ(before.right[f], after.right[f]) << "frame " << f;
    }
    float peak = 0.0f;
    for (float v : before.left)
        peak = std::max(peak, std::fabs(v));
    EXPECT_GT(peak, 0.1f);
}

// A slot's purge changes its samples in place: the voices of another slot
// that plays one of them must be held as well, or they read the data as it
// is freed. A slot whose samples are its own is purged with that slot held
// only.
TEST(SamplePurge, ASlotPurgeHoldsTheOtherSlotsVoicesOfASharedSample)
{
    for (bool shared : {true, false}) {
        SCOPED_TRACE(shared ? "shared" : "each slot its own sample");
        SoundingEngine s;
        Sample* purged = s.LoadSample(1, 40000, PurgeTone);
        s.AddZone(purged, 0, 59, 30);
        s.engine->samplePool.Release(purged, false);
        Instrument* other = AddInstrument(*s.engine, 128);
        other->volume = 1.0f;
        other->EnsureGroup();
        other->GetGroup(0)->channelCount = 2;
        other->GetGroup(0)->ResetOutputRouting();
        s.engine->rack.GetSlot(1)->SetOutput(0, true);
        Sample* played = shared ? purged : s.LoadSample(1, 40000, PurgeTone);
        Zone* zone = other->GetZone(other->AddZone(0));
        zone->sample = s.engine->samplePool.AddReference(played);
        zone->lowKey = 60;
        zone->highKey = 127;
        zone->rootKey = 90;
        zone->highVelocity = 127;
        SoundingEngine::SetLoop(*zone, 0, 1000, 20000);
        other->RebuildKeyMap();
        if (!shared)
            s.engine->samplePool.Release(played, false);

        // Slot 1 listens on MIDI channel 1.
        s.Play({{0, 0x91, 90, 100}}, 1024);
        ASSERT_EQ(1, s.engine->voicePool.GetCount());
        ASSERT_EQ(played, s.engine->voicePool.GetHead()->sample);
        s.engine->PurgeSamples(0, false, 2);
        EXPECT_TRUE(purged->IsPurged());
        EXPECT_EQ(shared, s.engine->voicePool.IsEmpty()) << "no voice read the sample while it was purged";
        EXPECT_EQ(0, s.engine->GetSuspendState());
        EXPECT_EQ(0, s.engine->rack.GetSlot(0)->suspendCount);
    }
}

// A preview request the audio thread has not taken up yet is withdrawn by
// every purge, as its sample may be the one purged.
TEST(SamplePurge, EveryPurgeWithdrawsAPreviewNotYetStarted)
{
    const int32_t cases[][2] = {{0, 2}, {0, 3}, {-1, 2}, {-1, 3}};
    for (const auto& c : cases) {
        SCOPED_TRACE(testing::Message() << "target " << c[0] << " mode " << c[1]);
        PurgeRig rig;
        Engine& engine = *rig.s.engine;
        engine.PreviewZoneSample(0, 0, -1);
        ASSERT_EQ(3, engine.previewState);
        engine.PurgeSamples(c[0], false, c[1]);
        EXPECT_EQ(1, engine.previewState);
        engine.EndPreview();
        EXPECT_EQ(0, engine.previewState);
        EXPECT_EQ(nullptr, engine.preview.sample);
        EXPECT_TRUE(rig.s.Play({}, 1024).left == std::vector<float>(1024, 0.0f));
    }
}

// A purge that holds the whole engine for a shared sample changes that
// sample for every instrument that plays it: an instrument outside the
// purge's scope whose group analyses the sample (grains for the time-stretch
// modes, slices for the slicing one) must have the analysis again once the
// sample is loaded anew, as the purged scope's own groups do.
TEST(SamplePurge, AReloadedSharedSampleIsAnalysedForEveryInstrumentThatPlaysIt)
{
    struct Case {
        const char* name;
        int32_t otherAddress;
        int32_t target;
        bool single;
        int32_t mode;
    } cases[] = {
        {"another slot, time-stretch grains", 128, 0, false, PlaybackTimeMachine},
        {"another slot, tone grains", 128, 0, false, PlaybackToneMachine},
        {"another slot, slices", 128, 0, false, PlaybackTimeMachine2},
        {"another program of the purged instrument's slot", 1, 0, true, PlaybackTimeMachine},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        SoundingEngine s;
        Sample* shared = s.LoadSample(1, 20000, PurgeTone);
        s.AddZone(shared, 0, 59, 30);
        s.engine->samplePool.Release(shared, false);
        Instrument* other = AddInstrument(*s.engine, c.otherAddress);
        ASSERT_NE(other, nullptr);
        other->EnsureGroup();
        other->GetGroup(0)->channelCount = 2;
        other->GetGroup(0)->playbackMode.type = c.mode;
        Zone* zone = other->GetZone(other->AddZone(0));
        zone->sample = s.engine->samplePool.AddReference(shared);
        other->PrepareGroupAnalysis(0);
        other->PrepareGroupSlices(0, false);
        ASSERT_TRUE(other->IsGroupAnalysisReady(0) && other->AreGroupSlicesReady(0));

        s.engine->PurgeSamples(c.target, c.single, 2);
        ASSERT_TRUE(shared->IsPurged());
        s.engine->PurgeSamples(c.target, c.single, 3);
        ASSERT_FALSE(shared->IsPurged());
        EXPECT_TRUE(other->IsGroupAnalysisReady(0)) << "grains of the reloaded sample";
        EXPECT_TRUE(other->AreGroupSlicesReady(0)) << "slices of the reloaded sample";
        EXPECT_EQ(0, s.engine->GetSuspendState());
    }
}

// A preview that plays, or whose stop is requested, may play the sample a
// purge changes: the purge holds the whole engine, which ends the preview
// voice first; the preview is then over (state 1) and gives its sample back
// as any ended preview does. No voice reads the sample while it changes.
TEST(SamplePurge, APlayingOrStoppingPreviewEndsBeforeThePurge)
{
    const struct {
        const char* name;
        bool stopRequested;
        int32_t target;
        int32_t mode;
    } cases[] = {
        {"playing, slot purge", false, 0, 2},
        {"playing, whole rack purge", false, -1, 2},
        {"stop requested, slot purge", true, 0, 2},
        {"playing, slot reload", false, 0, 3},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        PurgeRig rig;
        Engine& engine = *rig.s.engine;
        engine.PreviewZoneSample(0, 1, -1);
        rig.s.Play({}, 256);
        ASSERT_EQ(2, engine.previewState);
        ASSERT_EQ(1, engine.voicePool.GetCount());
        if (c.stopRequested) {
            ASSERT_EQ(4, engine.RequestPreviewStop());
        }
        engine.PurgeSamples(c.target, false, c.mode);
        EXPECT_EQ(rig.States(), c.mode == 2 ? "pppp" : "LLLL");
        EXPECT_EQ(1, engine.previewState);
        EXPECT_TRUE(engine.voicePool.IsEmpty());
        EXPECT_EQ(0, engine.GetSuspendState());
        EXPECT_EQ(0, engine.rack.GetSlot(0)->suspendCount);
        engine.EndPreview();
        EXPECT_EQ(0, engine.previewState);
        EXPECT_EQ(nullptr, engine.preview.sample);
        EXPECT_TRUE(rig.s.Play({}, 1024).left == std::vector<float>(1024, 0.0f));
    }
}

TEST(SampleReload, ReachesTheZonesOfItsGroupOrOfTheSelectedGroups)
{
    struct Case {
        const char* name;
        int32_t group;
        bool selectedOnly;
        const char* reloaded;
    } cases[] = {
        {"every group", -1, false, "yyyy"},
        {"group 2 only", 2, false, "nnyn"},
        {"the selected groups, whatever the index", 2, true, "ynny"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        SoundingEngine s;
        std::vector<Zone*> zones;
        for (int32_t g = 0; g < 4; ++g) {
            if (g > 0)
                s.instrument->AddGroup(-1);
            s.instrument->GetGroup(g)->channelCount = 2;
            s.instrument->GetGroup(g)->selectedForEdit = g == 0 || g == 3;
            Sample* sample = s.LoadSample(1, 500, PurgeTone);
            zones.push_back(s.AddZone(sample, g * 10, g * 10 + 9, g * 10, g));
            s.engine->samplePool.Release(sample, false);
            sample->playedMark = 1;
            sample->isVolatile = 1;
        }
        EXPECT_EQ(s.engine->ReloadSamplesWithProgress(0, c.group, c.selectedOnly, false, false), 0);
        std::string reloaded;
        for (Zone* zone : zones) {
            ASSERT_NE(zone->sample, nullptr);
            reloaded += zone->sample->playedMark == 0 ? 'y' : 'n';
            EXPECT_EQ(zone->sample->isVolatile, 1);
        }
        EXPECT_EQ(reloaded, c.reloaded);
        EXPECT_EQ(s.instrument->GetZoneCount(), 4);
    }
}

TEST(SampleReload, KeepsPositionsOfASampleConvertedOnLoad)
{
    SoundingEngine s(44100);
    // 48 kHz data converted to the engine's rate keeps file frames per
    // loaded frame; the reload gives the zone the same positions again.
    Sample* sample = s.LoadSample(1, 4800, PurgeTone, 48000);
    Zone* zone = s.AddZone(sample, 0, 127, 60);
    s.engine->samplePool.Release(sample, false);
    zone->sampleStart = 1000;
    zone->loops[0].loopStart = 2000;
    zone->loops[0].loopLength = 500;
    ASSERT_NE(sample->fileFramesPerStoredFrame, 1.0);
    const int32_t start = zone->sampleStart, loopStart = zone->loops[0].loopStart,
                  loopLength = zone->loops[0].loopLength;
    // A purged sample that a note hit lit the slot; the sample read again
    // puts the light out.
    s.engine->rack.GetSlot(0)->activity = SlotActivityPurgedSample;
    s.engine->ReloadSamplesWithProgress(0, -1, false, true, false);
    EXPECT_EQ(s.engine->TakeSlotMidiActivity(0), 0);
    EXPECT_EQ(zone->sampleStart, start);
    EXPECT_EQ(zone->loops[0].loopStart, loopStart);
    EXPECT_EQ(zone->loops[0].loopLength, loopLength);
}

TEST(SampleReload, AStoppedReloadRemovesTheZonesLeftWithoutSample)
{
    SoundingEngine s;
    AttachedPurgeRecorder editor(*s.engine);
    std::vector<Sample*> samples;
    for (int32_t i = 0; i < 5; ++i) {
        samples.push_back(s.LoadSample(1, 500, PurgeTone));
        s.AddZone(samples.back(), i * 10, i * 10 + 9, i * 10)->rootKey = int16_t(i);
        s.engine->samplePool.Release(samples.back(), false);
    }
    // The third file no longer reads as a sample; nobody answers the
    // question whether to go on, so loading stops there.
    const std::string third = s.folder + "/sample2.wav";
    std::ofstream(third, std::ios::binary | std::ios::trunc) << "RIFF\x04\0\0\0WAVEjunk";
    s.instrument->masterZoneIdx = 3;
    s.engine->ReloadSamplesWithProgress(0, -1, false, false, false);
    ASSERT_EQ(s.instrument->GetZoneCount(), 2);
    EXPECT_EQ(s.instrument->GetZone(0)->rootKey, 0);
    EXPECT_EQ(s.instrument->GetZone(1)->rootKey, 1);
    EXPECT_EQ(s.instrument->masterZoneIdx, -1);
    EXPECT_EQ(editor.gui.windows, 1);
    EXPECT_EQ(editor.gui.titles, std::vector<std::string>{"reloading samples"});
    EXPECT_EQ(editor.gui.meterTexts,
              (std::vector<std::string>{"reloading sample 1 / 5", "reloading sample 2 / 5", "reloading sample 3 / 5"}));
    EXPECT_EQ(editor.gui.statusTexts.back(), "sample2.wav");
    // The removed zones' keys hold no zone any more; the kept ones play.
    for (int32_t key : {20, 30, 40}) {
        const int32_t* zones = s.instrument->GetKeyZones(key);
        EXPECT_TRUE(zones == nullptr || zones[0] == -1) << "key " << key;
    }
    ASSERT_NE(s.instrument->GetKeyZones(10), nullptr);
    EXPECT_EQ(s.instrument->GetKeyZones(10)[0], 1);
}

namespace {

// A zone's positions: start, end offset, loop 0's start and length, its
// first slice.
struct ZonePlaces {
    int32_t start, end, loopStart, loopLength, slice;
    bool operator==(const ZonePlaces&) const = default;
};

std::ostream& operator<<(std::ostream& out, const ZonePlaces& p)
{
    return out << p.start << ' ' << p.end << ' ' << p.loopStart << '+' << p.loopLength << " slice " << p.slice;
}

// In the frames the zone plays them in.
ZonePlaces Played(const Zone& zone)
{
    return {zone.sampleStart, zone.sampleEnd, zone.loops[0].loopStart, zone.loops[0].loopLength,
            zone.slices.markers.GetPosition(0)};
}

// In the file's frames, as a save writes them.
ZonePlaces Saved(const Zone& zone)
{
    const ZonePlaces p = Played(zone);
    return {zone.FilePosition(p.start), zone.FilePosition(p.end), zone.FilePosition(p.loopStart),
            zone.FilePosition(p.loopLength), zone.FilePosition(p.slice)};
}

void Place(Zone& zone, const ZonePlaces& p)
{
    zone.sampleStart = zone.playStart = p.start;
    zone.sampleEnd = p.end;
    zone.loops[0].mode = SampleLoopUntilEnd;
    zone.loops[0].loopStart = p.loopStart;
    zone.loops[0].loopLength = p.loopLength;
    ASSERT_TRUE(zone.slices.markers.Reset(1, zone.sample->frameCount));
    zone.slices.markers.SetSlicePosition(0, p.slice);
}

} // namespace

// A sample converted to the engine's rate on loading: the Purge menu drops
// and loads its data in place, and its zone keeps what a save writes of it
// (file frames) and, once its data is back, what it plays. A zone loaded
// purged holds its positions in its file's frames; the data loaded in place
// puts them in its own frames, as loading the patch with its data would
// have. Rates: half the engine's, just below it (frames that no file frame
// names), above it.
TEST(SamplePurge, ZonePositionsStayTrueToTheFileAcrossPurgesAndLoadsInPlace)
{
    struct Case {
        const char* what;
        int32_t fileRate, engineRate;
        bool loadedPurged;
        std::vector<int32_t> modes;
        // The sample is loaded purged for a second zone of the slot, a
        // zone of another slot and one of the output section too; the
        // reload is the slot's own.
        bool shared = false;
    } cases[] = {
        {"purge all, then a save", 22050, 44100, false, {2}},
        {"purge all, reload all", 22050, 44100, false, {2, 3}},
        {"purge all, reload all, below the engine's rate", 44100, 48000, false, {2, 3}},
        {"purge, reload, purge, reload, above the engine's rate", 48000, 44100, false, {2, 3, 2, 3}},
        {"update purges the unplayed sample", 44100, 48000, false, {1}},
        {"loaded purged, reload all", 22050, 44100, true, {3}},
        {"loaded purged, reload all, below the engine's rate", 44100, 48000, true, {3}},
        {"loaded purged, reload all, purge all", 48000, 44100, true, {3, 2}},
        {"loaded purged for zones of three slots, the slot's reload all", 22050, 44100, true, {3}, true},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        SoundingEngine s(c.engineRate);
        Sample* sample = s.LoadSample(1, 4000, PurgeTone, c.fileRate);
        Zone* zone = nullptr;
        std::vector<Zone*> sharers;
        if (c.loadedPurged) {
            const Path file = sample->filePath;
            s.engine->samplePool.Release(sample, true);
            const int32_t z = s.instrument->AddZone(0);
            ASSERT_EQ(ZoneSampleLoaded, s.engine->LoadZoneSample(0, z, file, Path(), true, true, false));
            zone = s.instrument->GetZone(z);
            ASSERT_TRUE(zone->sample->IsPurged());
            Place(*zone, {201, -151, 501, 301, 351});
            if (c.shared) {
                constexpr int32_t outputSection = InstrumentRack::OutputSectionSlot * InstrumentRack::ProgramCount;
                AddInstrument(*s.engine, 128)->EnsureGroup();
                s.engine->rack.CreateInstrument(outputSection, true);
                s.engine->rack.GetInstrument(outputSection)->EnsureGroup();
                for (int32_t address : {0, 128, outputSection}) {
                    Instrument& holder = *s.engine->rack.GetInstrument(address);
                    const int32_t other = holder.AddZone(0);
                    ASSERT_EQ(ZoneSampleLoaded,
                              s.engine->LoadZoneSample(address, other, file, Path(), true, true, false));
                    ASSERT_EQ(holder.GetZone(other)->sample, zone->sample) << "one sample for every zone";
                    Place(*holder.GetZone(other), {201, -151, 501, 301, 351});
                    sharers.push_back(holder.GetZone(other));
                }
            }
        } else {
            zone = s.AddZone(sample, 0, 127, 60);
            s.engine->samplePool.Release(sample, false);
            ASSERT_NE(sample->fileFramesPerStoredFrame, 1.0);
            // Below the engine's rate, a start that no file frame names:
            // through the file's frames and back it would come back moved.
            int32_t start = 400;
            if (c.fileRate < c.engineRate) {
                while (start < 500 && zone->StoredPosition(zone->FilePosition(start)) == start)
                    ++start;
                ASSERT_LT(start, 500);
            }
            Place(*zone, {start, -301, 1001, 517, 777});
        }
        ZonePlaces saved = Saved(*zone);
        ZonePlaces played = Played(*zone);
        for (int32_t mode : c.modes) {
            SCOPED_TRACE(testing::Message() << "mode " << mode);
            const bool wasPurged = zone->sample->IsPurged();
            s.engine->PurgeSamples(0, false, mode);
            ASSERT_EQ(zone->sample->IsPurged(), mode != 3);
            if (wasPurged && c.loadedPurged) {
                // The file's positions scaled as a load with the data
                // scales them; from here on they are the zone's own.
                const auto stored = [&](int32_t p) { return zone->StoredPosition(p); };
                EXPECT_EQ(Played(*zone), (ZonePlaces{stored(saved.start), stored(saved.end),
                                                     stored(saved.loopStart), stored(saved.loopLength),
                                                     stored(saved.slice)}));
                for (const Zone* sharer : sharers) {
                    EXPECT_EQ(Played(*sharer), Played(*zone)) << "every zone of the sample";
                    EXPECT_EQ(Saved(*sharer), saved);
                }
                saved = Saved(*zone);
                played = Played(*zone);
                continue;
            }
            EXPECT_EQ(Saved(*zone), saved);
            EXPECT_EQ(Played(*zone), played);
        }
    }
}

// A converted sample's file loops are in its data's frames, as its zones'
// loops are: after a purge, the file's loops applied to the zone name the
// file frames the file gives, and once the data is back, the same frames.
// Its mark to be saved again stays through both.
TEST(SamplePurge, APurgedConvertedSampleKeepsItsFileLoopsInItsZonesTerms)
{
    const struct Case {
        int32_t fileRate, engineRate;
    } cases[] = {{22050, 44100}, {48000, 44100}};
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::Message() << c.fileRate << " in " << c.engineRate);
        SoundingEngine s(c.engineRate);
        // A file with a loop of its own, at 1000 + 1000 of its frames.
        Sample source;
        source.sampleRate = c.fileRate;
        ASSERT_EQ(0, source.AllocateData(SampleFormatInt16, 1, 4000));
        SampleLoop loops[Sample::FileLoopCount];
        for (SampleLoop& loop : loops)
            loop.SetDefaults();
        loops[0].mode = SampleLoopUntilEnd;
        loops[0].loopStart = 1000;
        loops[0].loopLength = 1000;
        const Path file = NativePath(s.folder + "/looped.wav");
        ASSERT_EQ(0, source.WriteWav(file, 16, loops, false));
        const int32_t z = s.instrument->AddZone(0);
        ASSERT_EQ(ZoneSampleLoaded, s.engine->LoadZoneSample(0, z, file, Path(), false, true, false));
        Zone& zone = *s.instrument->GetZone(z);
        ASSERT_NE(zone.sample->fileFramesPerStoredFrame, 1.0);
        // Marked to be saved again, as a failed re-save leaves it: the
        // purge and the reload keep the mark.
        zone.sample->isVolatile = 1;
        for (int32_t mode : {2, 3}) {
            SCOPED_TRACE(testing::Message() << "mode " << mode);
            s.engine->PurgeSamples(0, false, mode);
            ASSERT_EQ(zone.sample->IsPurged(), mode == 2);
            EXPECT_EQ(zone.sample->isVolatile, 1);
            s.engine->ApplySampleFileLoops(0, 0);
            EXPECT_EQ(zone.FilePosition(zone.loops[0].loopStart), 1000);
            EXPECT_EQ(zone.FilePosition(zone.loops[0].loopLength), 1000);
        }
    }
}

// The file got shorter between the purge and the reload, at the engine's
// rate: the zone's start and loop are held inside the data loaded again, as
// a load holds them, and a voice reads no frame past it.
TEST(SamplePurge, AReloadInPlaceHoldsTheZoneInsideAFileThatGotShorter)
{
    SoundingEngine s(44100);
    Sample* sample = s.LoadSample(1, 4000, PurgeTone);
    Zone* zone = s.AddZone(sample, 0, 127, 60);
    s.engine->samplePool.Release(sample, false);
    ASSERT_EQ(sample->fileFramesPerStoredFrame, 1.0);
    Place(*zone, {3000, 0, 3000, 900, 3000});
    s.engine->PurgeSamples(0, false, 2);
    ASSERT_TRUE(sample->IsPurged());
    Sample* shorter = s.LoadSample(1, 1000, PurgeTone);
    std::filesystem::copy_file(shorter->filePath.ToNativeText(), sample->filePath.ToNativeText(),
                               std::filesystem::copy_options::overwrite_existing);
    s.engine->PurgeSamples(0, false, 3);
    ASSERT_FALSE(sample->IsPurged());
    ASSERT_EQ(sample->frameCount, 1000);
    EXPECT_LT(zone->sampleStart, sample->frameCount);
    EXPECT_LE(int64_t(zone->loops[0].loopStart) + zone->loops[0].loopLength, sample->frameCount);
}

// A purge or a load in place whose file does not load (gone, or no longer
// a sample) leaves the sample purged, of its file and in its terms: the
// zone is saved with its file and positions, and once the file is back a
// reload plays it as before.
TEST(SamplePurge, ALoadInPlaceThatFailsLeavesTheZoneItsFilePurged)
{
    struct Case {
        const char* what;
        bool purgedFirst;
        bool junk;
        int32_t mode;
    } cases[] = {
        {"purge all, the file gone", false, false, 2},
        {"update purges, the file gone", false, false, 1},
        {"reload all, the file gone", true, false, 3},
        {"reload all, the file no longer a sample", true, true, 3},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        SoundingEngine s(44100);
        Sample* sample = s.LoadSample(1, 4000, PurgeTone, 22050);
        Zone* zone = s.AddZone(sample, 0, 127, 60);
        s.engine->samplePool.Release(sample, false);
        Place(*zone, {401, -301, 1001, 517, 777});
        const ZonePlaces saved = Saved(*zone);
        const ZonePlaces played = Played(*zone);
        const Path file = sample->filePath;
        const int32_t channels = sample->channelCount;
        const std::string native = file.ToNativeText();
        if (c.purgedFirst)
            s.engine->PurgeSamples(0, false, 2);
        const std::string kept = native + ".kept";
        std::filesystem::rename(native, kept);
        if (c.junk)
            std::ofstream(native, std::ios::binary | std::ios::trunc) << std::string("RIFF\x04\0\0\0WAVEjunk", 16);
        s.engine->PurgeSamples(0, false, c.mode);
        ASSERT_EQ(zone->sample, sample);
        EXPECT_TRUE(sample->filePath.Equals(file));
        EXPECT_TRUE(sample->IsPurged());
        EXPECT_FALSE(sample->HasData());
        EXPECT_EQ(sample->channelCount, channels);
        EXPECT_EQ(Saved(*zone), saved);
        EXPECT_EQ(s.engine->GetSuspendState(), 0);

        std::filesystem::remove(native);
        std::filesystem::rename(kept, native);
        s.engine->PurgeSamples(0, false, 3);
        EXPECT_FALSE(sample->IsPurged());
        EXPECT_TRUE(sample->HasData());
        EXPECT_EQ(Played(*zone), played);
    }
}

TEST(SamplePreview, AStopIsRequestedOnlyOfAPlayingPreview)
{
    const int32_t cases[][2] = {{0, 0}, {1, 1}, {2, 4}, {3, 3}, {4, 4}};
    for (const auto& c : cases) {
        SCOPED_TRACE(c[0]);
        SoundingEngine s;
        s.engine->previewState = c[0];
        EXPECT_EQ(s.engine->RequestPreviewStop(), c[1]);
        EXPECT_EQ(s.engine->previewState, c[1]);
    }
}
