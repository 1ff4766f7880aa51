/*
 * Shows the groups of the instrument at the panel's edit address and turns clicks, keys and played
 * notes into edits of them. Refresh carries data from the instrument to the controls: the group
 * list, the start criterion rows, the group chooser and the settings of the voice group shown.
 * OnControlMessage carries it back, mostly through Engine calls, followed by Notify where more
 * than the touched control has to follow. Realize has to run first, since it finds the controls
 * and fills the fixed menus. The instrument is looked up again for each operation instead of being
 * kept, because a load may free it in between.
 */
#include "VantrelUI/panels/GroupEditorModule.h"

#include "VantrelUI/panels/ChosenItem.h"
#include "VantrelUI/panels/GroupListForm.h"
#include "VantrelUI/panels/PanelFields.h"
#include "VantrelUI/panels/StartCritRouterForm.h"
#include "VantrelUI/rack/InstEditSubFormCtrl.h"
#include "engine/core/Engine.h"
#include "engine/core/LoadLock.h"
#include "engine/model/Group.h"
#include "engine/model/Instrument.h"
#include "uia/src/windows/EventCodes.h"
#include "uia/src/windows/KeyCodes.h"
#include "vgx/src/Controls/SwitchControl.h"

#include <algorithm>
#include <cstdio>
#include <mutex>
#include <string>

namespace {

// One fixed menu entry: the text in the opened menu, the text the button takes on, and the id that
// comes back through ChosenItemId. In the two tables below, the id is also the value kept in the
// voice group record.
struct MenuItem {
    const char* text;
    const char* button;
    int32_t id;
};

// The ids go unchanged into the record's mode and are matched against it on refresh. Renumbering
// them would change what existing records mean, while reordering the entries changes just the
// display.
constexpr MenuItem KillModes[] = {{"kill any  ", "any", 0},
                                  {"kill oldest  ", "oldest", 1},
                                  {"kill newest  ", "newest", 2},
                                  {"kill highest  ", "highest", 3},
                                  {"kill lowest  ", "lowest", 4}};
// The ids must stay 1 for yes and 0 for no: RefreshVoiceGroup picks the entry by exactly these two
// values, and OnControlMessage reads an id of 1 or more as yes.
constexpr MenuItem PreferReleased[] = {{"yes  ", "yes", 1}, {"no  ", "no", 0}};

// Item ids of the group menu, which RunGroupCommand switches on. They are not stored in the
// instrument, so they can be renumbered as long as both places use the names.
enum GroupCommand : int32_t { DeleteGroups = 0, PurgeGroups, CopyGroups, CutSelected, PasteWith, PasteWithout };

// The key numbers equal the character codes of C, X and V. They are compared after OnEvent has
// masked off the modifier bits.
constexpr int32_t KeyCopy = 67, KeyCut = 88, KeyPaste = 86;
constexpr int32_t EditAllFontOn = 26, EditAllFontOff = 15;
constexpr int32_t ExclusionGroups = 16;

// Formats one or two integers for a menu text. A format with a single %d ignores the second
// argument, and a text beyond 95 characters is cut off instead of overrunning the buffer.
std::string Printed(const char* format, int32_t a, int32_t b = 0)
{
    char text[96];
    std::snprintf(text, sizeof text, format, a, b);
    return text;
}

// Accepts null, because a control that Realize could not find, or that has another type, stays
// null in its member.
void ShowAndEnable(OV::VGX::Control* control, bool on)
{
    if (control == nullptr)
        return;
    control->SetVisible(on);
    control->SetEnabled(on);
}

} // namespace

// Null when the list's host control was not found or has no form of the expected type, so callers
// test the result.
GroupListForm* GroupEditorModule::GetGroupList() const
{
    return listHost_ != nullptr ? listHost_->GetTypedForm() : nullptr;
}

