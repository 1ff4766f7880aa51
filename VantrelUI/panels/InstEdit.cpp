/*
 * Lays out the editor of the rack's edited instrument as one vertical stack below its header and
 * tab bar. Editor visibility lives in flags on the Instrument: a tab switch writes its flag, then
 * ArrangePanels sets switches and editors from the flags and stacks the panels from top to bottom.
 * RebuildPanels brings the panels in line with the edited address, and RemoveAllPanels takes them
 * away. Most methods look up the edited instrument afresh and do nothing if there is none.
 */
#include "VantrelUI/panels/InstEdit.h"

#include "VantrelUI/base/Dialogs/MessageBoxes.h"
#include "VantrelUI/forms/FormController.h"
#include "VantrelUI/forms/GuiContext.h"
#include "VantrelUI/forms/GuiContextOwner.h"
#include "VantrelUI/panels/ScriptPanel.h"
#include "VantrelUI/rack/InstEditSubFormCtrl.h"
#include "VantrelUI/rack/InstHeader.h"
#include "engine/core/Engine.h"
#include "engine/core/LoadLock.h"
#include "engine/model/Group.h"
#include "engine/model/Instrument.h"
#include "vgx/src/Controls/SwitchControl.h"

namespace {

constexpr uint32_t ViewBackground = 0xFF000000;
constexpr int32_t ThumbPicture = 1;
constexpr int32_t TrackPicture = 2;
constexpr uint32_t PicturePanel = 3;
constexpr int32_t BarThickness = 15;
// Bars without scroll buttons.
constexpr int32_t BarLayout = 0;
constexpr int32_t BarAlways = 2;
// The tab switches' captions: bold while off, plain and flush while on.
constexpr int32_t OnFont = 26;
constexpr int32_t OffFont = 15;
constexpr int32_t OffTopInset = -1;
// The header's controls above the editor: its own remove switch shows; the
// rack's remove, size and aux switches do not.
constexpr int32_t HeaderRemoveSwitch = 11;
constexpr int32_t HeaderHiddenControls[] = {10, 18, 35};
constexpr const char* DetachRefusal = "Not available in plugin version";

// Visibility and enabling change together, so a hidden control is also disabled. Null is accepted
// because FindControl results are passed in unchecked.
void ShowAndEnable(OV::VGX::Control* control, bool on)
{
    if (control == nullptr)
        return;
    control->SetVisible(on);
    control->SetEnabled(on);
}

bool SwitchOn(const OV::VGX::SwitchControl* control) { return control != nullptr && control->GetState() != 0; }

} // namespace

Engine* InstEdit::GetEngine() const { return owner_ != nullptr ? owner_->GetEngine() : nullptr; }

int32_t InstEdit::GetEditAddress() const
{
    Engine* engine = GetEngine();
    if (engine == nullptr)
        return -1;
    // The rack's edited address may be negative or point to a slot without an instrument. Both
    // become -1, so callers only need to test the sign.
    const int32_t address = engine->rack.editedAddress;
    // An address of an empty program edits nothing.
    return address >= 0 && engine->HasInstrument(address) ? address : -1;
}

Instrument* InstEdit::EditedInstrument() const
{
    const int32_t address = GetEditAddress();
    // An address of 0 or more implies that GetEngine returned an engine a moment ago, so it is
    // used here without another null test.
    return address >= 0 ? GetEngine()->rack.GetInstrument(address) : nullptr;
}

Group* InstEdit::EditedGroup() const
{
    Instrument* instrument = EditedInstrument();
    // The active index is checked against both ends of the group list, so an instrument without
    // groups or with a stale index yields null.
    if (instrument == nullptr || instrument->activeGroupIdx < 0 ||
        size_t(instrument->activeGroupIdx) >= instrument->groups.size())
        return nullptr;
    return instrument->groups[size_t(instrument->activeGroupIdx)];
}

int32_t InstEdit::GetEditedGroupIndex() const
{
    const Instrument* instrument = EditedInstrument();
    // This is the raw index without the range check of EditedGroup. Use EditedGroup where the
    // group itself is needed; the 0 returned without an instrument does not mean that a group
    // exists.
    return instrument != nullptr ? instrument->activeGroupIdx : 0;
}

