/*
 * Shows one instrument of the rack at full size and carries edits made on its controls back into
 * the engine's model. Realize looks the controls up by id and keeps typed pointers that may be
 * null, Refresh copies the model into them, and OnControlMessage goes the other way. Both
 * directions work on editAddress and do nothing of their own while it is negative. In these three
 * methods the base panel's full-size routine runs before the header's own work. Notifications
 * reach Refresh through OnNotify, while ticks pass OnEvent, which first asks whether the hosts
 * show the header.
 */
#include "VantrelUI/rack/InstHeader.h"

#include "VantrelUI/controls/ComboKnob.h"
#include "VantrelUI/forms/CategoryIcons.h"
#include "VantrelUI/forms/GuiContextOwner.h"
#include "VantrelUI/rack/PerfView.h"
#include "engine/core/Engine.h"
#include "engine/core/LoadLock.h"
#include "engine/model/Instrument.h"
#include "engine/model/InstrumentRack.h"
#include "engine/model/InstrumentSlot.h"
#include "uia/src/windows/EventCodes.h"
#include "vgx/src/Controls/LabelControl.h"
#include "vgx/src/Controls/SwitchControl.h"
#include "vgx/src/Detail/PanelItem.h"
#include "vgx/src/Fields/TextEditControl.h"
#include "vgx/src/Menus/ButtonMenu.h"

#include <utility>

namespace {

constexpr int32_t ValueChanged = 100001;

} // namespace

// RealizeFull runs on each call, but the rest runs once: without realized_ a second call would add
// this header as a listener again.
void InstHeader::Realize()
{
    RealizeFull();
    if (realized_)
        return;
    realized_ = true;
    if (remove_ != nullptr) {
        remove_->SetVisible(false);
        remove_->SetEnabled(false);
    }
    // An id that is not on the form gives null here, and a control of another type becomes null in
    // the casts below, so later uses test the pointer first.
    auto take = [this](int32_t id) {
        OV::VGX::Control* control = FindControl(id);
        if (control != nullptr) {
            control->AddListener(this);
            control->focusable = false;
        }
        return control;
    };
    ownRemove_ = dynamic_cast<OV::VGX::SwitchControl*>(take(OwnRemoveSwitch));
    auxSends_ = dynamic_cast<OV::VGX::SwitchControl*>(take(AuxSendsSwitch));
    performance_ = dynamic_cast<OV::VGX::SwitchControl*>(take(PerformanceSwitch));
    name_ = dynamic_cast<OV::VGX::TextEditControl*>(take(NameField));
    tune_ = dynamic_cast<ComboKnob*>(take(TuneKnob));
    if (tune_ != nullptr)
        tune_->controller = this;
    // The icon does not go through take, so the header does not listen to it.
    icon_ = dynamic_cast<OV::VGX::LabelControl*>(FindControl(IconLabel));
    if (icon_ != nullptr)
        icon_->focusable = false;
    Register(4);
    EnableSelectionFrame(true);
}

// The lock lives to the end of the function, so the instrument and slot pointers are looked up and
// read under it.
void InstHeader::Refresh()
{
    if (DeferRefreshWhileHidden())
        return;
    Engine* engine = GetEngine();
    // A readout of the slot's output and of its instrument, which a load on
    // another thread gives again or frees: while a load holds the lock the
    // header skips its turn for the next tick.
    std::unique_lock<std::recursive_mutex> loading = TryLockLoadsForRefresh();
    if (LoadHeld(loading))
        return;
    if (editAddress < 0 || engine == nullptr || !engine->HasInstrument(editAddress))
        return;
    RefreshFull();
    const Instrument* instrument = engine->rack.GetInstrument(editAddress);
    const InstrumentSlot* holder = engine->rack.GetSlot(Slot());
    if (instrument == nullptr || holder == nullptr)
        return;
    if (name_ != nullptr)
        if (const String name = engine->GetInstrumentName(editAddress); name.Text() != nullptr)
            name_->SetText(name.Text());
    if (tune_ != nullptr)
        UpdateComboKnob(tune_);
    if (edit_ != nullptr) {
        // The switch is lit on the one header whose address the engine is editing.
        edit_->SetValue(editAddress == engine->rack.editedAddress ? 1 : 0);
        edit_->SetPicture(holder->GetPatchPath().IsEmpty() ? UnsavedEditPicture : SavedEditPicture);
    }
    // Selection is only turned on here; a header of another slot keeps the state it has.
    if (Slot() == engine->shownSlot)
        UpdateSelection(true);
    ShowIcon(instrument->catIconIdx);
    if (auxSends_ != nullptr)
        auxSends_->SetValue(holder->auxSendsVisible ? 1 : 0);
    // Each refresh sets the menus' whole look in either branch, so a slot that changes between a
    // bank and a single instrument gets the right one back.
    const bool bank = holder->state == SlotMultiProgram;
    for (OV::VGX::ButtonMenu* menu : {output_, midiChannel_}) {
        if (menu == nullptr)
            continue;
        menu->SetEnabled(!bank);
        if (bank) {
            menu->SetPanelMode(OV::VGX::PanelColour);
            menu->SetPanelColor(0);
        } else {
            menu->SetPanelMode(OV::VGX::PanelBorderedPicture);
            menu->SetPicture(MenuPicture);
        }
    }
}