// Null without an engine, with a negative edit address, or when the rack yields no instrument
// there. The pointer is good just as long as no load replaces the instrument, so fetch it under
// the load lock and do not keep it.
Instrument* GroupEditorModule::GetInstrument()
{
    Engine* engine = GetEngine();
    const int32_t address = GetEditAddress();
    return engine != nullptr && address >= 0 ? engine->rack.GetInstrument(address) : nullptr;
}

void GroupEditorModule::Realize()
{
    ModulePanel::Realize();
    // The base class runs on each call, the rest once. A second pass would add the listeners again
    // and append every fixed menu entry twice.
    if (realized_)
        return;
    realized_ = true;
    for (int32_t row = 0; row < 4; ++row) {
        // A missing host leaves null in its place and the other rows keep their numbers, so a
        // row's index still matches the index of its start criterion in LayoutRows.
        rows_[row] = dynamic_cast<InstEditSubFormCtrl*>(FindControl(RowHosts[row]));
        if (rows_[row] == nullptr)
            continue;
        rows_[row]->AddListener(this);
        rows_[row]->SetSlotAndMode(row, 0);
        if (auto* editor = dynamic_cast<StartCritRouterForm*>(rows_[row]->GetTypedForm()))
            editor->SetRow(row);
    }
    bottomSeparator_ = FindControl(BottomSeparator);
    background_ = FindControl(Background);
    startOptions_ = dynamic_cast<OV::VGX::SwitchControl*>(FindControl(StartOptionsSwitch));
    listHost_ = dynamic_cast<GroupListSubFormCtrl*>(FindControl(GroupListHost));
    if (startOptions_ != nullptr)
        startOptions_->AddListener(this);
    if (listHost_ != nullptr) {
        listHost_->AddListener(this);
        if (GroupListForm* list = GetGroupList()) {
            list->SetOwner(this);
            // The list takes the size of the host control that frames it, not the size it was
            // created with.
            const OV::UIA::Rect rect = listHost_->GetRect();
            list->ResizeTo({rect.Width(), rect.Height()});
        }
    }
    solo_ = dynamic_cast<OV::VGX::SwitchControl*>(FindControl(SoloSwitch));
    editAll_ = dynamic_cast<OV::VGX::SwitchControl*>(FindControl(EditAllSwitch));
    selectByMidi_ = dynamic_cast<OV::VGX::SwitchControl*>(FindControl(SelectByMidiSwitch));
    createGroup_ = dynamic_cast<OV::VGX::SwitchControl*>(FindControl(CreateGroupSwitch));
    chooser_ = dynamic_cast<OV::VGX::ButtonMenu*>(FindControl(GroupChooser));
    groupMenu_ = dynamic_cast<OV::VGX::ButtonMenu*>(FindControl(GroupMenu));
    voiceGroup_ = dynamic_cast<OV::VGX::ButtonMenu*>(FindControl(VoiceGroupMenu));
    voices_ = dynamic_cast<ValueEditEx*>(FindControl(VoicesField));
    fadeTime_ = dynamic_cast<ValueEditEx*>(FindControl(FadeTimeField));
    killMode_ = dynamic_cast<OV::VGX::ButtonMenu*>(FindControl(KillModeMenu));
    preferReleased_ = dynamic_cast<OV::VGX::ButtonMenu*>(FindControl(PreferReleasedMenu));
    exclusion_ = dynamic_cast<OV::VGX::ButtonMenu*>(FindControl(ExclusionMenu));
    // The casts give the braced list one element type; with the mixed control pointers it could
    // not be deduced. Adding the listener here is what brings a control's changes to
    // OnControlMessage, so a new control needs a place in this list too.
    for (OV::VGX::Control* control :
         {static_cast<OV::VGX::Control*>(solo_), static_cast<OV::VGX::Control*>(editAll_),
          static_cast<OV::VGX::Control*>(selectByMidi_), static_cast<OV::VGX::Control*>(createGroup_),
          static_cast<OV::VGX::Control*>(chooser_), static_cast<OV::VGX::Control*>(groupMenu_),
          static_cast<OV::VGX::Control*>(voiceGroup_), static_cast<OV::VGX::Control*>(voices_),
          static_cast<OV::VGX::Control*>(fadeTime_), static_cast<OV::VGX::Control*>(killMode_),
          static_cast<OV::VGX::Control*>(preferReleased_), static_cast<OV::VGX::Control*>(exclusion_)})
        if (control != nullptr) {
            control->AddListener(this);
            control->focusable = false;
        }
    if (voices_ != nullptr)
        voices_->SetRange("", 1, 128, 1.0f);
    if (fadeTime_ != nullptr)
        fadeTime_->SetRange("", 0, 1000, 1.0f);
    if (killMode_ != nullptr)
        for (const MenuItem& item : KillModes)
            killMode_->GetMenu().AppendItem(item.text, item.button, item.id);
    if (preferReleased_ != nullptr)
        for (const MenuItem& item : PreferReleased)
            preferReleased_->GetMenu().AppendItem(item.text, item.button, item.id);
    if (exclusion_ != nullptr) {
        // The ids are the stored values, one below the number shown: "1" is stored as 0, "16" as
        // 15, and "off" as -1.
        exclusion_->GetMenu().AppendItem("off  ", "off", -1);
        for (int32_t j = 1; j <= ExclusionGroups; ++j)
            exclusion_->GetMenu().AppendItem(Printed("%d  ", j).c_str(), Printed("%d", j).c_str(), j - 1);
    }
    if (groupMenu_ != nullptr) {
        OV::VGX::PopupMenu& menu = groupMenu_->GetMenu();
        menu.AppendItem("delete selected group(s)", "", DeleteGroups);
        menu.AppendItem("purge empty groups", "", PurgeGroups);
        menu.AppendSeparator();
        menu.AppendItem("copy selected group(s)", "", CopyGroups);
        menu.AppendItem("cut selected group(s)", "", CutSelected);
        menu.AppendItem("paste group(s) with samples   ", "", PasteWith);
        menu.AppendItem("paste group(s) w/o samples   ", "", PasteWithout);
    }
    // The copy, cut and paste keys depend on the panel's selection, which OnGroupKey checks.
    if (GuiContext* context = GetContext())
        context->AddSelectable(this);
}

