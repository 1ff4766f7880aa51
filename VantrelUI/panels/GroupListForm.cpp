/*
 * Draws an instrument's groups as a grid of paired switches and turns clicks on them into changes
 * of the engine's groups. A rebuild matches the switches to the group count and reads the names
 * and edit marks; between rebuilds a timer tick repaints just the name styles. Cell k stands for
 * group k, and that index is also the control id, so messages and clicks lead straight back to a
 * group. Handlers that change groups first take a load lock and do nothing to the groups without
 * it, then tell the owner. Renaming lays one shared text field over the cell's name.
 */
#include "VantrelUI/panels/GroupListForm.h"

#include "VantrelUI/forms/FormController.h"
#include "VantrelUI/forms/OwnerCheck.h"
#include "engine/core/Engine.h"
#include "engine/core/LoadLock.h"
#include "engine/model/Group.h"
#include "engine/model/Instrument.h"
#include "uia/src/windows/EventCodes.h"
#include "vgx/src/Controls/SwitchControl.h"
#include "vgx/src/Fields/TextEditControl.h"

#include <algorithm>
#include <mutex>
#include <string>

namespace {

constexpr uint32_t PicturePanel = 3;
constexpr int32_t BarAlways = 2;
constexpr int32_t ThumbPicture = 1;
constexpr int32_t TrackPicture = 2;
constexpr int32_t BarThickness = 14;
constexpr int32_t EditSwitchPicture = 384;
constexpr int32_t RenameFont = 16;
constexpr int32_t SelectionPicture = 401;
constexpr int32_t SoundingSelectionPicture = 402;
constexpr int32_t EditedFont = 21;
constexpr int32_t SoundingFont = 25;
constexpr int32_t NameFont = 16;
constexpr uint32_t EditedColour = 0xFF95D4DC;
constexpr uint32_t SoundingEditedColour = 0xFFF4AE44;
// Below the last row of cells.
constexpr int32_t BottomMargin = 4;

// Edges that merely touch don't count: a rectangle ending at x = 145 and one starting at 145 are
// apart. Thus a 1 by 1 rectangle works as a point test.
bool Overlaps(const OV::UIA::Rect& a, const OV::UIA::Rect& b)
{
    return a.left < b.right && b.left < a.right && a.top < b.bottom && b.top < a.bottom;
}

} // namespace

// Cells fill row by row. For k = 5, c = 1 and r = 1, which gives left 162, top 20, right 290 and
// bottom 32 in content coordinates, before scrolling.
OV::UIA::Rect GroupListForm::NameRect(int32_t k)
{
    const int32_t c = k % Columns, r = k / Columns;
    return {17 + CellWidth * c, 4 + RowHeight * r, 145 + CellWidth * c, 16 + RowHeight * r};
}

// As wide and high as the name's rectangle but 13 further left and 1 lower, so the two overlap and
// a strip 13 wide stays free to the left of the name. For k = 5 it is 149, 21, 277, 33.
OV::UIA::Rect GroupListForm::EditRect(int32_t k)
{
    const int32_t c = k % Columns, r = k / Columns;
    return {4 + CellWidth * c, 5 + RowHeight * r, 132 + CellWidth * c, 17 + RowHeight * r};
}

// Null for an index outside the built cells, which can differ from the instrument's group count
// until the next rebuild.
OV::VGX::SwitchControl* GroupListForm::GetNameSwitch(int32_t k) const
{
    return k >= 0 && size_t(k) < names_.size() ? names_[size_t(k)] : nullptr;
}

OV::VGX::SwitchControl* GroupListForm::GetEditSwitch(int32_t k) const
{
    return k >= 0 && size_t(k) < edits_.size() ? edits_[size_t(k)] : nullptr;
}

// Without an owner the address is -1, which GetInstrument treats as no instrument.
int32_t GroupListForm::EditAddress() const { return owner_ != nullptr ? owner_->GetEditAddress() : -1; }

Engine* GroupListForm::GetEngine() const { return owner_ != nullptr ? owner_->GetEngine() : nullptr; }

// A non-null result implies that both the owner and the engine exist; StartRenaming relies on this
// when it dereferences the engine.
Instrument* GroupListForm::GetInstrument() const
{
    Engine* engine = GetEngine();
    const int32_t address = EditAddress();
    return engine != nullptr && address >= 0 ? engine->rack.GetInstrument(address) : nullptr;
}

