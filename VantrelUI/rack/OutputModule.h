#pragma once
// The output section of the rack area: a bar of buttons (add and delete an
// output, show the insert rows, edit the selected insert effect, reset the
// host routing, save the outputs as the default configuration, close the
// section), the row of channel strips inside a frame, and, while effect
// editing is on, the editor panel of the selected output insert above the
// strips. The panel is chosen by the effect's type (and a filter's
// subtype), made by its form class name and form id, and made anew only
// when the effect to edit changes.

#include "VantrelUI/controls/SubFormCtrl.h"
#include "VantrelUI/forms/FormController.h"

#include <cstdint>

class InstEditSubFormCtrl;
class OutputModuleSubFormControl;
class Outputs;

namespace OV::VGX {
class LabelControl;
class SwitchControl;
}

// Form resource of the output section.
constexpr int32_t OutputModuleForm = 87;

// The editor panel of an output insert effect.
struct OutputEffectPanel {
    const char* className;
    int32_t formId;
};

// The panel of the effect type (and filter subtype for a filter); null for
// a type or subtype without one.
const OutputEffectPanel* FindOutputEffectPanel(int32_t type, int32_t subtype);

class OutputModule final : public FormController {
public:
    static OV::VGX::Form* Create() { return new OutputModule; }

    // Controls of form 87.
    static constexpr int32_t RowControl = 1;
    static constexpr int32_t AddChannelSwitch = 31;
    static constexpr int32_t DeleteChannelSwitch = 33;
    static constexpr int32_t FrameLabel = 35;
    static constexpr int32_t CloseSwitch = 36;
    static constexpr int32_t ShowInsertsSwitch = 37;
    static constexpr int32_t EditEffectSwitch = 40;
    static constexpr int32_t MakeDefaultSwitch = 41;
    static constexpr int32_t ResetOutMapSwitch = 43;
    // The effect panel's host.
    static constexpr int32_t PanelControl = 10000;
    // Notification addresses of the output section's effect panels: this
    // plus the output channel, or NoOutputAddress when no insert is
    // selected.
    static constexpr int32_t OutputPanelAddressBase = 8192;
    static constexpr int32_t NoOutputAddress = 8191;
    static constexpr const char* SavedAsDefaultText = "Output configuration was saved as default";

    // Once: keeps its controls (none focusable), becomes the row's owner,
    // sets the two toggles and hears notifications of kind 4.
    void Realize() override;
    // Nothing happens while the section's host is hidden: every event is
    // taken there.
    bool OnEvent(int32_t code, void* data) override;
    // The toggles, the effect panel, the strips, the layout; an effect
    // panel kept is told to show the current values.
    void Refresh() override;
    // The multi, or the selected output's panel address while an insert
    // is selected and the insert rows show.
    void OnNotify(const int16_t* address, int32_t kind) override;
    bool OnControlMessage(int32_t id, int32_t message, void* record) override;

    // Drops the panel when another (or none) is wanted and makes the wanted
    // one; true when it made a new panel.
    bool UpdateEffectPanel();
    // The panel above the row inside the frame, the form as high as they
    // need; then the rack area lays itself out again.
    void Layout();

    OV::VGX::SubFormControl* GetRowHost() const { return rowHost_; }
    // The control in the rack area that shows the section; it takes the
    // form's size at each layout.
    OutputModuleSubFormControl* host = nullptr;
    Outputs* GetRow() const;
    InstEditSubFormCtrl* GetEffectPanel() const { return panel_; }
    // The module class id the panel shown was made for, -1 without panel.
    int32_t GetPanelClassId() const { return panel_ != nullptr ? panelClassId_ : -1; }

private:
    // The output the new one goes after: the first selected main strip, or
    // the last main strip; -1 without main strips.
    int32_t FindInsertionPoint() const;
    // The first strip showing its selection frame, -1 for none.
    int32_t FindSelectedStrip() const;
    void SaveAsDefault();
    OV::VGX::SwitchControl* Switch(int32_t id) const;

    bool realized_ = false;
    OV::VGX::SubFormControl* rowHost_ = nullptr;
    OV::VGX::LabelControl* frame_ = nullptr;
    int32_t bottomGap_ = 0;
    InstEditSubFormCtrl* panel_ = nullptr;
    int32_t panelClassId_ = -1;
};

// The section's host in the rack area. Hiding it hides the section's form,
// which then takes every event and keeps its refreshes for when it shows.
class OutputModuleSubFormControl final : public SubFormCtrl<OutputModule> {
public:
    static OV::VGX::Control* Create() { return new OutputModuleSubFormControl; }
    // The section, told which control hosts it.
    OV::VGX::Form* CreateForm() override;
    void SetVisible(bool visible) override;
};
