#include "VantrelUI/panels/EffectKindPanel.h"

#include "VantrelUI/controls/ComboFader.h"
#include "VantrelUI/controls/ComboKnob.h"
#include "engine/modules/EffectSlot.h"
#include "gp/src/Text/String.h"
#include "vgx/src/Controls/LabelControl.h"
#include "vgx/src/Controls/SwitchControl.h"
#include "vgx/src/Detail/ControlEvents.h"
#include "vgx/src/Menus/ButtonMenu.h"

bool ShowControl(OV::VGX::Control* control, bool shown)
{
    if (control == nullptr)
        return false;
    const bool changed = control->IsVisible() != shown;
    control->SetVisible(shown);
    control->SetEnabled(shown);
    return changed;
}

EffectKindPanel::EffectKindPanel(int32_t effectType, const char* presetFolderName,
                                 std::span<const EffectControl> controls, int32_t presetButtonId)
    : EffectPanel(presetButtonId), effectType_(effectType), table_(controls), controls_(controls.size(), nullptr)
{
    if (presetFolderName == nullptr)
        return;
    presetFolder = Path::ConstructFromText(String("effects"), true);
    presetFolder.Append(Path::ConstructFromText(String(presetFolderName), true));
}

void EffectKindPanel::Realize()
{
    const bool first = !IsRealized();
    EffectPanel::Realize();
    if (!first)
        return;
    for (size_t i = 0; i < table_.size(); ++i) {
        const EffectControl& row = table_[i];
        switch (row.kind) {
        case EffectControlKind::Knob:
            if (ComboKnob* knob = Adopt<ComboKnob>(row.id); knob != nullptr) {
                controls_[i] = knob;
                if (row.unitMark != nullptr)
                    knob->SetCaption(row.unitMark);
            }
            break;
        case EffectControlKind::Switch:
            controls_[i] = Adopt<OV::VGX::SwitchControl>(row.id);
            break;
        case EffectControlKind::Menu:
            controls_[i] = Adopt<OV::VGX::ButtonMenu>(row.id);
            break;
        case EffectControlKind::Fader:
            controls_[i] = Adopt<ComboFader>(row.id);
            break;
        case EffectControlKind::Label:
            controls_[i] = Adopt<OV::VGX::LabelControl>(row.id);
            break;
        }
    }
}

void EffectKindPanel::Refresh()
{
    EffectPanel::Refresh();
    if (IsRefreshPending())
        return;
    const EffectSlot* slot = FindEffectSlot();
    if (slot == nullptr || !ShowsSlot(*slot))
        return;
    for (size_t i = 0; i < table_.size(); ++i) {
        OV::VGX::Control* control = controls_[i];
        if (control == nullptr)
            continue;
        switch (table_[i].kind) {
        case EffectControlKind::Knob:
            UpdateComboKnob(static_cast<ComboKnob*>(control));
            break;
        case EffectControlKind::Switch:
            UpdateSwitch(static_cast<OV::VGX::SwitchControl*>(control));
            break;
        case EffectControlKind::Menu:
            UpdateButtonMenu(static_cast<OV::VGX::ButtonMenu*>(control));
            break;
        case EffectControlKind::Fader:
            UpdateComboKnobValue(static_cast<ComboFader*>(control));
            break;
        case EffectControlKind::Label:
            break;
        }
    }
    RefreshKind();
}

bool EffectKindPanel::OnControlMessage(int32_t id, int32_t message, void* record)
{
    if (EffectPanel::OnControlMessage(id, message, record))
        return true;
    if (message != OV::VGX::MessageCommitted)
        return false;
    for (size_t i = 0; i < table_.size(); ++i) {
        OV::VGX::Control* control = controls_[i];
        if (table_[i].id != id || control == nullptr)
            continue;
        switch (table_[i].kind) {
        case EffectControlKind::Knob:
            OnComboKnobEvent(*static_cast<const ComboEvent*>(record));
            break;
        case EffectControlKind::Switch:
            OnSwitchEvent(static_cast<OV::VGX::SwitchControl*>(control));
            break;
        case EffectControlKind::Menu:
            OnButtonMenuEvent(&static_cast<OV::VGX::ButtonMenu*>(control)->GetMenu());
            break;
        case EffectControlKind::Fader:
            OnComboFaderEvent(*static_cast<const ComboFaderEvent*>(record));
            break;
        case EffectControlKind::Label:
            return false;
        }
        OnKindControlChanged(id);
        return true;
    }
    return false;
}

bool EffectKindPanel::ShowsSlot(const EffectSlot& slot) const { return slot.effectType == effectType_; }

OV::VGX::Control* EffectKindPanel::GetKindControl(int32_t id) const
{
    for (size_t i = 0; i < table_.size(); ++i)
        if (table_[i].id == id && controls_[i] != nullptr)
            return controls_[i];
    return nullptr;
}

ComboKnob* EffectKindPanel::GetKnob(int32_t id) const { return dynamic_cast<ComboKnob*>(GetKindControl(id)); }
