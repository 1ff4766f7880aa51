/*
 * Lists the automation sources, host parameters or MIDI controllers, and edits the bindings of the
 * one selected. Choosing a source row sets selectedSource_ and fills the assignment list;
 * selecting assignments there uncovers the range, soft take-over and remove controls, whose
 * commits are written back to each selected binding. The bindings belong to the engine and may
 * vanish between events, so they are looked up again under the engine's lock before use. On timer
 * ticks the view also marks the sources that are active. Realize must come first, since the layout
 * and both lists depend on what it finds.
 */
#include "VantrelUI/browser/BrowserViewAutomation.h"

#include "VantrelUI/browser/ListControlEx.h"
#include "VantrelUI/browser/ListForm.h"
#include "VantrelUI/controls/ValueEditEx.h"
#include "VantrelUI/forms/GuiContextOwner.h"
#include "ab/src/PlugInDescription.h"
#include "engine/core/Engine.h"
#include "engine/model/AutObj.h"
#include "engine/model/Group.h"
#include "engine/model/Instrument.h"
#include "engine/model/InstrumentRack.h"
#include "engine/model/InstrumentSlot.h"
#include "engine/parametertable/EngineParameterTable.h"
#include "uia/src/windows/DragDrop.h"
#include "vgx/src/Controls/SwitchControl.h"
#include "vgx/src/Detail/ControlEvents.h"
#include "vgx/src/Fields/ValueEditControl.h"

#include <cstdio>
#include <string>

namespace {

using EngineLock = OV::GP::ScopedLock<OV::GP::CriticalSection>;

// The range fields work in tenths: a fraction of 0.25 is 250 of 1000 raw steps and is shown as 25.
// ApplyToSelectedAssignments reverses this, so the two have to change together.
constexpr int32_t RangeMaximum = 1000;
constexpr float RangeDivisor = 10.0f;
// Tags of a rack slot's own volume, pan and aux levels: their bindings name
// the slot.
constexpr int32_t FirstSlotTag = 142, LastSlotTag = 147;

// Source 7 reads "# 007" in host mode and "CC 7" in MIDI mode.
std::string SourceLabel(bool host, int32_t n)
{
    char text[16];
    std::snprintf(text, sizeof text, host ? "# %03d" : "CC %d", int(n));
    return text;
}

// The first binding's parameter, and whether the source counts as bound to
// others: in host mode any second binding, in MIDI mode one of another
// parameter.
struct SourceSummary {
    int32_t tag = 0;
    bool bound = false;
    bool others = false;
};

// A null first argument starts the search and passing the last result continues it, so the lock is
// held over the whole walk. The tag is copied out, which lets the caller use the summary after the
// lock is gone.
SourceSummary Summarise(Engine& engine, int32_t kind, int32_t n)
{
    SourceSummary summary;
    EngineLock guard(engine.lock);
    const AutObj* first = engine.FindAutomationObject(nullptr, kind, n);
    if (first == nullptr)
        return summary;
    summary.bound = true;
    summary.tag = first->parTag;
    for (const AutObj* next = engine.FindAutomationObject(first, kind, n); next != nullptr;
         next = engine.FindAutomationObject(next, kind, n)) {
        // Controller 7 bound to the volume of three instruments is not bound to others, as the
        // parameter is the same. A host parameter with two bindings is, whatever their parameters
        // are.
        if (kind == AutObjAddressHostParameter || next->parTag != first->parTag) {
            summary.others = true;
            break;
        }
    }
    return summary;
}

struct AssignmentRow {
    AutObj* binding;
    std::string parameter, owner, group;
};

std::string Text(const String& text) { return text.Text() != nullptr ? text.Text() : ""; }

} // namespace

// --- Realization and layout ---