void GroupEditorModule::Refresh()
{
    if (DeferRefreshWhileHidden())
        return;
    // A readout: while a load on another thread holds the lock (it may free
    // the instrument read), the panel skips its turn for the next tick.
    std::unique_lock<std::recursive_mutex> loading = TryLockLoadsForRefresh();
    if (LoadHeld(loading))
        return;
    // Rebuilt before the instrument is looked up, so the list is brought up to date even when
    // there is no instrument and the rest is skipped.
    if (GroupListForm* list = GetGroupList())
        list->Rebuild();
    Instrument* instrument = GetInstrument();
    if (instrument == nullptr)
        return;
    LayoutRows(*instrument);
    const int32_t n = instrument->GetGroupCount();
    if (chooser_ != nullptr) {
        OV::VGX::PopupMenu& menu = chooser_->GetMenu();
        menu.RemoveAllItems();
        // The id is the group's index from 0, while the button counts from 1: index 2 of 5 groups
        // reads "group 3 / 5". Groups can come and go between refreshes, so the whole menu is
        // built anew.
        for (int32_t k = 0; k < n; ++k) {
            const Group* group = instrument->GetGroup(k);
            menu.AppendItem(group->name.Text() != nullptr ? group->name.Text() : "",
                            Printed("group %d / %d", k + 1, n).c_str(), k);
        }
        ShowChosenItem(chooser_, instrument->activeGroupIdx);
    }
    if (solo_ != nullptr)
        solo_->SetState(instrument->playSelectedGroupsOnly ? 1 : 0);
    if (editAll_ != nullptr) {
        // The switch shows a state derived from the groups rather than one of its own: a single
        // group not selected for editing turns it off. For an instrument without groups the test
        // holds and the switch shows on.
        const bool all = std::all_of(instrument->groups.begin(), instrument->groups.end(),
                                     [](const Group* group) { return group->selectedForEdit != 0; });
        editAll_->SetState(all ? 1 : 0);
        editAll_->SetFont(all ? EditAllFontOn : EditAllFontOff);
        editAll_->SetTopInset(all ? 0 : -1);
    }
    RefreshVoiceGroup(*instrument);
}

