// Slice Expand: a sliced zone becomes one group per slice on consecutive
// keys, each playing its slice of the shared sample, with the envelopes and
// the slice-trigger criterion the editor asks for, and the expansion ending
// at key 127 or where the instrument takes no more groups.
#include "tests/engine/SoundingEngine.h"

#include "engine/model/GroupSettings.h"
#include "engine/modules/ModulatorRecords.h"
#include "samples/core/SampleLoadResult.h"

#include <gtest/gtest.h>

#include <cmath>
#include <string>
#include <vector>

namespace {

// A mono sample of distinct values, sliced at the positions (the last one
// its end), on zone 0 of group 0.
struct ExpandRig {
    // The positions must ascend from 0 and not be empty, since the last one also sets the frame
    // count: {0, 1000, 2500} makes a sample of 2500 frames with two slices, 0 to 1000 and 1000 to
    // 2500.
    explicit ExpandRig(const std::vector<int32_t>& positions)
    {
        const int32_t frames = positions.back();
        // EachKeyPlaysItsSliceOfTheSample computes the same sine again to know what a slice must
        // sound like, so the two formulas have to change together.
        sample = s.LoadSample(1, frames, [](int32_t f, int32_t) { return float(0.5 * std::sin(f * 0.013 + 0.2)); });
        zone = s.AddZone(sample, 0, 40, 20);
        SliceList& list = zone->slices.markers;
        EXPECT_TRUE(list.Reset(int32_t(positions.size()), frames));
        for (size_t k = 0; k < positions.size(); ++k)
            list.SetSlicePosition(int32_t(k), positions[k]);
        // Setting positions alone does not tell the zone which slices it spans. Aligning sets its
        // first and last slice from its start and end, here the whole list.
        zone->AlignSlicesToSampleStart();
    }
    Engine& engine() { return *s.engine; }
    Instrument& instrument() { return *s.instrument; }
    // The defaults ask for plain groups: no envelopes, no slice trigger and no stretch, so a test
    // names just the options it is about.
    void Expand(int32_t baseKey, bool envelopes = false, float attack = 0.0f, float release = 0.0f,
                bool trigger = false, bool internalOnly = false, float stretch = 0.0f)
    {
        engine().ExpandSlicesToGroups(0, 0, baseKey, envelopes, attack, release, trigger, internalOnly, stretch);
    }

    SoundingEngine s;
    Sample* sample = nullptr;
    Zone* zone = nullptr;
};

} // namespace

// The sliced zone and its group stay at index 0, so slice i is looked up at index 1 + i among both
// the groups and the zones. Five positions bound four slices, which makes five groups with the
// first one.
TEST(ZoneSliceExpansion, FiveSlicesBecomeFourGroupsOnConsecutiveKeys)
{
    ExpandRig rig({0, 1000, 2500, 4000, 6000});
    // Cleared after the rig is built, so that the check at the end can only see a change made by
    // the expansion.
    rig.instrument().modified = false;
    rig.Expand(60);
    Instrument& instrument = rig.instrument();
    ASSERT_EQ(instrument.GetGroupCount(), 5);
    ASSERT_EQ(instrument.GetZoneCount(), 5);
    // Slice i runs from starts[i] to starts[i + 1]: slice 1 plays 1000 to 2500 on key 61. The last
    // entry is only an end.
    const int32_t starts[] = {0, 1000, 2500, 4000, 6000};
    for (int32_t i = 0; i < 4; ++i) {
        SCOPED_TRACE(i);
        const Group& group = *instrument.GetGroup(1 + i);
        EXPECT_STREQ(group.name.Text(), ("slice #" + std::to_string(i) + " (from: sample0)").c_str());
        EXPECT_EQ(group.channelCount, 2);
        EXPECT_EQ(group.playbackMode.type, PlaybackSampler);
        EXPECT_EQ(group.intMods[0], nullptr);
        const Zone& zone = *instrument.GetZone(1 + i);
        EXPECT_EQ(zone.groupIndex, 1 + i);
        EXPECT_EQ(zone.sample, rig.sample);
        EXPECT_EQ(zone.sampleStart, starts[i]);
        EXPECT_EQ(zone.GetEndPosition(), starts[i + 1]);
        EXPECT_EQ(zone.lowKey, 60 + i);
        EXPECT_EQ(zone.highKey, 60 + i);
        EXPECT_EQ(zone.rootKey, 60 + i);
        EXPECT_EQ(zone.lowVelocity, 1);
        EXPECT_EQ(zone.highVelocity, 127);
    }
    EXPECT_EQ(rig.zone->sampleStart, 0) << "the expanded zone stays";
    EXPECT_EQ(rig.zone->groupIndex, 0);
    EXPECT_EQ(rig.zone->slices.markers.GetCount(), 5);
    EXPECT_TRUE(instrument.modified);
}

