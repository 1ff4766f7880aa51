#pragma once
// The full-size view of a rack slot that holds a bank of programs: the
// bank's header (current program with its name, previous and next, MIDI
// channel and output, voices, memory, maximum voices, purge state, solo
// and mute, volume, pan and meters) and below it the program table, which
// folds away. Delete on the selected view removes the current program's
// instrument; a program change by MIDI shows on the next tick.

#include "VantrelUI/rack/RackSlotPanel.h"
#include "uia/src/graphics/Geometry.h"

#include <cstdint>

class InstTableSubForm;

namespace OV::VGX {
class SubFormControl;
}

class InstContainer final : public RackSlotPanel {
public:
    static OV::VGX::Form* Create() { return new InstContainer; }
    InstContainer() { bankView = true; }

    static constexpr int32_t HeaderPanel = 4;
    static constexpr int32_t BottomLine = 5;
    static constexpr int32_t NameField = 6;
    static constexpr int32_t CornerLabel = 7;
    static constexpr int32_t TablePanel = 11;
    static constexpr int32_t TableFrame = 12;
    static constexpr int32_t ProgramLabel = 15;
    static constexpr int32_t TableControl = 19;
    // The remove switch with the table shown, and folded.
    static constexpr int32_t ExpandedRemovePicture = 768;
    static constexpr int32_t CollapsedRemovePicture = 260;

    // The full-size realize, then the bank's own controls; kind 4
    // notifications and exclusive selection.
    void Realize() override;
    // The table's texts when they are due (even hidden), then the header.
    void Refresh() override;
    // Any address of its slot: the header, then the table's texts and
    // colours.
    void OnNotify(const int16_t* address, int32_t kind) override;
    // Delete and Backspace, the current-program watch, then the full-size
    // tick; while the host hides the view every message is taken.
    bool OnEvent(int32_t code, void* data) override;
    bool OnControlMessage(int32_t id, int32_t message, void* record) override;

    // Folds the table away (collapsed) or shows it, and answers the view's
    // new size: as high as the header with the bottom line, or the whole
    // form.
    OV::UIA::Size SetCollapsed(bool collapsed);
    bool IsCollapsed() const { return collapsed_; }
    // The embedded program table, once the view is realized.
    InstTableSubForm* GetTable() const;

private:
    // Each program's cell text: "%03d - name", or "%03d -" when empty.
    void FillTable();
    // Delete or Backspace on the selected view: the current program's
    // instrument goes, or the whole slot when the program is empty.
    bool OnDeleteKey();

    bool realized_ = false;
    bool tableRefillPending_ = true;
    bool collapsed_ = false;
    OV::UIA::Rect bottomLineRect_{0, 0, 0, 0};
    OV::VGX::Control* headerPanel_ = nullptr;
    OV::VGX::Control* tablePanel_ = nullptr;
    OV::VGX::Control* tableFrame_ = nullptr;
    OV::VGX::Control* bottomLine_ = nullptr;
    OV::VGX::Control* corner_ = nullptr;
    OV::VGX::SubFormControl* table_ = nullptr;
    OV::VGX::LabelControl* program_ = nullptr;
    OV::VGX::TextEditControl* name_ = nullptr;
};