// Shows the start criterion rows in use plus one free row, moves the separator below them and fits
// the panel and its host to the result. With the start options closed, all four rows are hidden
// and the panel ends at the background's bottom edge.
void GroupEditorModule::LayoutRows(Instrument& instrument)
{
    int32_t height = background_ != nullptr ? background_->GetRect().bottom : 0;
    if (startOptions_ == nullptr || startOptions_->GetState() == 0) {
        for (InstEditSubFormCtrl* row : rows_)
            ShowAndEnable(row, false);
    } else {
        const Group* group = instrument.GetGroup(instrument.activeGroupIdx);
        int32_t used = 0;
        // Counts the criteria up to the first one whose mode is 0; a criterion behind such a gap
        // is not counted. The null and bounds tests must stand before the array access.
        while (group != nullptr && used < StartCriteriaCount && group->startCriteria[used].mode != 0)
            ++used;
        // The index of the last visible row. Two criteria in use give 2, so rows 0 to 2 show and
        // row 2 is the free one; four in use are held at 3, as there is no fifth row.
        const int32_t last = std::min(used, 3);
        for (int32_t row = 0; row < 4; ++row)
            ShowAndEnable(rows_[row], row <= last);
        // If the separator or the last row is missing, the height stays at the background's bottom
        // edge.
        if (bottomSeparator_ != nullptr && rows_[last] != nullptr) {
            const OV::UIA::Rect rect = bottomSeparator_->GetRect();
            const int32_t top = rows_[last]->GetRect().bottom;
            bottomSeparator_->SetRect({rect.left, top, rect.right, top + rect.Height()});
            height = top + rect.Height();
        }
    }
    const int32_t width = GetSize().width;
    // The host keeps its top left corner and takes the same width and height as the panel, so the
    // two do not drift apart when rows open or close.
    if (hostControl != nullptr) {
        const OV::UIA::Rect rect = hostControl->GetRect();
        hostControl->SetRect({rect.left, rect.top, rect.left + width, rect.top + height});
    }
    ResizeTo({width, height});
}

// Folds each parameter value outside 1 to LastVoiceGroup into 0, including the -1 that the menu
// uses for no voice group. Callers can therefore test for a value above 0.
int32_t GroupEditorModule::ShownVoiceGroup()
{
    const int32_t v = GetParameterValue(VoiceGroupParameter).AsInteger();
    return v >= 1 && v <= LastVoiceGroup ? v : 0;
}

