/*
 * Holds the field forms of the start criteria: key range, controller range, round robin position
 * and slice trigger. The shared Realize does the one-time setup and calls each form's
 * RealizeFields, which looks up the controls and listens to them. From then on Refresh copies
 * parameters into the controls, and OnControlMessage writes a changed control back to its
 * parameter, answering false for messages that are not its own. The slice form also rebuilds its
 * menus from the instrument's zones.
 */
#include "VantrelUI/panels/StartCriteriaSubForms.h"

#include "VantrelUI/controls/ValueEditEx.h"
#include "VantrelUI/panels/ChosenItem.h"
#include "VantrelUI/panels/PanelFields.h"
#include "engine/core/Engine.h"
#include "engine/core/LoadLock.h"
#include "engine/model/Instrument.h"
#include "engine/model/Zone.h"
#include "samples/core/Sample.h"
#include "vgx/src/Controls/SwitchControl.h"
#include "vgx/src/Fields/ValueEditControl.h"

#include <string>
#include <vector>

namespace P = StartCriteriaParameter;

namespace {

constexpr int32_t LowField = 61;
constexpr int32_t HighField = 60;
constexpr int32_t ControllerField = 62;
// Ids are unique only within a form: 60 is the upper bound in the key and controller forms and the
// position in the round robin form.
constexpr int32_t PositionField = 60;
constexpr int32_t ZoneMenu = 1;
constexpr int32_t SliceMenu = 3;
constexpr int32_t InternalSwitch = 20;

// Text beyond 63 characters is cut off. A format with a single number simply ignores b.
std::string Printed(const char* format, int32_t a, int32_t b = 0)
{
    char text[64];
    std::snprintf(text, sizeof text, format, a, b);
    return text;
}

} // namespace

void StartCriteriaSubForm::Realize()
{
    ModulePanel::Realize();
    if (realized_)
        return;
    realized_ = true;
    // Only the row editor refreshes its criterion's fields.
    if (GuiContext* context = GetContext())
        context->UnregisterController(this);
    // Comes after the base Realize, since the forms look up their controls in it, and runs once,
    // so each control gets this listener a single time.
    RealizeFields();
}

// Null when the id is missing or belongs to another type of control. Callers store that null, and
// the message handlers test for it before reading a value.
ValueEditEx* StartCriteriaSubForm::Field(int32_t id, int32_t minimum, int32_t maximum)
{
    auto* field = dynamic_cast<ValueEditEx*>(FindControl(id));
    if (field == nullptr)
        return nullptr;
    field->AddListener(this);
    field->focusable = false;
    field->finalOnly = true;
    field->SetRange("", minimum, maximum, 1.0f);
    return field;
}

void StartCriteriaSubForm_Key::RealizeFields()
{
    low_ = Field(LowField, 0, 127);
    high_ = Field(HighField, 0, 127);
    // The values stay plain numbers from 0 to 127, written to the parameters as such; only the
    // box's value type is set to MIDI notes.
    for (ValueEditEx* field : {low_, high_})
        if (field != nullptr && field->GetFieldForm() != nullptr && field->GetFieldForm()->box != nullptr)
            field->GetFieldForm()->box->SetValueType(OV::VGX::ValueMidiNote);
}

// Takes no load lock itself: the row editor calls it from its own Refresh after trying that lock.
void StartCriteriaSubForm_Key::Refresh()
{
    ShowFieldValue(low_, GetParameterValue(P::KeyMin).AsInteger());
    ShowFieldValue(high_, GetParameterValue(P::KeyMax).AsInteger());
}

bool StartCriteriaSubForm_Key::OnControlMessage(int32_t id, int32_t message, void*)
{
    if (message != 100001)
        return false;
    if (id == LowField && low_ != nullptr)
        SetParameter(P::KeyMin, ParameterValue::Integer(FieldValue(low_)));
    else if (id == HighField && high_ != nullptr)
        SetParameter(P::KeyMax, ParameterValue::Integer(FieldValue(high_)));
    else
        return false;
    return true;
}

