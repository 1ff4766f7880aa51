// The queries of the rack views and the script built-ins: played voices,
// purge state, sample memory with shared samples counted once, the markers'
// reset, groups by name, a group's sample length, and the slices of a
// sliced group in microseconds.
#include "tests/engine/SoundingEngine.h"

#include "engine/model/GroupSettings.h"
#include "script/Script.h"
#include "tests/support/CountingAllocator.h"
#include "tests/support/LockCounter.h"
#include "voice/SliceCursor.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <string>

namespace {

float QueryTone(int32_t f, int32_t) { return float((f % 100) - 50) / 100.0f; }

// The slice table of a zone: positions at the given frames.
void SetSlices(Zone& zone, const std::vector<int32_t>& positions, int32_t frames)
{
    ASSERT_TRUE(zone.slices.markers.Reset(int32_t(positions.size()), frames));
    for (size_t k = 0; k < positions.size(); ++k)
        zone.slices.markers.SetSlicePosition(int32_t(k), positions[k]);
}

// Group 0 in slice playback with its running slice source at a time scale;
// its reference zone holds the slices.
SliceCursor& PlaySlices(SoundingEngine& s, Zone& zone, double factor)
{
    zone.isReferenceZone = true;
    s.group->playbackMode.type = PlaybackSliceMachine;
    s.group->RebuildDspObjects(true);
    auto* cursor = dynamic_cast<SliceCursor*>(s.group->sourceObject.object);
    EXPECT_NE(cursor, nullptr);
    EXPECT_TRUE(s.group->sourceObject.IsActive());
    cursor->pendingRateRatio = factor;
    return *cursor;
}

} // namespace

TEST(EngineQueries, SlicesInMicrosecondsAtTheEngineRate)
{
    SoundingEngine s(44100);
    Zone* zone = s.AddZone(s.LoadSample(1, 400000, QueryTone), 0, 127, 60);
    // Nine boundaries: eight slices.
    SetSlices(*zone, {0, 22050, 44100, 66150, 88200, 110250, 132300, 154350, 176400}, 400000);
    struct Case {
        const char* name;
        double factor;
        int32_t slice;
        int32_t start, length;
    } cases[] = {
        {"a boundary at frame 44100 starts at one second", 1.0, 2, 1000000, 500000},
        {"a factor of 2 doubles the length, not the start", 2.0, 2, 1000000, 1000000},
        {"the last slice has a length", 1.0, 7, 3500000, 500000},
        {"the last boundary starts, without length", 1.0, 8, 4000000, 0},
        {"past the boundaries nothing", 1.0, 9, 0, 0},
        {"a negative index nothing", 1.0, -1, 0, 0},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        PlaySlices(s, *zone, c.factor);
        EXPECT_EQ(s.engine->GetSliceCount(0, 0, -1), 8);
        EXPECT_EQ(s.engine->GetSliceCount(0, 0, 0), 8);
        EXPECT_EQ(s.engine->GetSliceStart(0, 0, c.slice), c.start);
        EXPECT_EQ(s.engine->GetSliceLength(0, 0, c.slice), c.length);
    }
    EXPECT_EQ(s.engine->GetSliceLoop(0, 0, 8), &zone->slices.loops[8]);
    EXPECT_EQ(s.engine->GetSliceLoop(0, 0, 9), nullptr);
    // A loop's values by its mode: only loops that play until the end or
    // until release have them; the others give -1, a missing loop 0.
    const struct {
        uint8_t mode;
        int32_t start, end, count;
    } loops[] = {{SampleLoopUntilEnd, 100, 350, 3},
                 {SampleLoopUntilRelease, 100, 350, 3},
                 {SampleLoopOneShot, -1, -1, -1},
                 {SampleLoopOff, -1, -1, -1}};
    for (const auto& l : loops) {
        SampleLoop& loop = zone->slices.loops[1];
        loop.mode = l.mode;
        loop.loopStart = 100;
        loop.loopLength = 250;
        loop.loopCount = 3;
        EXPECT_EQ(l.start, s.engine->GetSliceLoopValue(0, 0, 1, ScriptHost::SliceLoopStartField)) << int(l.mode);
        EXPECT_EQ(l.end, s.engine->GetSliceLoopValue(0, 0, 1, ScriptHost::SliceLoopEndField)) << int(l.mode);
        EXPECT_EQ(l.count, s.engine->GetSliceLoopValue(0, 0, 1, ScriptHost::SliceLoopCountField)) << int(l.mode);
    }
    // Slice loops are 0..7: any other index, the spare record 8 even with a
    // mode, names no loop that plays, so the slice sequencer's scripts take
    // it for a switched-off loop and never restart at a slice 0 it gives.
    zone->slices.loops[8].mode = SampleLoopUntilEnd;
    zone->slices.loops[8].loopLength = 2;
    for (int32_t index : {-1, 8, 9, INT32_MAX, INT32_MIN})
        for (int32_t field : {ScriptHost::SliceLoopStartField, ScriptHost::SliceLoopEndField,
                              ScriptHost::SliceLoopCountField})
            EXPECT_EQ(-1, s.engine->GetSliceLoopValue(0, 0, index, field)) << index << " field " << field;
    // Without the group the answer is 0, whatever the loop index.
    EXPECT_EQ(0, s.engine->GetSliceLoopValue(0, 1, 9, ScriptHost::SliceLoopStartField));
    // A multi script's queries name no instrument.
    EXPECT_EQ(0, s.engine->GetSliceLoopValue(-1, 0, 1, ScriptHost::SliceLoopStartField));

    // Outside slice playback the times are 0; the count needs no mode.
    s.group->playbackMode.type = PlaybackSampler;
    EXPECT_EQ(s.engine->GetSliceStart(0, 0, 2), 0);
    EXPECT_EQ(s.engine->GetSliceLength(0, 0, 2), 0);
    EXPECT_EQ(s.engine->GetSliceCount(0, 0, -1), 8);
    // Without a reference zone and for a group the instrument lacks: none.
    zone->isReferenceZone = false;
    EXPECT_EQ(s.engine->GetSliceCount(0, 0, -1), 0);
    EXPECT_EQ(s.engine->GetSliceLoop(0, 0, 0), nullptr);
    EXPECT_EQ(s.engine->GetSliceCount(0, 1, 0), 0);
}

