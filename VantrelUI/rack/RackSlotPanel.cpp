/*
 * Connects the controls of a rack slot's view to the engine, for a compact and a full form, and
 * for a single instrument or a bank. Realizing looks the controls up once and registers the view
 * as their listener; the refresh methods then copy engine state into them, and the control events
 * write the user's changes back and post notices. Timer ticks update meters, lights and readouts
 * between refreshes. The full variants build on the common or compact ones. A negative edit
 * address means there is no slot to work on, and a load on another thread is kept out by the load
 * lock.
 */
#include "VantrelUI/rack/RackSlotPanel.h"

#include "VantrelUI/base/Dialogs/MessageBoxes.h"
#include "VantrelUI/controls/ComboFader.h"
#include "VantrelUI/controls/LevelMeter.h"
#include "VantrelUI/controls/ValueEditEx.h"
#include "VantrelUI/forms/GuiContextOwner.h"
#include "VantrelUI/forms/LibraryMenus.h"
#include "engine/core/EditorBusy.h"
#include "engine/core/Engine.h"
#include "engine/core/LoadLock.h"
#include "engine/core/UndoHistory.h"
#include "engine/model/Instrument.h"
#include "engine/model/InstrumentRack.h"
#include "engine/model/InstrumentSlot.h"
#include "gp/src/Text/String.h"
#include "uia/src/windows/EventCodes.h"
#include "vgx/src/Controls/LabelControl.h"
#include "vgx/src/Controls/LevelMonitorControl.h"
#include "vgx/src/Controls/SwitchControl.h"
#include "vgx/src/Fields/ValueEditControl.h"
#include "vgx/src/Menus/ButtonMenu.h"
#include "vgx/src/Menus/PopupMenu.h"

#include <bit>
#include <mutex>
#include <vector>

namespace {

constexpr int32_t ValueChanged = 100001;
// The maximum-voices field: its range, and the change per dragged pixel.
constexpr int32_t MaxVoicesMinimum = 1;
constexpr int32_t MaxVoicesMaximum = 50000;
constexpr float MaxVoicesDragStep = 0.05f;

// A program of a slot and the instrument it holds.
struct SlotProgram {
    int16_t program;
    // Borrowed from the slot and used by Remove only to compare identity, not to reach into the
    // instrument.
    const Instrument* instrument;
    // Equal means the same program holding the same instrument object, so another instrument
    // loaded into that program makes two lists differ.
    bool operator==(const SlotProgram&) const = default;
};

// Keeps the order of usedPrograms, which matters because Remove compares two such lists element by
// element. The caller has to hold the load lock, as a load may change the list during the walk.
std::vector<SlotProgram> ProgramsOf(const InstrumentSlot& holder)
{
    std::vector<SlotProgram> programs;
    programs.reserve(holder.usedPrograms.size());
    for (int16_t program : holder.usedPrograms)
        programs.push_back({program, holder.GetInstrument(program)});
    return programs;
}

// Looks a control up by id and answers null when it is missing or of another class, which is why
// the members are tested before use. What it finds loses the keyboard focus; readouts pass a null
// listener and so send nothing here.
template <class Type>
Type* Take(OV::VGX::Form& form, int32_t id, OV::VGX::ControlListener* listener)
{
    auto* control = dynamic_cast<Type*>(form.FindControl(id));
    if (control != nullptr) {
        control->focusable = false;
        if (listener != nullptr)
            control->AddListener(listener);
    }
    return control;
}

// The id of the item selected in a button's menu (sub-menus searched), or
// -1.
int32_t SelectedId(OV::VGX::ButtonMenu* button)
{
    if (button == nullptr)
        return -1;
    OV::VGX::PopupMenu* menu = button->GetMenu().FindSelectionMenu();
    const OV::VGX::PopupMenuItem* item = menu != nullptr ? menu->GetItem(menu->GetSelectedIndex()) : nullptr;
    return item != nullptr ? item->id : -1;
}

void SelectById(OV::VGX::ButtonMenu* button, int32_t id)
{
    if (button == nullptr)
        return;
    // The selection is changed first, so that the caption is updated for the new item.
    button->GetMenu().SelectItemById(id);
    button->UpdateCaption();
}

// A switch the form lacks counts as off.
uint32_t SwitchState(const OV::VGX::SwitchControl* control) { return control != nullptr ? control->GetState() : 0; }

} // namespace