void BrowserViewAutomation::Realize()
{
    // The lists take the picture when they are made, which the form's
    // realization does.
    SetNextListRowPicture(ActivityPicture);
    BrowserView::Realize();
    // Cleared again so that the picture does not carry over to lists made later for other forms.
    SetNextListRowPicture(0);
    if (setUp_)
        return;
    setUp_ = true;
    // Takes keyboard focus from each control it finds. An id that is not in the form gives null,
    // which the casts below pass on, so the members have to be tested before use.
    auto find = [this](int32_t id) {
        OV::VGX::Control* control = FindControl(id);
        if (control != nullptr)
            control->focusable = false;
        return control;
    };
    hostSwitch_ = dynamic_cast<OV::VGX::SwitchControl*>(find(HostSwitch));
    midiSwitch_ = dynamic_cast<OV::VGX::SwitchControl*>(find(MidiSwitch));
    sourceHost_ = dynamic_cast<ListSubFormCtrl*>(find(SourceListHost));
    assignmentHost_ = dynamic_cast<ListSubFormCtrl*>(find(AssignmentListHost));
    removeButton_ = dynamic_cast<OV::VGX::SwitchControl*>(find(RemoveButton));
    softTakeOver_ = dynamic_cast<OV::VGX::SwitchControl*>(find(SoftTakeOverSwitch));
    rangeStart_ = dynamic_cast<ValueEditEx*>(find(RangeStartField));
    rangeEnd_ = dynamic_cast<ValueEditEx*>(find(RangeEndField));
    covers_[0] = find(SoftTakeOverCover);
    covers_[1] = find(RemoveCover);
    covers_[2] = find(RangeCover);
    sourceFrame_ = find(SourceFrame);
    assignmentFrame_ = find(AssignmentFrame);
    for (OV::VGX::Control* control :
         {static_cast<OV::VGX::Control*>(hostSwitch_), static_cast<OV::VGX::Control*>(midiSwitch_),
          static_cast<OV::VGX::Control*>(sourceHost_), static_cast<OV::VGX::Control*>(assignmentHost_),
          static_cast<OV::VGX::Control*>(removeButton_), static_cast<OV::VGX::Control*>(softTakeOver_),
          static_cast<OV::VGX::Control*>(rangeStart_), static_cast<OV::VGX::Control*>(rangeEnd_)})
        if (control != nullptr)
            control->AddListener(this);

    // Each new view starts in host mode.
    if (hostSwitch_ != nullptr)
        hostSwitch_->SetState(1);
    if (midiSwitch_ != nullptr)
        midiSwitch_->SetState(0);
    // AddToButtonRow refuses a null button, so a form with only one of the switches still gets a
    // valid row.
    AddToButtonRow(0, hostSwitch_);
    AddToButtonRow(0, midiSwitch_);

    // All margins are taken here, before any layout of this view has moved the controls. The right
    // margin of the source frame later serves the assignment frame as well.
    const OV::UIA::Size size = OV::VGX::Form::GetSize();
    if (sourceFrame_ != nullptr) {
        rightMargin_ = size.width - sourceFrame_->GetRect().right;
        sourceBottomMargin_ = size.height - sourceFrame_->GetRect().bottom;
    }
    // Measured from the bottom edge to the frame's top: the assignment list keeps its height and
    // moves with the bottom, and the source list takes up the extra height.
    if (assignmentFrame_ != nullptr)
        assignmentOffset_ = size.height - assignmentFrame_->GetRect().top;

    // The first title suits host mode, in which the view has just been put; UpdateSourceHeader
    // replaces it when the mode changes.
    if (ListControlEx* list = GetSourceList()) {
        list->SetRowTopInset(1);
        list->SetRowBottomInset(1);
        list->selectionMode = 1;
        list->columns[0].width = 52;
        list->columns[0].title = " host par.";
        list->columns[1].width = 200;
        list->columns[1].title = " assigned to";
        list->dragSource = true;
    }
    if (ListControlEx* list = GetAssignmentList()) {
        list->SetRowTopInset(1);
        list->SetRowBottomInset(1);
        list->selectionMode = 2;
        const char* titles[3] = {" parameter", " inst.", " group"};
        const int32_t widths[3] = {90, 80, 80};
        for (int32_t i = 0; i < 3; ++i) {
            list->columns[i].width = widths[i];
            list->columns[i].title = titles[i];
        }
    }
    for (ListSubFormCtrl* host : {sourceHost_, assignmentHost_})
        if (ListForm* form = host != nullptr ? host->GetTypedForm() : nullptr)
            form->FitToContent();

    // These three read the switches, so they have to follow the setting of host mode above.
    UpdateModeFonts();
    UpdateSourceHeader();
    FillSourceList();
    for (ValueEditEx* field : {rangeStart_, rangeEnd_})
        if (field != nullptr)
            field->SetRange(nullptr, 0, RangeMaximum, RangeDivisor);

    // Controls that move only up and down with the bottom edge; the next group also follows the
    // right edge. Ids that are not found are left out, so Layout can use each anchor without a
    // null test. The zero distances are filled in by RecordAnchors.
    for (int32_t id : {RangeStartField, RangeEndField, RangeCover, 72, 71, 97, 98, 9})
        if (OV::VGX::Control* control = FindControl(id))
            bottomAnchors_.push_back({control, 0, 0});
    for (int32_t id : {RemoveButton, SoftTakeOverSwitch, SoftTakeOverCover, RemoveCover, 7, 6})
        if (OV::VGX::Control* control = FindControl(id))
            cornerAnchors_.push_back({control, 0, 0});
    RecordAnchors();

    UpdateAssignmentControls();
    // Needs the switches added to row 0 above, and must run while they still have their original
    // widths.
    RecordButtonRows();
    Register(4);
}

