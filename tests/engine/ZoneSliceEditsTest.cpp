// The editors' slice operations on a zone: boundaries added, removed and
// flagged with the refusals that keep the inserted start and end, the
// slices discarded, the questions about sliced zones and groups, and the
// detection of onsets in a sox-made pattern of clicks.
#include "tests/engine/SoundingEngine.h"

#include <gtest/gtest.h>

#include <cmath>
#include <sstream>
#include <string>
#include <vector>

namespace {

// Doubles as the position of the last boundary: a slice may lie at the frame count itself, one
// past the last frame.
constexpr int32_t SliceFrames = 10000;

// One zone of group 0 on a 10000-frame sample, zone 1 of the same group
// without sample.
struct SliceEditRig {
    SliceEditRig()
    {
        sample = s.LoadSample(1, SliceFrames, [](int32_t f, int32_t) { return float(std::sin(f * 0.01)); });
        zone = s.AddZone(sample, 0, 127, 60);
        // Added after the sampled zone, so it takes index 1; the tests reach it as zone 1 and the
        // sampled one as zone 0.
        empty = s.instrument->GetZone(s.instrument->AddZone(0));
    }
    Engine& engine() { return *s.engine; }
    // Slices at the positions; the boundaries at the zone's start and end
    // are added where none lies.
    static void Slice(Zone& z, const std::vector<int32_t>& positions)
    {
        SliceList& list = z.slices.markers;
        // A fatal assertion leaves only this helper, not the calling test, which would go on with
        // the list as it stands.
        ASSERT_TRUE(list.Reset(int32_t(positions.size()), SliceFrames));
        for (size_t k = 0; k < positions.size(); ++k)
            list.SetSlicePosition(int32_t(k), positions[k]);
        // Reads the zone's start and end, so a test that moves sampleStart or sampleEnd must do so
        // before calling Slice. With a start of 1000 and positions 3000 and 10000 the list becomes
        // 1000, 3000, 10000.
        z.AlignSlicesToSampleStart();
    }
    // Pairs each position with its value. Bit 1 of the value marks a boundary that the zone's
    // start or end inserted and bit 0 is the flag the toggle flips, so 3 is an inserted boundary
    // with the flag set.
    std::vector<std::pair<int32_t, uint32_t>> Entries() const
    {
        std::vector<std::pair<int32_t, uint32_t>> out;
        const SliceList& list = zone->slices.markers;
        for (int32_t k = 0; k < list.GetCount(); ++k)
            out.emplace_back(list.GetPosition(k), list.GetValue(k));
        return out;
    }

    SoundingEngine s;
    Sample* sample = nullptr;
    Zone* zone = nullptr;
    Zone* empty = nullptr;
};

using Entries = std::vector<std::pair<int32_t, uint32_t>>;

} // namespace