// A view without a host counts as hidden.
bool RackSlotPanel::IsHostVisible() const { return host != nullptr && host->IsVisible(); }

// The compact handling is the default; it updates the meters and leaves everything else to the
// base class.
bool RackSlotPanel::OnEvent(int32_t code, void* data) { return HandleTickCompact(code, data); }

void RackSlotPanel::RealizeCommon()
{
    FormController::Realize();
    // The base class is realized on each call, the part below only once: a second run would
    // register this view with the controls again.
    if (realizedCommon_)
        return;
    realizedCommon_ = true;
    remove_ = Take<OV::VGX::SwitchControl>(*this, RemoveSwitch, this);
    size_ = Take<OV::VGX::SwitchControl>(*this, SizeSwitch, this);
    edit_ = Take<OV::VGX::SwitchControl>(*this, EditSwitch, this);
    slotMenu_ = Take<OV::VGX::SwitchControl>(*this, SlotMenuSwitch, this);
    // In a bank view the two arrows step through programs and not patches; OnBankControlEvent
    // handles them, so they are not taken here.
    if (!bankView) {
        next_ = Take<OV::VGX::SwitchControl>(*this, NextSwitch, this);
        previous_ = Take<OV::VGX::SwitchControl>(*this, PreviousSwitch, this);
    }
    solo_ = Take<OV::VGX::SwitchControl>(*this, SoloSwitch, this);
    mute_ = Take<OV::VGX::SwitchControl>(*this, MuteSwitch, this);
    pan_ = Take<ComboFader>(*this, PanFader, this);
    volume_ = Take<ComboFader>(*this, VolumeFader, this);
    for (ComboFader* fader : {pan_, volume_})
        if (fader != nullptr)
            fader->controller = this;
    // The size switch shows 1 in the compact view. RealizeFull sets it to 0 after this has run, so
    // the order of the two matters.
    if (size_ != nullptr)
        size_->SetValue(1);
    // The meters have consecutive ids from FirstStereoMeter on, so the index is the id less that
    // first one. Those from FirstOctetMeter on stand upright.
    for (int32_t i = 0; i < MeterCount; ++i) {
        meters_[i] = Take<LevelMeter>(*this, FirstStereoMeter + i, this);
        LevelMeterForm* form = meters_[i] != nullptr ? meters_[i]->GetTypedForm() : nullptr;
        if (form != nullptr && FirstStereoMeter + i >= FirstOctetMeter)
            form->SetVertical(true);
    }
    // The form holds every meter visible; until the first refresh finds
    // the slot's channel count the view shows the group of none, so that
    // an output without channels does not leave all groups on each other.
    ShowMeterGroup(meterCount_);
}

// The common controls come first, because the size switch set below is found there.
void RackSlotPanel::RealizeFull()
{
    RealizeCommon();
    if (realizedFull_)
        return;
    realizedFull_ = true;
    if (size_ != nullptr)
        size_->SetValue(0);
    midiChannel_ = Take<OV::VGX::ButtonMenu>(*this, MidiChannelMenu, this);
    if (midiChannel_ != nullptr)
        FillMidiChannelMenu(&midiChannel_->GetMenu(), false);
    output_ = Take<OV::VGX::ButtonMenu>(*this, OutputMenu, this);
    voices_ = Take<OV::VGX::LabelControl>(*this, VoicesLabel, nullptr);
    memory_ = Take<OV::VGX::LabelControl>(*this, MemoryLabel, nullptr);
    activity_ = Take<OV::VGX::LevelMonitorControl>(*this, ActivityLight, nullptr);
    lights_[0] = Take<OV::VGX::LevelMonitorControl>(*this, StatusLight1, nullptr);
    // A bank view has one light for the three purge states. All three entries point to it, so the
    // code that sets lights by index works for both kinds of view.
    if (bankView) {
        lights_[1] = lights_[2] = lights_[0];
    } else {
        lights_[1] = Take<OV::VGX::LevelMonitorControl>(*this, StatusLight2, nullptr);
        lights_[2] = Take<OV::VGX::LevelMonitorControl>(*this, StatusLight3, nullptr);
    }
    maxVoices_ = Take<ValueEditEx>(*this, MaxVoicesField, this);
    if (maxVoices_ != nullptr) {
        maxVoices_->finalOnly = true;
        maxVoices_->SetRange(nullptr, MaxVoicesMinimum, MaxVoicesMaximum, 1.0f);
        if (ValueEditSubForm* field = maxVoices_->GetFieldForm(); field != nullptr && field->box != nullptr) {
            field->box->SetFormat("%5d");
            field->box->dragSensitivity = MaxVoicesDragStep;
        }
    }
    purge_ = Take<OV::VGX::ButtonMenu>(*this, PurgeMenu, this);
    if (purge_ != nullptr)
        FillPurgeMenu(purge_->GetMenu());
}