// Distances run from the form's far edges to each control's top and left. In a form 600 high a
// control at 560 records 40, and at a height of 800 Layout puts it at 760.
void BrowserViewAutomation::RecordAnchors()
{
    const OV::UIA::Size size = OV::VGX::Form::GetSize();
    for (Anchor& anchor : bottomAnchors_)
        anchor.bottom = size.height - anchor.control->GetRect().top;
    for (Anchor& anchor : cornerAnchors_) {
        anchor.bottom = size.height - anchor.control->GetRect().top;
        anchor.right = size.width - anchor.control->GetRect().left;
    }
}

void BrowserViewAutomation::SetSize(OV::UIA::Size size)
{
    BrowserView::SetSize(size);
    // Before the first realization the margins are still unset, and laying out with them would
    // misplace the controls.
    if (setUp_)
        Layout(size);
}

void BrowserViewAutomation::Layout(OV::UIA::Size size)
{
    // Leaves 3 pixels of the frame visible on each side of its list: a frame from 0 to 100 holds a
    // list from 3 to 97.
    auto inset = [](const OV::UIA::Rect& rect) {
        return OV::UIA::Rect{rect.left + 3, rect.top + 3, rect.right - 3, rect.bottom - 3};
    };
    if (sourceFrame_ != nullptr) {
        const OV::UIA::Rect& old = sourceFrame_->GetRect();
        // The top left corner stays and the other two edges follow the form, so this frame takes
        // all the growth in height.
        const OV::UIA::Rect frame{old.left, old.top, size.width - rightMargin_, size.height - sourceBottomMargin_};
        sourceFrame_->SetRect(frame);
        if (sourceHost_ != nullptr)
            sourceHost_->SetRect(inset(frame));
    }
    if (assignmentFrame_ != nullptr) {
        const OV::UIA::Rect& old = assignmentFrame_->GetRect();
        // Only the top is derived from the form's height; the frame keeps its own height below it.
        const int32_t top = size.height - assignmentOffset_;
        const OV::UIA::Rect frame{old.left, top, size.width - rightMargin_, top + old.Height()};
        assignmentFrame_->SetRect(frame);
        if (assignmentHost_ != nullptr)
            assignmentHost_->SetRect(inset(frame));
    }
    for (const Anchor& anchor : bottomAnchors_) {
        const OV::UIA::Rect& old = anchor.control->GetRect();
        const int32_t top = size.height - anchor.bottom;
        anchor.control->SetRect({old.left, top, old.right, top + old.Height()});
    }
    for (const Anchor& anchor : cornerAnchors_) {
        const OV::UIA::Rect& old = anchor.control->GetRect();
        // Left and top both follow the form while width and height are kept, so these controls
        // stay at the bottom right corner.
        const int32_t left = size.width - anchor.right, top = size.height - anchor.bottom;
        anchor.control->SetRect({left, top, left + old.Width(), top + old.Height()});
    }
}

// --- The lists ---

ListControlEx* BrowserViewAutomation::GetSourceList() const
{
    ListForm* form = GetSourceListForm();
    return form != nullptr ? form->GetList() : nullptr;
}

ListForm* BrowserViewAutomation::GetSourceListForm() const
{
    return sourceHost_ != nullptr ? sourceHost_->GetTypedForm() : nullptr;
}

ListControlEx* BrowserViewAutomation::GetAssignmentList() const
{
    ListForm* form = assignmentHost_ != nullptr ? assignmentHost_->GetTypedForm() : nullptr;
    return form != nullptr ? form->GetList() : nullptr;
}

