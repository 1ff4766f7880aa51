#pragma once
// A signal display: one value per pixel column (its height above the
// bottom edge, -1 for none) drawn over a background panel as a trace, as
// bars from the bottom, or as bars around the middle. The owner writes the
// column values and invalidates the control.
//
// Record after the control part, version 4: colour, trace colour, display
// mode, background panel record. Versions 1 to 3 are also read.

#include "vgx/src/Detail/PanelItem.h"
#include "vgx/src/Framework/Control.h"

#include <cstdint>
#include <memory>
#include <utility>

namespace OV::VGX {

enum ScopeMode : int32_t {
    ScopeTrace = 0,
    ScopeBars = 1,
    ScopeBarsAndTrace = 2,
    ScopeCentredBarsAndTrace = 3,
};

class ScopeControl : public Control {
public:
    static const char* TypeName() { return "Scope"; }
    static Control* Create() { return new ScopeControl; }

    bool IsTransparent() const override { return background.IsTransparent(); }
    // The column array follows a width that changes while attached, new
    // columns at the middle value, so that drawing has one entry for every
    // column it draws.
    void SetRect(const OV::UIA::Rect& rect) override;
    // A new column array of the present width, held to 65536 columns, every
    // entry at the middle.
    void Attach(Form* form) override;
    void Detach() override;
    void Draw(OV::UIA::Image& image) override;
    bool Read(OV::GP::BinaryReader& reader) override;
    bool Write(OV::GP::BinaryWriter& writer) override;

    // Null before the first attachment; valid until the next SetRect or
    // Attach, which may move the array, so owners fetch it at every tick.
    int32_t* GetColumns() { return columns_.get(); }
    int32_t GetColumnCount() const { return columnCount_; }

    PanelItem background;
    uint32_t colour = 0xFFFFFFFF;
    uint32_t traceColour = 0xFFFFFFFF;
    int32_t displayMode = ScopeTrace;

private:
    // The width, held to the most columns a scope keeps.
    static int32_t ColumnsFor(const OV::UIA::Rect& rect);
    // The columns [first, end) that fall inside the image and its clip.
    std::pair<int32_t, int32_t> VisibleColumns(const OV::UIA::Image& image) const;
    void ResizeColumns(int32_t count);
    void DrawTrace(OV::UIA::Image& image, uint32_t lineColour) const;
    void DrawBars(OV::UIA::Image& image) const;
    void DrawCentredBars(OV::UIA::Image& image) const;

    std::unique_ptr<int32_t[]> columns_;
    int32_t columnCount_ = 0;
};

// Under its type name and its old name "scope.dll". The scope is not one
// of the built-in types: a program registers it with its own classes
// (the editor lists the same two entries in its class table).
void RegisterScopeControl();

} // namespace OV::VGX