void RackSlotPanel::RefreshCommon()
{
    // Without a slot there is nothing to show. The base class is asked first, so that a hidden
    // view has its refresh put off even then.
    if (DeferRefreshWhileHidden() || editAddress < 0)
        return;
    Engine* engine = GetEngine();
    if (engine == nullptr)
        return;
    const int32_t slot = Slot();
    bool silenced = false;
    bool soloed = false;
    engine->GetSlotMuteSolo(slot, silenced, soloed);
    if (solo_ != nullptr)
        solo_->SetValue(soloed ? 1 : 0);
    if (mute_ != nullptr)
        mute_->SetValue(silenced ? 1 : 0);
    for (ComboFader* fader : {volume_, pan_})
        if (fader != nullptr)
            UpdateComboKnobValue(fader);
    // The meter group is switched only when the channel count has changed, which spares the redraw
    // on an ordinary refresh.
    const int32_t count = engine->GetSlotOutputChannelCount(slot);
    if (count == meterCount_)
        return;
    meterCount_ = count;
    ShowMeterGroup(count);
    SetDirtyFlag();
}

void RackSlotPanel::ShowMeterGroup(int32_t count)
{
    // More than 16 channels have no group of their own: the one shown stays as it is, and
    // UpdateMeters feeds no meter for such a count.
    if (count > 16)
        return;
    // The first of the visible group and the end of it: the two lying
    // meters always, an upright one per channel.
    const int32_t first = count <= 2 ? FirstStereoMeter : count <= 8 ? FirstOctetMeter : FirstSixteenMeter;
    // One channel or none still shows both lying meters. Six channels show the six ids from
    // FirstOctetMeter on, twelve show the twelve from FirstSixteenMeter on, and the rest are
    // hidden and disabled.
    const int32_t end = count <= 2 ? FirstOctetMeter : first + count;
    for (int32_t i = 0; i < MeterCount; ++i)
        if (LevelMeter* meter = meters_[i]) {
            const int32_t id = FirstStereoMeter + i;
            const bool shown = id >= first && id < end;
            meter->SetVisible(shown);
            meter->SetEnabled(shown);
        }
}

void RackSlotPanel::RefreshFull()
{
    // RefreshCommon makes the same test but does not report it, so it is made here too, to keep
    // the full controls from being filled while the view is hidden.
    if (DeferRefreshWhileHidden())
        return;
    RefreshCommon();
    Engine* engine = GetEngine();
    if (editAddress < 0 || engine == nullptr)
        return;
    const int32_t slot = Slot();
    // The list is filled anew before the slot's output is selected by its id, so the selection is
    // looked up among the present entries.
    if (output_ != nullptr) {
        FillOutputMenu(&output_->GetMenu(), false);
        SelectById(output_, engine->GetSlotOutput(slot));
    }
    ShowMaxVoices();
    if (midiChannel_ != nullptr) {
        FillMidiChannelMenu(&midiChannel_->GetMenu(), false);
        SelectById(midiChannel_, engine->GetSlotMidiChannel(slot));
    }
    UpdatePurgeLights();
}

