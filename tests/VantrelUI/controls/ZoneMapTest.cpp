// The zone map on the headless window system over a real engine: its key
// and velocity geometry, what it draws and in which order, its list view,
// the names it writes into zones, and maps too small to measure by.
#include "tests/VantrelUI/controls/ZoneMapTesting.h"

#include <gtest/gtest.h>

#include <string>

namespace ZoneMapDrawingTesting {

using namespace ZoneMapTesting;
using EditorTesting::Background;

constexpr uint32_t Unselected = 0x6695D4DC, UnselectedBorder = 0xFF95D4DC;
constexpr uint32_t SelectedFill = 0x80E6C005, SelectedBorder = 0xFFE6C005, CurrentBorder = 0xFFFFE980;
constexpr uint32_t GreyFill = 0x30959595;

// 768 × 255: keys 6 pixels wide, velocity v at y = 254 - 2v.
constexpr OV::UIA::Rect Map{0, 0, 768, 255};
// A point inside key k clear of the grid's key lines, and a row clear of
// its velocity lines.
constexpr int32_t InKey(int32_t key) { return key * 6 + 3; }
constexpr int32_t FreeRow = 100;

TEST_F(ZoneMapWindow, AFormPlacesTheMapAndTheListByTheirTypeNames)
{
    ASSERT_TRUE(OpenCompiled(R"(
form 972
size 800 300
background colour 0xFF000080

control 12 ZoneMap
    rect 20 10 788 265

control 16 ZoneList
    rect 0 10 18 265
)",
                             972, {800, 300}));
    auto* placed = dynamic_cast<ZoneMap*>(form->FindControl(12));
    ASSERT_NE(placed, nullptr);
    EXPECT_EQ(placed->GetRect(), (OV::UIA::Rect{20, 10, 788, 265}));
    EXPECT_EQ(placed->rowHeight, 0);
    EXPECT_EQ(placed->GetCursorKind(), 1);
    EXPECT_FALSE(placed->IsDragging());
    EXPECT_FALSE(placed->IsBanding());
    EXPECT_TRUE(placed->GetDropPreview().empty());
    // Without its owner's callbacks it has no instrument to draw or hit.
    EXPECT_EQ(placed->ZoneAt(100, 100), -1);
    EXPECT_EQ(placed->GetListHeight(), -1);
    auto* list = dynamic_cast<ZoneList*>(form->FindControl(16));
    ASSERT_NE(list, nullptr);
    EXPECT_EQ(list->rowHeight, 0);
    EXPECT_EQ(list->scrollOffset, 0);
    EXPECT_EQ(list->captionFont.id, 0);
    EXPECT_FALSE(list->OnClick(5, 20, false, false));
    Repaint();
}

TEST_F(ZoneMapWindow, KeyColumnsAreAWholeNumberOfPixelsWide)
{
    const struct {
        int32_t width, keyWidth, lastKeyRight;
    } cases[] = {{768, 6, 768}, {700, 5, 640}, {1024, 8, 1024}, {127, 0, 0}};
    OpenMap(Map);
    int32_t z = AddZone(127, 127, 1, 127);
    for (const auto& c : cases) {
        SCOPED_TRACE(c.width);
        map->SetRect({0, 0, c.width, 255});
        EXPECT_EQ(map->GetMetrics().keyWidth, c.keyWidth);
        EXPECT_FLOAT_EQ(map->GetMetrics().velStep, 2.0f);
        EXPECT_EQ(map->GetZoneRect(z).right, c.lastKeyRight);
    }
}

TEST_F(ZoneMapWindow, AOneKeyZoneOverAllVelocitiesSpansOneColumnAndTheFullHeight)
{
    int32_t z = AddZone(60, 60, 1, 127);
    OpenMap(Map);
    OV::UIA::Rect r = map->GetZoneRect(z);
    EXPECT_EQ(r.left, 360);
    EXPECT_EQ(r.right, 366);
    EXPECT_EQ(r.top, 0);
    EXPECT_EQ(r.bottom, 254);
    Repaint();
    EXPECT_EQ(Pixel(362, 0) & 0xFFFFFF, UnselectedBorder & 0xFFFFFF);
    EXPECT_EQ(Pixel(362, 254) & 0xFFFFFF, UnselectedBorder & 0xFFFFFF);
    EXPECT_EQ(Pixel(InKey(60), FreeRow) & 0xFFFFFF, Over(Background, Unselected));
    EXPECT_EQ(Pixel(InKey(61), FreeRow) & 0xFFFFFF, Background & 0xFFFFFF);
}

