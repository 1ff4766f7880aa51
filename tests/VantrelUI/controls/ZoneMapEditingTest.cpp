// The zone map under the mouse, the timer and dropped files, over a real
// engine: drags held at the keyboard's and the velocities' ends, the root
// key following whole zones, Control cycling through stacked zones, the
// double click, the undo step of a click, the rubber band, the lock, the
// drop layouts of every map mode, maps too small to measure by, and the
// clicks, drags and hovers taking turns with a load of their instrument.
#include "engine/core/UndoHistory.h"
#include "engine/model/InstrumentSlot.h"
#include "tests/VantrelUI/controls/ZoneMapTesting.h"
#include "tests/engine/RackLoadLoop.h"
#include "tests/formats/UndoFolderScope.h"
#include "tests/rtas/HeldOnThread.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <functional>
#include <string>
#include <vector>

namespace ZoneMapEditingTesting {

using namespace ZoneMapTesting;

constexpr uint32_t Shift = OV::UIA::ModifierShift, Ctrl = OV::UIA::ModifierCtrl;
constexpr int32_t Down = 1, Up = 2, Double = 3;

// 768 × 255: keys 6 pixels wide, velocity v at y = 254 - 2v.
constexpr OV::UIA::Rect Map{0, 0, 768, 255};
constexpr int32_t InKey(int32_t key) { return key * 6 + 3; }
constexpr int32_t FreeRow = 100;

struct Keys {
    int32_t low, high;
    bool operator==(const Keys&) const = default;
};

std::ostream& operator<<(std::ostream& out, const Keys& keys) { return out << keys.low << ".." << keys.high; }

class ZoneMapEditing : public ZoneMapWindow {
protected:
    Keys KeysOf(int32_t z) { return {ZoneAt(z).lowKey, ZoneAt(z).highKey}; }
    Keys VelocitiesOf(int32_t z) { return {ZoneAt(z).lowVelocity, ZoneAt(z).highVelocity}; }
    void Drag(int32_t x, int32_t y, int32_t toX, int32_t toY, uint32_t modifiers = 0)
    {
        Button(x, y, Down, modifiers);
        MoveTo(toX, toY, modifiers);
        Button(toX, toY, Up, modifiers);
    }
};

TEST_F(ZoneMapEditing, AMovedSelectionStopsAtTheEndsOfTheKeyboard)
{
    const struct {
        int32_t keys;
        Keys a, b;
    } cases[] = {
        {-20, {0, 30}, {50, 90}},   // the lowest low key stops at 0
        {50, {37, 67}, {87, 127}},  // the highest high key stops at 127
        {3, {13, 43}, {63, 103}},   // within the keyboard: moved as dragged
    };
    OpenMap(Map);
    for (const auto& c : cases) {
        SCOPED_TRACE(c.keys);
        int32_t a = AddZone(10, 40, 1, 127);
        int32_t b = AddZone(60, 100, 1, 127);
        engine->SelectSingleZone(Address, a);
        engine->ToggleZoneSelection(Address, b);
        Drag(InKey(25), FreeRow, InKey(25) + c.keys * 6, FreeRow);
        EXPECT_EQ(KeysOf(a), c.a);
        EXPECT_EQ(KeysOf(b), c.b);
        EXPECT_EQ(VelocitiesOf(a), (Keys{1, 127}));
        EXPECT_FALSE(map->IsDragging());
        instrument->RemoveZone(b);
        instrument->RemoveZone(a);
    }
}

TEST_F(ZoneMapEditing, AZoneMovedFurtherThanItsWidthInOneStepKeepsItsWidth)
{
    // Both bounds are held by each other in the engine: a jump to the
    // right wider than the zone must not squeeze it against its old
    // upper bound.
    OpenMap(Map);
    int32_t z = AddZone(10, 12, 20, 30);
    engine->SelectSingleZone(Address, z);
    Drag(InKey(11), 254 - 2 * 25, InKey(11) + 40 * 6, 254 - 2 * 85);
    EXPECT_EQ(KeysOf(z), (Keys{50, 52}));
    EXPECT_EQ(VelocitiesOf(z), (Keys{80, 90}));
    Drag(InKey(51), 254 - 2 * 85, InKey(51) - 45 * 6, 254 - 2 * 10);
    EXPECT_EQ(KeysOf(z), (Keys{5, 7}));
    EXPECT_EQ(VelocitiesOf(z), (Keys{5, 15}));
}

TEST_F(ZoneMapEditing, DraggedVelocityBordersStopAt127AndAt1)
{
    // Velocities 20..100: the top border at y = 54, the bottom one at
    // y = 254 - 2 × 19 = 216.
    const struct {
        const char* name;
        int32_t pressY, toY;
        Keys velocities;
    } cases[] = {
        {"top border far up", 54, -400, {20, 127}},
        {"top border a little", 54, 44, {20, 105}},
        {"bottom border far down", 216, 900, {1, 100}},
        {"bottom border a little", 216, 226, {15, 100}},
    };
    OpenMap(Map);
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        int32_t z = AddZone(40, 60, 20, 100);
        engine->SelectSingleZone(Address, z);
        EXPECT_EQ(map->HitHandle(InKey(50), c.pressY, false), c.pressY == 54 ? ZoneMap::HandleTop : ZoneMap::HandleBottom);
        Drag(InKey(50), c.pressY, InKey(50), c.toY);
        EXPECT_EQ(VelocitiesOf(z), c.velocities);
        EXPECT_EQ(KeysOf(z), (Keys{40, 60}));
        instrument->RemoveZone(z);
    }
}

