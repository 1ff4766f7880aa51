/*
 * Checks how an instrument prepares the sample analysis its groups need: slices, grains, zero
 * crossings and loops snapped to slices. The fixture writes one WAV file, loads samples from it
 * and hangs them on zones, and the playback mode or the offset options of each group then decide
 * which analysis applies. Results are stored in the sample, so zones sharing it share them, while
 * snapped loops are stored in the zone. Several tests move a marker by hand and look for it
 * afterwards to tell whether the analysis ran again.
 */
#include "gp/src/Screen/CursorScope.h"
#include "engine/model/Group.h"
#include "engine/model/Instrument.h"
#include "engine/kernels/ModelAllocation.h"
#include "engine/model/Zone.h"
#include "tests/engine/AnalysisSamples.h"
#include "tests/engine/FakeEngine.h"
#include "tests/gp/Common/ScratchFolder.h"

#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <vector>

namespace {

struct InstrumentDeleter {
    void operator()(Instrument* i) const { DeleteModelObject(i); }
};

// Keeps the cursor kinds in the order they were shown, so a test can check both that the wait
// cursor came up and that the arrow followed it.
class RecordingCursor final : public CursorPresenter {
public:
    void ShowCursor(int32_t kind) override { shown.push_back(kind); }
    std::vector<int32_t> shown;
};

// A small instrument whose groups play in the given modes, each with two
// zones on samples loaded through the readers, plus one purged sample in
// every group.
class InstrumentAnalysisTest : public ::testing::Test {
protected:
    // The three noise bursts in otherwise silent audio give the slicing clear onsets to find. The
    // file has 30000 frames, which the grain test relies on.
    void SetUp() override
    {
        std::string file = folder / "instrument_drums.wav";
        WriteAnalysisWav(file, 44100,
                         "rng = np.random.default_rng(1)\n"
                         "x = np.zeros((30000, 2))\n"
                         "for at in (2000, 9000, 21000):\n"
                         "    x[at:at + 4000] = 0.5 * rng.standard_normal((4000, 2)) * np.exp(-np.arange(4000) / 800)[:, None]\n");
        path = file;
        instrument.reset(NewModelObject<Instrument>());
        ASSERT_NE(instrument, nullptr);
        instrument->SetEngine(&engine);
        SetCursorPresenter(&cursor);
    }
    // The presenter is a member of the fixture, so it has to be withdrawn before it dies. The
    // samples are declared after the instrument and are therefore destroyed first, which is why
    // the instrument is cleared here, while its zones still point to live samples.
    void TearDown() override
    {
        SetCursorPresenter(nullptr);
        instrument->Clear();
    }

    // The vector owns the samples through pointers, so the raw pointer returned stays valid when
    // later samples make the vector grow. A purged sample still has to load with success; it
    // merely has no data to analyse.
    Sample* NewSample(bool purged = false)
    {
        samples.push_back(std::make_unique<Sample>());
        Sample* sample = samples.back().get();
        EXPECT_EQ(sample->Load(NativePath(path), 0, purged, 0), SampleLoadOk);
        sample->targetRate = 44100;
        return sample;
    }

    int32_t AddGroup(int32_t mode)
    {
        int32_t g = instrument->AddGroup(-1);
        EXPECT_GE(g, 0);
        instrument->GetGroup(g)->playbackMode.type = mode;
        return g;
    }

    // The sample may be null, which gives a zone that the analysis has to pass over.
    Zone* AddZone(int32_t g, Sample* sample)
    {
        int32_t z = instrument->AddZone(g);
        EXPECT_GE(z, 0);
        Zone* zone = instrument->GetZone(z);
        zone->sample = sample;
        return zone;
    }