// Only the host switch is asked, and a form without it counts as host mode. OnModeSwitch therefore
// has to keep the MIDI switch opposite to it.
bool BrowserViewAutomation::IsHostMode() const { return hostSwitch_ == nullptr || hostSwitch_->GetState() != 0; }

void BrowserViewAutomation::UpdateSourceHeader()
{
    if (ListControlEx* list = GetSourceList()) {
        list->columns[0].title = IsHostMode() ? " host par." : " MIDI CC";
        list->Invalidate(0);
    }
}

void BrowserViewAutomation::UpdateModeFonts()
{
    for (OV::VGX::SwitchControl* control : {hostSwitch_, midiSwitch_})
        if (control != nullptr)
            control->SetFont(control->GetState() != 0 ? LitFont : UnlitFont);
}

void BrowserViewAutomation::FillSourceList()
{
    ListControlEx* list = GetSourceList();
    if (list == nullptr)
        return;
    // Rows are added in the order of their source numbers, starting at 0, so the row index equals
    // the number. ShowActivity depends on this.
    list->RemoveAllRows();
    Engine* engine = GetEngine();
    const bool host = IsHostMode();
    const int32_t kind = host ? AutObjAddressHostParameter : AutObjAddressMidiController;
    const int32_t count = host ? OV::AB::GetHostAutomationSlotCount() : ControllerCount;
    for (int32_t n = 0; n < count; ++n) {
        // The lock is taken anew for each source and released before the row is added, so the
        // engine is not held up while the whole list is built. Without an engine every source
        // reads "not assigned".
        const SourceSummary summary = engine != nullptr ? Summarise(*engine, kind, n) : SourceSummary{};
        std::string assigned = "not assigned";
        if (summary.bound) {
            assigned = GetEngineParameterName(summary.tag);
            if (summary.others)
                assigned += " ... (and others)";
        }
        const int32_t row = list->AddRow();
        list->SetCellText(row, 0, SourceLabel(host, n).c_str(), nullptr);
        list->SetCellText(row, 1, assigned.c_str(), nullptr);
        // The number is kept with the row for selection and dragging, which read it from there and
        // not from the label.
        list->SetRowData(row, n);
    }
    if (ListForm* form = GetSourceListForm())
        form->FitToContent();
}

void BrowserViewAutomation::FillAssignmentList(int32_t n)
{
    ListControlEx* list = GetAssignmentList();
    if (list == nullptr)
        return;
    list->RemoveAllRows();
    assignments_.clear();
    // Source and kind are remembered with the rows because ForEachSelectedAssignment repeats this
    // very search to check that a binding still exists.
    assignmentSource_ = n;
    assignmentKind_ = IsHostMode() ? AutObjAddressHostParameter : AutObjAddressMidiController;
    Engine* engine = GetEngine();
    // A source of -1 means that none is selected: the list stays empty and the editing controls
    // are covered.
    if (n < 0 || engine == nullptr) {
        UpdateAssignmentControls();
        return;
    }
    std::vector<AssignmentRow> rows;
    {
        // Names are copied into plain strings while the lock is held; the list is filled after it
        // is released, so no list work or selection event runs under this lock.
        EngineLock guard(engine->lock);
        for (AutObj* binding = engine->FindAutomationObject(nullptr, assignmentKind_, n); binding != nullptr;
             binding = engine->FindAutomationObject(binding, assignmentKind_, n)) {
            AssignmentRow row{binding, GetEngineParameterName(binding->parTag), "", "-"};
            const int32_t address = binding->instrumentAddress;
            // For a slot's own levels the address is divided down to the slot: 2 * ProgramCount +
            // 5 names slot 2. Other tags use the address as it is to find an instrument, and then
            // a group if the binding names one. Where nothing is found, the owner stays empty and
            // the group stays "-".
            if (binding->parTag >= FirstSlotTag && binding->parTag <= LastSlotTag) {
                if (InstrumentSlot* slot = engine->rack.GetSlot(address / InstrumentRack::ProgramCount))
                    row.owner = Text(slot->name);
            } else if (Instrument* instrument = engine->rack.GetInstrument(address)) {
                row.owner = Text(instrument->name);
                if (binding->groupIdx >= 0)
                    if (const Group* group = instrument->GetGroup(binding->groupIdx))
                        row.group = Text(group->name);
            }
            rows.push_back(std::move(row));
        }
    }
    for (const AssignmentRow& entry : rows) {
        const int32_t row = list->AddRow();
        list->SetCellText(row, 0, entry.parameter.c_str(), nullptr);
        list->SetCellText(row, 1, entry.owner.c_str(), nullptr);
        list->SetCellText(row, 2, entry.group.c_str(), nullptr);
        // The index is taken before the binding is appended, so it points at the entry that the
        // next line adds.
        list->SetRowData(row, int32_t(assignments_.size()));
        assignments_.push_back(entry.binding);
    }
    if (ListForm* form = assignmentHost_->GetTypedForm())
        form->FitToContent();
    // Selecting the first row brings the editing controls up through the
    // list's selection event; without rows they go under their covers.
    if (list->GetRowCount() > 0)
        list->SetRowSelected(0, true, true, false);
    else
        UpdateAssignmentControls();
}

