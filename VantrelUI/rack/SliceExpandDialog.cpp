/*
 * Runs a modal-style form that gathers the options for expanding slices and shows the tempo
 * implied by a region's length and its measure. The form starts from the stored preferences, the
 * dialog lays its own measure and length over them, and realizing the form copies the fields into
 * the controls. From then on each committed control message writes its value back into a field,
 * and measure changes recompute the tempo. Expand stores the remembered options and sets the
 * result; Cancel only sets the result. The dialog listens to the same two buttons and ends itself
 * on either.
 */
#include "VantrelUI/rack/SliceExpandDialog.h"

#include "VantrelUI/base/Preferences.h"
#include "vgx/src/Controls/LabelControl.h"
#include "vgx/src/Controls/SwitchControl.h"
#include "vgx/src/Detail/ControlEvents.h"
#include "vgx/src/Fields/ValueEditControl.h"
#include "vgx/src/Framework/WindowManager.h"
#include "vgx/src/Menus/ButtonMenu.h"
#include "vgx/src/Menus/PopupMenu.h"

#include <cmath>
#include <cstdio>
#include <utility>

namespace {

constexpr const char* NoTempo = "-";

struct DenominatorItem {
    const char* text;
    int32_t id;
};
// The id of each item is the denominator itself, so selecting by id and reading the chosen id need
// no lookup table.
constexpr DenominatorItem Denominators[] = {{" 1  ", 1}, {" 2  ", 2}, {" 4  ", 4},
                                            {" 8  ", 8}, {"16  ", 16}, {"32  ", 32}};

// A field's value as an integer, cut toward zero and held to the integers.
int32_t Truncated(double value)
{
    // NaN and both infinities become 0, not the nearest limit. Finite values are clamped before
    // the cast, because converting an out-of-range double to an integer is undefined: 3.9 gives 3,
    // -3.9 gives -3 and 1e12 gives 2147483647.
    if (!std::isfinite(value))
        return 0;
    return int32_t(std::trunc(std::fmax(std::fmin(value, 2147483647.0), -2147483648.0)));
}

} // namespace

SliceExpandForm::SliceExpandForm() { LoadRemembered(); }

void SliceExpandForm::LoadRemembered()
{
    const Preferences& p = GetPreferences();
    createEnvelopes = p.sliceDlgCreateEnv;
    saveMidi = p.sliceDlgSaveMIDI;
    sliceTrigger = p.sliceDlgSetStartCtit;
    internalOnly = p.sliceDlgSetIntOnly;
    baseKey = p.sliceDlgMappingBaseKey;
    numerator = p.sliceDlgMeasureNom;
    denominator = p.sliceDlgMeasureDenom;
}

// Attack, release and stretch are not written here, nor does LoadRemembered read them, so they do
// not carry over through the preferences.
void SliceExpandForm::StoreRemembered() const
{
    Preferences& p = GetPreferences();
    p.sliceDlgCreateEnv = createEnvelopes;
    p.sliceDlgSaveMIDI = saveMidi;
    p.sliceDlgSetStartCtit = sliceTrigger;
    p.sliceDlgSetIntOnly = internalOnly;
    p.sliceDlgMappingBaseKey = baseKey;
    p.sliceDlgMeasureNom = numerator;
    p.sliceDlgMeasureDenom = denominator;
}

void SliceExpandForm::Realize()
{
    Form::Realize();
    // A repeated Realize stops here, so the form is not added twice as a listener and the menu is
    // not filled again. The controls are not reset from the fields either.
    if (listening_)
        return;
    listening_ = true;
    for (int32_t id : {CancelButton, ExpandButton, CreateEnvelopesSwitch, SaveMidiSwitch, NumeratorField,
                       DenominatorMenu, BaseKeyField, AttackField, ReleaseField, StretchField, SliceTriggerSwitch,
                       InternalOnlySwitch})
        if (OV::VGX::Control* control = FindControl(id))
            control->AddListener(this);
    if (auto* menu = dynamic_cast<OV::VGX::ButtonMenu*>(FindControl(DenominatorMenu))) {
        menu->GetMenu().RemoveAllItems();
        for (const DenominatorItem& item : Denominators)
            menu->GetMenu().AppendItem(item.text, nullptr, item.id);
    }
    ShowOptions();
}

void SliceExpandForm::ShowOptions()
{
    const std::pair<int32_t, bool> switches[] = {{CreateEnvelopesSwitch, createEnvelopes},
                                                 {SaveMidiSwitch, saveMidi},
                                                 {SliceTriggerSwitch, sliceTrigger},
                                                 {InternalOnlySwitch, internalOnly}};
    for (auto [id, on] : switches)
        if (auto* control = dynamic_cast<OV::VGX::SwitchControl*>(FindControl(id)))
            control->SetState(on ? 1 : 0);
    ShowTriggerOptions(sliceTrigger);
    // Stretch is kept as a factor and shown as a percentage: 1.5 appears as 150, and the commit
    // handler multiplies by 0.01 to get back.
    const std::pair<int32_t, double> fields[] = {{NumeratorField, double(numerator)},
                                                 {BaseKeyField, double(baseKey)},
                                                 {AttackField, double(attack)},
                                                 {ReleaseField, double(release)},
                                                 {StretchField, double(stretch) * 100.0}};
    for (auto [id, value] : fields)
        if (auto* field = dynamic_cast<OV::VGX::ValueEditControl*>(FindControl(id)))
            field->SetValue(OV::VGX::ControlValue(value), false, 0, nullptr, false);
    if (auto* menu = dynamic_cast<OV::VGX::ButtonMenu*>(FindControl(DenominatorMenu))) {
        // An unknown denominator leaves the menu without a chosen item.
        menu->GetMenu().SelectItemById(denominator);
        menu->UpdateCaption();
    }
    UpdateTempo();
}