InstHeader* InstEdit::GetHeader() const
{
    auto* host = dynamic_cast<InstHeaderSubFormControl*>(header_);
    return host != nullptr ? host->GetTypedForm() : nullptr;
}

InstEditSubFormCtrl* InstEdit::GetModulatorPanel(int32_t i) const
{
    return i >= 0 && i < ModulatorCount ? modulatorPanels_[i] : nullptr;
}

const std::vector<InstEditSubFormCtrl*>& InstEdit::GetModulatorRouters(int32_t i) const
{
    // A static empty list lets the method return a valid reference for an index out of range.
    static const std::vector<InstEditSubFormCtrl*> none;
    return i >= 0 && i < ModulatorCount ? modulatorRouters_[i] : none;
}

void InstEdit::Realize()
{
    // Later calls skip the lookups and the header setup, so the switches do not get this form as a
    // listener twice.
    if (realized_) {
        ScrollForm::Realize();
        return;
    }
    realized_ = true;
    SetBackgroundColor(ViewBackground);
    OV::VGX::ScrollView& view = GetScrollView();
    view.SetVerticalThumbMode(PicturePanel);
    view.SetVerticalThumbPicture(ThumbPicture);
    view.SetVerticalTrackMode(PicturePanel);
    view.SetVerticalTrackPicture(TrackPicture);
    view.SetBarThickness(BarThickness, false);
    view.SetButtonMode(BarLayout);
    view.SetVerticalBarMode(BarAlways);
    view.SetThumbMargin(0, 0);
    ScrollForm::Realize();

    header_ = FindControl(HeaderControl);
    tabBar_ = FindControl(TabBar);
    // Finds a switch by id, listens to it and keeps it out of focus handling. The result is null
    // if the id is missing or belongs to another kind of control, so the stored pointers have to
    // be tested before use.
    auto heard = [this](int32_t id) {
        auto* control = dynamic_cast<OV::VGX::SwitchControl*>(FindControl(id));
        if (control != nullptr) {
            control->AddListener(this);
            control->focusable = false;
        }
        return control;
    };
    scriptSwitch_ = heard(ScriptSwitch);
    groupSwitch_ = heard(GroupSwitch);
    mappingSwitch_ = heard(MappingSwitch);
    loopSwitch_ = heard(LoopSwitch);
    optionsSwitch_ = heard(OptionsSwitch);
    mappingDetach_ = heard(MappingDetachSwitch);
    loopDetach_ = heard(LoopDetachSwitch);
    scriptEditor_ = FindControl(ScriptEditor);
    groupEditor_ = FindControl(GroupEditor);
    mappingEditor_ = FindControl(MappingEditor);
    loopEditor_ = FindControl(LoopEditor);
    source_ = dynamic_cast<InstEditSubFormCtrl*>(FindControl(Source));
    amplifier_ = FindControl(Amplifier);
    groupChain_ = FindControl(GroupChain);
    instrumentChain_ = FindControl(InstrumentChain);
    sendChain_ = FindControl(SendChain);
    // The array order is what ArrangePanels relies on: 0 stands before the instrument chain, 1
    // before the send chain, 2 before the modulators and 3 closes the stack.
    const int32_t separators[] = {InsertSeparator, SendSeparator, ModulatorSeparator, ClosingStrip};
    for (int32_t i = 0; i < 4; ++i)
        separators_[i] = FindControl(separators[i]);

    // Adapts the shared rack header to its place above the editor; a header of another type, or
    // none, is left alone.
    if (InstHeader* header = GetHeader()) {
        header->EnableSelectionFrame(false);
        header->highlight = true;
        ShowAndEnable(header->FindControl(HeaderRemoveSwitch), true);
        for (int32_t id : HeaderHiddenControls)
            ShowAndEnable(header->FindControl(id), false);
        header->SetBackgroundPicture(header->skinned ? InstHeader::SkinnedHighlightBackground
                                                     : InstHeader::HighlightBackground);
    }
    // Keeps the chain's slot and changes only its mode.
    if (auto* chain = dynamic_cast<InstEditSubFormCtrl*>(instrumentChain_))
        chain->SetSlotAndMode(chain->GetSlotIndex(), 1);
}