TEST(EngineQueries, AGroupsSampleLengthIsOfItsOnlyOrItsReferenceZone)
{
    SoundingEngine s(44100);
    // Group 0 holds zones 0 and 1, group 1 only zone 2 (of 22050 frames at
    // 44.1 kHz: 500 ms).
    s.instrument->AddGroup(-1);
    Zone* first = s.AddZone(s.LoadSample(1, 4410, QueryTone), 0, 10, 5);
    s.AddZone(s.LoadSample(1, 4410, QueryTone), 11, 20, 15);
    Zone* only = s.AddZone(s.LoadSample(1, 22050, QueryTone), 21, 30, 25, 1);
    only->sampleStart = 2205;
    only->sampleEnd = -2205;
    // A group's first zone starts as its reference zone.
    first->isReferenceZone = false;
    only->isReferenceZone = false;
    EXPECT_FLOAT_EQ(s.engine->GetZoneSampleLengthMs(0, 1), 400.0f);
    EXPECT_FLOAT_EQ(s.engine->GetZoneSampleLengthMs(0, 0), 1.0f);
    first->isReferenceZone = true;
    EXPECT_FLOAT_EQ(s.engine->GetZoneSampleLengthMs(0, 0), 100.0f);
    EXPECT_FLOAT_EQ(s.engine->GetZoneSampleLengthMs(0, 2), 1.0f);
    EXPECT_FLOAT_EQ(s.engine->GetZoneSampleLengthMs(5, 0), 1.0f);
}

TEST(EngineQueries, GroupsByNameAndIndex)
{
    SoundingEngine s;
    s.instrument->AddGroup(-1);
    s.instrument->GetGroup(0)->name = String("Pads");
    s.instrument->GetGroup(1)->name = String("pads");
    EXPECT_EQ(s.engine->FindGroupByName(0, "pads"), 1);
    EXPECT_EQ(s.engine->FindGroupByName(0, "Pads"), 0);
    EXPECT_EQ(s.engine->FindGroupByName(0, "PADS"), -1);
    EXPECT_EQ(s.engine->FindGroupByName(1, "Pads"), -1);
    auto name = [&](int32_t address, int32_t group, std::size_t size) {
        char text[32];
        s.engine->GetGroupName(address, group, text, size);
        return std::string(text);
    };
    EXPECT_EQ(name(0, 1, 32), "pads");
    EXPECT_EQ(name(0, 1, 3), "pa");
    EXPECT_EQ(name(0, 2, 32), "<non-existing group>");
    EXPECT_EQ(name(0, -1, 32), "<non-existing group>");
    EXPECT_EQ(name(1, 0, 32), "<non-existing group>");
    s.AddZone(s.LoadSample(1, 100, QueryTone), 0, 127, 60, 1)->isReferenceZone = true;
    EXPECT_EQ(s.engine->FindReferenceZone(0, 1), 0);
    EXPECT_EQ(s.engine->FindReferenceZone(0, 0), -1);
    EXPECT_EQ(s.engine->FindReferenceZone(0, -1), -1);
}