// A repeated call just passes on to the base form: running the rest again would add a second
// rename field under the same id. The scroll bars are set up before the base form is realized, the
// field after it.
void GroupListForm::Realize()
{
    if (realized_) {
        ScrollForm::Realize();
        return;
    }
    realized_ = true;
    OV::VGX::ScrollView& view = GetScrollView();
    view.SetVerticalThumbMode(PicturePanel);
    view.SetVerticalTrackMode(PicturePanel);
    view.SetVerticalThumbPicture(ThumbPicture);
    view.SetVerticalTrackPicture(TrackPicture);
    view.SetBarThickness(BarThickness, false);
    view.SetVerticalBarMode(BarAlways);
    view.SetThumbMargin(0, 0);
    ScrollForm::Realize();
    rename_ = new OV::VGX::TextEditControl;
    rename_->SetId(RenameFieldId);
    rename_->SetLayer(4);
    rename_->SetFont(RenameFont);
    rename_->SetPanelMode(PicturePanel);
    rename_->SetPanelPicture(SelectionPicture);
    rename_->SetLeftInset(2);
    rename_->SetTopInset(-1);
    rename_->SetRightInset(2);
    rename_->SetBottomInset(0);
    AddControl(rename_);
    rename_->AddListener(this);
    // The field exists for the form's whole life but stays hidden and disabled until StartRenaming
    // places it over a cell.
    rename_->SetVisible(false);
    rename_->SetEnabled(false);
}

// Works in three steps: match the number of cells to the groups, refresh the text and edit mark of
// all cells, then bring the edited group into view and style the names. Without an instrument the
// count is 0, so the first step removes every cell.
void GroupListForm::Rebuild()
{
    Instrument* instrument = GetInstrument();
    const int32_t n = instrument != nullptr ? instrument->GetGroupCount() : 0;
    int32_t m = int32_t(names_.size());
    // Surplus cells go from the end, so the remaining ones keep index and id equal. Both controls
    // are deleted by id before their pointers leave the vectors, which must stay the same length.
    while (m > n) {
        --m;
        DeleteControl(m);
        DeleteControl(EditSwitchBase + m);
        names_.pop_back();
        edits_.pop_back();
    }
    // New cells are appended with ids that continue the sequence: k for the name, EditSwitchBase +
    // k for the edit switch. The content size follows from two cells: with 6 groups, the right
    // edge of cell 3 (580) and the bottom of cell 5 (32) plus the margin give 580 by 36.
    if (n > m) {
        for (int32_t k = m; k < n; ++k) {
            auto* name = new OV::VGX::SwitchControl;
            name->SetId(k);
            name->SetLayer(3);
            name->SetRect(NameRect(k));
            name->SetLeftInset(2);
            name->SetTopInset(-1);
            name->SetRightInset(2);
            name->SetBottomInset(0);
            name->SetFont(NameFont);
            name->SetToggle(false);
            name->SetBehaviourFlag(true);
            name->focusable = false;
            AddControl(name);
            name->AddListener(this);
            names_.push_back(name);
            auto* edit = new OV::VGX::SwitchControl;
            edit->SetId(EditSwitchBase + k);
            edit->SetLayer(3);
            edit->SetRect(EditRect(k));
            edit->SetPanelMode(2);
            edit->SetPicture(EditSwitchPicture);
            edit->SetBehaviourFlag(true);
            edit->focusable = false;
            AddControl(edit);
            edit->AddListener(this);
            edits_.push_back(edit);
        }
        // As wide as the cells of the first row, which has every column in
        // use; high to the last row.
        const OV::UIA::Size content{NameRect(std::min(n, Columns) - 1).right, NameRect(n - 1).bottom + BottomMargin};
        // Read before the resize and set again after it, so that adding groups doesn't move the
        // list under the user.
        const OV::UIA::Point scroll = GetScrollView().GetScrollPosition();
        ScrollForm::SetSize(content);
        GetScrollView().SetScrollPosition(scroll.x, scroll.y);
    }
    if (instrument == nullptr)
        return;
    for (int32_t k = 0; k < n; ++k) {
        const Group* group = instrument->GetGroup(k);
        names_[size_t(k)]->SetText(group->name.Text() != nullptr ? group->name.Text() : "");
        edits_[size_t(k)]->SetState(group->selectedForEdit != 0 ? 1 : 0);
    }
    // With no valid edited group there is nothing to scroll to, and the names are left for the
    // next tick to style.
    const int32_t edited = instrument->activeGroupIdx;
    if (edited < 0 || edited >= n)
        return;
    const OV::UIA::Rect cell = NameRect(edited);
    const OV::UIA::Rect& view = GetScrollView().GetViewRect();
    // Scroll positions are the content's offset in the frame: 0 or below.
    const OV::UIA::Point scroll = GetScrollView().GetScrollPosition();
    // The part of the content now in view. With scroll.y = -100 and a view 200 high it spans 100
    // to 300.
    const OV::UIA::Rect visible{-scroll.x, -scroll.y, view.Width() - scroll.x, view.Height() - scroll.y};
    // A cell that is even partly visible, or just touches the edge, leaves the scroll position
    // alone. Otherwise the cell is centred: in that 200 high view, a cell from 324 to 336 has its
    // centre at 330, so the position becomes 100 - 330 = -230.
    if (cell.bottom < visible.top || cell.top > visible.bottom)
        GetScrollView().SetScrollPosition(0, view.Height() / 2 - (cell.top + cell.Height() / 2));

    StyleNames();
}

