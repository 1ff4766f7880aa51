// The editor's sample work all at once while a stand-in audio thread plays
// notes on the very zones it changes: slices added, removed and toggled on
// a sliced zone, loop ends moved, DC removed, every sample purged and
// reloaded and the instrument's samples loaded anew, previews of a file and
// of zones started and stopped; the purge and reload jobs also on the
// progress window's thread. Every store must reach the audio thread
// under the engine lock or with the engine or the slot suspended (the
// sanitizers see the races), and no voice may read outside its sample.
#include "tests/engine/SoundingEngine.h"
#include "tests/engine/StandInAudioThread.h"

#include "engine/model/GroupSettings.h"
#include "engine/core/GuiServices.h"
#include "engine/core/ProgressReporter.h"

#include <gtest/gtest.h>

#include <cmath>
#include <thread>

TEST(SampleEditThreads, SlicesLoopsPurgesAndPreviewsWhileVoicesPlayThoseZones)
{
    SoundingEngine s;
    Engine& engine = *s.engine;
    const auto tone = [](int32_t f, int32_t c) { return 0.1f + 0.4f * float(std::sin(f * 0.03 + c)); };
    const auto hits = [](int32_t f, int32_t) {
        return float(0.6 * std::exp(-(f % 6000) / 800.0) * std::sin(f * 0.07));
    };
    // Group 0 plays one looped sample on two zones below key 60; group 1,
    // a copy, plays a sliced zone above.
    Sample* shared = s.LoadSample(2, 20000, tone);
    shared->fileLoops[0].mode = SampleLoopUntilEnd;
    shared->fileLoops[0].loopStart = 2000;
    shared->fileLoops[0].loopLength = 6000;
    Zone* low = s.AddZone(shared, 0, 44, 40);
    s.AddZone(shared, 45, 59, 50);
    SoundingEngine::SetLoop(*low, 0, 1000, 3000);
    ASSERT_EQ(engine.AddGroup(0, 0), 1);
    Group& sliced = *s.instrument->GetGroup(1);
    sliced.channelCount = 2;
    sliced.ResetOutputRouting();
    sliced.playbackMode.type = PlaybackSliceMachine;
    sliced.playbackMode.speed = 1.0f;
    sliced.RebuildDspObjects(true);
    s.AddZone(s.LoadSample(1, 60000, hits), 60, 127, 60, 1);
    constexpr int32_t SlicedZone = 2;
    ASSERT_EQ(engine.DetectZoneSlices(0, SlicedZone, 0.6f, false), 1);
    const Path previewed = s.LoadSample(2, 3000, tone)->filePath;

    {
        StandInAudioThread audio(engine, {30, 90, 5, 0, false});
        for (int32_t round = 0; round < 12; ++round) {
            for (int32_t k = 1; k < 4; ++k)
                engine.AddZoneSlice(0, SlicedZone, 1500 * k + 97 * round);
            engine.ToggleZoneSliceFlag(0, SlicedZone, round % 3);
            engine.RemoveZoneSlice(0, SlicedZone, 1 + round % 2);
            engine.MoveZoneLoopEnds(0, 0, round % 2 == 0 ? 300 : -300);
            if (round % 4 == 0)
                engine.RemoveZoneDcOffset(0, 0);
            engine.PreviewFile(previewed);
            audio.WaitForBlocks(2);
            engine.RequestPreviewStop();
            engine.PreviewZoneSample(0, round % 3, round % 2 == 0 ? -1 : 0);
            audio.WaitForBlocks(1);
            engine.RequestPreviewStop();
            engine.EndPreview();
            switch (round % 4) {
            case 1:
                engine.PurgeSamples(0, false, 2);
                break;
            case 2:
                engine.PurgeSamples(0, false, 3);
                break;
            case 3:
                engine.ReloadSamplesWithProgress(0, -1, false, true, false);
                break;
            default:
                break;
            }
            audio.WaitForBlocks(4);
        }
        EXPECT_GT(audio.blocks(), 48);
        EXPECT_TRUE(audio.heard());
        EXPECT_EQ(audio.outside(), 0);
    }
    EXPECT_FALSE(engine.IsSuspended());
    EXPECT_EQ(engine.rack.GetSlot(0)->suspendCount, 0);
    EXPECT_EQ(s.instrument->GetZoneCount(), 3);
    EXPECT_GT(s.instrument->GetZone(SlicedZone)->slices.markers.GetCount(), 2);
    // The last preview, which may loop endlessly, is stopped, ends and
    // gives its sample back.
    s.Play({}, 1024);
    engine.RequestPreviewStop();
    s.Play({}, 8192);
    engine.EndPreview();
    EXPECT_EQ(0, engine.previewState);
    EXPECT_EQ(nullptr, engine.preview.sample);
}