TEST_F(ZoneMapEditing, TheRootKeyFollowsWholeZonesOnlyWhenAskedTo)
{
    const struct {
        const char* name;
        bool autoMove;
        int32_t pressX;
        Keys keys;
        int32_t root;
    } cases[] = {
        {"whole zone, root follows", true, InKey(50), {45, 65}, 55},
        {"whole zone, root stays", false, InKey(50), {45, 65}, 50},
        {"left border, root stays", true, 241, {45, 60}, 50},
        {"right border, root stays", true, 364, {40, 65}, 50},
    };
    OpenMap(Map);
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        GetPreferences().autoMoveRootKey = c.autoMove;
        int32_t z = AddZone(40, 60, 1, 127);
        ZoneAt(z).rootKey = 50;
        engine->SelectSingleZone(Address, z);
        Drag(c.pressX, FreeRow, c.pressX + 5 * 6, FreeRow);
        EXPECT_EQ(KeysOf(z), c.keys);
        EXPECT_EQ(ZoneAt(z).rootKey, c.root);
        instrument->RemoveZone(z);
    }
}

TEST_F(ZoneMapEditing, FadeEdgesAreDraggedWithControl)
{
    OpenMap(Map);
    int32_t z = AddZone(40, 59, 1, 127);
    engine->SelectSingleZone(Address, z);
    // With Control the left edge is the low-key fade's edge.
    EXPECT_EQ(map->HitHandle(241, FreeRow, true), ZoneMap::HandleLowKeyFade);
    Drag(241, FreeRow, 241 + 4 * 6, FreeRow, Ctrl);
    EXPECT_EQ(ZoneAt(z).fadeLowKey, 4);
    EXPECT_EQ(KeysOf(z), (Keys{40, 59}));
    // The right edge's fade grows as the edge moves left.
    Drag(359, FreeRow, 359 - 3 * 6, FreeRow, Ctrl);
    EXPECT_EQ(ZoneAt(z).fadeHighKey, 3);
    EXPECT_EQ(ZoneAt(z).fadeLowKey, 4);
}

TEST_F(ZoneMapEditing, ControlCyclesThroughTheZonesStackedUnderThePointer)
{
    OpenMap(Map);
    int32_t z0 = AddZone(40, 60, 1, 127);
    int32_t z1 = AddZone(45, 55, 1, 127);
    int32_t z2 = AddZone(48, 52, 1, 127);
    engine->SelectSingleZone(Address, z0);
    for (int32_t expected : {z1, z2, z0, z1}) {
        Button(InKey(50), FreeRow, Down, Ctrl);
        Button(InKey(50), FreeRow, Up, Ctrl);
        EXPECT_EQ(Selected(), std::vector<int32_t>{expected});
        EXPECT_EQ(instrument->masterZoneIdx, expected);
        EXPECT_FALSE(map->IsDragging());
    }
}