void InstHeader::ShowIcon(int32_t catIconIdx)
{
    if (icon_ == nullptr)
        return;
    // The slot's own icon, else the instrument's category icon.
    GuiContextOwner* owner = GetContext() != nullptr ? GetContext()->GetOwner() : nullptr;
    // An id of 0 or less means the slot has no icon of its own: with 12 picture 12 shows, with 0
    // or -1 the category decides.
    const int32_t own = owner != nullptr ? owner->GetSlotIconId(Slot()) : -1;
    const int32_t picture = own >= 1 ? own : CategoryIconPicture(catIconIdx);
    // An index without picture shows no icon at all.
    icon_->SetVisible(picture != 0);
    if (picture != 0) {
        icon_->SetPanelMode(OV::VGX::PanelPicture);
        icon_->SetPicture(picture);
    }
}

// Two flags choose among four backgrounds: with highlight set, on gives 839 and off gives 838;
// without it, 771 and 153.
void InstHeader::ApplySlotPicture(bool on)
{
    skinned = on;
    SetBackgroundPicture(highlight ? (on ? SkinnedHighlightBackground : HighlightBackground)
                                   : (on ? SkinnedBackground : PlainBackground));
    // Over the slot's picture the switches have their own pictures: the
    // remove cross, the aux bars and the size box.
    const std::pair<OV::VGX::SwitchControl*, std::pair<int32_t, int32_t>> switches[] = {
        {ownRemove_, {258, 882}}, {auxSends_, {704, 881}}, {size_, {259, 883}}};
    // The first picture of a pair is the plain one, the second the skinned one, so the remove
    // switch goes from 258 to 882 when on is set.
    for (const auto& [control, pictures] : switches)
        if (control != nullptr)
            control->SetPicture(on ? pictures.second : pictures.first);
    if (tune_ != nullptr) {
        const int32_t form = on ? SkinnedKnobForm : PlainKnobForm;
        // The form is changed only when it differs, so a repeated call keeps the knob's form. The
        // value is shown last, on the form and background now in place.
        if (tune_->GetFormId() != form)
            tune_->ChangeForm(form);
        tune_->SetBackgroundPicture(on ? SkinnedKnobBackground : PlainKnobBackground);
        UpdateComboKnob(tune_);
    }
    SetDirtyFlag();
}

// Notifications carry 16-bit addresses, so editAddress is narrowed in the same way before the
// comparison.
void InstHeader::OnNotify(const int16_t* address, int32_t)
{
    if (*address == int16_t(editAddress))
        Refresh();
}

// The host is read only after IsHostVisible has passed. A header outside a composite, or in one
// without a host control, needs no further test.
bool InstHeader::IsShownByItsHosts() const
{
    if (!IsHostVisible())
        return false;
    // Inside the composite form the control that holds the composite counts
    // too: the instrument list hides that one.
    const auto* composite = dynamic_cast<const Inst*>(host->GetOwner());
    return composite == nullptr || composite->hostControl == nullptr || composite->hostControl->IsVisible();
}

bool InstHeader::OnEvent(int32_t code, void* data)
{
    if (!IsShownByItsHosts())
        return true;
    return HandleTickFull(code, data);
}

bool InstHeader::OnControlMessage(int32_t id, int32_t message, void* record)
{
    // The base result is what most cases return; the name field alone reports the message as
    // handled in any case.
    bool handled = OnControlEventFull(id, message, record);
    Engine* engine = GetEngine();
    if (message != ValueChanged || editAddress < 0 || engine == nullptr)
        return handled;
    auto state = [](OV::VGX::SwitchControl* control) { return control != nullptr ? control->GetState() : 0u; };
    switch (id) {
    case EditSwitch:
        ToggleEditor();
        break;
    case PerformanceSwitch:
        // The lock declared in the if lasts through the whole statement, so the flag flips and
        // ApplyViewFlags runs before it is released. The new value comes from the model, not from
        // the switch.
        if (std::unique_lock<std::recursive_mutex> loading = LockLoadsOf(engine);
            Instrument* instrument = engine->rack.GetInstrument(editAddress)) {
            instrument->performanceViewShown = !instrument->performanceViewShown;
            if (GuiContextOwner* owner = GetContext() != nullptr ? GetContext()->GetOwner() : nullptr)
                owner->ApplyViewFlags();
        }
        break;
    case NameField:
        if (name_ != nullptr)
            engine->SetInstrumentName(editAddress, name_->GetText().c_str());
        return true;
    case OwnRemoveSwitch:
        Remove();
        break;
    case TuneKnob:
        if (record != nullptr)
            OnComboKnobEvent(*static_cast<const ComboEvent*>(record));
        break;
    case AuxSendsSwitch:
        if (InstrumentSlot* holder = engine->rack.GetSlot(Slot())) {
            holder->auxSendsVisible = state(auxSends_) > 0;
            // The multi's address is announced on both switching on and off, the instrument's own
            // address only when the sends become visible.
            BroadcastNotification(&MultiAddress, false);
            if (holder->auxSendsVisible) {
                const int16_t own = int16_t(editAddress);
                BroadcastNotification(&own, false);
            }
        }
        break;
    default:
        break;
    }
    return handled;
}

// The host must be set here because IsShownByItsHosts reaches the composite through it.
OV::VGX::Form* InstHeaderSubFormControl::CreateForm()
{
    OV::VGX::Form* form = SubFormCtrl<InstHeader>::CreateForm();
    if (auto* panel = dynamic_cast<RackSlotPanel*>(form))
        panel->host = this;
    return form;
}