bool InstEdit::OnEvent(int32_t code, void* data)
{
    // While the form is disabled, events are reported as handled and do not reach the base or the
    // controls below it.
    if (!enabled)
        return true;
    return ScrollForm::OnEvent(code, data);
}

void InstEdit::SyncEditorSwitches()
{
    const Instrument* instrument = EditedInstrument();
    if (instrument == nullptr)
        return;
    const bool script = instrument->editorOpenScript;
    const bool group = instrument->editorOpenGroup;
    // A detach switch that is on keeps the editor out of the stack without touching the
    // instrument's flag, so the editor returns once the switch is off again.
    const bool mapping = instrument->editorOpenMap && !SwitchOn(mappingDetach_);
    const bool loop = instrument->editorOpenSample && !SwitchOn(loopDetach_);
    const std::pair<OV::VGX::SwitchControl*, bool> switches[] = {
        {scriptSwitch_, script}, {groupSwitch_, group}, {mappingSwitch_, mapping}, {loopSwitch_, loop}};
    for (const auto& [control, on] : switches) {
        if (control == nullptr)
            continue;
        // Switch, caption style and editor are all set from the same value. For an open editor the
        // switch gets 1, a top inset of 0 and OnFont; for a closed one 0, -1 and OffFont.
        control->SetValue(on ? 1 : 0);
        control->SetTopInset(on ? 0 : OffTopInset);
        control->SetFont(on ? OnFont : OffFont);
    }
    ShowAndEnable(scriptEditor_, script);
    ShowAndEnable(groupEditor_, group);
    ShowAndEnable(mappingEditor_, mapping);
    ShowAndEnable(loopEditor_, loop);
}

void InstEdit::SetGroupEditorShown(bool shown)
{
    // Taken before the instrument is looked up and held until the layout is done, because
    // ArrangePanels reads the same instrument again. The other three setters follow the same
    // pattern.
    std::unique_lock<std::recursive_mutex> loading = LockLoadsOf(GetEngine());
    if (Instrument* instrument = EditedInstrument()) {
        instrument->editorOpenGroup = shown;
        ArrangePanels(GetSize());
    }
}

void InstEdit::SetMappingEditorShown(bool shown)
{
    std::unique_lock<std::recursive_mutex> loading = LockLoadsOf(GetEngine());
    if (Instrument* instrument = EditedInstrument()) {
        instrument->editorOpenMap = shown;
        ArrangePanels(GetSize());
    }
}

void InstEdit::SetLoopEditorShown(bool shown)
{
    std::unique_lock<std::recursive_mutex> loading = LockLoadsOf(GetEngine());
    if (Instrument* instrument = EditedInstrument()) {
        instrument->editorOpenSample = shown;
        ArrangePanels(GetSize());
    }
}

void InstEdit::SetScriptEditorShown(bool shown)
{
    std::unique_lock<std::recursive_mutex> loading = LockLoadsOf(GetEngine());
    if (Instrument* instrument = EditedInstrument()) {
        instrument->editorOpenScript = shown;
        ArrangePanels(GetSize());
    }
}

void InstEdit::RefuseDetach(int32_t id)
{
    // The switch is put back before the message box opens, so a layout made from here on does not
    // take the editor as detached.
    if (auto* control = dynamic_cast<OV::VGX::SwitchControl*>(FindControl(id)))
        control->SetValue(0);
    ShowMessageBox(DetachRefusal, MessageIconInformation | MessageButtonsOk, 0);
}