void RackSlotPanel::ShowMaxVoices()
{
    ValueEditSubForm* field = maxVoices_ != nullptr ? maxVoices_->GetFieldForm() : nullptr;
    Engine* engine = GetEngine();
    if (field == nullptr || field->box == nullptr || engine == nullptr)
        return;
    // The user's typing is not overwritten.
    if (field->box->editState != OV::VGX::ValueIdle && !field->alwaysUpdate)
        return;
    int32_t count = 0;
    // A bank has one limit for the whole slot; a single instrument shows the limit of its first
    // voice group.
    if (bankView) {
        const InstrumentSlot* holder = engine->rack.GetSlot(Slot());
        if (holder == nullptr)
            return;
        count = holder->polyphony.maxNumVoices;
    } else {
        const Instrument* instrument = engine->rack.GetInstrument(editAddress);
        if (instrument == nullptr)
            return;
        count = instrument->voiceGroups[0].maxNumVoices;
    }
    // The box holds the count divided by the field's divisor, and OnControlEventFull multiplies it
    // back. With a divisor of 1, 32 voices read as 32 both ways; a change to one side needs the
    // same change to the other.
    field->box->SetValue(OV::VGX::ControlValue(float(count) * (1.0f / maxVoices_->GetDivisor())), false, 0, nullptr,
                         false);
}

void RackSlotPanel::UpdatePurgeLights()
{
    Engine* engine = GetEngine();
    if (editAddress < 0 || engine == nullptr)
        return;
    // Bank views pass the slot and false, instrument views the full edit address and true. The
    // calls for voices, memory, voice limit and purging follow the same pairing, and swapping one
    // half would address something else.
    const int32_t state = bankView ? engine->GetPurgeState(Slot(), false) : engine->GetPurgeState(editAddress, true);
    // All lights are cleared before one is set. In a bank view the three entries are the same
    // control, so clearing afterwards would put out the light just set.
    for (OV::VGX::LevelMonitorControl* light : lights_)
        if (light != nullptr)
            light->SetLevel(0);
    const uint32_t levels[3] = {NonePurgedLevel, SomePurgedLevel, AllPurgedLevel};
    // State 2, for example, sets lights_[1] to SomePurgedLevel. A state outside 1..3 leaves the
    // lights dark.
    if (state >= 1 && state <= 3 && lights_[state - 1] != nullptr)
        lights_[state - 1]->SetLevel(levels[state - 1]);
}

// Maps a channel to its meter in the visible group. The limits 2 and 8 must stay the same as in
// ShowMeterGroup, or levels would go to hidden meters. With six channels, channel 5 is the sixth
// meter counted from FirstOctetMeter.
LevelMeter* RackSlotPanel::MeterForChannel(int32_t i) const
{
    const int32_t first = meterCount_ <= 2 ? FirstStereoMeter : meterCount_ <= 8 ? FirstOctetMeter : FirstSixteenMeter;
    const int32_t index = first - FirstStereoMeter + i;
    return index >= 0 && index < MeterCount ? meters_[index] : nullptr;
}

void RackSlotPanel::UpdateMeters()
{
    Engine* engine = GetEngine();
    // The meters' channels follow the slot's output, which a load on another
    // thread gives again: while a load holds the lock the meters skip the
    // tick.
    std::unique_lock<std::recursive_mutex> loading = TryLockLoadsOf(engine);
    if (LoadHeld(loading))
        return;
    const InstrumentSlot* holder = engine != nullptr ? engine->rack.GetSlot(Slot()) : nullptr;
    // The holder is looked up under the lock and used only while it is held.
    if (holder == nullptr || meterCount_ > 16)
        return;
    engine->ReadSlotLevels(Slot());
    // Bounded twice: by the channels shown and by the size of the slot's level array.
    for (int32_t i = 0; i < meterCount_ && i < InstrumentSlot::MeterCount; ++i) {
        LevelMeter* meter = MeterForChannel(i);
        LevelMeterForm* form = meter != nullptr ? meter->GetTypedForm() : nullptr;
        if (form == nullptr)
            continue;
        const float peak = holder->displayLevels[i];
        form->SetLevel(peak);
        // A peak of 1.0 or more also restarts the meter's hold; 0.99 only moves the level.
        if (peak >= 1.0f)
            form->RestartHold();
    }
}