// Sets only the look, never text or cell count, so it is cheap enough for each tick. Callers must
// make sure that no load frees the groups meanwhile.
void GroupListForm::StyleNames()
{
    Instrument* instrument = GetInstrument();
    if (instrument == nullptr)
        return;
    // A tick can come before the owner has rebuilt the list, so cells and groups may differ in
    // number; only indices valid in both are touched.
    const int32_t n = std::min(instrument->GetGroupCount(), int32_t(names_.size()));
    for (int32_t k = 0; k < n; ++k) {
        const Group* group = instrument->GetGroup(k);
        OV::VGX::SwitchControl* name = names_[size_t(k)];
        const bool sounding = group->activeVoiceCount > 0;
        // Being edited outranks being selected: the edited group shows its colour even when it is
        // also in the selection.
        if (k == instrument->activeGroupIdx) {
            name->SetFont(EditedFont);
            name->SetPanelMode(1);
            name->SetPanelColor(sounding ? SoundingEditedColour : EditedColour);
        } else if (group->selectedInGroupEditor != 0) {
            name->SetFont(sounding ? SoundingFont : NameFont);
            name->SetPanelMode(PicturePanel);
            name->SetPicture(sounding ? SoundingSelectionPicture : SelectionPicture);
        } else {
            name->SetFont(sounding ? SoundingFont : NameFont);
            name->SetPanelMode(0);
        }
    }
}

// Takes a point of the frame and moves it into content coordinates by subtracting the scroll: y =
// 30 at scroll.y = -100 is content y = 130. Where names overlapped, the lowest index would win.
int32_t GroupListForm::NameAt(int32_t x, int32_t y)
{
    const OV::UIA::Point scroll = GetScrollView().GetScrollPosition();
    const OV::UIA::Rect point{x - scroll.x, y - scroll.y, x - scroll.x + 1, y - scroll.y + 1};
    for (size_t k = 0; k < names_.size(); ++k)
        if (Overlaps(names_[k]->GetRect(), point))
            return int32_t(k);
    return -1;
}

