/*
 * Edits how a group plays its samples and keeps the panel's controls in step with the engine.
 * Realize looks the controls up once and fills the menus; Refresh then copies the group's state
 * into them, and OnControlMessage carries the user's edits the other way. On the machine form a
 * table of modes decides which parameters two knobs and a switch edit, and ApplyMode puts a row of
 * it into effect. A change of mode goes through ChangeMode, which asks its question with the load
 * lock released and checks the group again under the lock before it acts on the answer.
 */
#include "VantrelUI/panels/GroupSourceModule.h"

#include "VantrelUI/base/Dialogs/MessageBoxes.h"
#include "VantrelUI/controls/ComboKnob.h"
#include "VantrelUI/controls/ValueEditEx.h"
#include "VantrelUI/panels/PanelLookup.h"
#include "engine/core/DfdBinding.h"
#include "engine/core/EditorBusy.h"
#include "engine/core/LoadLock.h"
#include "engine/model/Group.h"
#include "engine/model/Zone.h"
#include "gp/src/Text/String.h"
#include "uia/src/windows/EventCodes.h"
#include "vgx/src/Controls/LabelControl.h"
#include "vgx/src/Controls/SwitchControl.h"
#include "vgx/src/Menus/ButtonMenu.h"

#include <mutex>

namespace {

// The one message OnControlMessage acts on; any other is returned unhandled.
constexpr int32_t ValueChanged = 100001;
constexpr int32_t ReleaseTimeMaximum = 25000;

struct MenuEntry {
    const char* text;
    const char* shortText;
    int32_t id;
};

constexpr MenuEntry QualityItems[] = {
    {"standard  ", "HQI: standard", 0}, {"high  ", "HQI: high", 1}, {"perfect  ", "HQI: perfect", 2}};
constexpr MenuEntry GrainSizeItems[] = {{"default", "default", 0},
                                        {"tiny (e.g. female vocals)", "tiny", 1},
                                        {"small (e.g. male vocals)", "small", 2},
                                        {"medium (e.g. bass, drums)", "medium", 3},
                                        {"large (e.g. polyphonic)", "large", 4}};

// What a machine mode makes of the form's mode-dependent controls; a
// parameter or caption of 0 leaves the knob as it is.
struct ModeLayout {
    int32_t mode;
    // 0 only in the time machine 2 row, where the knob is hidden and its old binding does not
    // show.
    int32_t firstKnobParameter;
    int32_t secondKnobParameter;
    const char* switchCaption;
    // Copied to modeSwitchParameter_, so a click on the switch writes the parameter of the mode
    // last applied.
    int32_t switchParameter;
    bool firstKnobShown;
    bool legatoShown;
    bool grainSizeShown;
    const char* firstKnobCaption;
    const char* secondKnobCaption;
};

// Sampler and disk streaming have no row here. Going from TimeMachine to BeatMachine, for example,
// rebinds the knobs from parameters 2 and 5 to 6 and 7, the switch from 224 to 228, and hides the
// legato switch.
constexpr ModeLayout ModeLayouts[] = {
    {GroupSourceModule::ToneMachine, 2, 3, "DC filter", 225, true, true, false, "\xb0", "\xb1"},
    {GroupSourceModule::TimeMachine, 2, 5, "HI quality", 224, true, true, false, "\xb0", "\xb2"},
    {GroupSourceModule::BeatMachine, 6, 7, "internal trigger", 228, true, false, false, "\xb2", "\xb2"},
    {GroupSourceModule::TimeMachine2, 0, 8, "transient copy", 230, false, true, true, nullptr, nullptr},
};

// Null for a mode without a row. The result points into the constant table, so it may be kept.
const ModeLayout* LayoutOf(int32_t mode)
{
    for (const ModeLayout& layout : ModeLayouts)
        if (layout.mode == mode)
            return &layout;
    return nullptr;
}

// Replaces the menu's items, so a second run does not double them. A null button is accepted
// because quality_ stays null on the machine form and grainSize_ on the sampler form.
void Fill(OV::VGX::ButtonMenu* button, const MenuEntry* entries, size_t count)
{
    if (button == nullptr)
        return;
    OV::VGX::PopupMenu& menu = button->GetMenu();
    menu.RemoveAllItems();
    for (size_t i = 0; i < count; ++i)
        menu.AppendItem(entries[i].text, entries[i].shortText, entries[i].id);
}

// Visibility and enabling move together, so a hidden control is disabled too. Callers pass the
// result of FindControl unchecked, hence the null test.
void ShowAndEnable(OV::VGX::Control* control, bool on)
{
    if (control == nullptr)
        return;
    control->SetVisible(on);
    control->SetEnabled(on);
}

bool SwitchOn(const OV::VGX::SwitchControl* control) { return control != nullptr && control->GetState() > 0; }

// The id of the menu's chosen item; -1 without one.
int32_t ChosenId(OV::VGX::PopupMenu& menu)
{
    // Index and item are both read from the menu FindSelectionMenu returns, not from the one
    // passed in, because an index only has meaning in its own menu.
    const OV::VGX::PopupMenu* holder = menu.FindSelectionMenu();
    const OV::VGX::PopupMenuItem* item = holder != nullptr ? holder->GetItem(holder->GetSelectedIndex()) : nullptr;
    // ChangeMode takes a negative id as nothing chosen; the mode ids run from 0 to 5.
    return item != nullptr ? item->id : -1;
}

// The group the question on leaving beat machine mode is about: itself,
// its instrument and their slot's load count, as the load lock showed
// them; empty while the panel's group is not in beat machine mode.
struct BeatMachineGroup {
    const Instrument* instrument = nullptr;
    const Group* group = nullptr;
    // The member that still differs when a load has put new objects at the old addresses and both
    // pointers compare equal.
    uint32_t loads = 0;
    // The pointers are compared, not followed, which is why ChangeMode can keep a copy after it
    // has released the lock.
    bool operator==(const BeatMachineGroup&) const = default;
};

// Under the load lock.
BeatMachineGroup InBeatMachine(ModulePanel& panel, const Engine& engine)
{
    const Group* group = PanelGroup(panel);
    // A missing group and a group in another mode give the same empty result, on which ChangeMode
    // asks nothing.
    if (group == nullptr || group->playbackMode.type != GroupSourceModule::BeatMachine)
        return {};
    return {PanelInstrument(panel), group, engine.rack.GetLoadCount(panel.GetEditAddress())};
}

} // namespace