    // The test's own folder: ctest runs tests side by side.
    ScratchFolder folder;
    FakeEngine engine;
    RecordingCursor cursor;
    std::string path;
    std::unique_ptr<Instrument, InstrumentDeleter> instrument;
    std::vector<std::unique_ptr<Sample>> samples;
};

TEST_F(InstrumentAnalysisTest, SliceGroupsAreSlicedOnce)
{
    int32_t g = AddGroup(PlaybackTimeMachine2);
    instrument->GetGroup(g)->playbackMode.analysisGrainSize = 2;
    int32_t other = AddGroup(PlaybackSampler);
    Sample* shared = NewSample();
    Sample* purged = NewSample(true);
    Sample* elsewhere = NewSample();
    // Two zones on one sample, a purged sample and a zone without any: the group must cope with
    // each of them in a single pass.
    AddZone(g, shared);
    AddZone(g, shared);
    AddZone(g, purged);
    AddZone(g, nullptr);
    AddZone(other, elsewhere);

    EXPECT_EQ(instrument->AreGroupSlicesReady(g), 0);
    instrument->PrepareGroupSlices(g, false);
    // One wait and one arrow for the whole group, not a pair for each zone or sample.
    EXPECT_EQ(cursor.shown, (std::vector<int32_t>{CursorWait, CursorArrow}));
    EXPECT_EQ(instrument->AreGroupSlicesReady(g), 1) << "the purged sample is not waited for";
    EXPECT_TRUE(shared->slices.markers.Exists());
    EXPECT_EQ(shared->slices.resolution, 2);
    EXPECT_EQ(shared->slices.rate, 44100.0);
    EXPECT_GT(shared->slices.markers.GetCount(), 10);
    EXPECT_FALSE(purged->slices.markers.Exists());
    EXPECT_FALSE(elsewhere->slices.markers.Exists()) << "other groups are left alone";

    // Forcing with the same code finds the slices current; a new code
    // recomputes them.
    shared->slices.markers.SetSlicePosition(1, 5);
    // The marker moved to 5 would be overwritten by a new analysis, so finding it again shows that
    // none ran.
    instrument->PrepareGroupSlices(g, true);
    EXPECT_EQ(shared->slices.markers.GetPosition(1), 5);
    // The stored resolution is 2, so asking for 4 makes the slices out of date.
    instrument->GetGroup(g)->playbackMode.analysisGrainSize = 4;
    instrument->PrepareGroupSlices(g, true);
    EXPECT_NE(shared->slices.markers.GetPosition(1), 5);
    EXPECT_EQ(shared->slices.resolution, 4);

    // Other modes and indexes outside the list: nothing shown, ready.
    cursor.shown.clear();
    // There are just two groups, so 7 lies past the end. The last of the three calls asks for
    // grains in a group whose mode works with slices, which does nothing either.
    instrument->PrepareGroupSlices(other, true);
    instrument->PrepareGroupSlices(7, true);
    instrument->PrepareGroupAnalysis(g);
    EXPECT_TRUE(cursor.shown.empty());
    EXPECT_FALSE(elsewhere->slices.markers.Exists());
    EXPECT_EQ(instrument->AreGroupSlicesReady(other), 1);
    EXPECT_EQ(instrument->AreGroupSlicesReady(-1), 1);
    EXPECT_EQ(instrument->IsGroupAnalysisReady(g), 1);
}

TEST_F(InstrumentAnalysisTest, TimeStretchGroupsGetGrains)
{
    for (int32_t mode : {PlaybackToneMachine, PlaybackTimeMachine}) {
        int32_t g = AddGroup(mode);
        Sample* sample = NewSample();
        Sample* purged = NewSample(true);
        AddZone(g, sample);
        AddZone(g, purged);
        EXPECT_EQ(instrument->IsGroupAnalysisReady(g), 0) << mode;
        // The cursor record is shared by both rounds of the loop, so the first round's pair has to
        // go before the second is compared.
        cursor.shown.clear();
        instrument->PrepareGroupAnalysis(g);
        EXPECT_EQ(cursor.shown, (std::vector<int32_t>{CursorWait, CursorArrow}));
        EXPECT_EQ(instrument->IsGroupAnalysisReady(g), 1);
        EXPECT_TRUE(sample->grains.markers.Exists());
        // The last grain marker stands at the end of the sample, frame 30000, so the grains cover
        // its full length.
        EXPECT_EQ(sample->grains.markers.GetPosition(sample->grains.markers.GetCount() - 1), 30000);
        EXPECT_FALSE(purged->grains.markers.Exists());
        EXPECT_EQ(instrument->AreGroupSlicesReady(g), 1);

        // Existing grains stay.
        sample->grains.markers.SetSlicePosition(1, 3);
        instrument->PrepareGroupAnalysis(g);
        EXPECT_EQ(sample->grains.markers.GetPosition(1), 3);
    }
}

TEST_F(InstrumentAnalysisTest, OffsetsSnapOnlyWhereCrossingsExist)
{
    int32_t snapping = AddGroup(PlaybackSampler);
    instrument->GetGroup(snapping)->playPosOffset.snapToZero = 1;
    instrument->GetGroup(snapping)->loopOffset.snapToZero = 1;
    int32_t purgedGroup = AddGroup(PlaybackSampler);
    instrument->GetGroup(purgedGroup)->playPosOffset.snapToZero = 1;
    int32_t plain = AddGroup(PlaybackSampler);
    Sample* sample = NewSample();
    Sample* purged = NewSample(true);
    Sample* unused = NewSample();
    AddZone(snapping, sample);
    AddZone(purgedGroup, purged);
    AddZone(plain, unused);

    // The call works in both directions: it analyses samples for groups that ask for snapping, and
    // it switches the option off in a group whose samples have no data to find crossings in.
    instrument->PrepareGroupOffsets();
    EXPECT_EQ(instrument->GetGroup(snapping)->playPosOffset.snapToZero, 1);
    EXPECT_EQ(instrument->GetGroup(snapping)->loopOffset.snapToZero, 1);
    EXPECT_TRUE(sample->zeroCrossings.markers.Exists());
    EXPECT_GT(sample->zeroCrossings.markers.GetCount(), 100);
    EXPECT_EQ(instrument->GetGroup(purgedGroup)->playPosOffset.snapToZero, 0) << "no data, no snapping";
    EXPECT_FALSE(unused->zeroCrossings.markers.Exists()) << "no option, no analysis";
}

TEST_F(InstrumentAnalysisTest, SliceMachineGroupsSnapTheirZonesLoops)
{
    int32_t g = AddGroup(PlaybackSliceMachine);
    int32_t other = AddGroup(PlaybackSampler);
    Sample* sample = NewSample();
    Zone* sliced = AddZone(g, sample);
    Zone* unsliced = AddZone(g, sample);
    Zone* elsewhere = AddZone(other, sample);
    for (Zone* zone : {sliced, unsliced, elsewhere}) {
        zone->loops[0].mode = SampleLoopUntilEnd;
        zone->loops[0].loopStart = 120;
        zone->loops[0].loopLength = 260;
    }
    // The zone in the other group gets slices too, so that only its group's mode can be what keeps
    // its loop from moving.
    for (Zone* zone : {sliced, elsewhere}) {
        ASSERT_TRUE(zone->slices.markers.Reset(4, 30000));
        const int32_t positions[] = {0, 100, 200, 400};
        for (int32_t k = 0; k < 4; ++k)
            zone->slices.markers.SetSlicePosition(k, positions[k]);
    }
    // The loop runs from 120 to 380. Its start goes to the marker at 100 and its end to the one at
    // 400, which gives a length of 300. That spans the slices 100 to 200 and 200 to 400, hence the
    // slice loop length of 2. Group 99 does not exist and changes nothing.
    instrument->SnapGroupLoopsToSlices(g);
    instrument->SnapGroupLoopsToSlices(99);
    EXPECT_EQ(sliced->loops[0].loopStart, 100);
    EXPECT_EQ(sliced->loops[0].loopLength, 300);
    EXPECT_EQ(sliced->slices.loops[0].loopLength, 2);
    EXPECT_EQ(unsliced->loops[0].loopStart, 120) << "no slices, no snapping";
    EXPECT_EQ(elsewhere->loops[0].loopStart, 120) << "other modes are left alone";
}

} // namespace