void StartCriteriaSubForm_CC::RealizeFields()
{
    // MIDI controller numbers and controller values both run from 0 to 127, so the three fields
    // share one range.
    low_ = Field(LowField, 0, 127);
    high_ = Field(HighField, 0, 127);
    controller_ = Field(ControllerField, 0, 127);
}

void StartCriteriaSubForm_CC::Refresh()
{
    ShowFieldValue(controller_, GetParameterValue(P::Controller).AsInteger());
    ShowFieldValue(low_, GetParameterValue(P::ControllerMin).AsInteger());
    ShowFieldValue(high_, GetParameterValue(P::ControllerMax).AsInteger());
}

bool StartCriteriaSubForm_CC::OnControlMessage(int32_t id, int32_t message, void*)
{
    if (message != 100001)
        return false;
    if (id == ControllerField && controller_ != nullptr)
        SetParameter(P::Controller, ParameterValue::Integer(FieldValue(controller_)));
    else if (id == LowField && low_ != nullptr)
        SetParameter(P::ControllerMin, ParameterValue::Integer(FieldValue(low_)));
    else if (id == HighField && high_ != nullptr)
        SetParameter(P::ControllerMax, ParameterValue::Integer(FieldValue(high_)));
    else
        return false;
    return true;
}

void StartCriteriaSubForm_RoundRobin::RealizeFields()
{
    // These bounds apply to the position as displayed, which is one higher than the stored one.
    position_ = Field(PositionField, MinimumShown, MaximumShown);
}

void StartCriteriaSubForm_RoundRobin::Refresh()
{
    // Stored from 0 and shown from 1: a stored 0 appears as 1.
    ShowFieldValue(position_, GetParameterValue(P::RoundRobinPosition).AsInteger() + 1);
}

bool StartCriteriaSubForm_RoundRobin::OnControlMessage(int32_t id, int32_t message, void*)
{
    if (message != 100001 || id != PositionField || position_ == nullptr)
        return false;
    // Undoes the offset added in Refresh: entering 3 stores 2. The two must change together.
    SetParameter(P::RoundRobinPosition, ParameterValue::Integer(FieldValue(position_) - 1));
    return true;
}

void StartCriteriaSubForm_Slice::RealizeFields()
{
    zones_ = dynamic_cast<OV::VGX::ButtonMenu*>(FindControl(ZoneMenu));
    slices_ = dynamic_cast<OV::VGX::ButtonMenu*>(FindControl(SliceMenu));
    internal_ = dynamic_cast<OV::VGX::SwitchControl*>(FindControl(InternalSwitch));
    // The casts give the three pointers one common type, which a braced list in a range loop
    // needs.
    for (OV::VGX::Control* control : {static_cast<OV::VGX::Control*>(zones_), static_cast<OV::VGX::Control*>(slices_),
                                      static_cast<OV::VGX::Control*>(internal_)})
        if (control != nullptr) {
            control->AddListener(this);
            control->focusable = false;
        }
}

// Needs a non-null zones_, which both the check in Refresh and any new caller must ensure. The "no
// zone" entry with id -1 goes in first, so the menu still has it when an early return follows.
void StartCriteriaSubForm_Slice::FillZoneMenu()
{
    OV::VGX::PopupMenu& menu = zones_->GetMenu();
    menu.RemoveAllItems();
    menu.AppendItem("no zone", "n/a", -1);
    const int32_t address = GetEditAddress();
    Engine* engine = GetEngine();
    if (address < 0 || engine == nullptr)
        return;
    const Instrument* instrument = engine->rack.GetInstrument(address);
    if (instrument == nullptr)
        return;
    std::vector<int32_t> sliced;
    engine->ListSlicedZones(address, sliced);
    for (int32_t z : sliced) {
        const Zone* zone = instrument->GetZone(z);
        // Zones of the active group are left out, so a group is not offered its own zones as the
        // trigger.
        if (zone == nullptr || zone->groupIndex == instrument->activeGroupIdx)
            continue;
        std::string name;
        if (zone->sample != nullptr) {
            const String text = zone->sample->filePath.GetFileNamePath().WithoutExtension().GetDisplayText();
            // Copied into name because text ends with this block; a null text becomes an empty
            // name.
            name = text.Text() != nullptr ? text.Text() : "";
        }
        char item[300];
        // Zone indices count from 0 but are shown from 1: index 4 gives "zone #5 (...)" and the
        // button text "z:5", while the item id stays 4. Long names are cut to fit the buffer.
        std::snprintf(item, sizeof item, "zone #%d (%s)", z + 1, name.c_str());
        menu.AppendItem(item, Printed("z:%d", z + 1).c_str(), z);
    }
}

