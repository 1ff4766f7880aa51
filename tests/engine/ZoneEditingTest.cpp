// The zone map editor's operations: the range values with their clamps and
// fades, nudging and the arrow-key walk through the map, selection and edit
// focus, removing zones and moving them between groups with the groups'
// channel counts, their routing, the analyses their playback modes need and
// the Surround Panners behind them.
#include "effects/base/ModuleClassId.h"
#include "engine/modules/EffectSlot.h"
#include "engine/model/Group.h"
#include "engine/model/GroupSubRecords.h"
#include "engine/model/Zone.h"
#include "tests/engine/EngineFixture.h"
#include "tests/engine/SoundingEngine.h"
#include "VantrelUI/base/Preferences.h"

#include <gtest/gtest.h>

#include <bit>
#include <cmath>
#include <limits>
#include <vector>

namespace {

constexpr int32_t ZoneAddress = 3 * 128 + 5;

struct ZoneBox {
    int lowKey, highKey, lowVelocity, highVelocity;
    bool operator==(const ZoneBox&) const = default;
};

// An instrument with groups and one zone per box (in group g of the pair).
Instrument* MakeZoneInstrument(Engine& engine, int groups, const std::vector<std::pair<int, ZoneBox>>& zones)
{
    Instrument* instrument = AddInstrument(engine, ZoneAddress);
    instrument->EnsureGroup();
    while (instrument->GetGroupCount() < groups)
        instrument->AddGroup(-1);
    for (const auto& [g, box] : zones) {
        Zone* zone = instrument->GetZone(instrument->AddZone(g));
        zone->lowKey = int16_t(box.lowKey);
        zone->highKey = int16_t(box.highKey);
        zone->lowVelocity = int16_t(box.lowVelocity);
        zone->highVelocity = int16_t(box.highVelocity);
    }
    return instrument;
}

std::vector<int32_t> KeyZones(const Instrument& instrument, int key)
{
    std::vector<int32_t> zones;
    if (const int32_t* list = instrument.GetKeyZones(key))
        for (; *list >= 0; ++list)
            zones.push_back(*list);
    return zones;
}

struct RangeCase {
    const char* name;
    ZoneBox box;
    int16_t fades[4]; // low key, high key, low velocity, high velocity
    int32_t code;
    float value;
    ZoneBox wantBox;
    int16_t wantFades[4];
    int32_t wantResult;
};

TEST(ZoneRanges, ValueCodesClampAndKeepTheFadesInsideTheWidth)
{
    const RangeCase cases[] = {
        {"low key below 0, already 0", {0, 80, 1, 127}, {}, 0, -5, {0, 80, 1, 127}, {}, 1},
        {"low key above high key", {10, 20, 1, 127}, {}, 0, 50, {20, 20, 1, 127}, {}, 1},
        {"low key unchanged", {10, 20, 1, 127}, {}, 0, 10, {10, 20, 1, 127}, {}, 0},
        // Whole-number values are truncated toward zero and held, never
        // wrapped: far values land on the bound, NaN counts as 0.
        {"low key beyond 16 bits held", {0, 20, 1, 127}, {}, 0, 65537.0f, {20, 20, 1, 127}, {}, 1},
        {"low key far below 0 held", {5, 20, 1, 127}, {}, 0, -3e9f, {0, 20, 1, 127}, {}, 1},
        {"low key truncated toward zero", {0, 40, 1, 127}, {}, 0, 30.9f, {30, 40, 1, 127}, {}, 1},
        {"high key NaN as 0", {40, 90, 1, 127}, {}, 1, std::numeric_limits<float>::quiet_NaN(), {40, 40, 1, 127}, {}, 1},
        {"fade far above the width held", {10, 19, 1, 127}, {}, 5, 1e12f, {10, 19, 1, 127}, {10, 0, 0, 0}, 0},
        {"high key above 127 at 127", {0, 127, 1, 127}, {}, 1, 300, {0, 127, 1, 127}, {}, 1},
        {"high key below low key", {40, 90, 1, 127}, {}, 1, 12, {40, 40, 1, 127}, {}, 1},
        {"low velocity 0 stores 1", {0, 127, 5, 127}, {}, 2, 0, {0, 127, 1, 127}, {}, 1},
        {"high velocity below low", {0, 127, 30, 127}, {}, 3, 2, {0, 127, 30, 30}, {}, 1},
        // Shrinking 60..127 to 60..69 with fades 30 and 30: the first fade
        // is held to 0, never below, the second to the rest of the width.
        {"shrunk key range, fades 30/30", {60, 127, 1, 127}, {30, 30, 0, 0}, 1, 69, {60, 69, 1, 127},
         {0, 10, 0, 0}, 1},
        {"shrunk key range, fades fit", {60, 127, 1, 127}, {3, 4, 0, 0}, 1, 69, {60, 69, 1, 127}, {3, 4, 0, 0}, 1},
        {"negative stored fade becomes 0", {60, 127, 1, 127}, {-20, 30, 0, 0}, 0, 61, {61, 127, 1, 127},
         {0, 30, 0, 0}, 1},
        // The velocity pair is clamped high fade first.
        {"shrunk velocity range", {0, 127, 1, 127}, {0, 0, 40, 40}, 3, 50, {0, 127, 1, 50}, {0, 0, 40, 10}, 1},
        {"fade low key against the other", {10, 19, 1, 127}, {0, 4, 0, 0}, 5, 9, {10, 19, 1, 127}, {6, 4, 0, 0}, 0},
        {"fade high key below 0", {10, 19, 1, 127}, {2, 4, 0, 0}, 6, -3, {10, 19, 1, 127}, {2, 0, 0, 0}, 0},
        {"fade low velocity", {0, 127, 100, 109}, {0, 0, 0, 8}, 7, 50, {0, 127, 100, 109}, {0, 0, 2, 8}, 0},
        {"fade high velocity", {0, 127, 100, 109}, {0, 0, 3, 0}, 8, 4, {0, 127, 100, 109}, {0, 0, 3, 4}, 0},
        {"fade against a negative rest", {10, 19, 1, 127}, {0, 30, 0, 0}, 5, 5, {10, 19, 1, 127}, {0, 30, 0, 0}, 0},
        {"code outside 0..11", {10, 19, 1, 127}, {1, 2, 3, 4}, 12, 99, {10, 19, 1, 127}, {1, 2, 3, 4}, 0},
    };
    for (const RangeCase& c : cases) {
        SCOPED_TRACE(c.name);
        auto engine = MakeEngine();
        Instrument* instrument = MakeZoneInstrument(*engine, 1, {{0, c.box}});
        Zone* zone = instrument->GetZone(0);
        zone->fadeLowKey = c.fades[0];
        zone->fadeHighKey = c.fades[1];
        zone->fadeLowVelo = c.fades[2];
        zone->fadeHighVelo = c.fades[3];
        instrument->modified = false;
        EXPECT_EQ(engine->SetZoneRangeValue(ZoneAddress, 0, c.code, c.value, false), c.wantResult);
        EXPECT_EQ(zone->lowKey, c.wantBox.lowKey);
        EXPECT_EQ(zone->highKey, c.wantBox.highKey);
        EXPECT_EQ(zone->lowVelocity, c.wantBox.lowVelocity);
        EXPECT_EQ(zone->highVelocity, c.wantBox.highVelocity);
        EXPECT_EQ(zone->fadeLowKey, c.wantFades[0]);
        EXPECT_EQ(zone->fadeHighKey, c.wantFades[1]);
        EXPECT_EQ(zone->fadeLowVelo, c.wantFades[2]);
        EXPECT_EQ(zone->fadeHighVelo, c.wantFades[3]);
        EXPECT_FALSE(instrument->modified);
    }
}

TEST(ZoneRanges, FadesNeverGoNegativeNorExceedTheWidthOverAnyBoundEdits)
{
    // Every sequence of bound edits from a zone whose fades fill its width.
    auto engine = MakeEngine();
    Instrument* instrument = MakeZoneInstrument(*engine, 1, {{0, {0, 127, 1, 127}}});
    Zone* zone = instrument->GetZone(0);
    uint32_t state = 12345;
    for (int step = 0; step < 2000; ++step) {
        state = state * 1103515245u + 12345u;
        int32_t code = int32_t(state >> 16) % 9;
        int32_t value = int32_t((state >> 4) % 160) - 16;
        engine->SetZoneRangeValue(ZoneAddress, 0, code, value, false);
        int32_t keyWidth = zone->highKey - zone->lowKey + 1;
        int32_t velocityWidth = zone->highVelocity - zone->lowVelocity + 1;
        ASSERT_GE(zone->fadeLowKey, 0);
        ASSERT_GE(zone->fadeHighKey, 0);
        ASSERT_GE(zone->fadeLowVelo, 0);
        ASSERT_GE(zone->fadeHighVelo, 0);
        ASSERT_LE(zone->fadeLowKey + zone->fadeHighKey, keyWidth) << "code " << code << " value " << value;
        ASSERT_LE(zone->fadeLowVelo + zone->fadeHighVelo, velocityWidth);
        ASSERT_TRUE(0 <= zone->lowKey && zone->lowKey <= zone->highKey && zone->highKey <= 127);
        ASSERT_TRUE(1 <= zone->lowVelocity && zone->lowVelocity <= zone->highVelocity && zone->highVelocity <= 127);
    }
}

TEST(ZoneRanges, VolumePanAndTuneAndTheZoneMapRebuild)
{
    auto engine = MakeEngine();
    Instrument* instrument = MakeZoneInstrument(*engine, 1, {{0, {10, 20, 1, 127}}});
    Zone* zone = instrument->GetZone(0);
    engine->RebuildZoneMaps(ZoneAddress, false);
    struct FloatCase {
        int32_t code;
        float value, want;
    } floats[] = {{10, 1.5f, 1.0f}, {10, -3.0f, -1.0f}, {10, 0.25f, 0.25f},
                  {10, std::numeric_limits<float>::quiet_NaN(), -1.0f}, {9, 37.0f, 37.0f}, {9, -2.0f, -2.0f},
                  {11, 1e6f, 1e6f}, {11, 0.0f, 0.0f}};
    for (const FloatCase& c : floats) {
        EXPECT_EQ(engine->SetZoneRangeValue(ZoneAddress, 0, c.code, c.value, true), 0);
        float stored = c.code == 9 ? zone->zoneVolume : c.code == 10 ? zone->zonePan : zone->zoneTune;
        EXPECT_EQ(stored, c.want) << c.code << " " << c.value;
    }
    engine->SetZoneRangeValue(ZoneAddress, 0, 4, 200, true);
    EXPECT_EQ(zone->rootKey, 127);

    // Without rebuild the key map keeps the old range; with it the notes
    // find the zone under its new range.
    engine->SetZoneRangeValue(ZoneAddress, 0, 1, 40, false);
    EXPECT_TRUE(KeyZones(*instrument, 30).empty());
    engine->SetZoneRangeValue(ZoneAddress, 0, 0, 30, true);
    EXPECT_EQ(KeyZones(*instrument, 30), std::vector<int32_t>{0});
    EXPECT_TRUE(KeyZones(*instrument, 15).empty());
}

// Clearing fades empties the chosen axis only; the automatic fades of a
// zone reach the zone it overlaps only when asked to.
TEST(ZoneRanges, ClearedAndAutomaticFadesKeepToTheirAxis)
{
    auto engine = MakeEngine();
    Instrument* instrument = MakeZoneInstrument(*engine, 1, {{0, {10, 20, 1, 127}}, {0, {15, 30, 1, 127}}});
    Zone* a = instrument->GetZone(0);
    Zone* b = instrument->GetZone(1);
    for (bool velocity : {true, false}) {
        SCOPED_TRACE(velocity);
        a->fadeLowKey = 1;
        a->fadeHighKey = 2;
        a->fadeLowVelo = 3;
        a->fadeHighVelo = 4;
        engine->ClearZoneFades(ZoneAddress, 0, velocity);
        EXPECT_EQ(a->fadeLowKey + a->fadeHighKey, velocity ? 3 : 0);
        EXPECT_EQ(a->fadeLowVelo + a->fadeHighVelo, velocity ? 0 : 7);
    }
    // Keys 15..20 are shared: six keys of fade on the facing edges.
    engine->AutoCrossfadeZone(ZoneAddress, 1, false, false);
    EXPECT_EQ(b->fadeLowKey, 6);
    EXPECT_EQ(b->fadeHighKey, 0);
    EXPECT_EQ(b->fadeLowVelo, 0);
    EXPECT_EQ(a->fadeHighKey, 0);
    engine->AutoCrossfadeZone(ZoneAddress, 1, false, true);
    EXPECT_EQ(b->fadeLowKey, 6);
    EXPECT_EQ(a->fadeHighKey, 6);
    EXPECT_EQ(a->fadeLowKey, 0);
}

TEST(ZoneRanges, NudgeMovesOrResizesTheSelectedZonesOnly)
{
    struct NudgeCase {
        const char* name;
        ZoneBox box;
        bool resize;
        int keyStep, velocityStep;
        ZoneBox want;
    } cases[] = {
        {"right", {10, 20, 1, 127}, false, 1, 0, {11, 21, 1, 127}},
        {"left at key 0: untouched, velocity too", {0, 20, 10, 20}, false, -1, 1, {0, 20, 10, 20}},
        {"left", {5, 20, 10, 20}, false, -1, 1, {4, 19, 11, 21}},
        {"right at 127", {100, 127, 1, 127}, false, 1, 0, {100, 127, 1, 127}},
        {"up at velocity 127", {10, 20, 50, 127}, false, 0, 1, {10, 20, 50, 127}},
        {"down at velocity 1", {10, 20, 1, 40}, false, 0, -1, {10, 20, 1, 40}},
        {"down", {10, 20, 2, 40}, false, 0, -1, {10, 20, 1, 39}},
        {"resize right", {10, 20, 1, 127}, true, 1, 0, {10, 21, 1, 127}},
        {"resize left on one key", {10, 10, 1, 127}, true, -1, 0, {10, 10, 1, 127}},
        {"resize left", {10, 20, 1, 127}, true, -1, 0, {10, 19, 1, 127}},
        {"resize up", {10, 20, 30, 40}, true, 0, 1, {10, 20, 30, 41}},
        {"resize down on one velocity", {10, 20, 30, 30}, true, 0, -1, {10, 20, 30, 30}},
    };
    for (const NudgeCase& c : cases) {
        SCOPED_TRACE(c.name);
        auto engine = MakeEngine();
        Instrument* instrument = MakeZoneInstrument(*engine, 1, {{0, c.box}, {0, c.box}});
        instrument->GetZone(0)->selected = true;
        engine->NudgeSelectedZones(ZoneAddress, c.resize, c.keyStep, c.velocityStep);
        const Zone& z = *instrument->GetZone(0);
        EXPECT_EQ((ZoneBox{z.lowKey, z.highKey, z.lowVelocity, z.highVelocity}), c.want);
        const Zone& other = *instrument->GetZone(1);
        EXPECT_EQ((ZoneBox{other.lowKey, other.highKey, other.lowVelocity, other.highVelocity}), c.box);
    }
}

TEST(ZoneRanges, NudgeRebuildsTheZoneMapOnlyWhenABoundChanged)
{
    auto engine = MakeEngine();
    Instrument* instrument = MakeZoneInstrument(*engine, 1, {{0, {10, 20, 1, 127}}});
    engine->RebuildZoneMaps(ZoneAddress, false);
    instrument->GetZone(0)->selected = true;
    engine->NudgeSelectedZones(ZoneAddress, false, 1, 0);
    EXPECT_EQ(KeyZones(*instrument, 21), std::vector<int32_t>{0});
    EXPECT_TRUE(KeyZones(*instrument, 10).empty());
    // An address without an instrument is ignored.
    engine->NudgeSelectedZones(ZoneAddress + 1, false, 1, 0);
    engine->MoveZoneSelection(ZoneAddress + 1, false, 1, 0);
}

TEST(ZoneSelection, ArrowKeysWalkToTheNearestZoneInTheirDirection)
{
    // Zones: 0 at 0..9, 1 and 2 both at 20..29 (velocity halves 1..63 and
    // 64..127), 3 at 40..49, 4 at 20..29 full velocity.
    auto zones = std::vector<std::pair<int, ZoneBox>>{{0, {0, 9, 1, 127}},
                                                      {0, {20, 29, 1, 63}},
                                                      {0, {20, 29, 64, 127}},
                                                      {0, {40, 49, 1, 127}},
                                                      {0, {20, 29, 30, 100}}};
    struct MoveCase {
        const char* name;
        std::vector<int> selected;
        int master;
        bool extend;
        int keyStep, velocityStep;
        std::vector<int> wantSelected;
        int wantMaster;
    } cases[] = {
        // Right from zone 0: zones 1, 2 and 4 are 20 keys away; zone 4's
        // velocity centre (65) is nearest to zone 0's (64).
        {"right picks the nearer velocity centre", {0}, 0, false, 1, 0, {4}, 4},
        // From the rightmost zone there is nothing further right.
        {"right from the highest low key", {3}, 3, false, 1, 0, {3}, 3},
        {"left", {3}, 3, false, -1, 0, {4}, 4},
        // Up from zone 1 (velocity 1..63): zones 2 (64) and 4 (30) are above
        // its low bound 1; 4 is nearer.
        {"up", {1}, 1, false, 0, 1, {4}, 4},
        {"extend adds the target", {0}, 0, true, 1, 0, {0, 4}, 0},
        {"no focus, nothing", {0}, -1, false, 1, 0, {0}, -1},
    };
    for (const MoveCase& c : cases) {
        SCOPED_TRACE(c.name);
        auto engine = MakeEngine();
        Instrument* instrument = MakeZoneInstrument(*engine, 1, zones);
        for (int z : c.selected)
            instrument->GetZone(z)->selected = true;
        instrument->masterZoneIdx = c.master;
        engine->MoveZoneSelection(ZoneAddress, c.extend, c.keyStep, c.velocityStep);
        std::vector<int> selected;
        for (int z = 0; z < instrument->GetZoneCount(); ++z)
            if (instrument->GetZone(z)->selected)
                selected.push_back(z);
        EXPECT_EQ(selected, c.wantSelected);
        EXPECT_EQ(instrument->masterZoneIdx, c.wantMaster);
    }
}

TEST(ZoneSelection, ExtendOntoASelectedZoneChangesNothing)
{
    // The widest zone is the reference; the nearest zone to its right by
    // low key is the selected zone inside it.
    auto engine = MakeEngine();
    Instrument* instrument =
        MakeZoneInstrument(*engine, 1, {{0, {0, 50, 1, 127}}, {0, {10, 20, 1, 127}}, {0, {30, 60, 1, 127}}});
    instrument->GetZone(0)->selected = true;
    instrument->GetZone(1)->selected = true;
    instrument->masterZoneIdx = 0;
    engine->MoveZoneSelection(ZoneAddress, true, 1, 0);
    EXPECT_EQ(instrument->masterZoneIdx, 0);
    EXPECT_FALSE(instrument->GetZone(2)->selected);
    // Without extend the walk lands on it alone.
    engine->MoveZoneSelection(ZoneAddress, false, 1, 0);
    EXPECT_EQ(instrument->masterZoneIdx, 1);
    EXPECT_FALSE(instrument->GetZone(0)->selected);
}

TEST(ZoneSelection, TiesGoToTheEarlierZone)
{
    auto engine = MakeEngine();
    Instrument* instrument =
        MakeZoneInstrument(*engine, 1, {{0, {0, 9, 1, 127}}, {0, {20, 29, 1, 127}}, {0, {20, 29, 1, 127}}});
    instrument->GetZone(0)->selected = true;
    instrument->masterZoneIdx = 0;
    engine->MoveZoneSelection(ZoneAddress, false, 1, 0);
    EXPECT_EQ(instrument->masterZoneIdx, 1);
    EXPECT_FALSE(instrument->GetZone(2)->selected);
}

TEST(ZoneSelection, FocusLoopChoiceAndActiveGroup)
{
    auto engine = MakeEngine();
    Instrument* instrument = MakeZoneInstrument(
        *engine, 2, {{0, {0, 9, 1, 127}}, {1, {10, 19, 1, 127}}, {0, {20, 29, 1, 127}}, {1, {30, 39, 1, 127}}});
    Zone* zone1 = instrument->GetZone(1);
    zone1->loops[2].mode = 4;
    instrument->modified = false;

    struct LoopCase {
        int16_t selectedLoop;
        uint8_t modes[3];
        int16_t want;
    } loopCases[] = {{-1, {0, 0, 4}, 2}, {0, {0, 0, 4}, 0}, {-1, {0, 1, 0}, -1}, {-1, {3, 4, 0}, 0}};
    for (const LoopCase& c : loopCases) {
        for (int i = 0; i < 3; ++i)
            zone1->loops[i].mode = c.modes[i];
        zone1->selectedLoopIdx = c.selectedLoop;
        engine->SelectSingleZone(ZoneAddress, 1);
        EXPECT_EQ(zone1->selectedLoopIdx, c.want);
    }

    // With the preference the focused zone's group becomes active.
    GetPreferences().mapEditAutoSelectGroups = false;
    instrument->activeGroupIdx = 0;
    engine->SelectSingleZone(ZoneAddress, 1);
    EXPECT_EQ(instrument->activeGroupIdx, 0);
    GetPreferences().mapEditAutoSelectGroups = true;
    engine->SelectSingleZone(ZoneAddress, 1);
    EXPECT_EQ(instrument->activeGroupIdx, 1);
    EXPECT_EQ(instrument->masterZoneIdx, 1);

    // Toggling on keeps the focus on zone 1, and its group active.
    engine->ToggleZoneSelection(ZoneAddress, 2);
    EXPECT_EQ(instrument->masterZoneIdx, 1);
    EXPECT_EQ(instrument->activeGroupIdx, 1);
    engine->ToggleZoneSelection(ZoneAddress, 3);
    // Deselecting zone 3 passes the focus on, wrapping: to zone 1, the first
    // selected one after 3.
    engine->ToggleZoneSelection(ZoneAddress, 3);
    EXPECT_EQ(instrument->masterZoneIdx, 1);
    // Deselecting zone 1 passes it to zone 2 although zone 1 had it.
    engine->ToggleZoneSelection(ZoneAddress, 1);
    EXPECT_EQ(instrument->masterZoneIdx, 2);
    engine->ToggleZoneSelection(ZoneAddress, 2);
    EXPECT_EQ(instrument->masterZoneIdx, -1);
    GetPreferences().mapEditAutoSelectGroups = false;

    engine->SelectAllZones(ZoneAddress);
    EXPECT_EQ(instrument->masterZoneIdx, 0);
    for (Zone* zone : instrument->zones)
        EXPECT_TRUE(zone->selected);
    engine->DeselectZones(-1);
    EXPECT_EQ(instrument->masterZoneIdx, -1);
    for (Zone* zone : instrument->zones)
        EXPECT_FALSE(zone->selected);
    EXPECT_FALSE(instrument->modified);

    EXPECT_EQ(engine->FindGroupAtKeyVelocity(ZoneAddress, 35, 64), 1);
    EXPECT_EQ(engine->FindGroupAtKeyVelocity(ZoneAddress, 35 + 256, 64), 1);
    instrument->GetZone(3)->lowVelocity = 100;
    EXPECT_EQ(engine->FindGroupAtKeyVelocity(ZoneAddress, 35, 64), -1);
    EXPECT_EQ(engine->FindGroupAtKeyVelocity(ZoneAddress, 5, 1), 0);
    EXPECT_EQ(engine->FindSingleZoneOfGroup(ZoneAddress, 0), -1);
    instrument->GetZone(2)->groupIndex = 1;
    EXPECT_EQ(engine->FindSingleZoneOfGroup(ZoneAddress, 0), 0);
}

TEST(ZoneMembership, RemovingSelectedZonesEmptiesTheirGroupsCounts)
{
    auto engine = MakeEngine();
    Instrument* instrument =
        MakeZoneInstrument(*engine, 2, {{0, {0, 9, 1, 127}}, {1, {10, 19, 1, 127}}, {0, {20, 29, 1, 127}}});
    instrument->GetGroup(0)->channelCount = 2;
    instrument->GetGroup(1)->channelCount = 2;
    engine->RebuildZoneMaps(ZoneAddress, false);
    instrument->GetZone(1)->selected = true;
    instrument->GetZone(2)->selected = true;
    instrument->masterZoneIdx = 2;
    instrument->modified = false;
    engine->RemoveSelectedZones(ZoneAddress);
    EXPECT_EQ(instrument->GetZoneCount(), 1);
    EXPECT_EQ(instrument->GetZone(0)->lowKey, 0);
    EXPECT_EQ(instrument->GetGroup(0)->zoneCount, 1);
    EXPECT_EQ(instrument->GetGroup(0)->channelCount, 2);
    EXPECT_EQ(instrument->GetGroup(1)->zoneCount, 0);
    EXPECT_EQ(instrument->GetGroup(1)->channelCount, 0);
    EXPECT_EQ(instrument->masterZoneIdx, -1);
    EXPECT_TRUE(instrument->modified);
    EXPECT_TRUE(KeyZones(*instrument, 15).empty());
    EXPECT_FALSE(engine->rack.GetSlot(3)->suspendCount != 0);

    // Nothing selected: still no focus, the map rebuilt, nothing marked.
    instrument->modified = false;
    instrument->masterZoneIdx = 0;
    engine->RemoveSelectedZones(ZoneAddress);
    EXPECT_EQ(instrument->GetZoneCount(), 1);
    EXPECT_EQ(instrument->masterZoneIdx, -1);
    EXPECT_FALSE(instrument->modified);
}

// With nothing selected the removal still takes the slot's voices and
// brings the key map up to the zones.
TEST(ZoneMembership, RemovingNothingStillSuspendsAndRebuildsTheMap)
{
    SoundingEngine s;
    Zone* zone = s.AddZone(s.LoadSample(1, 20000, [](int32_t f, int32_t) { return 0.3f * std::sin(0.05f * f); }),
                           50, 69, 60);
    SoundingEngine::SetLoop(*zone, 0, 1000, 8000);
    s.Play({NoteOn(0, 60)}, 1024);
    ASSERT_EQ(s.engine->voicePool.GetCount(), 1);
    zone->lowKey = 70;
    zone->highKey = 79;
    s.instrument->masterZoneIdx = 0;
    s.instrument->modified = false;
    s.engine->RemoveSelectedZones(0);
    EXPECT_EQ(s.engine->voicePool.GetCount(), 0) << "the slot was suspended";
    EXPECT_EQ(s.engine->rack.GetSlot(0)->suspendCount, 0);
    EXPECT_EQ(s.instrument->GetZoneCount(), 1);
    EXPECT_EQ(s.instrument->masterZoneIdx, -1);
    EXPECT_FALSE(s.instrument->modified);
    EXPECT_TRUE(KeyZones(*s.instrument, 60).empty());
    EXPECT_EQ(KeyZones(*s.instrument, 75), std::vector<int32_t>{0});
}

// A zone moved into a group prepares what the group's playback mode reads
// of its sample: grains for the tone and time machines, slices for the
// second time machine, nothing for the others.
TEST(ZoneMembership, AMovedZoneGetsTheAnalysisItsNewGroupPlays)
{
    struct Case {
        const char* name;
        int32_t mode;
        bool grains, slices;
    } cases[] = {
        {"sampler", PlaybackSampler, false, false},
        {"tone machine", PlaybackToneMachine, true, false},
        {"time machine", PlaybackTimeMachine, true, false},
        {"slice machine", PlaybackSliceMachine, false, false},
        {"time machine 2", PlaybackTimeMachine2, false, true},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        SoundingEngine s;
        Sample* sample =
            s.LoadSample(1, 22050, [](int32_t f, int32_t) { return 0.4f * std::sin(0.03f * f * (1.0f + f / 40000.0f)); });
        s.AddZone(sample, 0, 127, 60);
        const int32_t target = s.instrument->AddGroup(-1);
        s.instrument->GetGroup(target)->playbackMode.type = c.mode;
        ASSERT_FALSE(sample->grains.markers.Exists());
        ASSERT_FALSE(sample->slices.markers.Exists());
        ASSERT_EQ(s.engine->MoveZoneToGroup(0, 0, target), 0);
        EXPECT_EQ(sample->grains.markers.Exists(), c.grains);
        EXPECT_EQ(sample->slices.markers.Exists(), c.slices);
        EXPECT_NE(s.instrument->IsGroupAnalysisReady(target), 0);
        EXPECT_NE(s.instrument->AreGroupSlicesReady(target), 0);
        EXPECT_EQ(s.engine->rack.GetSlot(0)->suspendCount, 0);
    }
}

// The routing a group was given survives a channel count set again to what
// it is; another count resets it to one to one for the new count.
TEST(ZoneMembership, OnlyANewChannelCountResetsTheRouting)
{
    auto engine = MakeEngine();
    Instrument* instrument = MakeZoneInstrument(*engine, 2, {{0, {0, 9, 1, 127}}});
    Group* group = instrument->GetGroup(1);
    group->channelCount = 2;
    group->ResetOutputRouting();
    OutputRoutingMatrix& matrix = *group->GetOutputRouting(2);
    matrix.SetLevel(1, 0, 7);
    matrix.SetLevel(0, 0, 3);
    EXPECT_EQ(engine->SetGroupChannelCount(ZoneAddress, 1, 2, true, false), 0);
    EXPECT_EQ(matrix.GetLevel(1, 0), 7);
    EXPECT_EQ(matrix.GetLevel(0, 0), 3);

    EXPECT_EQ(engine->SetGroupChannelCount(ZoneAddress, 1, 1, false, false), 0);
    OutputRoutingMatrices reset;
    reset.ResetToOneToOne(1);
    for (int n = 0; n < 2; ++n)
        for (int i = 0; i < 2; ++i)
            EXPECT_EQ(matrix.GetLevel(n, i), reset.Get(2)->GetLevel(n, i)) << n << " " << i;
    EXPECT_NE(matrix.GetLevel(1, 0) * 100 + matrix.GetLevel(0, 0), 703);
}

TEST(ZoneMembership, MovingAZoneCarriesTheChannelCount)
{
    auto engine = MakeEngine();
    Instrument* instrument =
        MakeZoneInstrument(*engine, 3, {{0, {0, 9, 1, 127}}, {0, {10, 19, 1, 127}}, {2, {20, 29, 1, 127}}});
    instrument->GetGroup(0)->channelCount = 2;
    instrument->GetGroup(2)->channelCount = 6;
    instrument->modified = false;

    // Another count: refused, nothing changed.
    EXPECT_EQ(engine->MoveZoneToGroup(ZoneAddress, 0, 2), -1);
    EXPECT_EQ(instrument->GetZone(0)->groupIndex, 0);
    EXPECT_EQ(instrument->GetGroup(0)->zoneCount, 2);

    // Into the empty group: it takes the count, the zone is its reference.
    EXPECT_EQ(engine->MoveZoneToGroup(ZoneAddress, 0, 1), 0);
    EXPECT_EQ(instrument->GetGroup(1)->channelCount, 2);
    EXPECT_EQ(instrument->GetGroup(1)->zoneCount, 1);
    EXPECT_TRUE(instrument->GetZone(0)->isReferenceZone);
    EXPECT_EQ(instrument->GetGroup(0)->channelCount, 2);
    // The last zone out takes the count with it.
    EXPECT_EQ(engine->MoveZoneToGroup(ZoneAddress, 1, 1), 0);
    EXPECT_EQ(instrument->GetGroup(0)->zoneCount, 0);
    EXPECT_EQ(instrument->GetGroup(0)->channelCount, 0);
    EXPECT_FALSE(instrument->modified);

    // SetGroupChannelCount refuses another count only while zones are in.
    EXPECT_EQ(engine->SetGroupChannelCount(ZoneAddress, 2, 4, false, false), -1);
    EXPECT_EQ(instrument->GetGroup(2)->channelCount, 6);
    EXPECT_EQ(engine->SetGroupChannelCount(ZoneAddress, 0, 4, false, false), 0);
    EXPECT_EQ(instrument->GetGroup(0)->channelCount, 4);
}

TEST(ZoneMembership, SurroundPannersFollowTheGroupCounts)
{
    auto engine = MakeEngine();
    Instrument* instrument = MakeZoneInstrument(*engine, 2, {{0, {0, 9, 1, 127}}, {1, {10, 19, 1, 127}}});
    auto panner = [](EffectSlot*& slot, int32_t sources) {
        EffectSlot* record = ProvideEffectSlot(slot);
        record->effectType = EffectSurroundPanner;
        record->surroundPanner.numSrc = sources;
        record->surroundPanner.sourcesChanged = false;
        return record;
    };
    EffectSlot* groupPanner = panner(instrument->GetGroup(1)->insertFx[2], 2);
    EffectSlot* ownPanner = panner(instrument->insertEffects[0], 4);

    // Every group count 0: the instrument's panner goes to 0 sources; the
    // group's panner, which differs from its group's 0, too.
    engine->SyncSurroundPannerChannels(ZoneAddress);
    EXPECT_EQ(ownPanner->surroundPanner.numSrc, 0);
    EXPECT_TRUE(ownPanner->surroundPanner.sourcesChanged);
    EXPECT_EQ(groupPanner->surroundPanner.numSrc, 0);
    EXPECT_TRUE(groupPanner->surroundPanner.sourcesChanged);

    // A group count set with synchronisation reaches its panner; the
    // instrument's follows the first known count.
    EXPECT_EQ(engine->SetGroupChannelCount(ZoneAddress, 1, 6, true, false), 0);
    EXPECT_EQ(groupPanner->surroundPanner.numSrc, 6);
    EXPECT_EQ(ownPanner->surroundPanner.numSrc, 6);
    // Without synchronisation the panners stay.
    EXPECT_EQ(engine->SetGroupChannelCount(ZoneAddress, 0, 2, false, false), 0);
    EXPECT_EQ(ownPanner->surroundPanner.numSrc, 6);
    engine->SyncSurroundPannerChannels(ZoneAddress);
    EXPECT_EQ(ownPanner->surroundPanner.numSrc, 2);
    EXPECT_EQ(groupPanner->surroundPanner.numSrc, 6);
}

} // namespace