// The base's Realize runs on each call, this panel's part only on the first. The controls are
// found before they are wired, and FillMenus comes last because it works on the pointers set here.
void GroupSourceModule::Realize()
{
    ModulePanel::Realize();
    if (realized_)
        return;
    realized_ = true;
    presetFolder = Path::ConstructFromText(String("source"), true);
    // Controls that belong to the other form are not looked up and keep their null pointers, so
    // code shared by both forms has to test for null.
    const bool machine = IsMachineForm();
    modulation_ = FindPanelControl<OV::VGX::SwitchControl>(*this, ModulationSwitch, true);
    tune_ = FindPanelControl<ComboKnob>(*this, TuneKnob, true);
    mode_ = FindPanelControl<OV::VGX::ButtonMenu>(*this, ModeMenu, true);
    if (!machine)
        quality_ = FindPanelControl<OV::VGX::ButtonMenu>(*this, QualityMenu, true);
    midiChannel_ = FindPanelControl<OV::VGX::ButtonMenu>(*this, MidiChannelMenu, true);
    tracking_ = FindPanelControl<OV::VGX::SwitchControl>(*this, TrackingSwitch, true);
    releaseTrigger_ = FindPanelControl<OV::VGX::SwitchControl>(*this, ReleaseTriggerSwitch, true);
    releaseTime_ = FindPanelControl<ValueEditEx>(*this, ReleaseTimeField, true);
    reverse_ = FindPanelControl<OV::VGX::SwitchControl>(*this, ReverseSwitch, true);
    noteMono_ = FindPanelControl<OV::VGX::SwitchControl>(*this, NoteMonoSwitch, true);
    preset_ = FindPanelControl<OV::VGX::ButtonMenu>(*this, PresetMenu, true);
    if (machine) {
        speed_ = FindPanelControl<ComboKnob>(*this, SpeedKnob, true);
        firstModeKnob_ = FindPanelControl<ComboKnob>(*this, FirstModeKnob, true);
        secondModeKnob_ = FindPanelControl<ComboKnob>(*this, SecondModeKnob, true);
        legato_ = FindPanelControl<OV::VGX::SwitchControl>(*this, LegatoSwitch, true);
        modeSwitch_ = FindPanelControl<OV::VGX::SwitchControl>(*this, ModeSwitch, true);
        grainSize_ = FindPanelControl<OV::VGX::ButtonMenu>(*this, GrainSizeMenu, true);
    }
    // On the sampler form the last three are null.
    for (ComboKnob* knob : {tune_, speed_, firstModeKnob_, secondModeKnob_})
        if (knob != nullptr)
            knob->controller = this;
    // Tune and speed get their captions once, as no mode changes them; those of the two mode knobs
    // are set by ApplyMode.
    if (tune_ != nullptr)
        tune_->SetCaption("\xb1");
    if (speed_ != nullptr)
        speed_->SetCaption("\xb0");
    FillMenus();
}