// A script's group_name runs inside the event processing: the name goes
// into the script's own buffer, cut to a text's 320 characters, and nothing
// is allocated on the way.
TEST(EngineQueries, AScriptReadsAGroupNameWithoutAllocating)
{
    SoundingEngine s;
    s.instrument->AddGroup(-1);
    s.instrument->GetGroup(1)->name = String(std::string(400, 'n').c_str());
    s.instrument->GetGroup(0)->name = String("Pads");
    Script script;
    script.Bind(s.engine.get(), 0, 0);
    const struct {
        int32_t group;
        std::string name;
    } cases[] = {{0, "Pads"}, {1, std::string(320, 'n')}, {2, "<non-existing group>"}, {-1, "<non-existing group>"}};
    for (const auto& c : cases) {
        ScriptStringExpression read;
        read.kind = ScriptStringExpression::GroupName;
        read.a = new ScriptExpression;
        read.a->kind = ScriptExpression::Constant;
        read.a->value = c.group;
        char text[ScriptStringExpression::TextLimit + 1];
        long allocations = AllocationCount();
        script.EvaluateString(&read, text);
        EXPECT_EQ(0, AllocationCount() - allocations) << c.group;
        EXPECT_EQ(c.name, text);
    }
}

// The address and index of a group object, searched slot by slot through
// the used programs; a group the rack does not hold leaves the results as
// they were.
TEST(EngineQueries, AGroupIsFoundByItsObject)
{
    SoundingEngine s;
    s.instrument->AddGroup(-1);
    Instrument* later = AddInstrument(*s.engine, 2 * 128 + 5);
    later->EnsureGroup();
    later->AddGroup(-1);
    later->AddGroup(-1);
    SoundingEngine elsewhere;
    struct Case {
        const char* name;
        const Group* group;
        bool found;
        int32_t address, index;
    } cases[] = {
        {"slot 0, group 1", s.instrument->GetGroup(1), true, 0, 1},
        {"slot 2, program 5, group 2", later->GetGroup(2), true, 2 * 128 + 5, 2},
        {"a group of another engine", elsewhere.group, false, -7, -9},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        int32_t address = -7, index = -9;
        EXPECT_EQ(s.engine->FindGroupAddress(*c.group, address, index), c.found);
        EXPECT_EQ(address, c.address);
        EXPECT_EQ(index, c.index);
    }
}

// The header asks for the whole rack's sample memory on every timer tick:
// the engine lock, which each render call takes, is held for one slot's
// walk at a time, and a sample that instruments of several slots share
// still counts once.
TEST(EngineQueries, TheRacksSampleMemoryHoldsTheEngineLockOneSlotAtATime)
{
    SoundingEngine s;
    Instrument* middle = AddInstrument(*s.engine, 2 * 128 + 4);
    Instrument* last = AddInstrument(*s.engine, 63 * 128);
    middle->EnsureGroup();
    last->EnsureGroup();
    Sample* shared = s.LoadSample(1, 262144, QueryTone);
    Sample* own = s.LoadSample(1, 1000, QueryTone);
    s.AddZone(shared, 0, 127, 60);
    last->GetZone(last->AddZone(0))->sample = s.engine->samplePool.AddReference(shared);
    middle->GetZone(middle->AddZone(0))->sample = s.engine->samplePool.AddReference(own);
    last->GetZone(last->AddZone(0))->sample = s.engine->samplePool.AddReference(own);

    const long before = LockCount();
    CountLocks(true);
    const double bytes = s.engine->GetSampleMemorySize(-1, false);
    CountLocks(false);
    EXPECT_EQ(bytes, 1048576.0 + 4000.0);
    EXPECT_EQ(LockCount() - before, 3) << "one hold per slot that holds a program";
}

