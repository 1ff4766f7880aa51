#pragma once
// The widgets of the controls a script declares: laid out on the 6 x 6
// grid, one widget per control that is not hidden, showing the script's
// values and handing every change the user makes back to the script as
// the control's new value followed by its ui_control callback. Its owner
// drives it: it rebuilds the widgets when the script's controls changed
// and only updates them when its values did.

#include "VantrelUI/panels/ScriptGrid.h"
#include "VantrelUI/panels/ScriptPanel.h"

#include <array>
#include <cstdint>
#include <string>
#include <vector>

namespace OV::VGX {
class Control;
}

class ScriptUIModule : public ScriptPanel {
public:
    // Width and height of a cell step, and the widgets' sizes in a cell.
    static constexpr int32_t CellWidth = 92;
    static constexpr int32_t CellHeight = 21;
    static constexpr int32_t FirstWidgetId = 1000;
    // The message of a changed value.
    static constexpr int32_t ValueChanged = 100001;

    ScriptUIModule();
    ~ScriptUIModule() override;

    // Whether this instance shows the controls: always here.
    virtual bool IsActiveVariant() { return true; }
    // Fills the grid from the script's controls; answers the height level
    // (1..3) their rows need.
    int32_t LayoutGrid();
    // Lays out, removes the old widgets and creates and places new ones;
    // nothing (the old widgets stay) for an inactive variant.
    void CreateControls();
    // With rebuild the widgets are made anew; then every script value is
    // shown. Deferred while the form is hidden.
    void BuildControls(bool rebuild);
    // A widget's change (ValueChanged only) written to the script.
    bool OnControlEvent(int32_t id, int32_t code, void* data);
    bool OnControlMessage(int32_t id, int32_t code, void* data) override { return OnControlEvent(id, code, data); }
    // Builds the widgets when asked.
    void Refresh() override { BuildControls(true); }

    const ScriptGrid& GetGrid() const { return grid_; }
    // The widget of control index of the kind; null when it has none.
    OV::VGX::Control* GetWidget(int32_t kind, int32_t index) const;

    int32_t heightLevel = 1;
    bool active = false;
    int32_t gridX = 72;
    int32_t gridY = 6;
    bool highlighted = false;
    bool performanceStyle = false;

private:
    struct Counts {
        int32_t n[ScriptControlKindCount] = {};
    };
    Counts ReadCounts();
    int32_t Field(int32_t kind, int32_t index, int32_t field, int32_t element = 0);
    bool Flag(int32_t kind, int32_t index, int32_t field);
    std::string Text(int32_t kind, int32_t index, int32_t field, int32_t element = 0);
    void RemoveWidgets();
    OV::VGX::Control* MakeWidget(int32_t kind);
    void PlaceWidgets(std::vector<OV::VGX::Control*>& frames);
    void ShowValue(int32_t kind, int32_t index);
    // The declared bounds in order and the usable display ratio.
    void ReadRange(int32_t kind, int32_t index, int32_t& minimum, int32_t& maximum, int32_t& ratio);

    ScriptGrid grid_;
    std::array<std::array<OV::VGX::Control*, ScriptControlsPerKind>, ScriptControlKindCount> widgets_ = {};
    std::vector<int32_t> createdIds_;
    int32_t tableRanges_[ScriptControlsPerKind] = {};
};