TEST_F(ZoneMapWindow, LaterZonesLieOverEarlierOnesAndTheCurrentZoneOverAll)
{
    const struct {
        const char* name;
        int32_t current;
        uint32_t expected;
    } cases[] = {
        // Zone 0 selected, zone 1 not: zone 1 is drawn last.
        {"index order", -1, Over(Over(Background, SelectedFill), Unselected)},
        // Zone 0 current: it comes last, over zone 1.
        {"current on top", 0, Over(Over(Background, Unselected), SelectedFill)},
    };
    int32_t a = AddZone(10, 20, 1, 127);
    int32_t b = AddZone(15, 25, 1, 127);
    OpenMap(Map);
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        ZoneAt(a).selected = true;
        ZoneAt(b).selected = false;
        instrument->masterZoneIdx = c.current;
        Repaint();
        EXPECT_EQ(Pixel(InKey(17), FreeRow) & 0xFFFFFF, c.expected);
    }
}

TEST_F(ZoneMapWindow, OnlyTheSelectedGroupsInColourWithTheOthersGreyBehindThem)
{
    int32_t a = AddZone(10, 20, 1, 127, 0);
    int32_t b = AddZone(40, 50, 1, 127, 1);
    int32_t c = AddZone(70, 80, 1, 127, 2);
    for (Group* group : instrument->groups)
        group->selectedInGroupEditor = 0;
    instrument->activeGroupIdx = 0;
    instrument->selectedGroupsOnly = true;
    // The current zone keeps its colour though its group is hidden.
    instrument->masterZoneIdx = c;
    OpenMap(Map);
    Repaint();
    EXPECT_EQ(Pixel(InKey(15), FreeRow) & 0xFFFFFF, Over(Background, Unselected));
    EXPECT_EQ(Pixel(InKey(45), FreeRow) & 0xFFFFFF, Over(Background, GreyFill));
    EXPECT_EQ(Pixel(InKey(75), FreeRow) & 0xFFFFFF, Over(Background, Unselected));
    // Only the shown groups' zones are reached by the mouse.
    EXPECT_EQ(map->ZoneAt(InKey(15), FreeRow), a);
    EXPECT_EQ(map->ZoneAt(InKey(45), FreeRow), -1);
    instrument->GetGroup(1)->selectedInGroupEditor = 1;
    EXPECT_EQ(map->ZoneAt(InKey(45), FreeRow), b);
}

TEST_F(ZoneMapWindow, ClosingAGroupInTheListViewLiftsTheRowsBelowAndGreysItsSpan)
{
    int32_t a = AddZone(10, 20, 1, 127, 0);
    int32_t b = AddZone(30, 40, 1, 127, 0);
    int32_t c = AddZone(50, 60, 1, 127, 1);
    OpenMap(Map, 11);
    // Rows: group 0, a, b, group 1, c, each 13 pixels below the last.
    EXPECT_EQ(map->GetZoneRect(a).top, 13);
    EXPECT_EQ(map->GetZoneRect(b).top, 26);
    EXPECT_EQ(map->GetZoneRect(c).top, 52);
    EXPECT_EQ(map->GetZoneRect(c).bottom, 63);
    EXPECT_EQ(map->GetListHeight(), 65);

    instrument->GetGroup(0)->zonesVisibleInMapListView = 0;
    EXPECT_EQ(map->GetZoneRect(a), OV::UIA::Rect{});
    EXPECT_EQ(map->GetZoneRect(b), OV::UIA::Rect{});
    EXPECT_EQ(map->GetZoneRect(c).top, 26);
    EXPECT_EQ(map->GetListHeight(), 39);
    EXPECT_EQ(map->ZoneAt(InKey(15), 20), -1);
    Repaint();
    // The closed group's row: one grey box from key 10 to key 40.
    EXPECT_EQ(Pixel(InKey(25), 5) & 0xFFFFFF, Over(Background, GreyFill));
    EXPECT_EQ(Pixel(InKey(45), 5) & 0xFFFFFF, Background & 0xFFFFFF);
    EXPECT_EQ(Pixel(InKey(55), 30) & 0xFFFFFF, Over(Background, Unselected));
    // The map view answers no list height.
    map->rowHeight = 0;
    EXPECT_EQ(map->GetListHeight(), -1);
}