void GroupSourceModule::FillMenus()
{
    if (mode_ != nullptr) {
        OV::VGX::PopupMenu& menu = mode_->GetMenu();
        menu.RemoveAllItems();
        // The mode constants serve as item ids, so ChangeMode can compare the chosen id with
        // BeatMachine directly.
        menu.AppendItem("sampler   ", nullptr, Sampler);
        // Disk streaming is offered only if its binding is ready at this moment. The test is made
        // once per panel, since Realize is the only caller of FillMenus.
        Engine* engine = GetEngine();
        if (engine != nullptr && engine->dfdBinding != nullptr && engine->dfdBinding->IsReady())
            menu.AppendItem("DFD   ", nullptr, DiskStreaming);
        menu.AppendSeparator();
        menu.AppendItem("tone machine   ", nullptr, ToneMachine);
        menu.AppendItem("time machine   ", nullptr, TimeMachine);
        menu.AppendItem("time machine 2   ", nullptr, TimeMachine2);
        menu.AppendItem("beat machine   ", nullptr, BeatMachine);
    }
    Fill(quality_, QualityItems, std::size(QualityItems));
    if (midiChannel_ != nullptr)
        FillMidiChannelMenu(&midiChannel_->GetMenu(), true);
    if (releaseTime_ != nullptr)
        releaseTime_->SetRange("t(ms)", 0, ReleaseTimeMaximum, 1.0f);
    Fill(grainSize_, GrainSizeItems, std::size(GrainSizeItems));
    if (preset_ != nullptr)
        FillModulePresetMenu(&preset_->GetMenu());
}

bool GroupSourceModule::OnEvent(int32_t code, void* data)
{
    Engine* engine = GetEngine();
    // The order of the tests matters: exchange clears the flag as it reads it. It therefore comes
    // after the tests of event, engine and address, and a panel that fails one of these leaves the
    // change pending.
    if (code == OV::UIA::EventTimerTick && engine != nullptr && GetEditAddress() >= 0 &&
        engine->midiPortsChanged.exchange(false) && midiChannel_ != nullptr) {
        FillMidiChannelMenu(&midiChannel_->GetMenu(), true);
        UpdateButtonMenu(midiChannel_);
    }
    return ModulePanel::OnEvent(code, data);
}

// Goes by the parameter, not by the switch, so the controls follow what the engine holds. The
// labels have no fields of their own, so all four controls are found by id.
void GroupSourceModule::ShowReleaseTriggerControls()
{
    const bool on = GetParameterValue(ReleaseTriggerParameter).AsFlag() != 0;
    for (int32_t id : {ReleaseTimeField, ReleaseTimeLabel, NoteMonoSwitch, NoteMonoLabel})
        ShowAndEnable(FindControl(id), on);
}