// Without a slot the meters are skipped, but the event still goes on to the base class, whose
// answer is returned.
bool RackSlotPanel::HandleTickCompact(int32_t code, void* data)
{
    if (code == OV::UIA::EventTimerTick && editAddress >= 0)
        UpdateMeters();
    return FormController::OnEvent(code, data);
}

// Adds the activity light, the change flash and the readouts to a tick. Both ways out go through
// HandleTickCompact, so the meters and the base class get the event exactly once.
bool RackSlotPanel::HandleTickFull(int32_t code, void* data)
{
    Engine* engine = GetEngine();
    if (code != OV::UIA::EventTimerTick || editAddress < 0 || engine == nullptr)
        return HandleTickCompact(code, data);
    const int32_t slot = Slot();
    if (activity_ != nullptr)
        activity_->SetLevel(engine->TakeSlotMidiActivity(slot) != 0 ? 1 : 0);
    // A change lights the third light for a while, and another change meanwhile starts the count
    // again.
    if (engine->TakeSlotChangeBit(slot)) {
        if (lights_[2] != nullptr)
            lights_[2]->SetLevel(ChangeFlashLevel);
        changeFlash_ = ChangeFlashTicks;
    }
    // The tick that starts the flash already counts down by one: a start of 3 would reach 0 on the
    // second tick after it. The purge state is then shown again in place of the flash.
    if (changeFlash_ > 0 && --changeFlash_ == 0)
        UpdatePurgeLights();
    const int32_t voices = bankView ? engine->GetPlayedVoices(slot, false) : engine->GetPlayedVoices(editAddress, true);
    const double memory =
        bankView ? engine->GetSampleMemorySize(slot, false) : engine->GetSampleMemorySize(editAddress, true);
    String text;
    if (voices_ != nullptr) {
        text.Format("%d", voices);
        voices_->SetText(text.Text());
    }
    if (memory_ != nullptr) {
        text.FormatByteSize(memory, false);
        memory_->SetText(text.Text());
    }
    return HandleTickCompact(code, data);
}

// Sends a notice for each slot that holds something, one bit of the mask per slot. Clearing the
// lowest set bit moves on to the next: a mask of binary 1010 gives slots 1 and 3, each addressed
// by its first program, the slot number times ProgramCount.
void RackSlotPanel::BroadcastOccupiedSlots()
{
    Engine* engine = GetEngine();
    if (engine == nullptr)
        return;
    for (uint64_t slots = engine->GetNonEmptySlots(); slots != 0; slots &= slots - 1) {
        const int16_t address = int16_t(std::countr_zero(slots) * InstrumentRack::ProgramCount);
        BroadcastNotification(&address, true);
    }
}

