#pragma once
// The scrolling matrix of the channel routing panel: a row per channel of
// the edited group, a column per output channel of the instrument, a cell
// per pair coloured by its gain code, and level meters on both sides. A
// left click connects an unconnected cell at 0 dB or disconnects it; a
// right click steps a connected cell's gain down, wrapping from the lowest
// to the highest.

#include "vgx/src/Forms/ScrollForm.h"

#include <cstdint>

class UpDownMixModule;

namespace OV::VGX {
class LabelControl;
}
namespace OV::UIA {
struct MouseButtonEvent;
}

class LevelMeter;

// Form resource of the matrix.
constexpr int32_t UpDownMixMatrixForm = 96;

class UpDownMixSubForm final : public OV::VGX::ScrollForm {
public:
    static OV::VGX::Form* Create() { return new UpDownMixSubForm; }

    static constexpr int32_t ChannelCount = 16;
    // Control ids of the form: row labels, column labels, output meters,
    // group meters, and cell (row, column) at FirstCell + 16 * row + column.
    static constexpr int32_t FirstRowLabel = 100;
    static constexpr int32_t FirstColumnLabel = 200;
    static constexpr int32_t FirstOutputMeter = 300;
    static constexpr int32_t FirstGroupMeter = 400;
    static constexpr int32_t FirstCell = 1000;
    // Gain codes: 0 unconnected, 1..6 from -36 dB to +12 dB.
    static constexpr int32_t Unconnected = 0;
    static constexpr int32_t ZeroDecibels = 4;
    static constexpr int32_t HighestGain = 6;
    // The content ends this far beyond the last visible cell.
    static constexpr int32_t ContentMargin = 4;

    // The cell colour (ARGB) of a gain code; 0 for none.
    static uint32_t CellColour(int32_t code);

    void Realize() override;
    bool OnEvent(int32_t code, void* data) override;
    // Shows the group's channels against the instrument's outputs.
    void Refresh();

    // Set by the panel that owns the matrix; never owned.
    UpDownMixModule* owner = nullptr;

    OV::VGX::LabelControl* GetCell(int32_t row, int32_t column) const { return cells_[row][column]; }
    OV::VGX::LabelControl* GetRowLabel(int32_t row) const { return rowLabels_[row]; }
    OV::VGX::LabelControl* GetColumnLabel(int32_t column) const { return columnLabels_[column]; }
    LevelMeter* GetOutputMeter(int32_t i) const { return outputMeters_[i]; }
    LevelMeter* GetGroupMeter(int32_t i) const { return groupMeters_[i]; }

private:
    void UpdateMeters();
    // True when the press hit a cell it acted on.
    bool OnPress(const OV::UIA::MouseButtonEvent& mouse);
    // The visible cell at a content point: rows first, columns within a
    // row; false when none.
    bool HitCell(int32_t x, int32_t y, int32_t& row, int32_t& column) const;

    bool found_ = false;
    OV::VGX::LabelControl* rowLabels_[ChannelCount] = {};
    OV::VGX::LabelControl* columnLabels_[ChannelCount] = {};
    LevelMeter* outputMeters_[ChannelCount] = {};
    LevelMeter* groupMeters_[ChannelCount] = {};
    OV::VGX::LabelControl* cells_[ChannelCount][ChannelCount] = {};
};