// Puts one row of ModeLayouts into effect. Bindings, captions and visibility are set first and the
// values updated last, so that the knobs show the parameters of the new mode and not those bound
// before.
void GroupSourceModule::ApplyMode(int32_t mode)
{
    const ModeLayout* layout = LayoutOf(mode);
    // A mode without a row leaves the controls as the mode applied last set them.
    if (layout == nullptr)
        return;
    if (firstModeKnob_ != nullptr && layout->firstKnobParameter != 0)
        firstModeKnob_->SetParameterId(layout->firstKnobParameter);
    // No test for 0 as with the first knob, because each row names a parameter for this one.
    if (secondModeKnob_ != nullptr)
        secondModeKnob_->SetParameterId(layout->secondKnobParameter);
    if (firstModeKnob_ != nullptr && layout->firstKnobCaption != nullptr)
        firstModeKnob_->SetCaption(layout->firstKnobCaption);
    if (secondModeKnob_ != nullptr && layout->secondKnobCaption != nullptr)
        secondModeKnob_->SetCaption(layout->secondKnobCaption);
    // Set before the switch is read below, and also when the switch control is missing, as
    // OnControlMessage writes to whatever parameter is stored here.
    modeSwitchParameter_ = layout->switchParameter;
    if (modeSwitch_ != nullptr) {
        modeSwitch_->SetText(layout->switchCaption);
        modeSwitch_->SetValue(GetParameterValue(modeSwitchParameter_).AsFlag() != 0 ? 1 : 0);
    }
    ShowAndEnable(firstModeKnob_, layout->firstKnobShown);
    ShowAndEnable(legato_, layout->legatoShown);
    ShowAndEnable(FindControl(LegatoLabel), layout->legatoShown);
    ShowAndEnable(grainSize_, layout->grainSizeShown);
    ShowAndEnable(FindControl(GrainSizeLabel), layout->grainSizeShown);
    if (speed_ != nullptr)
        UpdateComboKnob(speed_);
    if (firstModeKnob_ != nullptr && layout->firstKnobShown)
        UpdateComboKnob(firstModeKnob_);
    if (secondModeKnob_ != nullptr)
        UpdateComboKnob(secondModeKnob_);
    if (legato_ != nullptr)
        UpdateSwitch(legato_);
    if (grainSize_ != nullptr)
        UpdateButtonMenu(grainSize_);
}

// Brings the controls in line with the engine. The lock, once taken, is held to the end, so it
// covers the instrument read below and the helpers called from here.
void GroupSourceModule::Refresh()
{
    if (DeferRefreshWhileHidden())
        return;
    // A readout: while a load on another thread holds the lock (it may free
    // the instrument read), the panel skips its turn for the next tick.
    std::unique_lock<std::recursive_mutex> loading = TryLockLoadsForRefresh();
    if (LoadHeld(loading))
        return;
    // Null for quality_ on the machine form. The grain size menu is left to ApplyMode, which also
    // decides whether it is shown.
    for (OV::VGX::ButtonMenu* button : {midiChannel_, mode_, quality_})
        if (button != nullptr)
            UpdateButtonMenu(button);
    if (tune_ != nullptr)
        UpdateComboKnob(tune_);
    // This switch shows a field of the instrument and not a parameter, so it is set by hand
    // instead of through UpdateSwitch.
    if (const Instrument* instrument = PanelInstrument(*this); instrument != nullptr && modulation_ != nullptr)
        modulation_->SetValue(instrument->routersOpenSource ? 1 : 0);
    for (OV::VGX::SwitchControl* control : {tracking_, releaseTrigger_, reverse_, noteMono_})
        if (control != nullptr)
            UpdateSwitch(control);
    if (releaseTime_ != nullptr)
        UpdateValueEdit(releaseTime_);
    ShowReleaseTriggerControls();
    // The mode comes from the parameter and not from the menu, so a choice that was refused does
    // not rebind the knobs.
    if (IsMachineForm())
        ApplyMode(GetParameterValue(ModeParameter).AsInteger());
    SetDirtyFlag();
}