// Handles the controls both view sizes share and answers false in every case. OnControlEventFull
// relies on that when it drops the result.
bool RackSlotPanel::OnControlEvent(int32_t id, int32_t message, void* record)
{
    Engine* engine = GetEngine();
    if (editAddress < 0 || message != ValueChanged || engine == nullptr)
        return false;
    const int32_t slot = Slot();
    switch (id) {
    case SoloSwitch:
        engine->SetSlotSolo(slot, SwitchState(solo_) > 0);
        BroadcastOccupiedSlots();
        break;
    case MuteSwitch:
        engine->SetSlotMute(slot, SwitchState(mute_) > 0);
        BroadcastOccupiedSlots();
        break;
    case RemoveSwitch:
        Remove();
        break;
    case SizeSwitch:
        // While highlight is set the holder is taken as null, so the switch leaves the slot's size
        // alone.
        if (InstrumentSlot* holder = highlight ? nullptr : engine->rack.GetSlot(slot)) {
            holder->smallRackUnit = !holder->smallRackUnit;
            PostNotification(&MultiAddress, false);
        }
        break;
    case PreviousSwitch:
    case NextSwitch:
        if (!bankView)
            StepPatch(id == NextSwitch ? 1 : 0);
        break;
    case VolumeFader:
    case PanFader:
        if (record != nullptr)
            OnComboFaderEvent(*static_cast<const ComboFaderEvent*>(record));
        break;
    case SlotMenuSwitch:
        // The library menu of the view's kind, at the pointer; the chosen
        // entry loads into the edit address (LibraryMenuFirstId below).
        if (const auto* clicked = static_cast<const OV::VGX::SwitchNotification*>(record);
            clicked != nullptr && clicked->cause == OV::UIA::EventMouseButton) {
            const auto* mouse = static_cast<const OV::UIA::MouseButtonEvent*>(clicked->causeData);
            const int32_t kind = bankView ? LibraryBanks : LibraryInstruments;
            if (OV::VGX::PopupMenu* menu = PrepareLibraryMenu(kind); menu != nullptr && mouse != nullptr)
                menu->Popup(mouse->x, mouse->y, this, true, true);
        }
        break;
    // The id of the message tells which library the entry came from, whatever kind this view is:
    // the first id means instruments, the next one banks.
    case LibraryMenuFirstId:
    case LibraryMenuFirstId + 1:
        if (LibraryMenus* menus = GetLibraryMenus()) {
            const int32_t kind = id == LibraryMenuFirstId ? LibraryInstruments : LibraryBanks;
            LoadFromLibraryMenu(menus->GetMenu(kind), *menus->GetPaths(kind), editAddress);
        }
        break;
    default:
        break;
    }
    return false;
}

// The shared controls are served first; their ids then end in the default case below, so they are
// not handled twice.
bool RackSlotPanel::OnControlEventFull(int32_t id, int32_t message, void* record)
{
    OnControlEvent(id, message, record);
    // An opening menu sends a message other than ValueChanged, so it must be caught before the
    // test below. The channel list is filled again at that moment.
    if (id == MidiChannelMenu && message == OV::VGX::MessageMenuOpening) {
        if (midiChannel_ != nullptr)
            FillMidiChannelMenu(&midiChannel_->GetMenu(), false);
        return true;
    }
    Engine* engine = GetEngine();
    if (message != ValueChanged || editAddress < 0 || engine == nullptr)
        return false;
    const int32_t slot = Slot();
    switch (id) {
    case MidiChannelMenu:
        engine->SetSlotMidiChannel(slot, SelectedId(midiChannel_));
        break;
    case OutputMenu:
        engine->SetSlotOutput(slot, SelectedId(output_));
        break;
    case MaxVoicesField:
        if (ValueEditSubForm* field = maxVoices_ != nullptr ? maxVoices_->GetFieldForm() : nullptr;
            field != nullptr && field->box != nullptr) {
            // The reverse of the division in ShowMaxVoices; the conversion to a whole number cuts
            // off any fraction.
            const int32_t count = int32_t(field->box->value.ToDouble() * double(maxVoices_->GetDivisor()));
            if (bankView)
                engine->SetMaxVoices(slot, false, count);
            else
                engine->SetMaxVoices(editAddress, true, count);
        }
        // Leaves without the notice at the end, which the menu cases post after their change.
        return false;
    case PurgeMenu: {
        const int32_t chosen = SelectedId(purge_);
        const int32_t target = bankView ? slot : editAddress;
        // The three purging items pass their own id, 1 to 3, as the action, so the enum's order is
        // part of the call. With nothing selected the id is -1 and neither branch runs.
        if (chosen == ResetMarkersItem)
            engine->ResetSampleUseMarkers(target, !bankView);
        else if (chosen >= UpdatePoolItem && chosen <= ReloadAllItem)
            engine->PurgeSamples(target, !bankView, chosen);
        break;
    }
    default:
        return false;
    }
    PostNotification(nullptr, true);
    return false;
}