std::string SliceExpandForm::TempoText() const
{
    // A region of no length (or a denominator of none) gives no tempo.
    if (!(length > 0.0) || denominator <= 0)
        return NoTempo;
    // Counts the measure in quarter notes, with the length in milliseconds: 6/8 gives 6 / (8 *
    // 0.25) = 3 quarters, and over 1500 ms that is 3 * 60000 / 1500 = 120.00.
    const double quarters = double(numerator) / (double(denominator) * 0.25);
    const double tempo = quarters * 60000.0 / length;
    // A tiny positive length can overflow the division to infinity, which is shown as no tempo.
    if (!std::isfinite(tempo))
        return NoTempo;
    char text[64];
    std::snprintf(text, sizeof text, "%.2f", tempo);
    return text;
}

void SliceExpandForm::UpdateTempo()
{
    if (auto* label = dynamic_cast<OV::VGX::LabelControl*>(FindControl(TempoLabel)))
        label->SetTextString(TempoText());
}

// Hiding the dependent switch leaves internalOnly untouched, so its value is still stored on
// Expand and returns when the trigger is switched on again.
void SliceExpandForm::ShowTriggerOptions(bool on)
{
    for (int32_t id : {InternalOnlySwitch, TriggerLabelA, TriggerLabelB})
        if (OV::VGX::Control* control = FindControl(id)) {
            control->SetEnabled(on);
            control->SetVisible(on);
        }
    SetDirtyFlag();
}

bool SliceExpandForm::OnControlMessage(int32_t id, int32_t message, void*)
{
    if (message != OV::VGX::MessageCommitted)
        return true;
    // A missing or differently typed control reads as 0, and the switch reader below likewise
    // gives false.
    auto fieldValue = [this](int32_t field) {
        auto* control = dynamic_cast<OV::VGX::ValueEditControl*>(FindControl(field));
        return control != nullptr ? control->value.ToDouble() : 0.0;
    };
    auto switchOn = [this](int32_t button) {
        auto* control = dynamic_cast<OV::VGX::SwitchControl*>(FindControl(button));
        return control != nullptr && control->GetState() > 0;
    };
    switch (id) {
    case DenominatorMenu:
        if (auto* menu = dynamic_cast<OV::VGX::ButtonMenu*>(FindControl(DenominatorMenu))) {
            const OV::VGX::PopupMenu& popup = menu->GetMenu();
            // With no item for the selected index the previous denominator stays in force.
            if (const OV::VGX::PopupMenuItem* item = popup.GetItem(popup.GetSelectedIndex()))
                denominator = item->id;
        }
        UpdateTempo();
        break;
    case NumeratorField:
        numerator = Truncated(fieldValue(id));
        UpdateTempo();
        break;
    case BaseKeyField:
        baseKey = Truncated(fieldValue(id));
        break;
    case AttackField:
        attack = float(fieldValue(id));
        break;
    case ReleaseField:
        release = float(fieldValue(id));
        break;
    case StretchField:
        stretch = float(fieldValue(id) * 0.01);
        break;
    case CreateEnvelopesSwitch:
        createEnvelopes = switchOn(id);
        break;
    case SaveMidiSwitch:
        saveMidi = switchOn(id);
        break;
    case InternalOnlySwitch:
        internalOnly = switchOn(id);
        break;
    case SliceTriggerSwitch:
        sliceTrigger = switchOn(id);
        // The dependent controls follow the switch at once, using the value just read.
        ShowTriggerOptions(sliceTrigger);
        break;
    case CancelButton:
        result = CancelResult;
        break;
    case ExpandButton:
        // This is the one place where the options reach the preferences, so edits made before
        // Cancel are dropped with the form.
        StoreRemembered();
        result = ExpandResult;
        break;
    default:
        break;
    }
    return true;
}

SliceExpandDialog::SliceExpandDialog(OV::VGX::ResourceContainer* resources, int32_t numerator, int32_t denominator,
                                     double length)
    : EditorDialog(resources)
{
    // These fields are set before the form is loaded because ShowOptions copies them into the
    // controls; a later assignment would not appear by itself.
    form_.length = length;
    // A negative numerator or denominator keeps the remembered one. Zero is accepted: a zero
    // denominator makes the tempo read "-", a zero numerator makes it 0.00 for a positive length.
    if (numerator >= 0)
        form_.numerator = numerator;
    if (denominator >= 0)
        form_.denominator = denominator;
    form_.SetResourceContainer(resources);
    if (OV::VGX::WindowManager* manager = GetManager())
        manager->LoadAndAddFormBelow(&form_, SliceExpandFormId, true);
    // The buttons are looked up after the form is loaded. The form's own listener records the
    // result, while this one closes the dialog.
    for (int32_t id : {SliceExpandForm::CancelButton, SliceExpandForm::ExpandButton})
        if (OV::VGX::Control* button = form_.FindControl(id))
            button->AddListener(this);
}

bool SliceExpandDialog::OnControlMessage(int32_t id, int32_t message, void*)
{
    if (message == OV::VGX::MessageCommitted &&
        (id == SliceExpandForm::CancelButton || id == SliceExpandForm::ExpandButton))
        End();
    return true;
}