// Needs a non-null slices_. The zone is read from the parameter, not from the zone menu, so a new
// zone must be stored before this is called.
void StartCriteriaSubForm_Slice::FillSliceMenu()
{
    OV::VGX::PopupMenu& menu = slices_->GetMenu();
    menu.RemoveAllItems();
    menu.AppendItem("no slice", "n/a", -1);
    const int32_t address = GetEditAddress();
    Engine* engine = GetEngine();
    const int32_t zone = GetParameterValue(P::TriggerZone).AsInteger();
    if (address < 0 || zone < 0 || engine == nullptr)
        return;
    // The last boundary starts no slice.
    const int32_t n = engine->GetZoneSliceCount(address, zone) - 1;
    // With 9 boundaries n is 8, and the items run from "slice #1 / 8" with id 0 to "slice #8 / 8"
    // with id 7. A count of 0 or 1 adds no items.
    for (int32_t i = 1; i <= n; ++i)
        menu.AppendItem(Printed("slice #%d / %d", i, n).c_str(), Printed("s:%d", i).c_str(), i - 1);
}

void StartCriteriaSubForm_Slice::Refresh()
{
    // The zone menu reads the instrument's zones: while a load on another
    // thread holds the lock (it may free them), the form skips its turn for
    // the next tick.
    std::unique_lock<std::recursive_mutex> loading = TryLockLoadsForRefresh();
    // The row editor may already hold this lock when it calls here; the mutex is recursive, so the
    // same thread can take it again.
    if (LoadHeld(loading))
        return;
    if (zones_ != nullptr) {
        // Refilled before the choice is shown, because filling removes the old items and the zones
        // may have changed since.
        FillZoneMenu();
        ShowChosenItem(zones_, GetParameterValue(P::TriggerZone).AsInteger());
    }
    if (slices_ != nullptr) {
        FillSliceMenu();
        ShowChosenItem(slices_, GetParameterValue(P::TriggerSlice).AsInteger());
    }
    // Any nonzero value shows as on, while the switch itself writes back only 0 or 1.
    if (internal_ != nullptr)
        internal_->SetValue(GetParameterValue(P::SequencerOnly).AsInteger() != 0 ? 1 : 0);
}

bool StartCriteriaSubForm_Slice::OnControlMessage(int32_t id, int32_t message, void*)
{
    if (message != 100001)
        return false;
    int32_t chosen = 0;
    if (id == ZoneMenu) {
        // Without a chosen item nothing is written, yet the message still counts as handled.
        if (ChosenItemId(zones_, chosen)) {
            // Stored first, because FillSliceMenu reads the trigger zone back from the parameter
            // to count its slices.
            SetParameter(P::TriggerZone, ParameterValue::Integer(chosen));
            if (slices_ != nullptr)
                FillSliceMenu();
        }
    } else if (id == SliceMenu) {
        if (ChosenItemId(slices_, chosen))
            SetParameter(P::TriggerSlice, ParameterValue::Integer(chosen));
    } else if (id == InternalSwitch && internal_ != nullptr) {
        SetParameter(P::SequencerOnly, ParameterValue::Integer(internal_->GetState() > 0 ? 1 : 0));
    } else {
        return false;
    }
    return true;
}