// Calls visit once for each selected row whose binding still exists, with the engine's lock held
// throughout. A visitor must not remove bindings, as that would disturb the search it is called
// from; removal is put off until the walk is over.
void BrowserViewAutomation::ForEachSelectedAssignment(const std::function<void(AutObj&)>& visit)
{
    ListControlEx* list = GetAssignmentList();
    Engine* engine = GetEngine();
    if (list == nullptr || engine == nullptr)
        return;
    std::vector<OV::VGX::ListRow*> selected;
    list->GetSelectedRows(selected);
    EngineLock guard(engine->lock);
    for (const OV::VGX::ListRow* row : selected) {
        // A row whose number does not fit the current assignments is passed over.
        if (row->userValue < 0 || size_t(row->userValue) >= assignments_.size())
            continue;
        // Only a binding the lookup still holds: the lists may have been
        // rebuilt since this one was read.
        const AutObj* wanted = assignments_[size_t(row->userValue)];
        // The stored pointer is only compared, not followed. The object handed to visit is the one
        // this search has just returned.
        for (AutObj* binding = engine->FindAutomationObject(nullptr, assignmentKind_, assignmentSource_);
             binding != nullptr; binding = engine->FindAutomationObject(binding, assignmentKind_, assignmentSource_))
            if (binding == wanted) {
                visit(*binding);
                break;
            }
    }
}

bool BrowserViewAutomation::HasSelectedAssignment() const
{
    ListControlEx* list = GetAssignmentList();
    if (list == nullptr)
        return false;
    for (int32_t row = 0; row < list->GetRowCount(); ++row)
        if (list->GetRow(row)->selected != 0)
            return true;
    return false;
}

void BrowserViewAutomation::UpdateAssignmentControls()
{
    const bool selection = HasSelectedAssignment();
    for (OV::VGX::Control* cover : covers_)
        if (cover != nullptr) {
            // Covers and controls are switched in opposition: without a selection the covers are
            // shown and enabled and the controls beneath them disabled.
            cover->SetVisible(!selection);
            cover->SetEnabled(!selection);
        }
    for (OV::VGX::Control* control :
         {static_cast<OV::VGX::Control*>(softTakeOver_), static_cast<OV::VGX::Control*>(removeButton_),
          static_cast<OV::VGX::Control*>(rangeStart_), static_cast<OV::VGX::Control*>(rangeEnd_)})
        if (control != nullptr)
            control->SetEnabled(selection);
    if (!selection)
        return;
    bool found = false;
    float from = 0.0f, to = 1.0f;
    bool softTakeOver = false;
    // With several rows selected, the fields show the values of the first binding that still
    // exists; later ones are ignored here, although a commit changes them all.
    ForEachSelectedAssignment([&](AutObj& binding) {
        if (found)
            return;
        found = true;
        from = binding.RangeFrom();
        to = binding.RangeTo();
        softTakeOver = binding.SoftTakeOver();
    });
    // If none of the selected bindings exists any more, the fields keep what they showed.
    if (!found)
        return;
    auto show = [](ValueEditEx* field, float fraction) {
        // A field being edited is left alone, so a refresh does not overwrite what the user is
        // typing. Otherwise a fraction of 0.5 is shown as 50.
        ValueEditSubForm* form = field != nullptr ? field->GetFieldForm() : nullptr;
        if (form == nullptr || form->box == nullptr || field->IsEditing())
            return;
        form->box->SetValue(OV::VGX::ControlValue(double(float(RangeMaximum) * fraction / RangeDivisor)), false, 0,
                            nullptr, false);
    };
    show(rangeStart_, from);
    show(rangeEnd_, to);
    if (softTakeOver_ != nullptr)
        softTakeOver_->SetState(softTakeOver ? 1 : 0);
}