TEST(ZoneSliceEdits, RemovalKeepsTheBoundariesAndRefusesWhatIsNotThere)
{
    // Slices at 0, 2000, 6000 and the frame count, and the boundaries the
    // zone's start and end insert.
    struct Case {
        const char* name;
        int32_t start, end;
        // Counts in the list after the boundaries went in. With start 1000 and end -1000 the list
        // is 0, 1000, 2000, 6000, 9000, 10000, so index 3 is the slice at 6000.
        int32_t index;
        Entries want;
    } cases[] = {
        {"slice 0 at frame 0", 0, 0, 0, {{0, 0}, {2000, 0}, {6000, 0}, {SliceFrames, 0}}},
        {"the slice at the sample's end", 0, 0, 3, {{0, 0}, {2000, 0}, {6000, 0}, {SliceFrames, 0}}},
        {"an inserted start", 1000, 0, 1, {{0, 0}, {1000, 2}, {2000, 0}, {6000, 0}, {SliceFrames, 0}}},
        {"an inserted end", 0, -1000, 3, {{0, 0}, {2000, 0}, {6000, 0}, {9000, 2}, {SliceFrames, 0}}},
        {"an index at the count", 0, 0, 4, {{0, 0}, {2000, 0}, {6000, 0}, {SliceFrames, 0}}},
        {"a negative index", 0, 0, -1, {{0, 0}, {2000, 0}, {6000, 0}, {SliceFrames, 0}}},
        {"a slice inside goes", 0, 0, 1, {{0, 0}, {6000, 0}, {SliceFrames, 0}}},
        {"beside the inserted boundaries", 1000, -1000, 3, {{0, 0}, {1000, 2}, {2000, 0}, {9000, 2}, {SliceFrames, 0}}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // A fresh rig for each case, so that a removal in one doesn't shift the indices of the
        // next.
        SliceEditRig rig;
        rig.zone->sampleStart = c.start;
        // An offset back from the sample's end: -1000 puts the boundary at 9000, and 0 leaves it
        // at the frame count.
        rig.zone->sampleEnd = c.end;
        SliceEditRig::Slice(*rig.zone, {0, 2000, 6000, SliceFrames});
        rig.engine().RemoveZoneSlice(0, 0, c.index);
        EXPECT_EQ(rig.Entries(), c.want);
    }
}

TEST(ZoneSliceEdits, AddingWorksOnlyOnASlicedZoneAndKeepsWhatIsThere)
{
    SliceEditRig rig;
    rig.engine().AddZoneSlice(0, 0, 3000);
    EXPECT_FALSE(rig.zone->slices.markers.Exists()) << "a zone without slices gets none";
    rig.engine().AddZoneSlice(0, 1, 3000);
    EXPECT_FALSE(rig.empty->slices.markers.Exists());

    SliceEditRig::Slice(*rig.zone, {0, 5000, SliceFrames});
    // Flags the slice at 5000 while it is still index 1. The insertion at 3000 then moves it to
    // index 2, and the flag has to move with it.
    rig.engine().ToggleZoneSliceFlag(0, 0, 1);
    rig.engine().AddZoneSlice(0, 0, 3000);
    // A position that is already taken adds no second entry and leaves the flag there set; the
    // next call, beyond the sample's end, leaves the list unchanged too.
    rig.engine().AddZoneSlice(0, 0, 5000);
    rig.engine().AddZoneSlice(0, 0, SliceFrames + 50);
    EXPECT_EQ(rig.Entries(), (Entries{{0, 0}, {3000, 0}, {5000, 1}, {SliceFrames, 0}}));
    // The count includes the boundary at the sample's end, so four entries enclose three stretches
    // of sound.
    EXPECT_EQ(rig.engine().GetZoneSliceCount(0, 0), 4);
    EXPECT_EQ(rig.engine().GetZoneSliceCount(0, 1), 0);
}

TEST(ZoneSliceEdits, AddingAndRemovingSnapsThePlayingLoops)
{
    SliceEditRig rig;
    SliceEditRig::Slice(*rig.zone, {0, 5000, SliceFrames});
    // The loop runs from 2900 to 4900, off every slice. Adding 3000 moves the start there and the
    // end to 5000, which makes the length 2000 again.
    SoundingEngine::SetLoop(*rig.zone, 0, 2900, 2000);
    rig.engine().AddZoneSlice(0, 0, 3000);
    EXPECT_EQ(rig.zone->loops[0].loopStart, 3000);
    EXPECT_EQ(rig.zone->loops[0].loopLength, 2000);
    // Without the slice at 3000 the start goes to the nearer one at 5000
    // and the end to the next slice.
    rig.engine().RemoveZoneSlice(0, 0, 1);
    // The snap works on the loop the first edit left, 3000 to 5000. The start is 3000 frames from
    // slice 0 but 2000 from the one at 5000; the end already lay at 5000, so it moves on to 10000
    // to keep the loop from being empty.
    EXPECT_EQ(rig.zone->loops[0].loopStart, 5000);
    EXPECT_EQ(rig.zone->loops[0].loopLength, SliceFrames - 5000);
}

TEST(ZoneSliceEdits, ToggleFlipsOnlyTheKeptFlagOfAnExistingSlice)
{
    SliceEditRig rig;
    rig.zone->sampleStart = 1000;
    SliceEditRig::Slice(*rig.zone, {3000, SliceFrames});
    ASSERT_EQ(rig.Entries(), (Entries{{1000, 2}, {3000, 0}, {SliceFrames, 0}}));
    rig.engine().ToggleZoneSliceFlag(0, 0, 0);
    rig.engine().ToggleZoneSliceFlag(0, 0, 1);
    // The list has three entries, so 3 is the first index past it; this call and the one with -1
    // must change nothing.
    rig.engine().ToggleZoneSliceFlag(0, 0, 3);
    rig.engine().ToggleZoneSliceFlag(0, 0, -1);
    EXPECT_EQ(rig.Entries(), (Entries{{1000, 3}, {3000, 1}, {SliceFrames, 0}}));
    rig.engine().ToggleZoneSliceFlag(0, 0, 1);
    EXPECT_EQ(rig.Entries(), (Entries{{1000, 3}, {3000, 0}, {SliceFrames, 0}}));
}

TEST(ZoneSliceEdits, ClearingReturnsTheZoneToTheUnslicedState)
{
    SliceEditRig rig;
    SoundingEngine::SetLoop(*rig.zone, 0, 2900, 2000);
    SliceEditRig::Slice(*rig.zone, {0, 3000, 5000, SliceFrames});
    // Fills the loops kept beside the slices from the zone's own loop. Without this step they
    // might already hold their cleared values and the checks below would prove nothing.
    rig.zone->SnapLoopsToSlices();
    ASSERT_NE(rig.zone->slices.loops[0].mode, 0);
    rig.engine().ClearZoneSlices(0, 0);
    EXPECT_FALSE(rig.zone->slices.markers.Exists());
    EXPECT_EQ(rig.zone->slices.startSlice, -1);
    EXPECT_EQ(rig.zone->slices.endSlice, -1);
    for (const SampleLoop& loop : rig.zone->slices.loops) {
        EXPECT_EQ(loop.mode, 0);
        EXPECT_EQ(loop.loopStart, 0);
        EXPECT_EQ(loop.loopLength, 0);
        // The cleared state isn't all zeros: tuning rests at 1 and version at 0x60, so wiping the
        // memory would not be enough.
        EXPECT_EQ(loop.loopTuning, 1.0f);
        EXPECT_EQ(loop.version, 0x60);
    }
    EXPECT_EQ(rig.engine().GetZoneSliceCount(0, 0), 0);
    EXPECT_TRUE(rig.s.instrument->modified);
}

TEST(ZoneSliceEdits, SlicedZonesAndGroupStates)
{
    SliceEditRig rig;
    Instrument& instrument = *rig.s.instrument;
    const int32_t emptyGroup = instrument.AddGroup(-1);
    const int32_t otherGroup = instrument.AddGroup(-1);
    const int32_t third = instrument.AddZone(otherGroup);
    // Starts with a stray entry to show that the call replaces the contents of the list rather
    // than appending to it.
    std::vector<int32_t> list{99};
    EXPECT_EQ(rig.engine().ListSlicedZones(0, list), 0);
    EXPECT_TRUE(list.empty());

    SliceEditRig::Slice(*rig.zone, {0, 4000, SliceFrames});
    // This zone has no sample, yet it counts as sliced below: the questions look at the markers
    // alone.
    SliceEditRig::Slice(*instrument.GetZone(third), {0, 2000});
    EXPECT_EQ(rig.engine().ListSlicedZones(0, list), 2);
    EXPECT_EQ(list, (std::vector<int32_t>{0, third}));

    struct Case {
        const char* name;
        // An excluded index of -1 leaves no zone out. The answer is 0 when the group has no zones
        // or doesn't exist, 2 when a zone that counts is unsliced, and 1 otherwise, even when the
        // exclusion leaves no zone to look at.
        int32_t group, excluded, want;
    } cases[] = {
        {"a group without zones", emptyGroup, -1, 0},
        {"an unsliced zone beside a sliced one", 0, -1, 2},
        {"the unsliced zone excluded", 0, 1, 1},
        {"the group's only zone excluded", otherGroup, third, 1},
        {"every zone sliced", otherGroup, -1, 1},
        {"a group index beyond the list", 40, -1, 0},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(rig.engine().GetGroupSliceState(0, c.group, c.excluded), c.want);
    }
}

TEST(ZoneSliceEdits, ZonesWithoutSampleAreLeftAlone)
{
    SliceEditRig rig;
    EXPECT_EQ(rig.engine().DetectZoneSlices(0, 1, 0.5f, false), 0);
    EXPECT_EQ(rig.engine().SliceZoneIfUnsliced(0, 1, 0.5f), 0);
    EXPECT_FALSE(rig.empty->slices.markers.Exists());
    // Zone 0 does have a sample but no slices, so the export returns a tempo of 0 and must not
    // leave a file behind.
    EXPECT_EQ(rig.engine().ExportZoneSlicesAsMidi(0, 0, NativePath(rig.s.folder + "/none.mid"), "t", 60, 4, 4,
                                                  0.0f, 0.0),
              0.0);
    EXPECT_FALSE(std::filesystem::exists(rig.s.folder + "/none.mid"));
}

TEST(ZoneSliceEdits, DetectionFindsTheClicksOfASoxPattern)
{
    // Four 5 ms bursts a quarter second apart, then a quarter second of
    // silence.
    SoundingEngine s;
    const std::string file = s.folder + "/clicks.wav";
    // Each burst of 0.005 s plus 0.245 s of padding makes 0.25 s, or 11025 frames at 44100 Hz;
    // repeating three times gives four bursts in 44100 frames. Dither is off (-D), so the gaps are
    // true silence.
    RunCommand("sox -D -n -r 44100 -b 16 -c 1 " + file + " synth 0.005 square 1000 vol 0.5 pad 0 0.245 repeat 3");
    Sample* sample = s.engine->samplePool.Acquire(NativePath(file), 0, 0, false, 0);
    ASSERT_NE(sample, nullptr);
    Zone* zone = s.AddZone(sample, 0, 127, 60);
    ASSERT_EQ(s.engine->DetectZoneSlices(0, 0, 0.5f, false), 1);
    const int32_t clicks[] = {0, 11025, 22050, 33075};
    const SliceList& list = zone->slices.markers;
    // Four onsets and the boundary at the sample's end.
    ASSERT_EQ(list.GetCount(), 5);
    for (int32_t k = 0; k < 4; ++k)
        EXPECT_NEAR(list.GetPosition(k), clicks[k], 64) << "slice " << k;
    EXPECT_EQ(list.GetPosition(4), sample->frameCount);

    // The exported notes start at the slices at the tempo the export took.
    const std::string midi = s.folder + "/clicks.mid";
    const double bpm = s.engine->ExportZoneSlicesAsMidi(0, 0, NativePath(midi), "clicks", 60, 4, 4, 0.0f, 0.0);
    // The whole sample is taken as four beats: 44100 frames last one second, which gives 240 beats
    // per minute.
    EXPECT_NEAR(bpm, 4.0 / (double(sample->frameCount) / 44100.0 / 60.0), 1e-9);
    // MIDI messages carry the time since the previous one, so the script sums the times of all
    // messages, not just the note starts, to get absolute ticks. It prints pairs such as 60:0.
    const std::string onsets = RunPython(R"(
import mido
t, out = 0, []
for x in mido.MidiFile(')" + midi + R"(').tracks[0]:
    t += x.time
    if x.type == 'note_on':
        out.append('%d:%d' % (x.note, t))
print(' '.join(out))
)");
    std::istringstream read(onsets);
    for (int32_t k = 0; k < 4; ++k) {
        int32_t note = 0, tick = 0;
        char colon = 0;
        ASSERT_TRUE(read >> note >> colon >> tick) << onsets;
        EXPECT_EQ(note, 60 + k);
        // At 960 ticks a beat and 240 beats per minute, a slice at 11025 lies a quarter second in,
        // which is one beat or tick 960. One tick of slack covers rounding.
        EXPECT_NEAR(tick, double(list.GetPosition(k)) / 44100.0 * bpm / 60.0 * 960.0, 1.0) << "note " << k;
    }

    // Slicing again only when unsliced.
    EXPECT_EQ(s.engine->SliceZoneIfUnsliced(0, 0, 0.5f), 0);
    s.engine->ClearZoneSlices(0, 0);
    EXPECT_EQ(s.engine->SliceZoneIfUnsliced(0, 0, 0.5f), 1);
    // The reference is to the zone's own list member, so it shows the new slices after the
    // clearing and the second detection.
    EXPECT_EQ(list.GetCount(), 5);
}

TEST(ZoneSliceEdits, ADetectionDragHoldsTheSlotSuspendedUntilItsLastCall)
{
    SliceEditRig rig;
    const InstrumentSlot& slot = *rig.engine().rack.GetSlot(0);
    // The last argument says that more calls of the drag will follow; only a call with false
    // closes it.
    EXPECT_EQ(rig.engine().DetectZoneSlices(0, 0, 0.2f, true), 1);
    EXPECT_EQ(slot.suspendCount, 1);
    EXPECT_EQ(rig.engine().DetectZoneSlices(0, 0, 0.4f, true), 1);
    EXPECT_EQ(slot.suspendCount, 1) << "one suspension for the whole drag";
    EXPECT_EQ(rig.engine().DetectZoneSlices(0, 0, 0.6f, false), 1);
    EXPECT_EQ(slot.suspendCount, 0);
    EXPECT_TRUE(rig.zone->slices.markers.Exists());
}

// The final call of a drag ends the suspension the drag began, whichever
// zone it names: one of another slot, or one without sample.
TEST(ZoneSliceEdits, ADetectionDragResumesTheSlotItSuspended)
{
    for (bool emptyZone : {false, true}) {
        SCOPED_TRACE(emptyZone ? "final call on a zone without sample" : "final call in another slot");
        SliceEditRig rig;
        Engine& engine = rig.engine();
        Instrument* other = AddInstrument(engine, 128);
        // The group has to exist before a zone can be added to group 0.
        other->EnsureGroup();
        Zone* zone = other->GetZone(other->AddZone(0));
        // Shares the rig's sample so that detection in the second instrument has sound to work on
        // and returns 1.
        zone->sample = engine.samplePool.AddReference(rig.sample);
        ASSERT_EQ(engine.DetectZoneSlices(0, 0, 0.2f, true), 1);
        ASSERT_EQ(engine.rack.GetSlot(0)->suspendCount, 1);
        // A final call that detects nothing and returns 0 still has to end the suspension, or the
        // first slot would stay suspended.
        if (emptyZone)
            EXPECT_EQ(engine.DetectZoneSlices(0, 1, 0.4f, false), 0);
        else
            EXPECT_EQ(engine.DetectZoneSlices(128, 0, 0.4f, false), 1);
        EXPECT_EQ(engine.rack.GetSlot(0)->suspendCount, 0);
        // The slot named by the final call was never suspended by the drag, so its count must stay
        // at 0 and not drop below.
        EXPECT_EQ(engine.rack.GetSlot(1)->suspendCount, 0);
        // A new drag suspends again.
        EXPECT_EQ(engine.DetectZoneSlices(0, 0, 0.2f, true), 1);
        // The count rises again only if the previous drag was fully closed; a drag still taken as
        // open would add no suspension.
        EXPECT_EQ(engine.rack.GetSlot(0)->suspendCount, 1);
        EXPECT_EQ(engine.DetectZoneSlices(0, 0, 0.2f, false), 1);
        EXPECT_EQ(engine.rack.GetSlot(0)->suspendCount, 0);
    }
}