void GroupEditorModule::RefreshVoiceGroup(Instrument& instrument)
{
    if (voiceGroup_ != nullptr) {
        OV::VGX::PopupMenu& menu = voiceGroup_->GetMenu();
        menu.RemoveAllItems();
        menu.AppendItem("<no voicegroup>", "voice grp. <off>", -1);
        for (int32_t j = 1; j <= LastVoiceGroup; ++j) {
            // A number without a record or a name is still offered, as "v07" instead of "v07:
            // name", so that it can be chosen. An overlong name is cut to fit the buffer.
            const VoiceGroup* record = instrument.GetVoiceGroup(j);
            const char* name = record != nullptr ? record->name.Text() : nullptr;
            char text[160];
            if (name != nullptr && name[0] != '\0')
                std::snprintf(text, sizeof text, "v%02d: %s", j, name);
            else
                std::snprintf(text, sizeof text, "v%02d", j);
            menu.AppendItem(text, Printed("voice grp. v%02d", j).c_str(), j);
        }
        UpdateButtonMenu(voiceGroup_);
    }
    const int32_t v = ShownVoiceGroup();
    const VoiceGroup* record = v > 0 ? instrument.GetVoiceGroup(v) : nullptr;
    // Without a record, the fields are set undefined and the menus are disabled and show "-", so
    // no values of a previously shown voice group stay visible. With a record, the same lines
    // enable the menus again before the values are filled in.
    SetFieldUndefined(voices_, record == nullptr);
    SetFieldUndefined(fadeTime_, record == nullptr);
    for (OV::VGX::ButtonMenu* menu : {killMode_, preferReleased_, exclusion_})
        if (menu != nullptr) {
            menu->SetEnabled(record != nullptr);
            if (record == nullptr)
                menu->SetText("-");
        }
    if (record == nullptr)
        return;
    ShowFieldValue(voices_, record->maxNumVoices);
    ShowFieldValue(fadeTime_, record->msFadeTime);
    if (killMode_ != nullptr)
        ShowChosenItem(killMode_, record->mode);
    if (preferReleased_ != nullptr)
        ShowChosenItem(preferReleased_, record->preferReleased ? 1 : 0);
    if (exclusion_ != nullptr)
        ShowChosenItem(exclusion_, record->exclusionGroup);
}

bool GroupEditorModule::OnEvent(int32_t code, void* data)
{
    if (code == OV::UIA::EventKeyDown && data != nullptr) {
        const auto* key = static_cast<const OV::UIA::KeyEvent*>(data);
        // The key code packs the key number and the modifier bits into one value, so each part is
        // masked out separately.
        const bool mine = OnGroupKey(int32_t(key->keyCode) & OV::UIA::KeyNumberMask,
                                     (key->keyCode & OV::UIA::ModifierShift) != 0,
                                     (key->keyCode & OV::UIA::ModifierCtrl) != 0);
        // The base class gets the key even when a group command has used it, and the event counts
        // as handled if either of them took it.
        const bool handled = ModulePanel::OnEvent(code, data);
        return mine || handled;
    }
    // Polling does not consume the tick: it goes on to the base class at the end.
    if (code == OV::UIA::EventTimerTick)
        PollPlayedNote();
    if (code == OV::UIA::EventMouseButton && data != nullptr) {
        const auto* button = static_cast<const OV::UIA::MouseButtonEvent*>(data);
        // Read before the base class handles the click, so that a selection change made there
        // cannot reverse the direction of the toggle below.
        const bool wasSelected = IsSelected();
        const bool handled = ModulePanel::OnEvent(code, data);
        // A click that no control took toggles the panel's selection.
        if (!handled && button->button == 1 && button->action == 1)
            SetSelected(!wasSelected);
        return handled;
    }
    return ModulePanel::OnEvent(code, data);
}

// While the select-by-MIDI switch is on, makes the group that a played note falls into the active
// one. Each tick evaluates the note learned since the last one, then starts learning again for a
// single note.
void GroupEditorModule::PollPlayedNote()
{
    const int32_t address = GetEditAddress();
    Engine* engine = GetEngine();
    if (address < 0 || engine == nullptr || selectByMidi_ == nullptr || selectByMidi_->GetState() == 0)
        return;
    if (Instrument* instrument = engine->rack.GetInstrument(address); instrument != nullptr &&
                                                                     instrument->midiLearnCount >= 1) {
        const int32_t g =
            engine->FindGroupAtKeyVelocity(address, instrument->learnedKeys[0], instrument->learnedVelocities[0]);
        // A negative index means that no group matched. Leaving out the group that is already
        // active avoids a Notify each time a note repeats within it.
        if (g >= 0 && g != instrument->activeGroupIdx) {
            engine->SetActiveGroup(address, g);
            Notify();
        }
    }
    engine->StartMidiLearn(address, 1);
}