TEST(EngineQueries, RackQueriesCoverTheirScope)
{
    SoundingEngine s;
    // Slot 0 holds programs 0 and 1 sharing a sample of 1 MB (262144 float
    // frames); slot 2 holds program 4 (address 260) with a sample of its
    // own and a zone without sample.
    Instrument* second = AddInstrument(*s.engine, 1);
    Instrument* third = AddInstrument(*s.engine, 260);
    second->EnsureGroup();
    third->EnsureGroup();
    Sample* shared = s.LoadSample(1, 262144, QueryTone);
    Sample* own = s.LoadSample(1, 1000, QueryTone);
    s.AddZone(shared, 0, 127, 60);
    second->GetZone(second->AddZone(0))->sample = s.engine->samplePool.AddReference(shared);
    third->GetZone(third->AddZone(0))->sample = s.engine->samplePool.AddReference(own);
    third->AddZone(0);

    struct Case {
        const char* name;
        int32_t target;
        bool byAddress;
        double bytes;
    } sizes[] = {
        {"slot 0: the shared sample once", 0, false, 1048576.0},
        {"address 0 alone", 0, true, 1048576.0},
        {"address 1 alone", 1, true, 1048576.0},
        {"every slot", -1, false, 1048576.0 + 4000.0},
        {"an empty slot", 5, false, 0.0},
    };
    for (const Case& c : sizes) {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(s.engine->GetSampleMemorySize(c.target, c.byAddress), c.bytes);
    }

    EXPECT_EQ(s.engine->GetPurgeState(0, false), 1);
    shared->Load(Path(shared->filePath), 2, true, 0);
    EXPECT_EQ(s.engine->GetPurgeState(0, false), 3);
    EXPECT_EQ(s.engine->GetPurgeState(-1, false), 0);
    EXPECT_EQ(s.engine->GetPurgeState(5, false), 0);
    EXPECT_EQ(s.engine->GetPurgeState(260, true), 1);
    own->Load(Path(own->filePath), 2, true, 0);
    EXPECT_EQ(s.engine->GetPurgeState(2, false), 3);
    // A purged sample takes no memory.
    EXPECT_EQ(s.engine->GetSampleMemorySize(-1, false), 0.0);

    EXPECT_EQ(s.engine->HasVolatileSamples(-1, false), 0);
    own->isVolatile = 1;
    EXPECT_EQ(s.engine->HasVolatileSamples(0, false), 0);
    EXPECT_EQ(s.engine->HasVolatileSamples(2, false), 1);
    EXPECT_EQ(s.engine->HasVolatileSamples(260, true), 1);
    EXPECT_EQ(s.engine->HasVolatileSamples(-1, false), 1);

    for (int32_t slot : {0, 1, 2})
        s.engine->rack.GetSlot(slot)->activity = SlotActivityNotes;
    shared->playedMark = own->playedMark = 1;
    s.engine->ResetSampleUseMarkers(260, true);
    EXPECT_EQ(s.engine->rack.GetSlot(0)->activity, SlotActivityNotes);
    EXPECT_EQ(s.engine->rack.GetSlot(2)->activity, 0);
    EXPECT_EQ(shared->playedMark, 1);
    EXPECT_EQ(own->playedMark, 0);
    s.engine->ResetSampleUseMarkers(-1, false);
    EXPECT_EQ(s.engine->rack.GetSlot(0)->activity, 0);
    EXPECT_EQ(shared->playedMark, 0);
}

TEST(EngineQueries, PlayedVoicesByTarget)
{
    SoundingEngine s;
    s.engine->playedVoices = 7;
    s.engine->playedVoicesPerSlot[2] = 3;
    s.engine->playedVoicesPerAddress[260] = 2;
    s.engine->playedVoicesPerAddress[8191] = 1;
    const struct {
        int32_t target;
        bool perAddress;
        int32_t want;
    } cases[] = {{-1, false, 7}, {-5, true, 7},    {2, false, 3},   {63, false, 0}, {64, false, 0},
                 {260, true, 2}, {8191, true, 1}, {8192, true, 0}, {2, true, 0}};
    for (const auto& c : cases) {
        SCOPED_TRACE(std::to_string(c.target) + (c.perAddress ? " address" : " slot"));
        EXPECT_EQ(s.engine->GetPlayedVoices(c.target, c.perAddress), c.want);
    }
}