// Reads the group's slice state under the lock and releases it before a box opens. Only state 1
// lets the mode change go ahead. State 2 leads the user to a zone in the loop editor, and any
// other value is reported as a group without zones.
bool GroupSourceModule::ReadyForBeatMachine()
{
    Engine* engine = GetEngine();
    if (engine == nullptr)
        return false;
    int32_t state = 0;
    {
        std::unique_lock<std::recursive_mutex> loading = engine->LockLoads();
        if (PanelGroup(*this) == nullptr)
            return false;
        state = engine->GetGroupSliceState(GetEditAddress(), GetModuleIndex(), -1);
    }
    switch (state) {
    case 1:
        return true;
    case 2: {
        // The box is answered before the lock: a load on another thread
        // that asks the editor a question of its own must not wait on it.
        // The editor stays busy meanwhile, so that no notice of such a load
        // rebuilds the views and deletes this panel under the box; the
        // instrument is looked up again after it.
        {
            EditorBusy busy(*engine);
            ShowMessageBox(UnslicedMessage, MessageIconInformation | MessageButtonsOk, 0);
        }
        std::unique_lock<std::recursive_mutex> loading = engine->LockLoads();
        Instrument* instrument = PanelInstrument(*this);
        Group* group = PanelGroup(*this);
        // Instrument or group may have gone while the box was up; then there is no zone to open.
        if (instrument == nullptr || group == nullptr)
            return false;
        const int32_t groupIndex = GetModuleIndex();
        group->skipSliceQuestion = 1;
        // The loop editor opens on the current zone when it is the group's,
        // else on the group's first zone.
        int32_t zone = -1;
        const Zone* current = instrument->GetZone(instrument->masterZoneIdx);
        if (current != nullptr && current->groupIndex == groupIndex)
            zone = instrument->masterZoneIdx;
        // The test of zone in the condition skips the search when the current zone was taken and
        // otherwise ends it at the first match. With zones in groups 0, 2, 2 and groupIndex 2 it
        // stops at zone 1.
        for (int32_t z = 0; zone < 0 && z < instrument->GetZoneCount(); ++z)
            if (instrument->GetZone(z)->groupIndex == groupIndex)
                zone = z;
        if (zone >= 0)
            engine->SelectSingleZone(GetEditAddress(), zone);
        instrument->editorOpenSample = true;
        // Still false: the mode is entered only when the user chooses it again after slicing.
        return false;
    }
    default: {
        EditorBusy busy(*engine);
        ShowMessageBox(NoZonesMessage, MessageIconInformation | MessageButtonsOk, 0);
        return false;
    }
    }
}

// Zones belong to the instrument and name their group by index, so all of them are walked and the
// others skipped. The lock is taken here although ChangeMode already holds it, which works because
// the mutex is recursive.
void GroupSourceModule::ClearGroupSlices()
{
    Engine* engine = GetEngine();
    if (engine == nullptr)
        return;
    // Before the suspension: a load on another thread may free the
    // instrument walked here.
    std::unique_lock<std::recursive_mutex> loading = engine->LockLoads();
    const Instrument* instrument = PanelInstrument(*this);
    if (instrument == nullptr)
        return;
    const int32_t address = GetEditAddress();
    const int32_t groupIndex = GetModuleIndex();
    // One suspension spans the whole loop. No return lies between Suspend and Resume; a new early
    // exit has to come before this line or the engine stays suspended.
    engine->Suspend();
    for (int32_t z = 0; z < instrument->GetZoneCount(); ++z)
        if (instrument->GetZone(z)->groupIndex == groupIndex)
            engine->ClearZoneSlices(address, z);
    engine->Resume();
}