// Acts just with Ctrl held and the panel selected. Shift is ignored, so Ctrl+Shift+C copies as
// well. False tells OnEvent that the key was not used here.
bool GroupEditorModule::OnGroupKey(int32_t key, bool, bool ctrl)
{
    if (!ctrl || !IsSelected())
        return false;
    switch (key) {
    case KeyCopy:
        RunGroupCommand(CopyGroups);
        return true;
    case KeyCut:
        CutGroups();
        return true;
    case KeyPaste:
        // The key pastes without samples; pasting with them is offered in the group menu.
        PasteGroups(false);
        return true;
    default:
        return false;
    }
}

void GroupEditorModule::CutGroups()
{
    Engine* engine = GetEngine();
    const int32_t address = GetEditAddress();
    if (engine == nullptr)
        return;
    // The copy has to come first, because after the removal there would be no selected groups left
    // to copy. The undo step is recorded as a deletion, the same as for the delete command.
    engine->CopySelectedGroups(address);
    engine->RemoveSelectedGroups(address);
    engine->RecordUndoStep(address, UndoGroupsDeleted, 0, 0);
    Notify();
}

void GroupEditorModule::PasteGroups(bool withSamples)
{
    Engine* engine = GetEngine();
    const int32_t address = GetEditAddress();
    if (engine == nullptr)
        return;
    engine->PasteGroups(address, withSamples);
    engine->RecordUndoStep(address, UndoGroupsPasted, 0, 0);
    Notify();
}

// Runs a command of the group menu, or the copy key's, on the groups selected for editing. Cutting
// and pasting record their undo step and call Notify in their own methods, so those cases must not
// do it again.
void GroupEditorModule::RunGroupCommand(int32_t command)
{
    Engine* engine = GetEngine();
    const int32_t address = GetEditAddress();
    if (engine == nullptr)
        return;
    // Each command edits the instrument at the address, which a load on
    // another thread (a script's, on the worker) may free meanwhile.
    std::unique_lock<std::recursive_mutex> loading = engine->LockLoads();
    switch (command) {
    case DeleteGroups:
        engine->RemoveSelectedGroups(address);
        engine->RecordUndoStep(address, UndoGroupsDeleted, 0, 0);
        Notify();
        break;
    case PurgeGroups:
        engine->PurgeEmptyGroups(address);
        engine->RecordUndoStep(address, UndoGroupsDeleted, 0, 0);
        Notify();
        break;
    case CopyGroups:
        // The one command here without an undo step or a Notify, since copying is not an edit of
        // the instrument.
        engine->CopySelectedGroups(address);
        break;
    case CutSelected:
        CutGroups();
        break;
    case PasteWith:
        PasteGroups(true);
        break;
    case PasteWithout:
        PasteGroups(false);
        break;
    default:
        break;
    }
}

// Hands over a whole record, not a single setting. The caller must start from the stored record
// and change one member, or the other settings are overwritten.
void GroupEditorModule::WriteVoiceGroup(int32_t number, const VoiceGroup& record)
{
    if (Engine* engine = GetEngine(); engine != nullptr && GetEditAddress() >= 0)
        engine->SetVoiceGroup(GetEditAddress(), number, record);
}

