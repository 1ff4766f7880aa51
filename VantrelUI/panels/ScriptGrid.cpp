/*
 * Lays script controls out on a grid of cells and converts between widget positions and integer
 * values. Layout first tries the declared places and then scans for room for what is left, both
 * through TryPlace, which writes a block only after Fits has accepted all of it. cells_ holds the
 * control codes, with 0 for a free cell, and placed_ records which controls have found a place.
 * The conversions compute in double and clamp on the way back to integers.
 */
#include "VantrelUI/panels/ScriptGrid.h"

#include <cmath>
#include <limits>

namespace {

// Indexed by kind. The bases lie 100 apart so that a code splits back into kind and index: 203 is
// index 3 of the kind with base 200. None is 0, which marks a free cell.
constexpr int32_t CodeBase[ScriptControlKindCount] = {100, 500, 300, 200, 400, 600};
// Labels and tables claim their blocks first, knobs (two rows) last.
constexpr int32_t LayoutOrder[ScriptControlKindCount] = {ScriptControlLabel, ScriptControlTable, ScriptControlButton,
                                                     ScriptControlMenu, ScriptControlValueEdit, ScriptControlKnob};

bool IsSized(int32_t kind) { return kind == ScriptControlLabel || kind == ScriptControlTable; }

int32_t ClampToInt(double value)
{
    // Written as a negated comparison so that NaN, which fails every comparison, ends here as the
    // minimum. The cast below then sees only values strictly between the limits; outside them it
    // would be undefined.
    if (!(value > double(std::numeric_limits<int32_t>::min())))
        return std::numeric_limits<int32_t>::min();
    if (!(value < double(std::numeric_limits<int32_t>::max())))
        return std::numeric_limits<int32_t>::max();
    return int32_t(value);
}

} // namespace

int32_t ScriptGrid::CodeOf(int32_t kind, int32_t index) { return CodeBase[kind] + index; }

int32_t ScriptGrid::KindOf(int32_t code)
{
    for (int32_t kind = 0; kind < ScriptControlKindCount; ++kind)
        if (code >= CodeBase[kind] && code < CodeBase[kind] + 100)
            return kind;
    return -1;
}

bool ScriptGrid::IsPlaced(int32_t kind, int32_t index) const
{
    return kind >= 0 && kind < ScriptControlKindCount && index >= 0 && index < ScriptControlsPerKind &&
           placed_[kind][index];
}

bool ScriptGrid::Fits(int32_t column, int32_t row, int32_t width, int32_t height) const
{
    // Tested before any cell is read, to keep the loops inside the array. Column 4 with width 3
    // would reach 7 and is refused.
    if (column < 0 || row < 0 || width < 1 || height < 1 || column + width > Size || row + height > Size)
        return false;
    for (int32_t x = column; x < column + width; ++x)
        for (int32_t y = row; y < row + height; ++y)
            if (cells_[x][y] != 0)
                return false;
    return true;
}

void ScriptGrid::Fill(int32_t column, int32_t row, int32_t width, int32_t height, int32_t code)
{
    for (int32_t x = column; x < column + width; ++x)
        for (int32_t y = row; y < row + height; ++y)
            cells_[x][y] = code;
}

bool ScriptGrid::TryPlace(int32_t kind, int32_t index, const DeclaredPlace& place, int32_t column, int32_t row)
{
    int32_t width = 1;
    int32_t height = 1;
    // Only labels and tables use their declared size. A knob takes 1 x 2 cells and the other kinds
    // a single cell, whatever they declare.
    if (IsSized(kind)) {
        width = place.width;
        height = place.height;
    } else if (kind == ScriptControlKnob) {
        height = 2;
    }
    if (!Fits(column, row, width, height))
        return false;
    Fill(column, row, width, height, CodeOf(kind, index));
    placed_[kind][index] = true;
    return true;
}

int32_t ScriptGrid::Layout(const std::array<std::vector<DeclaredPlace>, ScriptControlKindCount>& controls)
{
    Fill(0, 0, Size, Size, 0);
    placed_ = {};
    for (int32_t kind : LayoutOrder) {
        const auto& list = controls[kind];
        // Entries past ScriptControlsPerKind are skipped, as placed_ has no element for them.
        for (int32_t i = 0; i < int32_t(list.size()) && i < ScriptControlsPerKind; ++i) {
            const DeclaredPlace& place = list[i];
            if (place.hidden || place.column < 0 || place.row < 0)
                continue;
            // A knob declared on the last row takes the two rows above the
            // grid's end.
            const int32_t row = kind == ScriptControlKnob && place.row == Size - 1 ? Size - 2 : place.row;
            // The result can be ignored: a control that does not fit keeps its placed_ flag false,
            // and the second pass picks it up.
            TryPlace(kind, i, place, place.column, row);
        }
    }
    // Starts only after every kind has tried its declared places, so an automatically placed label
    // cannot take a cell that a knob asked for.
    for (int32_t kind : LayoutOrder) {
        const auto& list = controls[kind];
        for (int32_t i = 0; i < int32_t(list.size()) && i < ScriptControlsPerKind; ++i) {
            if (list[i].hidden || placed_[kind][i])
                continue;
            for (int32_t y = 0; y < Size && !placed_[kind][i]; ++y)
                for (int32_t x = 0; x < Size && !placed_[kind][i]; ++x)
                    TryPlace(kind, i, list[i], x, y);
        }
    }
    int32_t last = 0;
    for (int32_t y = 0; y < Size; ++y)
        for (int32_t x = 0; x < Size; ++x)
            if (cells_[x][y] != 0)
                last = y;
    // Two rows make one level: last row 1 gives 1, row 2 gives 2, row 5 gives 3. An empty grid
    // still answers 1.
    return last / 2 + 1;
}

float ScriptKnobPosition(int32_t value, int32_t minimum, int32_t maximum)
{
    if (minimum == maximum)
        return 0.0f;
    // Subtracting in double avoids integer overflow with wide bounds. Reversed bounds work too: 25
    // between 100 and 0 gives 0.75.
    return float((double(value) - minimum) / (double(maximum) - minimum));
}

int32_t ScriptKnobValue(float position, int32_t minimum, int32_t maximum)
{
    // With bounds 0 and 10, position 0.25 gives 2.5 and so 3; with -10 and 0 it gives -7.5 and so
    // -8.
    return ClampToInt(std::round(double(minimum) + double(position) * (double(maximum) - minimum)));
}

int32_t ScriptFieldValue(double shown, int32_t ratio) { return ClampToInt(std::round(shown * ratio)); }

float ScriptTableBar(int32_t value, int32_t range)
{
    return range == 0 ? 0.0f : float(double(value) / range);
}

// Range 5 with bar 0.5 gives 2, and with bar -0.5 gives -2.
int32_t ScriptTableValue(float bar, int32_t range) { return ClampToInt(std::trunc(double(range) * bar)); }