TEST_F(ZoneMapEditing, ADoubleClickSelectsAndReportsItTwoTicksLaterWithoutADrag)
{
    OpenMap(Map);
    int32_t z = AddZone(40, 60, 1, 127);
    EXPECT_TRUE(Button(InKey(50), FreeRow, Double));
    EXPECT_EQ(Selected(), std::vector<int32_t>{z});
    EXPECT_FALSE(map->IsDragging());
    EXPECT_EQ(Codes(), std::vector<int32_t>{ZoneMap::CodeSelection});
    Tick();
    EXPECT_EQ(Codes(), std::vector<int32_t>{ZoneMap::CodeSelection});
    // The notice comes with the tick that brought it.
    OV::UIA::TimerEvent second{nullptr, 0};
    map->OnEvent(OV::UIA::EventTimerTick, &second);
    EXPECT_EQ(Codes(), (std::vector<int32_t>{ZoneMap::CodeSelection, ZoneMap::CodeDoubleClick}));
    EXPECT_EQ(heard.records[0].sourceMessage, OV::UIA::EventMouseButton);
    EXPECT_EQ(heard.records[1].sourceMessage, OV::UIA::EventTimerTick);
    EXPECT_EQ(heard.records[1].sourceEvent, &second);
    Tick();
    EXPECT_EQ(Codes().size(), 2u);
    // A release after it ends nothing.
    Button(InKey(50), FreeRow, Up);
    EXPECT_EQ(Codes().size(), 2u);
}

TEST_F(ZoneMapEditing, APlainClickOnAZoneIsADragThatRecordsOneUndoStep)
{
    std::filesystem::create_directories(scratch / "install");
    UndoFolderScope undo(scratch / "install");
    OpenMap(Map);
    int32_t z = AddZone(40, 60, 1, 127);
    engine->ResetUndoHistory(Address);
    Button(InKey(50), FreeRow, Down);
    EXPECT_TRUE(map->IsDragging());
    Button(InKey(50), FreeRow, Up);
    EXPECT_FALSE(map->IsDragging());
    EXPECT_EQ(Selected(), std::vector<int32_t>{z});
    EXPECT_EQ(Codes(), (std::vector<int32_t>{ZoneMap::CodeSelection, ZoneMap::CodeDragEnded}));
    const uint32_t owner = engine->GetUndoOwner();
    ASSERT_EQ(GetUndoHistory().GetStepCount(owner, Address), 1);
    EXPECT_EQ(GetUndoHistory().GetStep(owner, Address, 0)->action, 13);
    // A click on empty space starts a band and records nothing.
    Button(InKey(100), FreeRow, Down);
    Button(InKey(100), FreeRow, Up);
    EXPECT_TRUE(Selected().empty());
    EXPECT_EQ(GetUndoHistory().GetStepCount(owner, Address), 1);
    engine.reset();
}

TEST_F(ZoneMapEditing, TheRubberBandSelectsWhatItOverlapsAndTheLastBecomesCurrent)
{
    OpenMap(Map);
    int32_t a = AddZone(10, 20, 1, 127);
    int32_t b = AddZone(30, 40, 1, 127);
    int32_t c = AddZone(60, 70, 1, 127);
    engine->SelectSingleZone(Address, c);
    Button(InKey(5), FreeRow, Down);
    EXPECT_TRUE(map->IsBanding());
    MoveTo(InKey(35), FreeRow + 10);
    EXPECT_EQ(Selected(), (std::vector<int32_t>{a, b}));
    EXPECT_EQ(instrument->masterZoneIdx, b);
    MoveTo(InKey(5), FreeRow + 10);
    EXPECT_TRUE(Selected().empty());
    EXPECT_EQ(instrument->masterZoneIdx, -1);
    Button(InKey(5), FreeRow + 10, Up);
    EXPECT_FALSE(map->IsBanding());
    // Press, band moves with their selection changes, and release.
    EXPECT_EQ(Codes(), (std::vector<int32_t>{ZoneMap::CodeSelection, ZoneMap::CodeBand, ZoneMap::CodeSelection,
                                             ZoneMap::CodeBand, ZoneMap::CodeSelection}));
}

TEST_F(ZoneMapEditing, ALockedMapSelectsButDragsNothingAndKeepsItsCursor)
{
    OpenMap(Map);
    int32_t a = AddZone(40, 60, 1, 127);
    int32_t b = AddZone(80, 90, 1, 127);
    engine->SelectSingleZone(Address, a);
    EXPECT_TRUE(MoveTo(241, FreeRow));
    EXPECT_EQ(map->GetCursorKind(), 5);
    EXPECT_TRUE(MoveTo(InKey(50), FreeRow));
    EXPECT_EQ(map->GetCursorKind(), 1);

    instrument->mapEditLocked = true;
    EXPECT_FALSE(MoveTo(241, FreeRow));
    EXPECT_EQ(map->GetCursorKind(), 1);
    Drag(InKey(85), FreeRow, InKey(95), FreeRow);
    EXPECT_EQ(Selected(), std::vector<int32_t>{b});
    EXPECT_EQ(KeysOf(b), (Keys{80, 90}));
    Drag(241, FreeRow, 241 + 30, FreeRow);
    EXPECT_EQ(KeysOf(a), (Keys{40, 60}));
}