bool GroupEditorModule::OnControlMessage(int32_t id, int32_t message, void*)
{
    // The message number for a changed value; anything else is left unhandled.
    if (message != 100001)
        return false;
    Engine* engine = GetEngine();
    // The controls read and write the instrument taken here, which a load
    // on another thread (a script's, on the worker) may free meanwhile. The
    // edit-all switch writes every group the panel shows: not into groups a
    // load left while the click waited.
    std::unique_lock<std::recursive_mutex> loading = id == EditAllSwitch ? LockLoadsForWrite() : LockLoadsOf(engine);
    // Without the lock nothing is written, yet the click is reported as handled so that it is not
    // passed on.
    if (id == EditAllSwitch && !loading.owns_lock())
        return true;
    Instrument* instrument = GetInstrument();
    const int32_t address = GetEditAddress();
    const int32_t v = ShownVoiceGroup();
    // A working copy of the shown voice group, in which the cases below change one member before
    // writing it back. If the number has no stored record yet, the copy keeps its default values
    // and the write supplies those for the other settings.
    VoiceGroup record;
    if (v > 0 && instrument != nullptr)
        if (const VoiceGroup* stored = instrument->GetVoiceGroup(v))
            record = *stored;
    const bool hasRecord = v > 0 && instrument != nullptr;
    int32_t chosen = 0;
    switch (id) {
    case EditAllSwitch:
        if (instrument != nullptr && editAll_ != nullptr) {
            const uint8_t all = editAll_->GetState() != 0 ? 1 : 0;
            // The active group stays selected whatever the switch says, so there is still a group
            // to edit. With five groups and index 2 active, switching off leaves 0, 0, 1, 0, 0,
            // and switching on sets all five.
            for (int32_t k = 0; k < instrument->GetGroupCount(); ++k)
                instrument->GetGroup(k)->selectedForEdit = k == instrument->activeGroupIdx ? 1 : all;
        }
        Notify();
        return true;
    case SoloSwitch:
        if (engine != nullptr && solo_ != nullptr)
            engine->SetGroupSolo(address, solo_->GetState() != 0);
        return true;
    case SelectByMidiSwitch:
        if (engine != nullptr)
            engine->StartMidiLearn(address, 1);
        return true;
    case CreateGroupSwitch:
        if (engine != nullptr) {
            engine->AddGroup(address, -1);
            engine->RecordUndoStep(address, UndoGroupAdded, 0, 0);
        }
        Notify();
        return true;
    case GroupMenu:
        // RunGroupCommand takes a load lock while this method still holds one on the same thread;
        // the recursive mutex type is what permits this nesting.
        if (ChosenItemId(groupMenu_, chosen))
            RunGroupCommand(chosen);
        return true;
    case GroupChooser:
        // The menu's ids date from the last refresh, and the group count may have changed since,
        // so an index beyond the present groups is dropped.
        if (instrument != nullptr && ChosenItemId(chooser_, chosen) && chosen >= 0 &&
            chosen < instrument->GetGroupCount())
            instrument->activeGroupIdx = chosen;
        Notify();
        return true;
    case VoiceGroupMenu:
        if (voiceGroup_ != nullptr)
            OnButtonMenuEvent(&voiceGroup_->GetMenu());
        // Voice count, fade time and the three menus belong to the voice group chosen, so they are
        // read again at once for the new number.
        Refresh();
        return true;
    // Nothing is written to the instrument: the switch itself holds the state, and LayoutRows
    // reads it when the panel is next laid out.
    case StartOptionsSwitch:
        Notify();
        return true;
    case KillModeMenu:
        if (hasRecord && ChosenItemId(killMode_, chosen)) {
            // The narrowing loses nothing, as the menu's ids run from 0 to 4.
            record.mode = int16_t(chosen);
            WriteVoiceGroup(v, record);
        }
        return true;
    case PreferReleasedMenu:
        if (hasRecord && ChosenItemId(preferReleased_, chosen)) {
            record.preferReleased = chosen >= 1;
            WriteVoiceGroup(v, record);
        }
        return true;
    case ExclusionMenu:
        if (hasRecord && ChosenItemId(exclusion_, chosen)) {
            record.exclusionGroup = chosen;
            WriteVoiceGroup(v, record);
        }
        return true;
    case VoicesField:
        if (hasRecord) {
            record.maxNumVoices = FieldValue(voices_);
            WriteVoiceGroup(v, record);
        }
        return true;
    case FadeTimeField:
        if (hasRecord) {
            record.msFadeTime = FieldValue(fadeTime_);
            WriteVoiceGroup(v, record);
        }
        return true;
    default:
        return false;
    }
}