// The glyph font colours each glyph by its character, so a probe shows
// which letter of a name lies there, under the zone's fill.
TEST_F(ZoneMapWindow, NamesRunDownNarrowTallZonesAndVanishWhenACharacterCannotFit)
{
    GetPreferences().showSampleNames = true;
    const struct {
        const char* name;
        int32_t low, high;
        int32_t x, y;
        char glyph; // 0: no name there
    } cases[] = {
        // 12 pixels wide, 254 high: "abc" is 15 wide, so one letter a line,
        // each line 5 pixels below the last (glyphs 9 high).
        {"vertical, first letter", 20, 21, 125, 3, 'a'},
        {"vertical, second letter", 20, 21, 125, 8, 'b'},
        {"vertical, third letter", 20, 21, 125, 13, 'c'},
        // 6 pixels wide: a 5-pixel letter does not fit in 2.
        {"too narrow", 30, 30, 184, 3, 0},
        // Wide enough for the whole name in one line.
        {"horizontal, first letter", 50, 70, 306, 5, 'a'},
        {"horizontal, second letter", 50, 70, 311, 5, 'b'},
    };
    OpenMap(Map);
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        int32_t z = AddZone(c.low, c.high, 1, 127, 0, "abc.wav");
        Repaint();
        uint32_t below = c.glyph != 0 ? 0xFF000000u | uint8_t(c.glyph) : Background;
        EXPECT_EQ(Pixel(c.x, c.y) & 0xFFFFFF, Over(below, Unselected));
        instrument->RemoveZone(z);
        engine->RebuildGroupZoneMaps(Address);
    }
}

TEST_F(ZoneMapWindow, PurgedSamplesTurnZonesRedAndTheCurrentZoneKeepsItsInnerOutline)
{
    const struct {
        const char* name;
        bool selected, current, purged;
        uint32_t fill, border;
    } cases[] = {
        {"plain", false, false, false, Unselected, UnselectedBorder},
        {"current, not selected", false, true, false, Unselected, UnselectedBorder},
        {"selected", true, false, false, SelectedFill, SelectedBorder},
        {"selected and current", true, true, false, SelectedFill, CurrentBorder},
        {"purged", false, false, true, 0x80DC95A4, 0xFFDC95A4},
        {"purged, selected", true, false, true, 0x80E64004, 0xFFE64004},
        {"purged, selected and current", true, true, true, 0x80E64004, 0xFFE64004},
    };
    int32_t z = AddZone(40, 60, 1, 127);
    OpenMap(Map);
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        ZoneAt(z).selected = c.selected;
        instrument->masterZoneIdx = c.current ? z : -1;
        ZoneAt(z).sample->headerOnly = c.purged ? 1 : 0;
        Repaint();
        EXPECT_EQ(Pixel(InKey(50), FreeRow) & 0xFFFFFF, Over(Background, c.fill));
        EXPECT_EQ(Pixel(InKey(50), 0) & 0xFFFFFF, c.border & 0xFFFFFF);
        // The inner outline one pixel inside the top edge.
        uint32_t inner = c.current ? c.border & 0xFFFFFF : Over(Background, c.fill);
        EXPECT_EQ(Pixel(InKey(50), 1) & 0xFFFFFF, inner);
    }
    ZoneAt(z).sample->headerOnly = 0;
}