TEST_F(ZoneMapEditing, DropPreviewsFollowTheMapMode)
{
    using Box = ZoneMap::Box;
    const struct {
        const char* name;
        int32_t mode, key, count;
        float spread;
        bool layered;
        int32_t rowHeight;
        std::vector<Box> boxes;
    } cases[] = {
        {"chromatic, three keys each", 0, 36, 3, 3.0f / 13, false, 0, {{36, 0, 38, 127}, {39, 0, 41, 127}, {42, 0, 44, 127}}},
        {"chromatic, whole keyboard", 0, 36, 2, 1.0f, false, 0, {{0, 0, 127, 127}, {0, 0, 127, 127}}},
        {"white keys only", 1, 37, 3, 3.0f / 13, false, 0, {{38, 0, 38, 127}, {40, 0, 40, 127}, {41, 0, 41, 127}}},
        {"black keys only", 2, 36, 3, 3.0f / 13, false, 0, {{37, 0, 37, 127}, {39, 0, 39, 127}, {42, 0, 42, 127}}},
        {"snap to white keys", 3, 37, 3, 3.0f / 13, false, 0, {{38, 0, 40, 127}, {41, 0, 44, 127}, {45, 0, 47, 127}}},
        {"snap to black keys", 4, 36, 3, 3.0f / 13, false, 0, {{37, 0, 41, 127}, {42, 0, 45, 127}, {46, 0, 48, 127}}},
        {"snap to white keys, an octave", 3, 36, 2, 1.0f, false, 0, {{36, 0, 47, 127}, {50, 0, 61, 127}}},
        {"layered", 0, 60, 2, 0.5f, true, 0, {{60, 0, 60, 64}, {60, 65, 60, 127}}},
        {"list view, one key each", 0, 36, 2, 1.0f, false, 11, {{36, 0, 36, 127}, {37, 0, 37, 127}}},
        {"spread too small", 0, 36, 2, 0.01f, false, 0, {}},
        {"no files", 0, 36, 0, 0.5f, false, 0, {}},
    };
    OpenMap(Map);
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        GetPreferences().mapEditMapMode = c.mode;
        map->rowHeight = c.rowHeight;
        map->UpdateDropPreview(c.key * 6 + 2, c.spread, c.count, c.layered);
        EXPECT_EQ(map->GetDropPreview(), c.boxes);
    }
    map->UpdateDropPreview(-1, 0.0f, 0, false);
    EXPECT_TRUE(map->GetDropPreview().empty());
}

TEST_F(ZoneMapEditing, DroppedFilesBecomeZonesAtThePreviewBoxes)
{
    struct Made {
        Keys keys, velocities;
        int32_t root;
    };
    const struct {
        const char* name;
        int32_t key, count;
        float spread;
        bool layered;
        std::vector<Made> zones;
    } cases[] = {
        {"three keys each", 36, 3, 3.0f / 13, false,
         {{{36, 38}, {1, 127}, 36}, {{39, 41}, {1, 127}, 39}, {{42, 44}, {1, 127}, 42}}},
        {"layered", 60, 2, 0.5f, true, {{{60, 60}, {63, 127}, 60}, {{60, 60}, {1, 62}, 60}}},
        {"whole keyboard", 36, 2, 1.0f, false, {{{0, 127}, {1, 127}, 60}, {{0, 127}, {1, 127}, 60}}},
    };
    OpenMap(Map);
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        int32_t before = AddZone(100, 110, 1, 127);
        engine->SelectSingleZone(Address, before);
        heard.records.clear();
        std::vector<Path> files;
        for (int32_t i = 0; i < c.count; ++i)
            files.push_back(SampleFile("drop" + std::to_string(i) + ".wav"));
        map->UpdateDropPreview(c.key * 6 + 2, c.spread, c.count, c.layered);
        map->DropSamples(files, 0);
        ASSERT_EQ(instrument->GetZoneCount(), 1 + c.count);
        std::vector<int32_t> made;
        for (int32_t i = 0; i < c.count; ++i) {
            int32_t z = 1 + i;
            made.push_back(z);
            EXPECT_EQ(KeysOf(z), c.zones[i].keys) << i;
            EXPECT_EQ(VelocitiesOf(z), c.zones[i].velocities) << i;
            EXPECT_EQ(ZoneAt(z).rootKey, c.zones[i].root) << i;
        }
        // The first made zone alone, then the others added; the zone
        // selected before is not.
        EXPECT_EQ(Selected(), made);
        EXPECT_EQ(instrument->masterZoneIdx, 1);
        EXPECT_EQ(Codes(), std::vector<int32_t>{ZoneMap::CodeDropped});
        while (instrument->GetZoneCount() > 0)
            instrument->RemoveZone(0);
    }
}

