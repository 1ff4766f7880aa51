/*
 * Connects a constant table of rows to the live controls of a panel's form. Adopt has to come
 * first: it looks each row's control up and stores it at the row's index, leaving null where there
 * is none of the right type. Refresh then walks both arrays together and has the panel show each
 * control by its kind, while Write goes the other way and hands a committed change to the panel's
 * handler for that kind. Rows with a null control are passed over throughout.
 */
#include "VantrelUI/panels/KindControlTable.h"

#include "VantrelUI/controls/ComboFader.h"
#include "VantrelUI/controls/ComboKnob.h"
#include "VantrelUI/forms/FormController.h"
#include "vgx/src/Controls/LabelControl.h"
#include "vgx/src/Controls/SwitchControl.h"
#include "vgx/src/Menus/ButtonMenu.h"

namespace {

// The dynamic_cast gives null both for a missing control and for one of another type, so listen
// only hears of controls that match the row's kind.
template <class ControlType>
ControlType* AdoptControl(FormController& panel, const std::function<void(OV::VGX::Control&)>& listen, int32_t id)
{
    auto* control = dynamic_cast<ControlType*>(panel.FindControl(id));
    if (control != nullptr)
        listen(*control);
    return control;
}

}

// The rows are a span and are not copied, so the array behind them must outlive the table.
KindControlTable::KindControlTable(std::span<const EffectControl> rows)
    : rows_(rows), controls_(rows.size(), nullptr)
{
}

void KindControlTable::Adopt(FormController& panel, const std::function<void(OV::VGX::Control&)>& listen,
                             bool withFadersAndLabels)
{
    for (size_t i = 0; i < rows_.size(); ++i) {
        const EffectControl& row = rows_[i];
        switch (row.kind) {
        case EffectControlKind::Knob:
            if (ComboKnob* knob = AdoptControl<ComboKnob>(panel, listen, row.id); knob != nullptr) {
                controls_[i] = knob;
                if (row.unitMark != nullptr)
                    knob->SetCaption(row.unitMark);
            }
            break;
        case EffectControlKind::Switch:
            controls_[i] = AdoptControl<OV::VGX::SwitchControl>(panel, listen, row.id);
            break;
        case EffectControlKind::Menu:
            controls_[i] = AdoptControl<OV::VGX::ButtonMenu>(panel, listen, row.id);
            break;
        case EffectControlKind::Fader:
            // A skipped row keeps its null entry, so Refresh, Write and Find treat it as if the
            // form had no such control.
            if (withFadersAndLabels)
                controls_[i] = AdoptControl<ComboFader>(panel, listen, row.id);
            break;
        case EffectControlKind::Label:
            if (withFadersAndLabels)
                controls_[i] = AdoptControl<OV::VGX::LabelControl>(panel, listen, row.id);
            break;
        }
    }
}

void KindControlTable::Refresh(FormController& panel) const
{
    for (size_t i = 0; i < rows_.size(); ++i) {
        OV::VGX::Control* control = controls_[i];
        if (control == nullptr)
            continue;
        switch (rows_[i].kind) {
        case EffectControlKind::Knob:
            // The static_casts in Refresh and Write rely on Adopt, which stores a pointer only
            // after a dynamic_cast to the type of the row's kind. A new kind needs its case in all
            // three.
            panel.UpdateComboKnob(static_cast<ComboKnob*>(control));
            break;
        case EffectControlKind::Switch:
            panel.UpdateSwitch(static_cast<OV::VGX::SwitchControl*>(control));
            break;
        case EffectControlKind::Menu:
            panel.UpdateButtonMenu(static_cast<OV::VGX::ButtonMenu*>(control));
            break;
        case EffectControlKind::Fader:
            panel.UpdateComboKnobValue(static_cast<ComboFader*>(control));
            break;
        case EffectControlKind::Label:
            break;
        }
    }
}

// The record is read for knobs and faders only, and must then point to a ComboEvent or a
// ComboFaderEvent; switches and menus are read from the control itself, so their record may be
// anything.
bool KindControlTable::Write(FormController& panel, int32_t id, void* record) const
{
    for (size_t i = 0; i < rows_.size(); ++i) {
        OV::VGX::Control* control = controls_[i];
        // A row of the id without a control does not end the search; a later row with the same id
        // can still answer.
        if (rows_[i].id != id || control == nullptr)
            continue;
        switch (rows_[i].kind) {
        case EffectControlKind::Knob:
            panel.OnComboKnobEvent(*static_cast<const ComboEvent*>(record));
            return true;
        case EffectControlKind::Switch:
            panel.OnSwitchEvent(static_cast<OV::VGX::SwitchControl*>(control));
            return true;
        case EffectControlKind::Menu:
            panel.OnButtonMenuEvent(&static_cast<OV::VGX::ButtonMenu*>(control)->GetMenu());
            return true;
        case EffectControlKind::Fader:
            panel.OnComboFaderEvent(*static_cast<const ComboFaderEvent*>(record));
            return true;
        case EffectControlKind::Label:
            return false;
        }
    }
    return false;
}

OV::VGX::Control* KindControlTable::Find(int32_t id) const
{
    for (size_t i = 0; i < rows_.size(); ++i)
        if (rows_[i].id == id && controls_[i] != nullptr)
            return controls_[i];
    return nullptr;
}