void BrowserViewAutomation::ApplyToSelectedAssignments(int32_t controlId)
{
    if (!HasSelectedAssignment())
        return;
    auto fraction = [](ValueEditEx* field) {
        ValueEditSubForm* form = field != nullptr ? field->GetFieldForm() : nullptr;
        // A field that cannot be read gives -1, which the tests for 0 or more below reject, so the
        // binding keeps its range.
        if (form == nullptr || form->box == nullptr)
            return -1.0f;
        // Turns the shown value back into a fraction: 50 * 10 * 0.001 is 0.5.
        return float(form->box->value.ToDouble()) * RangeDivisor * 0.001f;
    };
    std::vector<AutObj> removed;
    // The controls are read once before the walk, so each selected binding gets the same values
    // and no control is read under the lock.
    const float from = fraction(rangeStart_), to = fraction(rangeEnd_);
    const bool softTakeOver = softTakeOver_ != nullptr && softTakeOver_->GetState() != 0;
    ForEachSelectedAssignment([&](AutObj& binding) {
        switch (controlId) {
        case RangeStartField:
            if (from >= 0.0f)
                binding.SetRangeFrom(from);
            break;
        case RangeEndField:
            if (to >= 0.0f)
                binding.SetRangeTo(to);
            break;
        case SoftTakeOverSwitch:
            binding.SetSoftTakeOver(softTakeOver);
            break;
        case RemoveButton:
            // A copy is kept, since the removal below takes its arguments from it after the walk
            // has ended and while the engine's own object is going away.
            removed.push_back(binding);
            break;
        default:
            break;
        }
    });
    if (removed.empty())
        return;
    // The engine needs no null test here: without one the walk visits nothing, and the empty list
    // has already returned.
    Engine* engine = GetEngine();
    for (const AutObj& binding : removed)
        engine->RemoveAutomation(binding.instrumentAddress, binding.groupIdx, binding.objIdx,
                                 binding.programSendFXIsInInsertChain, binding.parTag, binding.adressMode,
                                 binding.adress);
    // Rebuilds both lists, because the source's label may have changed and assignments_ still
    // holds pointers to the bindings just removed.
    Refresh();
}

void BrowserViewAutomation::Refresh()
{
    // A hidden view puts the work off and does it when its tab is shown again.
    if (DeferRefreshWhileHidden())
        return;
    FillSourceList();
    // Refilling dropped the old rows, so the selected source is marked again, found by its number.
    // The assignment list is then filled directly from selectedSource_, whether or not a row
    // matched.
    if (ListControlEx* list = GetSourceList())
        for (int32_t row = 0; row < list->GetRowCount(); ++row)
            if (list->GetRow(row)->userValue == selectedSource_) {
                list->SetRowSelected(row, true, false, false);
                break;
            }
    FillAssignmentList(selectedSource_);
    UpdateAssignmentControls();
}

// --- Events ---

bool BrowserViewAutomation::OnControlMessage(int32_t controlId, int32_t message, void*)
{
    switch (controlId) {
    case HostSwitch:
    case MidiSwitch:
        if (message == OV::VGX::MessageCommitted)
            OnModeSwitch(controlId);
        break;
    case SourceListHost:
        OnSourceListEvent(message);
        break;
    case AssignmentListHost:
        // Deselection matters as much as selection, as the covers have to return when the last row
        // is released.
        if (message == OV::VGX::ListMessageRowSelected || message == OV::VGX::ListMessageRowDeselected)
            UpdateAssignmentControls();
        break;
    case RemoveButton:
    case SoftTakeOverSwitch:
    case RangeStartField:
    case RangeEndField:
        // Only a committed value is applied, so intermediate messages of a field do not touch the
        // bindings.
        if (message == OV::VGX::MessageCommitted)
            ApplyToSelectedAssignments(controlId);
        break;
    default:
        break;
    }
    return false;
}