// From key 126 the first two slices take 126 and 127. The third would need 128, so two of the four
// slices are left out and three groups remain.
TEST(ZoneSliceExpansion, TheKeysStopAt127)
{
    ExpandRig rig({0, 1000, 2500, 4000, 6000});
    rig.Expand(126);
    ASSERT_EQ(rig.instrument().GetGroupCount(), 3);
    EXPECT_EQ(rig.instrument().GetZone(1)->lowKey, 126);
    EXPECT_EQ(rig.instrument().GetZone(2)->lowKey, 127);
    EXPECT_STREQ(rig.instrument().GetGroup(2)->name.Text(), "slice #1 (from: sample0)");
}

// The hold fills what attack and release leave of the slice: 100 - 0.05 - 0.5 = 99.45 ms. It is
// cut at 15000 ms and does not go below 0, as with 60 + 50 against 100 ms. The decay equals the
// release, and a tail adds twice the stretch share of the slice: 0.5 + 2 * 0.01 * 100 = 2.5 ms.
// The hold stays the same with a tail.
TEST(ZoneSliceExpansion, EnvelopesHoldTheSliceAndTheReleaseTailLoopsItsEnd)
{
    // Slice 0 is 100 ms long, slice 1 20 s.
    struct Case {
        const char* name;
        int32_t slice;
        float attack, release, stretch;
        float wantHold, wantDecay;
        bool tail;
    } cases[] = {
        {"a 100 ms slice", 0, 0.05f, 0.5f, 0.0f, 99.45f, 0.5f, false},
        {"a 20 s slice holds at most 15 s", 1, 0.05f, 0.5f, 0.0f, 15000.0f, 0.5f, false},
        {"attack and release longer than the slice", 0, 60.0f, 50.0f, 0.0f, 0.0f, 50.0f, false},
        {"a stretch of 0.005 makes no tail", 0, 0.05f, 0.5f, 0.005f, 99.45f, 0.5f, false},
        {"a stretch of 0.01 does", 0, 0.05f, 0.5f, 0.01f, 99.45f, 0.5f + 2.0f * 0.01f * 100.0f, true},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // At 44100 frames a second, 4410 frames are 100 ms and 882000 are 20 s.
        ExpandRig rig({0, 4410, 4410 + 882000});
        rig.Expand(60, true, c.attack, c.release, false, false, c.stretch);
        ASSERT_EQ(rig.instrument().GetGroupCount(), 3);
        const Group& group = *rig.instrument().GetGroup(1 + c.slice);
        // A fatal check, because the reference taken next would otherwise go through a null
        // pointer.
        ASSERT_NE(group.intMods[0], nullptr);
        const IntMod& envelope = *group.intMods[0];
        EXPECT_EQ(envelope.kind, IntModEnvelope);
        EXPECT_EQ(envelope.envelope.type, 0);
        EXPECT_EQ(envelope.bypass, 0);
        EXPECT_EQ(envelope.version, 0x60);
        EXPECT_EQ(envelope.targetCount, 1);
        EXPECT_EQ(envelope.targets[0].target, 2);
        EXPECT_EQ(envelope.targets[0].intensity, 1.0f);
        EXPECT_EQ(envelope.envelope.attack, c.attack);
        EXPECT_NEAR(envelope.envelope.hold, c.wantHold, 1e-3);
        EXPECT_NEAR(envelope.envelope.decay, c.wantDecay, 1e-4);
        EXPECT_EQ(envelope.envelope.sustain, 0.0f);
        EXPECT_EQ(envelope.envelope.release, c.release);
        ASSERT_NE(group.extMods[0], nullptr);
        // The velocity modulator aims at the same target as the envelope.
        const ExtMod& velocity = *group.extMods[0];
        EXPECT_EQ(velocity.active, 1);
        EXPECT_EQ(velocity.source, ExtModSourceVelocity);
        EXPECT_EQ(velocity.targets[0].target, 2);
        EXPECT_EQ(velocity.version, 0x90);
        const SampleLoop& loop = rig.instrument().GetZone(1 + c.slice)->loops[0];
        if (c.tail) {
            EXPECT_EQ(loop.mode, SampleLoopUntilEnd);
            EXPECT_TRUE(loop.alternatingLoop);
            EXPECT_EQ(loop.loopStart, 3279) << "4410 - 1130.77, truncated";
            // The integer division gives 1102 frames, so the loop runs from 3279 to 4381 and ends
            // inside the slice of 4410 frames.
            EXPECT_EQ(loop.loopLength, 4410 / 4);
        } else {
            EXPECT_EQ(loop.mode, 0);
        }
    }
}