TEST_F(ZoneMapEditing, AFileTheEngineRefusesGetsNoZoneAndTheOthersAreStillMade)
{
    OpenMap(Map);
    map->UpdateDropPreview(36 * 6, 3.0f / 13, 3, false);
    map->DropSamples({NativePath(scratch / "missing.wav"), SampleFile("b.wav"), SampleFile("c.wav")}, 0);
    ASSERT_EQ(instrument->GetZoneCount(), 2);
    // The second and third boxes; the first zone made is the one selected
    // alone, the next added.
    EXPECT_EQ(KeysOf(0), (Keys{39, 41}));
    EXPECT_EQ(ZoneAt(0).rootKey, 39);
    EXPECT_EQ(KeysOf(1), (Keys{42, 44}));
    EXPECT_EQ(Selected(), (std::vector<int32_t>{0, 1}));
    EXPECT_EQ(instrument->masterZoneIdx, 0);
    EXPECT_EQ(Codes(), std::vector<int32_t>{ZoneMap::CodeDropped});
}

// A drop is one change for the slot's voices: whenever the slot may sound
// during it (a suspension of the drop's work starts with the slot not yet
// suspended), every zone the instrument has is found at its keys. Between
// two files a zone made is not yet at its box, and a file that fails takes
// its zone and, until the rebuild, the key map with it.
TEST_F(ZoneMapEditing, ADropWithAFileThatFailsLeavesTheSlotSoundingNoHalfMadeMap)
{
    OpenMap(Map);
    AddZone(100, 110, 1, 127);
    map->UpdateDropPreview(36 * 6, 3.0f / 13, 3, false);
    const InstrumentSlot& slot = *engine->rack.GetSlot(Address / InstrumentRack::ProgramCount);
    int32_t sounding = 0;
    std::string unmapped;
    engine->SetSuspensionStartHook([&] {
        if (slot.suspendCount > 0)
            return;
        ++sounding;
        for (int32_t z = 0; z < instrument->GetZoneCount(); ++z) {
            const Zone& zone = *instrument->GetZone(z);
            bool found = false;
            for (const int32_t* at = instrument->GetKeyZones(zone.lowKey); at != nullptr && *at >= 0; ++at)
                found = found || *at == z;
            if (!found)
                unmapped += " " + std::to_string(z);
        }
    });
    map->DropSamples({SampleFile("a.wav"), NativePath(scratch / "missing.wav"), SampleFile("c.wav")}, 0);
    engine->SetSuspensionStartHook({});
    EXPECT_GT(sounding, 0);
    EXPECT_EQ(unmapped, "") << "zones no key finds while the slot sounds";
    ASSERT_EQ(instrument->GetZoneCount(), 3);
    EXPECT_EQ(KeysOf(1), (Keys{36, 38}));
    EXPECT_EQ(KeysOf(2), (Keys{42, 44}));
    for (int32_t z = 0; z < 3; ++z)
        EXPECT_EQ(*instrument->GetKeyZones(ZoneAt(z).lowKey), z) << z;
}

TEST_F(ZoneMapEditing, ADropWhoseFilesDoNotMatchThePreviewChangesNothing)
{
    OpenMap(Map);
    int32_t z = AddZone(100, 110, 1, 127);
    engine->SelectSingleZone(Address, z);
    map->UpdateDropPreview(36 * 6, 3.0f / 13, 3, false);
    map->DropSamples({SampleFile("a.wav"), SampleFile("b.wav")}, 0);
    EXPECT_EQ(instrument->GetZoneCount(), 1);
    EXPECT_EQ(Selected(), std::vector<int32_t>{z});
    EXPECT_TRUE(heard.records.empty());
}