void BrowserViewAutomation::OnModeSwitch(int32_t controlId)
{
    OV::VGX::SwitchControl* clicked = controlId == HostSwitch ? hostSwitch_ : midiSwitch_;
    OV::VGX::SwitchControl* other = controlId == HostSwitch ? midiSwitch_ : hostSwitch_;
    // The other switch takes the opposite state, so one of the two stays lit even when the lit one
    // is clicked off. This has to come before the calls below, which read the mode from the
    // switches.
    if (clicked != nullptr && other != nullptr)
        other->SetState(clicked->GetState() != 0 ? 0 : 1);
    UpdateSourceHeader();
    UpdateModeFonts();
    FillSourceList();
}

void BrowserViewAutomation::OnSourceListEvent(int32_t message)
{
    ListControlEx* list = GetSourceList();
    if (list == nullptr)
        return;
    switch (message) {
    case OV::VGX::ListMessageDragStart:
        StartSourceDrag();
        return;
    case OV::VGX::ListMessageRowSelected: {
        selectedSource_ = -1;
        std::vector<OV::VGX::ListRow*> selected;
        list->GetSelectedRows(selected);
        if (selected.empty())
            return;
        // The number comes from the first selected row; FillAssignmentList then looks up its
        // bindings.
        selectedSource_ = selected.front()->userValue;
        break;
    }
    case OV::VGX::ListMessageRowDeselected:
        // Passing -1 on to FillAssignmentList empties the assignment list and covers its controls.
        selectedSource_ = -1;
        break;
    default:
        return;
    }
    FillAssignmentList(selectedSource_);
}

void BrowserViewAutomation::StartSourceDrag()
{
    ListControlEx* list = GetSourceList();
    if (list == nullptr)
        return;
    std::vector<OV::VGX::ListRow*> selected;
    list->GetSelectedRows(selected);
    if (selected.empty())
        return;
    // The drag data lives in a member, so the pointer handed to the drag stays valid after this
    // method returns. It names only the source's number and kind, not a binding.
    dragData_.sourceNumber = uint16_t(selected.front()->userValue);
    dragData_.sourceKind = IsHostMode() ? AutObjAddressHostParameter : AutObjAddressMidiController;
    OV::UIA::DragInfo drag;
    drag.mode = 1;
    drag.format = GetAutomationDragFormat();
    GuiContext* context = GetContext();
    // The source window stays null when there is no context or the context has no owner.
    drag.source = context != nullptr && context->GetOwner() != nullptr ? context->GetOwner()->GetEditorWindow() : nullptr;
    drag.provider = this;
    drag.data = &dragData_;
    OV::UIA::StartDrag(drag);
}

void BrowserViewAutomation::ShowActivity()
{
    ListControlEx* list = GetSourceList();
    Engine* engine = GetEngine();
    if (list == nullptr || engine == nullptr)
        return;
    const bool host = IsHostMode();
    bool changed = false;
    int32_t firstActive = -1;
    // The row index serves as the source number, which holds because FillSourceList adds the rows
    // in order from 0. In MIDI mode the bound keeps the index within the controllers.
    for (int32_t row = 0; row < list->GetRowCount() && (host || row < ControllerCount); ++row) {
        const bool active =
            host ? engine->TestHostParameterActivity(row) : engine->TestMidiControllerActivity(row);
        OV::VGX::ListRow* entry = list->GetRow(row);
        const int32_t frame = active ? 1 : 0;
        // The list is repainted only if some row's picture changed, which spares a redraw on each
        // tick while nothing happens.
        if (entry->icon1Frame != frame) {
            entry->icon1Frame = frame;
            changed = true;
        }
        // With several active sources the lowest one is scrolled into view, so the list does not
        // jump between them within one tick.
        if (active && firstActive < 0)
            firstActive = row;
    }
    if (changed)
        list->Invalidate(0);
    if (firstActive >= 0)
        if (ListForm* form = GetSourceListForm())
            form->MakeRowVisible(firstActive);
}

bool BrowserViewAutomation::OnEvent(int32_t code, void* data)
{
    // Ticks before the first realization are skipped, as the lists do not exist yet. The event
    // goes on to the base class in either case.
    if (code == OV::UIA::EventTimerTick && setUp_)
        ShowActivity();
    return BrowserView::OnEvent(code, data);
}