TEST_F(ZoneMapWindow, FadesRampTheFillFromTheZoneEdgeToTheFadeEdge)
{
    // Keys 40..59 with a 4-key fade at the low key: the fill's alpha
    // rises over the 24 pixels from the zone's left edge.
    int32_t z = AddZone(40, 59, 1, 127);
    ZoneAt(z).fadeLowKey = 4;
    OpenMap(Map);
    Repaint();
    const int32_t x0 = 241, kL = x0 + 24;
    auto shaded = [](double factor) { return uint32_t(0x66 * factor) << 24 | (Unselected & 0xFFFFFF); };
    EXPECT_EQ(Pixel(x0, FreeRow) & 0xFFFFFF, Background & 0xFFFFFF);
    EXPECT_EQ(Pixel(x0 + 13, FreeRow) & 0xFFFFFF, Over(Background, shaded(13.0 / 24.0)));
    EXPECT_EQ(Pixel(kL, FreeRow) & 0xFFFFFF, Over(Background, Unselected));
    // The fade edge is dotted every third pixel one column left of it.
    EXPECT_EQ(Pixel(kL - 1, 1) & 0xFFFFFF, UnselectedBorder & 0xFFFFFF);
    // That column is also a key line of the grid, drawn first.
    EXPECT_EQ(Pixel(kL - 1, 2) & 0xFFFFFF, Over(Over(Background, 0x20FFFFFF), shaded(23.0 / 24.0)));
}

TEST_F(ZoneMapWindow, TheCurrentZoneIsMarkedByDotsEveryThirdPixelDownTheWholeMap)
{
    // Keys 40..60, velocities 20..100: the zone lies from y 54 to y 216,
    // its edges at x 240 and 366; the markers run from the top to y 254.
    int32_t z = AddZone(40, 60, 20, 100);
    instrument->masterZoneIdx = z;
    OpenMap(Map);
    Repaint();
    const uint32_t grid = Over(Background, 0x20FFFFFF);
    const struct {
        int32_t y;
        uint32_t expected;
    } cases[] = {
        {0, CurrentBorder & 0xFFFFFF}, {1, grid}, {2, grid}, {3, CurrentBorder & 0xFFFFFF},
        {51, CurrentBorder & 0xFFFFFF}, {52, grid}, {252, CurrentBorder & 0xFFFFFF}, {253, grid},
    };
    for (int32_t x : {240, 366})
        for (const auto& c : cases) {
            SCOPED_TRACE(x);
            SCOPED_TRACE(c.y);
            EXPECT_EQ(Pixel(x, c.y) & 0xFFFFFF, c.expected);
        }
    // Over the zone's own edge, between the dots, the edge shows.
    EXPECT_EQ(Pixel(240, 100) & 0xFFFFFF, UnselectedBorder & 0xFFFFFF);
    EXPECT_EQ(Pixel(240, 102) & 0xFFFFFF, CurrentBorder & 0xFFFFFF);
}

TEST_F(ZoneMapWindow, NoAddressDrawsNothingAndHeldKeysShowAsBars)
{
    int32_t z = AddZone(40, 60, 1, 127);
    static_cast<void>(z);
    OpenMap(Map);
    address = -1;
    Repaint();
    EXPECT_EQ(Pixel(InKey(50), FreeRow) & 0xFFFFFF, Background & 0xFFFFFF);
    EXPECT_EQ(Pixel(0, FreeRow) & 0xFFFFFF, Background & 0xFFFFFF);
    address = Address;
    // A held key of velocity 100: a red bar from y = 255 - 200 = 55, as
    // high as one velocity step rounded.
    engine->keyStates[0][70].velocity = 100;
    Tick();
    Repaint();
    EXPECT_EQ(Pixel(InKey(70), 55) & 0xFFFFFF, 0xFF0000u);
    EXPECT_EQ(Pixel(InKey(70), 56) & 0xFFFFFF, 0xFF0000u);
    EXPECT_NE(Pixel(InKey(70), 57) & 0xFFFFFF, 0xFF0000u);
    engine->keyStates[0][70].velocity = 0;
    Tick();
    Repaint();
    EXPECT_NE(Pixel(InKey(70), 55) & 0xFFFFFF, 0xFF0000u);
}

} // namespace ZoneMapDrawingTesting
