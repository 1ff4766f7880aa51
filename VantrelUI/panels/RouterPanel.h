#pragma once
// A modulation router row of the edit view: one target entry of one
// modulator of the edited group (the panel's first index the modulator
// slot, its second the entry), shown under the module the entry targets.
// The row edits the entry's intensity and moves the entry to another
// parameter of the same module; rows of external sources also edit the
// source, its controller settings and its 128-point table. A row resolves
// its modulator on every use and keeps no engine pointer.

#include "VantrelUI/rack/ModulePanel.h"

#include <cstdint>

class ComboFader;
class StepEditor;
class ValueEditEx;
struct ModTarget;

namespace OV::VGX {
class ButtonMenu;
class LabelControl;
class SwitchControl;
}

class RouterPanel : public ModulePanel {
public:
    static constexpr int32_t IntensityFader = 2;
    static constexpr int32_t Footer = 4;
    static constexpr int32_t TableSwitch = 6;
    static constexpr int32_t DelayField = 7;
    static constexpr int32_t ControllerField = 8;
    static constexpr int32_t NameLabel = 9;
    static constexpr int32_t TableFrame = 11;
    static constexpr int32_t Table = 12;
    static constexpr int32_t InitialValueField = 13;
    static constexpr int32_t TableActiveSwitch = 14;
    static constexpr int32_t ControllerCaption = 18;
    static constexpr int32_t PresetMenu = 19;
    static constexpr int32_t TargetMenu = 23;
    static constexpr int32_t InitialValueCaption = 24;
    static constexpr int32_t NameFrame = 25;
    static constexpr int32_t SourceMenu = 26;
    static constexpr int32_t PresetFrame = 28;

    void Realize() override;
    void Refresh() override;
    bool OnControlMessage(int32_t id, int32_t message, void* record) override;
    // Delete or Backspace on the selected row.
    void OnKey() override;

    // True for the rows of external sources.
    virtual bool IsExternal() const = 0;
    // The row's entry; null while the modulator or the entry is missing.
    ModTarget* GetTargetEntry();
    int32_t GetRowHeight() const { return GetSize().height; }

protected:
    // The parameters of the row's kind.
    int32_t IntensityParameter() const { return IsExternal() ? 187 : 181; }
    int32_t TargetParameter() const { return IsExternal() ? 322 : 296; }
    // The table's height shown (expanded) or only the top line (compact).
    void LayOut(bool expanded);
    void FillTargetMenu();

    ComboFader* intensity_ = nullptr;
    OV::VGX::ButtonMenu* target_ = nullptr;
    OV::VGX::ButtonMenu* source_ = nullptr;
    OV::VGX::ButtonMenu* preset_ = nullptr;
    ValueEditEx* controller_ = nullptr;
    ValueEditEx* initialValue_ = nullptr;
    ValueEditEx* delay_ = nullptr;
    OV::VGX::SwitchControl* tableActive_ = nullptr;
    OV::VGX::SwitchControl* tableView_ = nullptr;
    StepEditor* table_ = nullptr;

private:
    bool realized_ = false;
};

class GroupIntModRouterModule final : public RouterPanel {
public:
    static OV::VGX::Form* Create() { return new GroupIntModRouterModule; }
    void Realize() override;
    void Refresh() override;
    bool IsExternal() const override { return false; }
};

class GroupExtModRouterModule final : public RouterPanel {
public:
    static constexpr int32_t SourceParameter = 317;
    static constexpr int32_t InitialValueParameter = 319;
    static constexpr int32_t TablePointParameter = 320;
    static constexpr int32_t TableNodeClearParameter = 321;
    static constexpr int32_t TableActiveParameter = 325;
    static constexpr int32_t ModulePresetKind = 3;

    static OV::VGX::Form* Create() { return new GroupExtModRouterModule; }
    void Realize() override;
    void Refresh() override;
    bool OnControlMessage(int32_t id, int32_t message, void* record) override;
    bool IsExternal() const override { return true; }

private:
    // Fields 8 and 13 and their captions belong to "midi CC" only.
    void ApplySourceRule();
    // Bipolar for pitch bend and key position.
    void ApplyTablePolarity();
    bool TableInUse();
};