bool InstEdit::OnControlMessage(int32_t id, int32_t, void*)
{
    // Passing this test also means that owner_ is set, since without an owner there is no engine
    // and the address is -1. The options case relies on that when it uses owner_ directly.
    const int32_t address = GetEditAddress();
    if (address < 0)
        return false;
    switch (id) {
    case MappingSwitch:
        // By now the switch holds its new state, so that state is stored as the flag instead of
        // toggling the flag.
        SetMappingEditorShown(SwitchOn(mappingSwitch_));
        break;
    case LoopSwitch:
        SetLoopEditorShown(SwitchOn(loopSwitch_));
        break;
    case GroupSwitch:
        SetGroupEditorShown(SwitchOn(groupSwitch_));
        break;
    case ScriptSwitch:
        SetScriptEditorShown(SwitchOn(scriptSwitch_));
        break;
    case MappingDetachSwitch:
    case LoopDetachSwitch:
        RefuseDetach(id);
        break;
    case OptionsSwitch: {
        GuiContext* context = owner_->GetContext();
        if (context != nullptr && context->GetOwner() != nullptr)
            context->GetOwner()->ShowInstrumentOptions(GetEngine(), address);
        const int16_t edited = int16_t(address);
        owner_->PostNotification(&edited, true);
        break;
    }
    default:
        return false;
    }
    return true;
}

// Walks down the stack with y as the next free top edge. Each placed control moves y to its own
// bottom, so the order of the calls below is the order on screen, and the final y is the content
// height.
void InstEdit::ArrangePanels(OV::UIA::Size viewSize)
{
    const Instrument* instrument = EditedInstrument();
    if (instrument == nullptr)
        return;
    // The frame is set first, and the editors' visibility is updated before any placing, because
    // placeVisible skips hidden controls.
    ResizeTo(viewSize);
    SyncEditorSwitches();
    // The stack starts right under the tab bar, or at 0 without one.
    int32_t y = tabBar_ != nullptr ? tabBar_->GetRect().bottom : 0;
    // Keeps its size; its top at the given y.
    auto moveTo = [](OV::VGX::Control* control, int32_t top) {
        const OV::UIA::Rect rect = control->GetRect();
        // A control already in place is not given its rectangle again. The left edge is always
        // brought to 0, while width and height are kept.
        if (rect.left != 0 || rect.top != top)
            control->SetRect({0, top, rect.Width(), top + rect.Height()});
        return top + rect.Height();
    };
    // Accepts null, so optional panels that do not exist take no height. Visibility is not
    // considered here, unlike in placeVisible.
    auto place = [&](OV::VGX::Control* control) {
        if (control != nullptr)
            y = moveTo(control, y);
    };
    auto placeVisible = [&](OV::VGX::Control* control) {
        if (control != nullptr && control->IsVisible())
            place(control);
    };
    auto placeList = [&](const std::vector<InstEditSubFormCtrl*>& list) {
        for (InstEditSubFormCtrl* row : list)
            place(row);
    };
    // A separator overlaps what lies above it by a pixel, and what follows
    // it by the overlap given.
    auto placeSeparator = [&](OV::VGX::Control* control, int32_t overlap) {
        // With y at 200, a separator 10 high sits at 199 to 209. An overlap of 1 then puts the
        // next control at 208, and an overlap of 4 at 205.
        if (control != nullptr && control->IsVisible())
            y = moveTo(control, y - 1) - overlap;
    };
    for (OV::VGX::Control* editor : {scriptEditor_, groupEditor_, mappingEditor_, loopEditor_})
        placeVisible(editor);
    placeVisible(source_);
    // Router rows are placed directly after the panel they belong to; the same holds for the
    // effect, amplifier and modulator routers further down.
    placeList(sourceRouters_);
    placeVisible(groupChain_);
    place(groupEffectPanel_);
    placeList(effectRouters_);
    placeVisible(amplifier_);
    placeList(ampRouters_);
    place(upDownMixPanel_);
    placeSeparator(separators_[0], 1);
    // The instrument's flag decides both the visibility and the placing. With the flag off, the
    // chain and its effect panel take no height and the next separator moves up.
    ShowAndEnable(instrumentChain_, instrument->ifxVisible);
    if (instrument->ifxVisible) {
        place(instrumentChain_);
        place(instrumentEffectPanel_);
    }
    placeSeparator(separators_[1], 1);
    ShowAndEnable(sendChain_, instrument->sfxVisible);
    if (instrument->sfxVisible) {
        place(sendChain_);
        place(sendEffectPanel_);
    }
    placeSeparator(separators_[2], 4);
    for (int32_t i = 0; i < ModulatorCount; ++i) {
        // Modulator slots may have gaps. An empty slot is skipped along with its router list, and
        // the slots after it close up.
        if (modulatorPanels_[i] == nullptr)
            continue;
        place(modulatorPanels_[i]);
        placeList(modulatorRouters_[i]);
    }
    placeSeparator(separators_[3], 0);
    // This has to come last, since only now does y include everything placed. The width follows
    // the header, or the given view if there is no header.
    SetSize({header_ != nullptr ? header_->GetRect().Width() : viewSize.width, y});
}