// Order matters for mouse events: a double click is taken before the base form sees it, while a
// single press goes to the base form first and counts as a click on empty space only if nothing
// there handled it.
bool GroupListForm::OnEvent(int32_t code, void* data)
{
    if (code == OV::UIA::EventTimerTick) {
        const bool handled = ScrollForm::OnEvent(code, data);
        // The names' styles follow the groups, which a load on another
        // thread may free: while a load holds the lock they wait for the
        // next tick.
        std::unique_lock<std::recursive_mutex> loading = TryLockLoadsOf(GetEngine());
        if (IsShown() && !LoadHeld(loading))
            StyleNames();
        return handled;
    }
    if (code != OV::UIA::EventMouseButton || data == nullptr || !IsShown())
        return ScrollForm::OnEvent(code, data);
    const auto* button = static_cast<const OV::UIA::MouseButtonEvent*>(data);
    // A double click with the first button is consumed even when it hits no name.
    if (button->button == 1 && button->action == 3) {
        const int32_t k = NameAt(button->x, button->y);
        if (k >= 0)
            StartRenaming(k);
        return true;
    }
    if (ScrollForm::OnEvent(code, data))
        return true;
    // From here on a press has missed the names and was not handled by the form: it selects the
    // owner's panel and clears the group selection. The edited group stays as it is.
    if (button->button != 1 || button->action != 1 || NameAt(button->x, button->y) >= 0)
        return false;
    if (owner_ != nullptr)
        owner_->SetSelected(true);
    const std::unique_lock<std::recursive_mutex> loading = LockLoadsForClick();
    if (Instrument* instrument = loading.owns_lock() ? GetInstrument() : nullptr) {
        for (Group* group : instrument->groups)
            group->selectedInGroupEditor = 0;
        DeselectZonesWhenLimited(*instrument);
    }
    return true;
}

// While the instrument is limited to its selected groups, a change of that selection also drops
// the zone selection; otherwise the zones stay selected.
void GroupListForm::DeselectZonesWhenLimited(Instrument& instrument)
{
    if (instrument.selectedGroupsOnly)
        if (Engine* engine = GetEngine())
            engine->DeselectZones(EditAddress());
}

// Without an owner the result is a lock that owns nothing, so callers have to test owns_lock()
// before they touch a group.
std::unique_lock<std::recursive_mutex> GroupListForm::LockLoadsForClick()
{
    // A click acts on the groups the list shows, which are its owner's: a
    // load that replaced them while the click waited makes it act on none,
    // and the owner's next tick shows the list again.
    return owner_ != nullptr ? owner_->LockLoadsForWrite() : std::unique_lock<std::recursive_mutex>();
}

void GroupListForm::Notify()
{
    if (owner_ != nullptr)
        owner_->PostNotification(nullptr, true);
}

// Ctrl toggles one group, Shift adds a range, and a plain click clears the selection and makes k
// the edited group. Ctrl wins when both keys are down.
void GroupListForm::OnNameClicked(int32_t k, uint32_t modifiers)
{
    const std::unique_lock<std::recursive_mutex> loading = LockLoadsForClick();
    Instrument* instrument = loading.owns_lock() ? GetInstrument() : nullptr;
    if (instrument == nullptr || k >= instrument->GetGroupCount())
        return;
    const int32_t edited = instrument->activeGroupIdx;
    if ((modifiers & OV::UIA::ModifierCtrl) != 0) {
        // The edited group can't be toggled this way, so Ctrl on it changes nothing.
        if (k != edited) {
            Group* group = instrument->GetGroup(k);
            group->selectedInGroupEditor = group->selectedInGroupEditor != 0 ? 0 : 1;
        }
    } else if ((modifiers & OV::UIA::ModifierShift) != 0) {
        // The range runs from the edited group to the clicked one in either direction, both
        // included: with group 5 edited, Shift on 2 marks 2 to 5. Groups marked earlier stay
        // marked. The null check covers an edited index that names no group.
        for (int32_t j = std::min(k, edited); j <= std::max(k, edited); ++j)
            if (Group* group = instrument->GetGroup(j))
                group->selectedInGroupEditor = 1;
    } else {
        for (Group* group : instrument->groups)
            group->selectedInGroupEditor = 0;
        if (owner_ != nullptr)
            owner_->SetSelected(true);
        if (Engine* engine = GetEngine())
            engine->SetActiveGroup(EditAddress(), k);
    }
    Notify();
    DeselectZonesWhenLimited(*instrument);
}

