/*
 * Checks how a zone keeps its loops and slice list in line with its sample: clamping loops to the
 * frames, marking the zone's start and end in the list, snapping loops to slices and detecting
 * slices from the sound. Zones are set up by hand and point to samples that live in the same test.
 * The helpers fill a slice list and read it back whole, so that one comparison covers order, count
 * and positions or flags. Detection builds on the other steps: it fills the list, then the zone's
 * first and last slice and the loop ends must agree with it.
 */
#include "engine/model/Zone.h"
#include "samples/core/Sample.h"
#include "tests/engine/AnalysisSamples.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <string>
#include <vector>

namespace {

// One loop before and after clamping. Start and length are in frames, and a loop that must stay
// untouched repeats its input as the expected values.
struct LoopCase {
    uint8_t mode;
    int32_t start, length;
    int32_t expectedStart, expectedLength;
};

// A clamped loop keeps at least 4 frames: a start of 1200 in 1000 frames moves to 996. The row
// with INT32_MAX makes start plus length overflow 32 bits, and the end must still be cut to frame
// 1000.
TEST(ZoneSlicing, ClampLoopsToSampleKeepsPlayingLoopsInside)
{
    Sample sample;
    sample.frameCount = 1000;
    Zone zone;
    zone.sample = &sample;
    const LoopCase cases[] = {
        {SampleLoopUntilEnd, -20, 100, 0, 100},       // start raised to 0, length kept
        {SampleLoopUntilRelease, 900, 300, 900, 100}, // end cut at the last frame
        {SampleLoopUntilEnd, 10, 990, 10, 990},       // ends exactly at the end
        {SampleLoopUntilEnd, 1200, 5, 996, 4},        // a start past the end moves to the last frames
        {SampleLoopOneShot, -20, 5000, -20, 5000},    // modes that do not loop stay
        {2, 900, 300, 900, 300},
        {0x80, 900, 300, 900, 300}, // the mode byte is read signed
        {SampleLoopUntilEnd, 500, INT32_MAX, 500, 500},
    };
    // One row for each of the eight loops, so a single call handles them together and no loop may
    // affect another.
    for (int i = 0; i < 8; ++i) {
        zone.loops[i].mode = cases[i].mode;
        zone.loops[i].loopStart = cases[i].start;
        zone.loops[i].loopLength = cases[i].length;
    }
    // Set to a looping mode with a negative start, which would be raised to 0 if the ninth record
    // were treated as a loop.
    zone.loops[8].mode = SampleLoopUntilEnd;
    zone.loops[8].loopStart = -5;
    zone.ClampLoopsToSample();
    for (int i = 0; i < 8; ++i) {
        EXPECT_EQ(zone.loops[i].loopStart, cases[i].expectedStart) << "loop " << i;
        EXPECT_EQ(zone.loops[i].loopLength, cases[i].expectedLength) << "loop " << i;
    }
    EXPECT_EQ(zone.loops[8].loopStart, -5) << "the spare record is not a loop";

    // Without a sample there is no frame count to clamp against, so even a negative start stays.
    Zone alone;
    alone.loops[0].mode = SampleLoopUntilEnd;
    alone.loops[0].loopStart = -5;
    alone.ClampLoopsToSample();
    EXPECT_EQ(alone.loops[0].loopStart, -5) << "nothing without a sample";
}

std::vector<int32_t> Positions(const SliceList& list)
{
    std::vector<int32_t> positions;
    for (int32_t k = 0; k < list.GetCount(); ++k)
        positions.push_back(list.GetPosition(k));
    return positions;
}

// The value of a slice holds its flags, and 0 is a plain slice. Comparing them next to the
// positions shows which slices alignment or detection put in or kept.
std::vector<uint32_t> Values(const SliceList& list)
{
    std::vector<uint32_t> values;
    for (int32_t k = 0; k < list.GetCount(); ++k)
        values.push_back(list.GetValue(k));
    return values;
}

// Replaces the whole list, including slices left from an earlier call. It returns void because the
// fatal assertion needs that.
void SetSlices(Zone& zone, const std::vector<int32_t>& positions, int32_t frames)
{
    ASSERT_TRUE(zone.slices.markers.Reset(int32_t(positions.size()), frames));
    for (size_t k = 0; k < positions.size(); ++k)
        zone.slices.markers.SetSlicePosition(int32_t(k), positions[k]);
}

// The zone's start and end must each be a slice of the list. Where none lies there, one is
// inserted with the boundary flag, and the next alignment takes out the flagged ones before it
// adds new ones. The start and end index then name the slices at the zone's limits.
TEST(ZoneSlicing, AlignmentReplacesTheBoundarySlices)
{
    Sample sample;
    sample.frameCount = 2000;
    Zone zone;
    zone.sample = &sample;
    zone.AlignSlicesToSampleStart();
    EXPECT_FALSE(zone.slices.markers.Exists()) << "no list, nothing inserted";

    SetSlices(zone, {0, 500, 1000, 2000}, 2000);
    // No slice lies at 250, so one is inserted as index 1 and pushes the others up. The end at
    // 2000 already has a slice, which gets no flag but moves to index 4.
    zone.sampleStart = 250;
    zone.AlignSlicesToSampleStart();
    EXPECT_EQ(Positions(zone.slices.markers), (std::vector<int32_t>{0, 250, 500, 1000, 2000}));
    EXPECT_EQ(Values(zone.slices.markers), (std::vector<uint32_t>{0, SliceBoundary, 0, 0, 0}));
    EXPECT_EQ(zone.slices.startSlice, 1);
    EXPECT_EQ(zone.slices.endSlice, 4);

    // The boundary at 250 goes and one at 600 comes in. The plain slice at 500 stays although it
    // now lies before the zone's start.
    zone.sampleStart = 600;
    zone.AlignSlicesToSampleStart();
    EXPECT_EQ(Positions(zone.slices.markers), (std::vector<int32_t>{0, 500, 600, 1000, 2000}));
    EXPECT_EQ(Values(zone.slices.markers), (std::vector<uint32_t>{0, 0, SliceBoundary, 0, 0}));
    EXPECT_EQ(zone.slices.startSlice, 2);

    // An end inside the list comes in as a boundary slice; one beyond the
    // last slice inserts nothing and keeps the end index.
    zone.sampleEnd = -300;
    zone.AlignSlicesToSampleStart();
    EXPECT_EQ(Positions(zone.slices.markers), (std::vector<int32_t>{0, 500, 600, 1000, 1700, 2000}));
    EXPECT_EQ(zone.slices.endSlice, 4);
    SetSlices(zone, {0, 500, 1000}, 2000);
    zone.sampleStart = 0;
    zone.sampleEnd = 0;
    // An index the list cannot have, so that it is plain to see when alignment leaves it alone.
    // The zone ends at 2000 and the last slice lies at 1000.
    zone.slices.endSlice = 7;
    zone.AlignSlicesToSampleStart();
    EXPECT_EQ(Positions(zone.slices.markers), (std::vector<int32_t>{0, 500, 1000}));
    EXPECT_EQ(zone.slices.startSlice, 0);
    EXPECT_EQ(zone.slices.endSlice, 7);

    // Offsets far outside 32 bits are limited, not wrapped.
    zone.sampleEnd = INT32_MAX;
    EXPECT_EQ(zone.GetEndPosition(), INT32_MAX);
}

// One loop before and after snapping, with the slice list it snaps to. The end offset of the zone
// counts back from 2000 frames, so -500 ends the zone at 1500.
struct SnapCase {
    const char* what;
    std::vector<int32_t> slices;
    int32_t sampleEnd;
    uint8_t mode;
    int32_t start, length;
    int32_t expectedStart, expectedLength;
};

// Start and end snap separately, and the end is the one the loop had before its start moved. Start
// 200 and length 50 end at 250: the start goes to 100, no slice reaches 250, so the end stays and
// the length becomes 150. With the zone ending at 1500, a loop end of 2000 is first cut to 1500,
// which is nearer to the slice at 2000 than to the one at 200.
TEST(ZoneSlicing, LoopsSnapToSlices)
{
    const SnapCase cases[] = {
        {"start to the nearer slice, end to the next", {0, 100, 200, 400}, 0, SampleLoopUntilEnd, 120, 260, 100, 300},
        {"end to the nearer slice below", {0, 100, 200, 400, 1000}, 0, SampleLoopUntilRelease, 90, 150, 100, 100},
        {"start on a tie goes down", {0, 100, 200, 400}, 0, SampleLoopUntilEnd, 150, 100, 100, 100},
        {"end on a tie goes up", {0, 100, 200, 400}, 0, SampleLoopUntilEnd, 100, 200, 100, 300},
        {"start after the last slice stays", {0, 100, 200}, 0, SampleLoopUntilEnd, 300, 50, 300, 50},
        {"start on the last slice moves below", {0, 100, 200}, 0, SampleLoopUntilEnd, 200, 50, 100, 150},
        {"first slice at or after the start", {50, 100}, 0, SampleLoopUntilEnd, 10, 30, 50, 50},
        {"length at least 4", {0, 100, 1000, 1500}, 0, SampleLoopUntilEnd, 999, 2, 1000, 500},
        {"end cut to the zone, then snapped to the slice above", {0, 100, 200, 2000}, -500, SampleLoopUntilEnd, 100, 1900, 100, 1900},
        {"no slice reaches the end", {0, 100, 200, 300}, 0, SampleLoopUntilEnd, 90, 1000, 100, 990},
        {"modes that do not loop stay", {0, 100, 200}, 0, SampleLoopOneShot, 120, 30, 120, 30},
    };
    for (const SnapCase& c : cases) {
        Sample sample;
        sample.frameCount = 2000;
        Zone zone;
        zone.sample = &sample;
        zone.sampleEnd = c.sampleEnd;
        SetSlices(zone, c.slices, 2000);
        zone.loops[0].mode = c.mode;
        zone.loops[0].loopStart = c.start;
        zone.loops[0].loopLength = c.length;
        zone.SnapLoopsToSlices();
        EXPECT_EQ(zone.loops[0].loopStart, c.expectedStart) << c.what;
        EXPECT_EQ(zone.loops[0].loopLength, c.expectedLength) << c.what;
    }

    // The slice loops follow the snapped loops.
    Sample sample;
    sample.frameCount = 2000;
    Zone zone;
    zone.sample = &sample;
    SetSlices(zone, {0, 100, 200, 400}, 2000);
    zone.loops[2].mode = SampleLoopUntilEnd;
    zone.loops[2].loopStart = 120;
    zone.loops[2].loopLength = 260;
    zone.loops[2].loopCount = 5;
    // A leftover slice loop whose zone loop does not loop. Snapping must clear it and not only
    // write the loops in use.
    zone.slices.loops[0].mode = SampleLoopUntilEnd;
    zone.SnapLoopsToSlices();
    EXPECT_EQ(zone.slices.loops[0].mode, 0);
    EXPECT_EQ(zone.slices.loops[2].mode, SampleLoopUntilEnd);
    // Slice loops count in slices and not in frames: 120 to 380 snaps to 100 to 400, which are
    // slices 1 and 3, so the start is 1 and the length 2. The loop count is carried over.
    EXPECT_EQ(zone.slices.loops[2].loopStart, 1);
    EXPECT_EQ(zone.slices.loops[2].loopLength, 2);
    EXPECT_EQ(zone.slices.loops[2].loopCount, 5);

    Zone noList;
    noList.sample = &sample;
    noList.loops[0].mode = SampleLoopUntilEnd;
    // Far longer than the 2000 frames, so any snapping or cutting would change it.
    noList.loops[0].loopLength = 99999;
    noList.SnapLoopsToSlices();
    EXPECT_EQ(noList.loops[0].loopLength, 99999) << "nothing without a list";
}

// Bursts of noise after silence at known frames; detection finds each burst
// within a few frames after it begins: the envelope's window trails its frame,
// so it cannot rise before the burst.
TEST(ZoneSlicing, DetectionFindsBurstsOfARealSample)
{
    std::string file = AnalysisFile("detect_bursts.wav");
    // The fixed seed gives the same noise on every run, so the found positions can be compared
    // with the known onsets.
    WriteAnalysisWav(file, 44100,
                     "rng = np.random.default_rng(3)\n"
                     "x = np.zeros(44100)\n"
                     "for onset in (100, 5000, 12000, 12300, 30000):\n"
                     "    n = 1500\n"
                     "    x[onset:onset + n] += 0.5 * rng.standard_normal(n) * np.exp(-np.arange(n) / 400)\n"
                     "x = np.clip(x, -0.99, 0.99)\n");
    Sample sample;
    LoadAnalysisWav(sample, file);
    Zone zone;
    zone.sample = &sample;
    int32_t m = zone.DetectSlices(0.5f);
    std::vector<int32_t> found = Positions(zone.slices.markers);
    // The returned count covers the whole list, with the zone's start and end in it and not only
    // the onsets.
    ASSERT_EQ(int32_t(found.size()), m);
    ASSERT_GE(m, 2);
    EXPECT_EQ(zone.slicerSens, 0.5f);
    EXPECT_EQ(found.front(), 0) << "the zone's start comes first";
    EXPECT_EQ(found.back(), 44100) << "and its end last";
    // Without the zone's start and end, only the onsets remain.
    std::vector<int32_t> detected(found.begin() + 1, found.end() - 1);
    // The burst at 100 lies within the first 240 frames; the one at 12300
    // lies within the hold-off of the one at 12000.
    ASSERT_EQ(detected.size(), 3u) << ::testing::PrintToString(found);
    const int32_t onsets[] = {5000, 12000, 30000};
    for (size_t k = 0; k < 3; ++k) {
        EXPECT_GE(detected[k], onsets[k]) << k;
        EXPECT_LE(detected[k], onsets[k] + 20) << k;
    }
    EXPECT_EQ(zone.slices.startSlice, 0);
    EXPECT_EQ(zone.slices.endSlice, m - 1);
    EXPECT_EQ(zone.slices.markers.GetFrameCount(), 44100);

    // Kept slices survive a new detection with their flags; others go.
    bool existed = false;
    // Index 1 is the burst at 5000, which the next run finds again. It must then appear once and
    // still carry its flag.
    zone.slices.markers.SetSliceFlags(1, SliceKept);
    int32_t added = zone.slices.markers.InsertSlice(20000, existed, false);
    // Between the onsets at 12000 and 30000, after 0, 5000 and 12000, so the new slice becomes
    // index 3.
    ASSERT_EQ(added, 3);
    zone.slices.markers.SetSliceFlags(added, SliceKept);
    // Nothing sounds at 20000, so that slice can only come through by its flag. The plain ones are
    // back because the same sample and sensitivity find them anew.
    zone.DetectSlices(0.5f);
    EXPECT_EQ(Positions(zone.slices.markers), (std::vector<int32_t>{0, detected[0], detected[1], 20000, detected[2], 44100}));
    EXPECT_EQ(Values(zone.slices.markers), (std::vector<uint32_t>{0, SliceKept, 0, SliceKept, 0, 0}));

    // A lower sensitivity finds no more than a higher one.
    Zone dull;
    dull.sample = &sample;
    Zone keen;
    keen.sample = &sample;
    EXPECT_LE(dull.DetectSlices(0.0f), keen.DetectSlices(1.0f));
}

// With 300 frames between clicks, the hold-off of 500 lets every second one through, 600 frames
// apart. The 200000 frames thus offer more than 300 onsets, enough to run into the limit.
TEST(ZoneSlicing, DetectionKeepsItsSpacingAndLimit)
{
    // Clicks every 300 frames: onsets are held off for 500 frames, none
    // lies within the first 240 frames, and at most 256 positions come
    // before the end.
    std::string file = AnalysisFile("detect_clicks.wav");
    WriteAnalysisWav(file, 44100,
                     "x = np.zeros(200000)\n"
                     "x[50::300] = 0.9\n");
    Sample sample;
    LoadAnalysisWav(sample, file);
    Zone zone;
    zone.sample = &sample;
    int32_t m = zone.DetectSlices(1.0f);
    std::vector<int32_t> found = Positions(zone.slices.markers);
    ASSERT_EQ(m, 257) << "the limit of 256 positions, then the end";
    EXPECT_EQ(found.back(), 200000);
    // Leaves out the first and last position, which are the zone's start and end and not onsets.
    for (size_t k = 1; k + 1 < found.size(); ++k) {
        EXPECT_GT(found[k], 240);
        // Spacing holds between onsets. The first one is measured against the zone's start, which
        // may lie as close as 241 frames before it.
        if (k >= 2) {
            EXPECT_GE(found[k] - found[k - 1], 500) << k;
        }
    }
}

// A click at 239 is too early to be taken but blocks those up to 738, so the click at 739 comes
// first. From 240 it is 740, while a click at 241 is taken itself.
TEST(ZoneSlicing, DetectionTakesOnsetsFromFrame241AndExactly500FramesApart)
{
    // Clicks every 100 frames, each an onset at its own frame: the first
    // is taken only after frame 240, though one at or before it holds the
    // next ones off just the same, and each taken onset holds off the next
    // 499 frames.
    const struct {
        int32_t firstClick;
        int32_t firstTaken;
    } rows[] = {{239, 739}, {240, 740}, {241, 241}};
    for (const auto& row : rows) {
        std::string file = AnalysisFile("detect_dense_clicks.wav");
        WriteAnalysisWav(file, 44100, "x = np.zeros(5000)\nx[" + std::to_string(row.firstClick) + "::100] = 0.9\n");
        Sample sample;
        LoadAnalysisWav(sample, file);
        Zone zone;
        zone.sample = &sample;
        zone.DetectSlices(1.0f);
        std::vector<int32_t> expected{0};
        // With clicks every 100 frames one always lies exactly 500 after the last taken, so the
        // expected onsets run in steps of 500 up to the end.
        for (int32_t at = row.firstTaken; at < 5000; at += 500)
            expected.push_back(at);
        expected.push_back(5000);
        EXPECT_EQ(Positions(zone.slices.markers), expected) << "first click at " << row.firstClick;
    }
}

TEST(ZoneSlicing, DetectionFromALateStartSeesOnlyRises)
{
    // A loud part that ends at 3000, silence, then a burst at 8000. A zone
    // starting at 2000 sees the loud part end and must not take the fall as
    // an onset.
    std::string file = AnalysisFile("detect_late_start.wav");
    WriteAnalysisWav(file, 44100,
                     "rng = np.random.default_rng(8)\n"
                     "x = np.zeros(20000)\n"
                     "x[:3000] = 0.5 * rng.standard_normal(3000)\n"
                     "x[8000:9500] = 0.5 * rng.standard_normal(1500)\n"
                     "x = np.clip(x, -0.99, 0.99)\n");
    Sample sample;
    LoadAnalysisWav(sample, file);
    Zone zone;
    zone.sample = &sample;
    // Inside the loud part, so the sound is already on when the zone begins. With the end offset
    // of -1000 the zone covers 2000 to 19000.
    zone.sampleStart = 2000;
    zone.sampleEnd = -1000;
    zone.DetectSlices(0.6f);
    std::vector<int32_t> found = Positions(zone.slices.markers);
    // The zone's start, the one burst and the zone's end. A fourth position would be the fall at
    // 3000 taken as an onset. Positions count from the start of the sample and not from that of
    // the zone.
    ASSERT_EQ(found.size(), 3u) << ::testing::PrintToString(found);
    EXPECT_EQ(found[0], 2000);
    EXPECT_GE(found[1], 8000);
    EXPECT_LE(found[1], 8020);
    EXPECT_EQ(found[2], 19000);
    EXPECT_EQ(zone.slices.startSlice, 0);
    EXPECT_EQ(zone.slices.endSlice, 2);
}

// Two cases without slices that differ in what they leave behind: a streamed sample replaces the
// old list with an empty one, while a sample without data leaves the list as it was.
TEST(ZoneSlicing, DetectionOnStreamedOrEmptySamples)
{
    std::string file = AnalysisFile("detect_streamed.wav");
    WriteAnalysisWav(file, 44100, "x = np.zeros(5000); x[2000:] = 0.5\n");
    Sample sample;
    LoadAnalysisWav(sample, file);
    // Set by hand after an ordinary load, so the flag alone decides that no slices are looked for.
    sample.streamed = 1;
    Zone zone;
    zone.sample = &sample;
    SetSlices(zone, {0, 100, 5000}, 5000);
    // Not a valid index for the list above, so that it shows whether alignment wrote to it.
    zone.slices.startSlice = 3;
    zone.loops[0].mode = SampleLoopUntilEnd;
    zone.loops[0].loopStart = 100;
    zone.loops[0].loopLength = 9000;
    EXPECT_EQ(zone.DetectSlices(0.5f), 0);
    EXPECT_TRUE(zone.slices.markers.Exists());
    EXPECT_EQ(zone.slices.markers.GetCount(), 0);
    EXPECT_EQ(zone.slices.markers.GetFrameCount(), 5000);
    EXPECT_EQ(zone.slices.startSlice, 3) << "an empty list aligns nothing";
    // The loop from 100 to 9100 is cut at the sample's 5000 frames, so clamping takes place even
    // though no slice was found.
    EXPECT_EQ(zone.loops[0].loopLength, 4900) << "loops still end within the zone";

    Sample empty;
    Zone withoutData;
    withoutData.sample = &empty;
    SetSlices(withoutData, {0, 10}, 20);
    EXPECT_EQ(withoutData.DetectSlices(0.5f), 0);
    EXPECT_EQ(Positions(withoutData.slices.markers), (std::vector<int32_t>{0, 10})) << "no envelope: nothing changes";
    // With no sample at all the call must return 0 rather than read through the null pointer.
    Zone withoutSample;
    EXPECT_EQ(withoutSample.DetectSlices(0.5f), 0);
}

} // namespace
