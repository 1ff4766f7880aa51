#pragma once
// The 6 x 6 grid on which the controls a script declares are laid out, and
// the arithmetic between the widgets' positions and the script's integer
// values. The grid knows nothing of widgets or the engine: it takes what
// each control declares and hands back where it went.

#include "script/Script.h"

#include <array>
#include <cstdint>
#include <vector>

constexpr int32_t ScriptControlsPerKind = Script::ControlsPerKind;

// What a control declares about its place; column and row -1 place it
// automatically, width and height count cells (labels and tables only).
struct DeclaredPlace {
    int32_t column = -1;
    int32_t row = -1;
    int32_t width = 1;
    int32_t height = 1;
    bool hidden = false;
};

class ScriptGrid {
public:
    static constexpr int32_t Size = 6;

    // The cell code of control index of the kind: button 100, value edit
    // 200, menu 300, label 400, knob 500, table 600, plus the index.
    static int32_t CodeOf(int32_t kind, int32_t index);
    // The kind of a code, -1 for a free cell.
    static int32_t KindOf(int32_t code);
    static int32_t IndexOf(int32_t code) { return code % 100; }

    // Lays the controls out, by kind (ScriptControlKind) then index:
    // declared places first, then the rest row by row. A place outside the
    // grid or taken by a control placed before is not an error: that
    // control is placed automatically; one that finds no room stays
    // unplaced. Answers the height level, 1 to 3, that the rows in use need.
    int32_t Layout(const std::array<std::vector<DeclaredPlace>, ScriptControlKindCount>& controls);

    int32_t Cell(int32_t column, int32_t row) const { return cells_[column][row]; }
    void ClearCell(int32_t column, int32_t row) { cells_[column][row] = 0; }
    bool IsPlaced(int32_t kind, int32_t index) const;

private:
    // The block's cells inside the grid and free.
    bool Fits(int32_t column, int32_t row, int32_t width, int32_t height) const;
    void Fill(int32_t column, int32_t row, int32_t width, int32_t height, int32_t code);
    // The cells the control takes, from the column and row given.
    bool TryPlace(int32_t kind, int32_t index, const DeclaredPlace& place, int32_t column, int32_t row);

    int32_t cells_[Size][Size] = {};
    std::array<std::array<bool, ScriptControlsPerKind>, ScriptControlKindCount> placed_ = {};
};

// A knob's position 0..1 for a value between the declared bounds; 0 when
// the bounds are equal.
float ScriptKnobPosition(int32_t value, int32_t minimum, int32_t maximum);
// The value of a knob position: minimum + position * (maximum - minimum),
// rounded half away from zero.
int32_t ScriptKnobValue(float position, int32_t minimum, int32_t maximum);
// A field's shown number times the display ratio, rounded half away from
// zero.
int32_t ScriptFieldValue(double shown, int32_t ratio);
// A table column's bar, -1..1, for a value of a table of that range
// magnitude; 0 for a range of 0, which has no bars to show.
float ScriptTableBar(int32_t value, int32_t range);
// A bar back to the value: range * bar, truncated toward zero.
int32_t ScriptTableValue(float bar, int32_t range);