// Ids decide the target: the rename field has its own, small ids are names, and those from
// EditSwitchBase up are edit switches, so 100003 means the edit switch of group 3.
bool GroupListForm::OnControlMessage(int32_t id, int32_t message, void* record)
{
    if (id == RenameFieldId) {
        if (message == 100001)
            EndRenaming(true);
        else if (message == 100005)
            EndRenaming(false);
        else
            return false;
        return true;
    }
    if (message != 100001)
        return false;
    if (id >= 0 && size_t(id) < names_.size()) {
        // Modifier keys are known only when a mouse button caused the notification; any other
        // cause counts as a plain click.
        uint32_t modifiers = 0;
        const auto* click = static_cast<const OV::VGX::SwitchNotification*>(record);
        if (click != nullptr && click->cause == uint32_t(OV::UIA::EventMouseButton) && click->causeData != nullptr)
            modifiers = static_cast<const OV::UIA::MouseButtonEvent*>(click->causeData)->modifiers;
        OnNameClicked(id, modifiers);
        return true;
    }
    const int32_t k = id - EditSwitchBase;
    if (k >= 0 && size_t(k) < edits_.size()) {
        const std::unique_lock<std::recursive_mutex> loading = LockLoadsForClick();
        Instrument* instrument = loading.owns_lock() ? GetInstrument() : nullptr;
        // The edit mark of the edited group itself is not changed by its switch. The owner is
        // notified in any case, even when no mark changed.
        if (instrument != nullptr && k < instrument->GetGroupCount() && k != instrument->activeGroupIdx) {
            Group* group = instrument->GetGroup(k);
            group->selectedForEdit = group->selectedForEdit != 0 ? 0 : 1;
        }
        Notify();
        return true;
    }
    return false;
}

void GroupListForm::StartRenaming(int32_t k)
{
    // The name in the field is that of the group the cell shows, and the
    // rename goes into that group of that instrument only.
    const std::unique_lock<std::recursive_mutex> loading = LockLoadsForClick();
    Instrument* instrument = loading.owns_lock() ? GetInstrument() : nullptr;
    OV::VGX::SwitchControl* name = GetNameSwitch(k);
    if (instrument == nullptr || name == nullptr || rename_ == nullptr || k >= instrument->GetGroupCount())
        return;
    // Notes the instrument while the lock is held, so EndRenaming can compare it later. The engine
    // can't be null here, since GetInstrument returned an instrument.
    renamed_.Note(*GetEngine(), EditAddress());
    name->SetVisible(false);
    name->SetEnabled(false);
    const OV::UIA::Rect rect = name->GetRect();
    rename_->SetRect(rect);
    const Group* group = instrument->GetGroup(k);
    rename_->SetText(group->name.Text() != nullptr ? group->name.Text() : "");
    rename_->SetVisible(true);
    rename_->SetEnabled(true);
    renameTarget_ = k;
    rename_->StartEditingAt(rect.left, rect.top);
}

// Closes the field whether the text is stored or dropped, and gives the cell its name switch back.
// Without a rename under way it only makes sure the field is hidden.
void GroupListForm::EndRenaming(bool store)
{
    if (rename_ == nullptr || renameTarget_ < 0) {
        if (rename_ != nullptr) {
            rename_->SetVisible(false);
            rename_->SetEnabled(false);
        }
        return;
    }
    // Hiding the field ends its edit, which reports again: the rename has
    // ended by then.
    const int32_t k = renameTarget_;
    renameTarget_ = -1;
    // The text is taken before the field is hidden, because hiding ends the edit.
    const std::string text = rename_->GetText();
    rename_->SetVisible(false);
    rename_->SetEnabled(false);
    // The owner's ticks show what a load left while the user types: the
    // name goes only into the instrument the rename began in, whatever
    // group is edited meanwhile.
    Engine* engine = GetEngine();
    if (store && engine != nullptr) {
        const int32_t address = EditAddress();
        const std::unique_lock<std::recursive_mutex> loading = renamed_.LockLoadsForWrite(engine, address);
        if (loading.owns_lock())
            engine->SetGroupName(address, k, text.c_str());
    }
    // Looked up afresh by index, since a rebuild during typing may have removed the cell; then
    // there is nothing to show again.
    if (OV::VGX::SwitchControl* name = GetNameSwitch(k)) {
        name->SetVisible(true);
        name->SetEnabled(true);
    }
    Notify();
}

// The host's rectangle is read before the base class attaches the form and put back afterwards, so
// the host keeps its size and the list's frame is fitted to it.
void GroupListSubFormCtrl::Attach(OV::VGX::Form* form)
{
    const OV::UIA::Rect rect = GetRect();
    SubFormCtrl<GroupListForm>::Attach(form);
    if (GroupListForm* list = GetTypedForm()) {
        // The sub-form control's own SetRect would pass the size on as the
        // list's content size.
        OV::VGX::Control::SetRect(rect);
        list->ResizeTo({rect.Width(), rect.Height()});
    }
}