void InstEdit::PropagateEditAddress()
{
    // The address may be -1 here, and it is passed on all the same, so the header and the script
    // panel learn that nothing is being edited.
    const int32_t address = GetEditAddress();
    if (InstHeader* header = GetHeader())
        header->editAddress = address;
    // The script slot panel passes the address on to its controls areas
    // and its editor.
    if (auto* host = dynamic_cast<OV::VGX::SubFormControl*>(scriptEditor_))
        if (auto* panel = dynamic_cast<ScriptPanel*>(host->GetForm())) {
            // The address is fixed on the panel before SetEditAddress is called with the same
            // value.
            panel->fixedAddress = address;
            panel->SetEditAddress(address);
        }
}

void InstEdit::ChooseSourceForm()
{
    const Group* group = EditedGroup();
    if (source_ == nullptr || group == nullptr)
        return;
    GuiContext* context = owner_->GetContext();
    // The context, if there is one, stays locked while the source form is exchanged. Lock and
    // Unlock are paired by hand, so an early return added between them would leave it locked.
    if (context != nullptr)
        context->Lock();
    const int32_t mode = group->playbackMode.type;
    // Playback types 1, 2, 4 and 5 use the machine form; 0, 3 and any other value use the sampler
    // form.
    const bool machine = mode == 1 || mode == 2 || mode == 4 || mode == 5;
    // Switching between groups whose types share a form keeps the present form, for example from
    // type 1 to type 4.
    source_->SetFormIdIfChanged(machine ? MachineSourceForm : SamplerSourceForm);
    if (context != nullptr)
        context->Unlock();
}

void InstEdit::RebuildPanels()
{
    // Done before the address test, so that the header and the script panel are updated even if no
    // instrument is edited and the rest is skipped.
    PropagateEditAddress();
    if (GetEditAddress() < 0)
        return;
    // The source form is chosen before its routers are updated, and likewise the modulator panels
    // are updated before the loop over their routers. Positions are not set here; that is the work
    // of ArrangePanels.
    ChooseSourceForm();
    UpdateSourceRouters();
    UpdateGroupEffectPanel();
    UpdateEffectRouters();
    UpdateAmpRouters();
    UpdateInstrumentEffectPanel();
    UpdateSendEffectPanel();
    UpdateModulatorPanels();
    UpdateUpDownMixPanel();
    for (int32_t i = 0; i < ModulatorCount; ++i)
        UpdateModulatorRouters(i);
}

void InstEdit::RemoveAllPanels()
{
    // With the detach switches off again, the next layout follows the instrument's own flags for
    // the mapping and loop editors.
    for (OV::VGX::SwitchControl* detach : {mappingDetach_, loopDetach_})
        if (detach != nullptr)
            detach->SetValue(0);
    RemovePanel(groupEffectPanel_);
    // Iterates by reference, so RemovePanel is given the array's own element and not a copy of the
    // pointer.
    for (InstEditSubFormCtrl*& panel : modulatorPanels_)
        RemovePanel(panel);
    RemoveList(effectRouters_);
    RemoveList(sourceRouters_);
    RemoveList(ampRouters_);
    for (std::vector<InstEditSubFormCtrl*>& list : modulatorRouters_)
        RemoveList(list);
    RemovePanel(instrumentEffectPanel_);
    RemovePanel(sendEffectPanel_);
}