// Entering beat machine mode needs a group that is ready, leaving it needs the user's consent, and
// a change between other modes is written at once. After a valid choice each path ends in a
// notification, so the menu returns to the mode in force even when the choice was refused.
void GroupSourceModule::ChangeMode()
{
    if (mode_ == nullptr)
        return;
    const int32_t next = ChosenId(mode_->GetMenu());
    if (next < 0)
        return;
    // Held from the answer to leave beat machine mode until the mode is
    // written, so that no load comes between the check and the change.
    std::unique_lock<std::recursive_mutex> loading;
    if (next == BeatMachine) {
        if (!ReadyForBeatMachine()) {
            // The menu shows the mode kept.
            PostNotification(nullptr, true);
            return;
        }
    } else if (Engine* engine = GetEngine()) {
        // Held just long enough for a snapshot. Asking with the lock held would make loads on
        // other threads wait for the user's answer.
        loading = engine->LockLoads();
        const BeatMachineGroup asked = InBeatMachine(*this, *engine);
        loading.unlock();
        if (asked.group != nullptr) {
            bool leave = false;
            {
                // Busy while the question is up, so that no notice of a load
                // on another thread rebuilds the views and deletes this panel.
                EditorBusy busy(*engine);
                leave = ShowMessageBox(LeaveBeatMachineQuestion, MessageIconQuestion | MessageButtonsYesNo, 0) ==
                        MessageAnswerYes;
            }
            // Held to the mode written. The answer holds for the group it
            // was asked about; a load meanwhile, even one that made the
            // group anew at its old address, leaves the mode and slices as
            // the load made them.
            loading.lock();
            // The snapshot is taken again and compared as a whole. If the load count went from 7
            // to 8 while the box was up, the change is dropped even after a yes and with both
            // pointers equal.
            if (!leave || InBeatMachine(*this, *engine) != asked) {
                loading.unlock();
                PostNotification(nullptr, true);
                return;
            }
            ClearGroupSlices();
        }
    }
    OnButtonMenuEvent(&mode_->GetMenu());
    // Still owned only after a confirmed leave of beat machine mode; the other paths that get here
    // have no lock to release.
    if (loading.owns_lock())
        loading.unlock();
    PostNotification(nullptr, true);
}

// Routes a changed value by control id: knobs and the time field through their event record, menus
// and switches through the control itself. The result is false on each path, so it does not tell
// the caller whether the message was used.
bool GroupSourceModule::OnControlMessage(int32_t id, int32_t message, void* record)
{
    if (message != ValueChanged)
        return false;
    switch (id) {
    case TuneKnob:
    case FirstModeKnob:
    case SpeedKnob:
    case SecondModeKnob:
        // The record's type follows from the id alone, so the sender must pass a ComboEvent for
        // these four knobs.
        if (record != nullptr)
            OnComboKnobEvent(*static_cast<const ComboEvent*>(record));
        break;
    case MidiChannelMenu:
    case GrainSizeMenu:
    case QualityMenu:
        if (auto* button = dynamic_cast<OV::VGX::ButtonMenu*>(FindControl(id));
            button != nullptr && (id != QualityMenu || !IsMachineForm()))
            OnButtonMenuEvent(&button->GetMenu());
        break;
    case TrackingSwitch:
    case NoteMonoSwitch:
    case LegatoSwitch:
    case ReverseSwitch:
        if (auto* control = dynamic_cast<OV::VGX::SwitchControl*>(FindControl(id)))
            OnSwitchEvent(control);
        break;
    case ReleaseTriggerSwitch:
        if (releaseTrigger_ != nullptr)
            OnSwitchEvent(releaseTrigger_);
        // The switch decides whether the release time and note mono controls are shown, so the
        // panel is read again.
        Refresh();
        break;
    case ReleaseTimeField:
        if (record != nullptr)
            OnValueEditEvent(*static_cast<const ValueEditExEvent*>(record));
        break;
    case ModeSwitch:
        // 0 until ApplyMode has found a row for the first time; until then a message from this
        // switch writes nothing.
        if (modeSwitchParameter_ != 0)
            SetParameter(modeSwitchParameter_, ParameterValue::Flag(SwitchOn(modeSwitch_)), -1);
        break;
    case ModulationSwitch: {
        // Until the view has followed, as the amplifier's switches.
        std::unique_lock<std::recursive_mutex> loading = LockLoadsOf(GetEngine());
        // Written straight to the field Refresh reads back. It belongs to the instrument, so the
        // setting is not kept per group.
        if (Instrument* instrument = PanelInstrument(*this))
            instrument->routersOpenSource = SwitchOn(modulation_);
        BroadcastNotification(nullptr, true);
        break;
    }
    case ModeMenu:
        ChangeMode();
        break;
    case PresetMenu:
        if (preset_ != nullptr)
            ShowModulePresetMenu(&preset_->GetMenu(), ModulePresetKind);
        break;
    default:
        return false;
    }
    return false;
}