// A map narrower than 128 pixels has no key width and one lower than 2 no
// velocity step: it draws, but starts no drag, shows no preview and takes
// no drop, since those divide by the two.
TEST_F(ZoneMapEditing, AMapTooSmallToMeasureByDragsNothingAndTakesNoDrop)
{
    const struct {
        const char* name;
        OV::UIA::Rect rect;
    } cases[] = {
        {"narrower than 128", {0, 0, 127, 255}},
        {"one pixel high", {0, 0, 768, 1}},
    };
    OpenMap(Map);
    int32_t z = AddZone(0, 127, 1, 127);
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        map->SetRect(c.rect);
        EXPECT_FALSE(map->GetMetrics().Measurable());
        engine->SelectSingleZone(Address, z);
        Button(0, 0, Down);
        EXPECT_FALSE(map->IsDragging());
        MoveTo(100000, -100000);
        Button(100000, -100000, Up);
        EXPECT_EQ(KeysOf(z), (Keys{0, 127}));
        EXPECT_EQ(VelocitiesOf(z), (Keys{1, 127}));
        for (bool layered : {false, true}) {
            map->UpdateDropPreview(50, 0.5f, 2, layered);
            EXPECT_TRUE(map->GetDropPreview().empty());
        }
        map->DropSamples({}, 0);
        EXPECT_EQ(instrument->GetZoneCount(), 1);
        Repaint();
    }
}

// The map's clicks and drags edit program 1 of slot 0 while a load on
// another thread (a script's, on the worker) fills it with a zone over the
// whole map and frees it again: each press, drag step and release takes its
// turn with the load and finds the instrument whole or not at all.
class ZoneMapThreads : public ZoneMapEditing {
protected:
    // The load's fill: one zone over keys low to high at every velocity.
    static std::function<void(Instrument&)> OneZoneOver(int16_t low, int16_t high)
    {
        return [low, high](Instrument& loaded) {
            loaded.EnsureGroup();
            Zone& zone = *loaded.GetZone(loaded.AddZone(0));
            zone.lowKey = low;
            zone.highKey = high;
            zone.lowVelocity = 1;
            zone.highVelocity = 127;
        };
    }
};

TEST_F(ZoneMapThreads, ClicksAndDragsAndALoadOfTheirInstrumentTakeTurns)
{
    OpenMap(Map);
    address = 1;
    const int32_t clicks = rack_load_loop::TurnsWhileLoading(
        *engine, [&](int32_t turn) {
            Button(InKey(50), FreeRow, Down);
            if (map->IsDragging())
                MoveTo(InKey(50 + 1 + turn % 8), FreeRow);
            Button(InKey(50), FreeRow, Up);
        },
        OneZoneOver(0, 127));
    EXPECT_GT(clicks, 0);
    EXPECT_FALSE(map->IsDragging());
    EXPECT_TRUE(engine->rack.GetSlot(0)->usedPrograms.empty());
}

// A hover (the cursor's hit test) only reads the zones: it too takes its
// turn with the load, skipping the turns the load holds.
TEST_F(ZoneMapThreads, HoversAndALoadOfTheirInstrumentTakeTurns)
{
    OpenMap(Map);
    address = 1;
    const int32_t hovers = rack_load_loop::TurnsWhileLoading(
        *engine, [&](int32_t) {
            for (int32_t key : {40, 60, 80, 100})
                MoveTo(InKey(key), FreeRow);
        },
        OneZoneOver(40, 80));
    EXPECT_GT(hovers, 0);
    EXPECT_TRUE(engine->rack.GetSlot(0)->usedPrograms.empty());
}

// A double-click's notice comes on a tick and opens the editor of the zone
// clicked, which a load on another thread may free: while a load holds the
// lock the notice waits, and the first tick no load holds brings it.
TEST_F(ZoneMapThreads, ADoubleClickWaitsForATickNoLoadHolds)
{
    OpenMap(Map);
    AddZone(40, 60, 1, 127);
    EXPECT_TRUE(Button(InKey(50), FreeRow, Double));
    ASSERT_EQ(Codes(), std::vector<int32_t>{ZoneMap::CodeSelection});
    {
        HeldOnThread load([this] { engine->loadMutex.lock(); }, [this] { engine->loadMutex.unlock(); },
                          "the load lock was never free");
        for (int i = 0; i < 4; ++i)
            Tick();
        EXPECT_EQ(Codes(), std::vector<int32_t>{ZoneMap::CodeSelection}) << "the notice waits for the load";
    }
    Tick();
    Tick();
    EXPECT_EQ(Codes(), (std::vector<int32_t>{ZoneMap::CodeSelection, ZoneMap::CodeDoubleClick}));
    Tick();
    EXPECT_EQ(Codes().size(), 2u);
}

} // namespace ZoneMapEditingTesting