// The criterion points back at the expanded zone, index 0, and not at the new zone of the group
// that carries it. The slice index counts from 0 like the slices in the group names.
TEST(ZoneSliceExpansion, TheSliceTriggerNamesTheZoneAndSlice)
{
    for (bool internalOnly : {false, true}) {
        ExpandRig rig({0, 1000, 2500});
        rig.Expand(60, false, 0, 0, true, internalOnly);
        for (int32_t i = 0; i < 2; ++i) {
            const StartCriteria& criteria = rig.instrument().GetGroup(1 + i)->startCriteria[0];
            EXPECT_EQ(criteria.mode, StartCriteriaSliceTrigger);
            EXPECT_EQ(criteria.sliceZoneIdx, 0);
            EXPECT_EQ(criteria.sliceZoneSliceIdx, i);
            EXPECT_EQ(criteria.sequencerOnly, internalOnly ? 1 : 0);
        }
    }
    // Without the trigger option the first criterion of a new group must not be a slice trigger.
    ExpandRig plain({0, 1000, 2500});
    plain.Expand(60);
    EXPECT_NE(plain.instrument().GetGroup(1)->startCriteria[0].mode, StartCriteriaSliceTrigger);
}

TEST(ZoneSliceExpansion, TheExpansionStopsWhereTheInstrumentTakesNoMoreGroups)
{
    ExpandRig rig({0, 1000, 2500, 4000, 6000});
    Instrument& instrument = rig.instrument();
    // Leaves room for exactly two more groups below the limit of 4096. A failed add ends the test
    // here instead of looping forever.
    while (instrument.GetGroupCount() < 4094)
        ASSERT_GE(instrument.AddGroup(-1), 0);
    rig.Expand(60);
    ASSERT_EQ(instrument.GetGroupCount(), 4096);
    // The first zone and two new ones: the slices that got no group must leave no zone behind
    // either.
    EXPECT_EQ(instrument.GetZoneCount(), 3);
    EXPECT_STREQ(instrument.GetGroup(4095)->name.Text(), "slice #1 (from: sample0)");
    EXPECT_EQ(instrument.GetZone(2)->lowKey, 61);
    // An expansion that ends early must not leave the engine suspended.
    EXPECT_FALSE(rig.engine().IsSuspended());
}

