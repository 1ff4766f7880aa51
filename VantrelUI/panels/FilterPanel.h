#pragma once
// The base of the filter and EQ panels: the editor of a filter effect slot
// in a group's or an instrument's insert chain or in the output section.
// Besides what every effect panel carries (the "Modulation" and bypass
// switches, the preset button, Delete, the chain's pictures) it shows the
// running filter's magnitude response in a graph over a logarithmic
// frequency grid, and offers every filter type in a menu whose choice
// changes the slot's filter type (the instrument edit view then puts up the
// panel of the new type's family). The families add their knobs.

#include "VantrelUI/panels/EffectKindPanel.h"

#include <cstdint>
#include <span>

class GraphDisplay;

class FilterPanel : public EffectKindPanel {
public:
    static constexpr int32_t GraphId = 18;
    static constexpr int32_t TypeMenuId = 19;
    static constexpr int32_t FilterPresetButtonId = 17;
    // The parameter of the slot's filter type, and the first and last
    // parameters that shape the response.
    static constexpr int32_t FilterTypeParameter = 247;
    static constexpr int32_t FirstShapeParameter = 15, LastShapeParameter = 40;
    // Gains drawn at the graph's bottom and top; 1 lies in the middle.
    static constexpr double LowestGain = 1.0 / 64.0, HighestGain = 64.0;

    // The family's knobs.
    explicit FilterPanel(std::span<const EffectControl> knobs);

    // On a timer tick the response is drawn anew when the engine flagged a
    // parameter that shapes it; then the effect panel's handling.
    bool OnEvent(int32_t code, void* data) override;
    // Once: the effect panel's controls and the family's knobs, the graph
    // (not focusable) and the filter type menu.
    void Realize() override;
    // The effect panel's refresh (the knobs while the slot holds one of the
    // family's types); then the response and, for a filter slot, its type
    // chosen in the menu.
    void Refresh() override;
    // A filter type chosen in the menu; the rest as effect panels do.
    bool OnControlMessage(int32_t id, int32_t message, void* record) override;
    // A knob of the panel set its parameter: the response follows at once,
    // not only when the engine flags the change on a later tick.
    void OnParameterChanged() override { UpdateResponseGraph(); }

    // Draws the slot's running filter's response, one point per pixel
    // column: gain 1 in the middle, 1/64 and below at the bottom, 64 at the
    // top, on a log scale. Without a running filter every point is gain 1.
    void UpdateResponseGraph();

    GraphDisplay* GetGraph() const { return graph_; }
    OV::VGX::ButtonMenu* GetTypeMenu() const { return typeMenu_; }

protected:
    // Whether the filter type is one of the family's.
    virtual bool OwnsFilterType(int32_t filterType) const = 0;
    bool ShowsSlot(const EffectSlot& slot) const override;

private:
    void BuildTypeMenu();
    void ChooseFilterType();

    GraphDisplay* graph_ = nullptr;
    OV::VGX::ButtonMenu* typeMenu_ = nullptr;
};

// The graph's height fraction for a linear gain: gains within 0.001 of 1
// exactly in the middle (0.5), below 1/64 at the bottom (0), else
// 0.5 + 0.5 log64(gain).
double ResponseGraphLevel(double gain);