// Empties the slot, asking first when the undo history holds steps for one of its programs. Each
// round takes the lock, lists the content and either removes it or asks. With unsaved steps and a
// yes, round one asks, and round two finds the same content and removes it. Without such steps the
// first round removes it unasked.
void RackSlotPanel::Remove()
{
    Engine* engine = GetEngine();
    if (editAddress < 0 || engine == nullptr)
        return;
    const int32_t slot = Slot();
    // What the question was asked about: the slot's programs and their
    // instruments, empty until it is asked.
    std::vector<SlotProgram> asked;
    // The lock belongs to one round: it is released before the question and taken again at the
    // top, so the slot is always read afresh.
    for (;;) {
        // From the walk of the slot's programs to the notices of the slots
        // left: a load on the worker (a script's) would grow or free the
        // list walked and changes the slots' states the notices read. A
        // question such a load asks meanwhile takes its default.
        std::unique_lock<std::recursive_mutex> loading = engine->LockLoads();
        const InstrumentSlot* holder = engine->rack.GetSlot(slot);
        if (holder == nullptr)
            return;
        const std::vector<SlotProgram> content = ProgramsOf(*holder);
        // A slot a load emptied while the question was up has nothing left
        // to remove.
        if (!asked.empty() && content.empty())
            return;
        bool edited = false;
        for (const SlotProgram& program : content)
            edited = edited || GetUndoHistory().HasSteps(engine->GetUndoOwner(),
                                                         slot * InstrumentRack::ProgramCount + program.program);
        // The answer holds for what it was asked about; a load that gave the
        // slot other instruments meanwhile has the question asked again
        // about them, when they have changes to lose.
        if (!edited || content == asked) {
            // Reset before the unload, so that the edited address cannot go on naming an
            // instrument that has been removed.
            if (engine->rack.editedAddress >= 0)
                engine->rack.editedAddress = -1;
            engine->ClearSlotMuteSolo(slot);
            engine->UnloadSlot(slot);
            PostNotification(&MultiAddress, false);
            // Comes after the unload, so the mask it reads reflects the slot's removal.
            BroadcastOccupiedSlots();
            return;
        }
        // Remembered before the lock is given up, as the next round compares the content with what
        // the question was about.
        asked = content;
        // The user is asked without the load lock: the host's state requests
        // and a script's load go on meanwhile. The views stay as they are
        // until the answer (the editor's tick delivers no notice while the
        // editor is busy): a load may have emptied the slot this view shows.
        loading.unlock();
        // Lives to the end of the round, so the busy state covers the question and is over before
        // the lock is taken again.
        EditorBusy busy(*engine);
        if (ShowMessageBox(RemoveQuestion, MessageIconQuestion | MessageButtonsYesNo, 1) != MessageAnswerYes)
            return;
    }
}

// Steps to a neighbouring patch of a single instrument: 1 goes forward, any other value back.
void RackSlotPanel::StepPatch(int32_t direction)
{
    GuiContextOwner* owner = GetContext() != nullptr ? GetContext()->GetOwner() : nullptr;
    if (bankView || editAddress < 0 || owner == nullptr)
        return;
    // The address and direction are handed over first, because the step itself takes no arguments.
    owner->SetPatchStep(editAddress, direction == 1);
    owner->StepInstrumentPatch();
}

// Tells the engine which slot is shown as selected. A view without the selection frame or without
// a slot writes -1 and does not leave the field as it was.
void RackSlotPanel::PublishSelection()
{
    if (Engine* engine = GetEngine())
        engine->shownSlot = IsSelectionFrameShown() && editAddress >= 0 ? Slot() : -1;
}

void RackSlotPanel::ToggleEditor()
{
    Engine* engine = GetEngine();
    if (editAddress < 0 || engine == nullptr)
        return;
    // Read at the start, because the switch is set back to 0 further down and would then count as
    // off.
    const bool on = SwitchState(edit_) > 0;
    // Opening the editor drops the rack selection: no slot counts as shown, and the selection is
    // updated to off.
    if (on) {
        engine->shownSlot = -1;
        UpdateSelection(false);
    }
    // Switching on names this view's instrument as the edited one, switching off names none.
    engine->rack.editedAddress = on ? editAddress : -1;
    if (edit_ != nullptr)
        edit_->SetValue(0);
    BroadcastNotification(&MultiAddress, false);
}