// At the instrument's limit of zones the group just added goes again and
// the expansion ends there.
TEST(ZoneSliceExpansion, TheExpansionStopsWhereTheInstrumentTakesNoMoreZones)
{
    ExpandRig rig({0, 1000, 2500, 4000, 6000});
    Instrument& instrument = rig.instrument();
    // All these zones go into group 0, so the group count stays at 1 and the zone limit is the one
    // that is met, after two slices.
    while (instrument.GetZoneCount() < 4094)
        ASSERT_GE(instrument.AddZone(0), 0);
    rig.Expand(60);
    ASSERT_EQ(instrument.GetZoneCount(), 4096);
    // Group 0 and the two slices that got a zone. A count of 4 would mean that the group of the
    // third slice had stayed without one.
    ASSERT_EQ(instrument.GetGroupCount(), 3);
    EXPECT_STREQ(instrument.GetGroup(2)->name.Text(), "slice #1 (from: sample0)");
    EXPECT_EQ(instrument.GetZone(4095)->lowKey, 61);
    EXPECT_FALSE(rig.engine().IsSuspended());
}

// A sample the pool does not hold cannot be given to a new zone: no slice
// gets a group, and the instrument stays as it was.
TEST(ZoneSliceExpansion, ASampleThePoolRefusesAddsNothing)
{
    ExpandRig rig({0, 1000, 2500, 4000, 6000});
    Sample foreign;
    // Loaded from the same file as the rig's sample, so the two differ in being held by the pool
    // and not in their content.
    ASSERT_EQ(foreign.Load(rig.sample->filePath, 0, false, 0), SampleLoadOk);
    rig.zone->sample = &foreign;
    rig.Expand(60);
    // Put back before the test ends: foreign is declared after the rig and destroyed first, which
    // would leave the zone with a dangling pointer.
    rig.zone->sample = rig.sample;
    EXPECT_EQ(rig.instrument().GetGroupCount(), 1);
    EXPECT_EQ(rig.instrument().GetZoneCount(), 1);
    EXPECT_FALSE(rig.engine().IsSuspended());
}

TEST(ZoneSliceExpansion, EachKeyPlaysItsSliceOfTheSample)
{
    // Slices of 700, 1200, 700 and 1400 frames. Differing starts and lengths make a wrong slice or
    // a wrong end show up.
    const std::vector<int32_t> positions{0, 700, 1900, 2600, 4000};
    ExpandRig rig(positions);
    rig.Expand(60);
    for (int32_t i = 0; i < 4; ++i) {
        SCOPED_TRACE(i);
        const int32_t length = positions[size_t(i) + 1] - positions[size_t(i)];
        // The note-off lies beyond the length + 1024 frames played, so the key is still down when
        // the slice ends and the silence after it cannot come from a release.
        const StereoOut out = rig.s.Play({NoteOn(0, 60 + i, 127), NoteOff(length + 1500, 60 + i)}, length + 1024);
        double cross = 0.0, power = 0.0;
        std::vector<double> want(static_cast<size_t>(length));
        for (int32_t f = 0; f < length; ++f) {
            want[size_t(f)] = 0.5 * std::sin((positions[size_t(i)] + f) * 0.013 + 0.2);
            // Rounded to float and back, as the rig stored the sample in float.
            want[size_t(f)] = double(float(want[size_t(f)]));
            cross += out.left[size_t(f)] * want[size_t(f)];
            power += want[size_t(f)] * want[size_t(f)];
        }
        // The least-squares gain between output and slice. The test thus checks the shape of the
        // sound without fixing the level the engine plays it at.
        const double gain = cross / power;
        // Silence would give a gain of 0 and then a perfect match below, so a real level is
        // required first.
        EXPECT_GT(gain, 0.1);
        double worst = 0.0;
        for (int32_t f = 0; f < length; ++f)
            worst = std::max(worst, std::abs(out.left[size_t(f)] - gain * want[size_t(f)]));
        EXPECT_LT(worst, 1e-6) << "gain " << gain;
        double after = 0.0;
        for (size_t f = size_t(length); f < out.left.size(); ++f)
            after = std::max(after, double(std::abs(out.left[f])));
        EXPECT_EQ(after, 0.0) << "the slice ends at the next one";
    }
}