// Purges of slot 0 while slot 1 plays the sample the two slots share: the
// purge must hold slot 1's voices too, or they read the data as it is freed
// and loaded again.
TEST(SampleEditThreads, SlotPurgesWhileAnotherSlotPlaysTheSharedSample)
{
    SoundingEngine s;
    Engine& engine = *s.engine;
    const auto tone = [](int32_t f, int32_t c) { return 0.4f * float(std::sin(f * 0.02 + c)); };
    Sample* shared = s.LoadSample(2, 60000, tone);
    s.AddZone(shared, 0, 29, 20);
    Instrument* other = AddInstrument(engine, 128);
    other->volume = 1.0f;
    other->EnsureGroup();
    other->GetGroup(0)->channelCount = 2;
    other->GetGroup(0)->ResetOutputRouting();
    engine.rack.GetSlot(1)->SetOutput(0, true);
    Zone* played = other->GetZone(other->AddZone(0));
    played->sample = engine.samplePool.AddReference(shared);
    played->lowKey = 30;
    played->highKey = 127;
    played->rootKey = 60;
    played->highVelocity = 127;
    SoundingEngine::SetLoop(*played, 0, 5000, 40000);
    other->RebuildKeyMap();
    // The two zones hold the only references.
    engine.samplePool.Release(shared, false);
    {
        // Notes on MIDI channels 0 and 1: slot 1 listens on channel 1.
        StandInAudioThread audio(engine, {30, 60, 5, 0, false, 2, true});
        for (int32_t round = 0; round < 10; ++round) {
            audio.WaitForBlocks(3);
            engine.PurgeSamples(0, false, 2);
            audio.WaitForBlocks(3);
            engine.PurgeSamples(0, false, 3);
        }
        audio.WaitForBlocks(3);
        EXPECT_TRUE(audio.heard());
        EXPECT_EQ(audio.outside(), 0);
    }
    EXPECT_FALSE(engine.IsSuspended());
    EXPECT_EQ(engine.rack.GetSlot(0)->suspendCount, 0);
    EXPECT_FALSE(shared->IsPurged());
}

namespace {

// The progress window as the editor runs it: each job on a thread of its
// own while the calling thread waits for its end. Keeps the threads the
// jobs and their reports ran on.
class ThreadedProgressWindow final : public GuiServices, public ProgressReporter {
public:
    void RunWithProgress(void (*job)(ProgressReporter*, void*), void* context) override
    {
        ++windows;
        std::thread worker([&] { job(this, context); });
        worker.join();
    }

    void SetLayout(int32_t, int32_t) override { Note(); }
    void SetTitle(const char*) override { Note(); }
    void SetMeters(const float*, const char* const*, int32_t) override { Note(); }
    void AddStatusLine(const char*) override { Note(); }
    bool TakeFlag(int32_t) override { return false; }
    bool Ask(const char*) override { return false; }

    int windows = 0;
    // Reports made on the thread that opened the window.
    int reportsOnCaller = 0;
    int reports = 0;
    std::thread::id caller = std::this_thread::get_id();

private:
    void Note()
    {
        ++reports;
        if (std::this_thread::get_id() == caller)
            ++reportsOnCaller;
    }
};

} // namespace

// The purge and reload jobs run on the progress window's own thread while
// the editor's thread waits and the audio thread plays the zones they
// change: the suspension taken on the editor's thread holds the voices for
// the whole job, and no voice reads a sample as it is freed or loaded.
TEST(SampleEditThreads, ProgressJobsRunOnTheirOwnThreadWhileVoicesPlay)
{
    SoundingEngine s;
    Engine& engine = *s.engine;
    const auto tone = [](int32_t f, int32_t c) { return 0.4f * float(std::sin(f * 0.02 + c)); };
    // More than 8 MiB of data: reloading it goes to the progress window.
    Sample* large = s.LoadSample(2, 1100000, tone);
    s.AddZone(large, 0, 59, 40);
    s.engine->samplePool.Release(large, false);
    Sample* small = s.LoadSample(2, 30000, tone);
    s.AddZone(small, 60, 127, 70);
    s.engine->samplePool.Release(small, false);
    ThreadedProgressWindow window;
    engine.AttachGui(&window);
    {
        StandInAudioThread audio(engine, {30, 90, 5, 0, false});
        for (int32_t round = 0; round < 3; ++round) {
            audio.WaitForBlocks(3);
            engine.PurgeSamples(0, false, 2);
            audio.WaitForBlocks(3);
            engine.PurgeSamples(0, false, 3);
            audio.WaitForBlocks(3);
            engine.ReloadSamplesWithProgress(0, -1, false, false, false);
        }
        audio.WaitForBlocks(3);
        EXPECT_TRUE(audio.heard());
        EXPECT_EQ(audio.outside(), 0);
    }
    engine.DetachGui(false);
    EXPECT_EQ(window.windows, 6) << "each reload of everything and each reload of the instrument";
    EXPECT_GT(window.reports, 0);
    EXPECT_EQ(window.reportsOnCaller, 0);
    EXPECT_FALSE(engine.IsSuspended());
    EXPECT_EQ(engine.rack.GetSlot(0)->suspendCount, 0);
    ASSERT_EQ(s.instrument->GetZoneCount(), 2);
    for (const Zone* zone : s.instrument->zones) {
        ASSERT_NE(zone->sample, nullptr);
        EXPECT_FALSE(zone->sample->IsPurged());
    }
}
