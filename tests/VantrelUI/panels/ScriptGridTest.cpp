// The layout of script-declared controls on the 6 x 6 grid and the value
// arithmetic between widgets and the script.
#include "VantrelUI/panels/ScriptGrid.h"

#include <gtest/gtest.h>

namespace {

using Controls = std::array<std::vector<DeclaredPlace>, ScriptControlKindCount>;

// Builds the place of a visible control, one cell in size unless told otherwise. The cases pass
// -1, -1 for a control that declares no place and is left to the automatic pass.
DeclaredPlace At(int32_t column, int32_t row, int32_t width = 1, int32_t height = 1)
{
    return {column, row, width, height, false};
}

// One expected cell, not one control: a control covering two cells is listed twice, and a large
// one may be sampled, as the 6 x 6 label is by two opposite corners.
struct Placed {
    int32_t kind, index, column, row;
};

struct LayoutCase {
    const char* name;
    Controls controls;
    // What Layout must return. It follows the lowest row in use: 1 for rows 0 and 1 or an empty
    // grid, 2 for row 2, 3 for row 5.
    int32_t level;
    // Cells expected to hold the control.
    std::vector<Placed> cells;
    // Controls expected to stay unplaced.
    std::vector<std::pair<int32_t, int32_t>> unplaced;
};

// Declared places are claimed first, labels and tables before buttons; whatever is left then takes
// the first free spot, searched along each row from column 0. So with (0, 0) taken the next
// one-cell control lands on (1, 0), not (0, 1).
TEST(ScriptGridTest, LaysOutDeclaredAndAutomaticPlaces)
{
    // Its cell is a valid one, so only the flag can keep the control out; the case using it
    // expects the next button on that very cell.
    const DeclaredPlace hidden{0, 0, 1, 1, true};
    // A knob is two rows high although its declared height is 1: from row 0 it also takes row 1,
    // and at row 5, with no row below, it moves up to start at row 4.
    const std::vector<LayoutCase> cases = {
        {"empty grid", {}, 1, {}, {}},
        {"two buttons on one cell: the second goes to the first free cell",
         [] { Controls c; c[ScriptControlButton] = {At(2, 0), At(2, 0)}; return c; }(),
         1,
         {{ScriptControlButton, 0, 2, 0}, {ScriptControlButton, 1, 0, 0}},
         {}},
        {"a knob at row 5 takes rows 4 and 5",
         [] { Controls c; c[ScriptControlKnob] = {At(3, 5)}; return c; }(),
         3,
         {{ScriptControlKnob, 0, 3, 4}, {ScriptControlKnob, 0, 3, 5}},
         {}},
        {"rows 0 and 1 only give level 1",
         [] { Controls c; c[ScriptControlKnob] = {At(0, 0)}; c[ScriptControlMenu] = {At(5, 1)}; return c; }(),
         1,
         {{ScriptControlKnob, 0, 0, 0}, {ScriptControlKnob, 0, 0, 1}, {ScriptControlMenu, 0, 5, 1}},
         {}},
        {"one control in row 2 gives level 2",
         [] { Controls c; c[ScriptControlValueEdit] = {At(4, 2)}; return c; }(),
         2,
         {{ScriptControlValueEdit, 0, 4, 2}},
         {}},
        {"one control in row 5 gives level 3",
         [] { Controls c; c[ScriptControlButton] = {At(0, 5)}; return c; }(),
         3,
         {{ScriptControlButton, 0, 0, 5}},
         {}},
        {"a 6 x 6 label fills the grid and leaves every later control unplaced",
         [] {
             Controls c;
             // The first label claims all 36 cells, so the button's declared cell is taken and its
             // automatic search finds nothing either.
             c[ScriptControlLabel] = {At(0, 0, 6, 6), At(-1, -1)};
             c[ScriptControlButton] = {At(1, 1)};
             c[ScriptControlKnob] = {At(-1, -1)};
             return c;
         }(),
         3,
         {{ScriptControlLabel, 0, 0, 0}, {ScriptControlLabel, 0, 5, 5}},
         {{ScriptControlLabel, 1}, {ScriptControlButton, 0}, {ScriptControlKnob, 0}}},
        {"a block reaching past the grid is placed automatically, after every declared place",
         [] { Controls c; c[ScriptControlTable] = {At(5, 0, 2, 1)}; c[ScriptControlButton] = {At(0, 0)}; return c; }(),
         1,
         {{ScriptControlButton, 0, 0, 0}, {ScriptControlTable, 0, 1, 0}, {ScriptControlTable, 0, 2, 0}},
         {}},
        {"labels and tables claim declared places before buttons",
         [] { Controls c; c[ScriptControlButton] = {At(0, 0)}; c[ScriptControlLabel] = {At(0, 0)}; return c; }(),
         1,
         {{ScriptControlLabel, 0, 0, 0}, {ScriptControlButton, 0, 1, 0}},
         {}},
        {"automatic knobs need two free rows and skip cells with a taken cell below",
         [] { Controls c; c[ScriptControlButton] = {At(0, 1)}; c[ScriptControlKnob] = {At(-1, -1)}; return c; }(),
         1,
         {{ScriptControlKnob, 0, 1, 0}, {ScriptControlKnob, 0, 1, 1}},
         {}},
        {"a hidden control takes no place",
         [hidden] { Controls c; c[ScriptControlButton] = {hidden, At(-1, -1)}; return c; }(),
         1,
         {{ScriptControlButton, 1, 0, 0}},
         {{ScriptControlButton, 0}}},
    };
    for (const LayoutCase& c : cases) {
        SCOPED_TRACE(c.name);
        // A new grid for each case, so no cell taken in one case blocks a place in the next.
        ScriptGrid grid;
        EXPECT_EQ(grid.Layout(c.controls), c.level);
        for (const Placed& p : c.cells)
            EXPECT_EQ(grid.Cell(p.column, p.row), ScriptGrid::CodeOf(p.kind, p.index))
                << "column " << p.column << " row " << p.row;
        // Asked by kind and index, because an unplaced control has no cell to look it up by.
        for (const auto& [kind, index] : c.unplaced)
            EXPECT_FALSE(grid.IsPlaced(kind, index)) << "kind " << kind << " index " << index;
    }
}

TEST(ScriptGridTest, CodesNameKindAndIndex)
{
    // Each kind owns a block of one hundred codes, so a knob of index 35 is 535 and splits back
    // into kind and index without loss.
    const std::pair<int32_t, int32_t> codes[] = {{ScriptControlButton, 100}, {ScriptControlValueEdit, 200}, {ScriptControlMenu, 300},
                                                 {ScriptControlLabel, 400},  {ScriptControlKnob, 500},      {ScriptControlTable, 600}};
    for (const auto& [kind, base] : codes) {
        EXPECT_EQ(ScriptGrid::CodeOf(kind, 35), base + 35);
        EXPECT_EQ(ScriptGrid::KindOf(base + 35), kind);
        EXPECT_EQ(ScriptGrid::IndexOf(base + 35), 35);
    }
    // Codes start at 100, so 0 belongs to no kind and must not be taken for the first one.
    EXPECT_EQ(ScriptGrid::KindOf(0), -1);
}

TEST(ScriptGridTest, ConvertsBetweenWidgetsAndScriptValues)
{
    // Knob 0..10 at 0.25 sends 3 (2.5 away from zero); -2.5 sends -3.
    EXPECT_EQ(ScriptKnobValue(0.25f, 0, 10), 3);
    // A quarter of the way from -10 is -7.5, and the half rounds away from zero to -8.
    EXPECT_EQ(ScriptKnobValue(0.25f, -10, 0), -8);
    EXPECT_EQ(ScriptKnobValue(0.75f, -10, 0), -3);
    // Bounds in falling order are not swapped: position 1 is the second bound, here 0.
    EXPECT_EQ(ScriptKnobValue(1.0f, 100, 0), 0);
    EXPECT_FLOAT_EQ(ScriptKnobPosition(25, 0, 100), 0.25f);
    // Equal bounds have no span to divide by.
    EXPECT_EQ(ScriptKnobPosition(7, 7, 7), 0.0f);
    EXPECT_EQ(ScriptKnobValue(0.5f, 7, 7), 7);
    // Extreme bounds neither overflow nor wrap.
    EXPECT_EQ(ScriptKnobValue(1.0f, INT32_MIN, INT32_MAX), INT32_MAX);
    // The span here is 4294967295, too large for a 32-bit signed integer.
    EXPECT_FLOAT_EQ(ScriptKnobPosition(INT32_MAX, INT32_MIN, INT32_MAX), 1.0f);

    // 1.25 times 10 is 12.5, rounded away from zero like the knob's halves.
    EXPECT_EQ(ScriptFieldValue(1.25, 10), 13);
    EXPECT_EQ(ScriptFieldValue(-1.25, 10), -13);

    // A table of range -50 (magnitude 50): 0.5 sends 25, -0.5 sends -25.
    EXPECT_EQ(ScriptTableValue(0.5f, 50), 25);
    EXPECT_EQ(ScriptTableValue(-0.5f, 50), -25);
    // 0.999 of 50 is 49.95 and gives 49: table values drop the fraction where knob and field
    // values round.
    EXPECT_EQ(ScriptTableValue(0.999f, 50), 49);
    EXPECT_FLOAT_EQ(ScriptTableBar(-25, 50), -0.5f);
    // A table of range 0 shows empty bars and passes 0 back.
    EXPECT_EQ(ScriptTableBar(17, 0), 0.0f);
    EXPECT_EQ(ScriptTableValue(0.5f, 0), 0);
}

} // namespace
