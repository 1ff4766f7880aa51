/*
 * Runs the rack form, which shows either one of several pages of instrument lists or the editor of
 * a single instrument. The engine's edited address decides which: a notification for the multi's
 * address makes OnNotify compare it with editMode_ and switch the view. Notifications for the
 * edited instrument go on to the editor view. The timer tick polls the engine's change bits and
 * turns them into such notifications. SetSize lays out the lists, editor and background from the
 * height above them and the compact mode, and does so only after Realize.
 */
#include "VantrelUI/rack/Multi.h"

#include "VantrelUI/base/Preferences.h"
#include "VantrelUI/forms/GuiContext.h"
#include "VantrelUI/forms/GuiContextOwner.h"
#include "VantrelUI/rack/InstEditHost.h"
#include "VantrelUI/rack/InstList.h"
#include "VantrelUI/rack/MultiControlsEditForm.h"
#include "VantrelUI/rack/MultiControlsNonEditForm.h"
#include "engine/core/Engine.h"
#include "engine/core/LoadLock.h"
#include "engine/model/InstrumentSlot.h"
#include "uia/src/windows/EventCodes.h"
#include "vgx/src/Controls/SubFormControl.h"

#include <algorithm>
#include <bit>

namespace {

// The change bits the rack polls at the edit address.
constexpr int32_t InstrumentChangedBit = 213;
constexpr int32_t SlotsChangedBit = 197;
// A patch load's bit is left at its script's address, and only multi
// scripts load patches: the multi's bits are kept under this address.
constexpr int32_t MultiScriptAddress = -1;
// Kinds of notification the rack registers for: the first concerns what is shown, the second only
// sizes and stacking.
constexpr int32_t RackKind = 0;
constexpr int32_t LayoutKind = 7;
constexpr const char* EmptyMultiName = "Empty Multi";
// Above the lists: the header bar's height, or the script editor's plus
// this.
constexpr int32_t HeaderHeight = 35;
constexpr int32_t ScriptEditorMargin = 37;

void ShowAndEnable(OV::VGX::Control* control, bool on)
{
    if (control == nullptr)
        return;
    control->SetVisible(on);
    control->SetEnabled(on);
}

} // namespace

// The bar is the form inside a hosting control. Null when the control is missing, is of another
// type or has no form, so each caller checks.
MultiControlsNonEditForm* Multi::GetHeaderBar() const
{
    auto* control = dynamic_cast<MultiControlsNonEdit*>(FindControl(HeaderControl));
    return control != nullptr ? control->GetTypedForm() : nullptr;
}

MultiControlsEditForm* Multi::GetEditHeader() const
{
    auto* control = dynamic_cast<MultiControlsEdit*>(FindControl(EditHeaderControl));
    return control != nullptr ? control->GetTypedForm() : nullptr;
}

// Null for a page out of range as well as for a missing control.
InstListSubFormControl* Multi::GetListControl(int32_t page) const
{
    if (page < 0 || page >= PageCount)
        return nullptr;
    return dynamic_cast<InstListSubFormControl*>(FindControl(ListControls[page]));
}

InstList* Multi::GetList(int32_t page) const
{
    InstListSubFormControl* control = GetListControl(page);
    return control != nullptr ? control->GetTypedForm() : nullptr;
}

InstEditHost* Multi::GetEditView() const { return dynamic_cast<InstEditHost*>(FindControl(EditorControl)); }

// The engine holds the page; it is clamped here so that it can index the list controls.
int32_t Multi::GetCurrentPage() const
{
    Engine* engine = GetEngine();
    return engine != nullptr ? std::clamp(engine->rackPage, 0, PageCount - 1) : 0;
}

bool Multi::ScriptEditorShown() const { return GetPreferences().showMultiScript; }

// Measured from the control on each call, whether it is shown or not.
OV::UIA::Size Multi::ScriptEditorSize() const
{
    const OV::VGX::Control* editor = FindControl(ScriptEditorControl);
    if (editor == nullptr)
        return {0, 0};
    return {editor->GetRect().Width(), editor->GetRect().Height()};
}

void Multi::Realize()
{
    FormController::Realize();
    if (realized_)
        return;
    // From here on SetSize lays out the rack; the guard above also keeps listeners from being
    // added twice.
    realized_ = true;
    for (int32_t id : {HeaderControl, EditHeaderControl, EditorControl})
        if (OV::VGX::Control* control = FindControl(id)) {
            control->AddListener(this);
            control->focusable = false;
        }
    if (MultiControlsNonEditForm* bar = GetHeaderBar())
        bar->SetOwner(this);
    if (MultiControlsEditForm* header = GetEditHeader())
        header->SetOwner(this);
    if (InstEditHost* view = GetEditView())
        view->SetOwner(this);
    ShowAndEnable(FindControl(EditHeaderControl), false);
    // The starting size for OnNotify to compare with, so that a layout notice lays the rack out
    // again only after a real change of size.
    scriptEditorSize_ = ScriptEditorSize();
    if (!ScriptEditorShown())
        ShowAndEnable(FindControl(ScriptEditorControl), false);
    for (int32_t page = 0; page < PageCount; ++page) {
        InstListSubFormControl* control = GetListControl(page);
        if (control == nullptr)
            continue;
        control->AddListener(this);
        control->focusable = false;
        if (InstList* list = control->GetTypedForm()) {
            list->SetPage(page);
            list->SetOwner(this);
        }
    }
    if (OV::VGX::Control* background = FindControl(BackgroundControl)) {
        background->focusable = false;
        // SetSize later moves and resizes the background, so the resource's own top and width are
        // kept as a fixed base for it.
        backgroundTop_ = background->GetRect().top;
        backgroundWidth_ = background->GetRect().Width();
    }
    // SetSize ends by giving the form this size, so it needs a value before SetCompactMode has
    // supplied one.
    storedSize_ = GetSize();
    editMode_ = false;
    if (Engine* engine = GetEngine())
        engine->rackPage = 0;
    ShowPage(0);
    Register(RackKind);
    Register(LayoutKind);
    // Posted to the rack itself as well: the notification brings the view in line with the engine,
    // opening the editor if an instrument is already being edited and filling the lists otherwise.
    PostNotification(&MultiAddress, true);
}

// Shows one list, or in edit mode none of them and the editor instead. The engine's page is not
// changed; callers set it beforehand.
void Multi::ShowPage(int32_t page)
{
    for (int32_t p = 0; p < PageCount; ++p)
        ShowAndEnable(GetListControl(p), p == page && !editMode_);
    if (MultiControlsNonEditForm* bar = GetHeaderBar())
        bar->ShowPage(page);
    ShowAndEnable(FindControl(EditorControl), editMode_);
}

void Multi::SetEditMode(bool editing)
{
    // Must be set before ShowPage, which reads it to choose between list and editor.
    editMode_ = editing;
    ShowAndEnable(FindControl(EditHeaderControl), editing);
    ShowAndEnable(FindControl(HeaderControl), !editing);
    ShowPage(GetCurrentPage());
    SetDirtyFlag();
}

void Multi::RebuildAllLists()
{
    for (int32_t page = 0; page < PageCount; ++page)
        if (InstList* list = GetList(page))
            list->RebuildSlotViews(GetContext());
}

// Announces each occupied slot by its instrument address, at once or posted for later. Does
// nothing without an engine.
void Multi::NotifyOccupiedSlots(bool now, bool includeSelf)
{
    Engine* engine = GetEngine();
    if (engine == nullptr)
        return;
    // Each round takes the lowest set bit and then clears it. A mask of binary 1001 means slots 0
    // and 3, hence the addresses 0 and 384; the highest possible, 63 × 128 = 8064, fits an
    // int16_t.
    for (uint64_t slots = engine->GetNonEmptySlots(); slots != 0; slots &= slots - 1) {
        const int16_t address = int16_t(std::countr_zero(slots) * 128);
        if (now)
            BroadcastNotification(&address, includeSelf);
        else
            PostNotification(&address, includeSelf);
    }
}

void Multi::OnNotify(const int16_t* address, int32_t kind)
{
    if (address == nullptr)
        return;
    // Addresses other than the multi's concern a single instrument and matter only to the open
    // editor.
    if (*address != MultiAddress) {
        OnEditedNotify(*address, kind);
        return;
    }
    if (kind == LayoutKind && ScriptEditorShown()) {
        const OV::UIA::Size size = ScriptEditorSize();
        if (size != scriptEditorSize_) {
            // Remembered before the layout runs, so a further notice with the same size does
            // nothing.
            scriptEditorSize_ = size;
            SetSize(GetSize());
        }
        return;
    }
    if (kind != RackKind)
        return;
    Engine* engine = GetEngine();
    const int32_t edited = engine != nullptr ? engine->rack.editedAddress : -1;
    // No instrument is edited any more: the editor drops its panels while edit mode is still on,
    // then the lists return and the occupied slots are announced at once. The lists are rebuilt
    // even if the editor was not open.
    if (edited < 0) {
        if (editMode_) {
            if (InstEditHost* view = GetEditView()) {
                view->PropagateEditAddress();
                view->RemoveAllPanels();
            }
            SetEditMode(false);
            if (GetContext() != nullptr)
                GetContext()->DeselectAll();
            NotifyOccupiedSlots(true, true);
        }
        RebuildAllLists();
    } else if (!editMode_) {
        // The editor is shown first and the address announced afterwards, with the rack included,
        // so that its own OnNotify can pass the notice to the editor.
        SetEditMode(true);
        const int16_t editedAddress = int16_t(edited);
        BroadcastNotification(&editedAddress, true);
    }
    // Editing and the mini view exclude each other. The flag is cleared before the owner is asked
    // to apply the view flags.
    if (editMode_ && GetPreferences().v2PMiniView) {
        GetPreferences().v2PMiniView = false;
        if (GetContext() != nullptr && GetContext()->GetOwner() != nullptr)
            GetContext()->GetOwner()->ApplyViewFlags();
    }
    Refresh();
}

void Multi::OnEditedNotify(int16_t address, int32_t kind)
{
    // Notices for instruments other than the edited one stop here, as do all of them while nothing
    // is edited.
    Engine* engine = GetEngine();
    InstEditHost* view = GetEditView();
    if (engine == nullptr || view == nullptr || engine->rack.editedAddress < 0 ||
        int32_t(address) != engine->rack.editedAddress)
        return;
    // Before the panels refresh (kind 4) their set is rebuilt; after them
    // they are stacked again.
    if (kind == RackKind)
        view->RebuildPanels();
    else if (kind == LayoutKind)
        view->ArrangePanels();
}

void Multi::Refresh()
{
    if (DeferRefreshWhileHidden())
        return;
    MultiControlsNonEditForm* bar = GetHeaderBar();
    Engine* engine = GetEngine();
    if (bar == nullptr || engine == nullptr)
        return;
    // A readout of the multi's name and its slots, which a multi load on
    // another thread writes anew: while it holds the lock the rack skips
    // its turn for the next tick.
    std::unique_lock<std::recursive_mutex> loading = TryLockLoadsForRefresh();
    // When the lock was obtained, it is held until the function returns, so the name and the slots
    // are read under the same lock.
    if (LoadHeld(loading))
        return;
    const String& name = engine->rack.name;
    bar->SetName(name.Length() > 0 ? name.Text() : EmptyMultiName);
    // On unless an occupied slot of the page hides its aux sends.
    bool on = true;
    // The switch speaks for the current page only. Empty slots do not count, so a page without
    // instruments lights it.
    const int32_t first = GetCurrentPage() * SlotsPerPage;
    for (int32_t s = first; s < first + SlotsPerPage; ++s)
        if (const InstrumentSlot* slot = engine->rack.GetSlot(s);
            slot != nullptr && slot->state != SlotEmpty && !slot->auxSendsVisible)
            on = false;
    LightSwitch(bar->GetAuxSwitch(), on);
}

bool Multi::OnEvent(int32_t code, void* data)
{
    // Drag and drop are answered here and do not reach the base class; every other event goes
    // there first.
    switch (code) {
    case OV::UIA::EventDragOver:
        return OnDragOver(*static_cast<OV::UIA::DragEvent*>(data));
    case OV::UIA::EventDrop:
        return OnDrop(*static_cast<OV::UIA::DragEvent*>(data));
    default:
        break;
    }
    const bool handled = FormController::OnEvent(code, data);
    if (code != OV::UIA::EventTimerTick)
        return handled;
    Engine* engine = GetEngine();
    if (engine == nullptr)
        return handled;
    // This is -1 while nothing is edited; both tests below then look at the same address.
    const int32_t edited = engine->rack.editedAddress;
    // A script's load may have replaced the edited instrument, and the
    // views that skipped their turn while it held the load lock catch up;
    // the bit is left once the load has let the lock go.
    if (engine->TestFlagBit(edited, InstrumentChangedBit) ||
        engine->TestFlagBit(MultiScriptAddress, InstrumentChangedBit)) {
        const int16_t address = int16_t(edited);
        PostNotification(&address, true);
        // Posted without the rack itself, which the line above has already told about the edited
        // address.
        NotifyOccupiedSlots(false, false);
    } else if (engine->TestFlagBit(edited, SlotsChangedBit)) {
        NotifyOccupiedSlots(false, false);
    }
    return handled;
}

// Places the children by the size passed in, then gives the form its final size from storedSize_
// or, in compact mode, from the height of the current list.
void Multi::SetSize(OV::UIA::Size size)
{
    FormController::SetSize(size);
    // Loading the resource sizes the form before there is a rack to lay out.
    if (!realized_)
        return;
    const int32_t width = size.width, height = size.height;
    // The height taken up above the lists: 35 for the bar, or for a script editor 120 high, 120 +
    // 37 = 157.
    const int32_t h = ScriptEditorShown() ? ScriptEditorSize().height + ScriptEditorMargin : HeaderHeight;
    if (OV::VGX::Control* background = FindControl(BackgroundControl)) {
        const int32_t left = background->GetRect().left;
        background->SetRect({left, h, left + width - 10, height - 5});
    }
    // A form 600 high with the bar shown leaves 600 - 35 - 9 = 556. A form too low for any list
    // gives 0 rather than a negative height.
    const int32_t listHeight = std::max(0, height - h - 9);
    for (int32_t page = 0; page < PageCount; ++page) {
        InstListSubFormControl* control = GetListControl(page);
        if (control == nullptr)
            continue;
        const OV::UIA::Rect rect = control->GetRect();
        // The qualified call uses the base control's SetRect and bypasses any override. It only
        // moves the control, keeping its height; ApplySize then sets the size.
        control->Control::SetRect({rect.left, h + 2, rect.right, h + 2 + rect.Height()});
        control->ApplySize({width - 14, listHeight});
    }
    if (OV::VGX::Control* editor = FindControl(EditorControl)) {
        const OV::UIA::Rect rect = editor->GetRect();
        editor->Control::SetRect({rect.left, h + 2, rect.right, h + 2 + rect.Height()});
        if (InstEditHost* view = GetEditView())
            view->SetViewSize(width - 14, listHeight);
    }
    // Upward shift and narrowing for compact mode, both 0 otherwise. With an edit header 40 high
    // the shift is 34, so the lists start at 35 + 2 - 34 = 3.
    int32_t d = 0, e = 0;
    if (compactMode_) {
        const OV::VGX::Control* editHeader = FindControl(EditHeaderControl);
        d = (editHeader != nullptr ? editHeader->GetRect().Height() : 0) - 6;
        e = 15;
    }
    for (int32_t page = 0; page < PageCount; ++page) {
        InstListSubFormControl* control = GetListControl(page);
        InstList* list = control != nullptr ? control->GetTypedForm() : nullptr;
        if (list == nullptr)
            continue;
        // The mode and the rebuilt rows must be in place before GetRowsHeight is read below.
        // Outside compact mode this pass repeats the position and size set above.
        list->SetCompactMode(compactMode_);
        list->RebuildSlotViews(GetContext());
        const OV::UIA::Rect rect = control->GetRect();
        const int32_t top = h + 2 - d;
        control->Control::SetRect({rect.left, top, rect.right, top + rect.Height()});
        control->ApplySize({width - 14, compactMode_ ? list->GetRowsHeight() : listHeight});
    }
    // Taken from the current page alone and only after the rebuild; it determines the compact
    // height of the background and the form.
    int32_t contentHeight = 0;
    if (const InstList* list = GetList(GetCurrentPage()))
        contentHeight = list->GetRowsHeight();
    if (OV::VGX::Control* background = FindControl(BackgroundControl)) {
        const OV::UIA::Rect rect = background->GetRect();
        // Reckoned from the kept top and width, not the present rectangle, so repeated calls do
        // not add up the shift. Outside compact mode the bottom set earlier in this method stays.
        const int32_t top = backgroundTop_ - d;
        const int32_t bottom = compactMode_ ? top + contentHeight + 3 : rect.bottom;
        background->SetRect({rect.left, top, rect.left + backgroundWidth_ - e, bottom});
    }
    // Leaving compact mode has to bring back the header that belongs to the current mode;
    // SetEditMode does this and shows the right list or the editor.
    if (!compactMode_) {
        SetEditMode(editMode_);
    } else {
        ShowAndEnable(FindControl(HeaderControl), false);
        ShowAndEnable(FindControl(EditHeaderControl), false);
    }
    // A list with rows 300 high gives a compact form of 314.
    FormController::SetSize(compactMode_ ? OV::UIA::Size{storedSize_.width, contentHeight + 14} : storedSize_);
}

// Only records the mode and size; the new layout appears with the next SetSize, which also
// restores the headers when compact mode ends.
void Multi::SetCompactMode(int32_t width, int32_t height, bool compact)
{
    compactMode_ = compact;
    storedSize_ = {width, height};
    if (!compact)
        return;
    Engine* engine = GetEngine();
    // Turns to the page that holds the shown slot, by integer division, as compact mode hides the
    // header bar.
    if (engine != nullptr)
        engine->rackPage = engine->shownSlot / SlotsPerPage;
    ShowPage(GetCurrentPage());
}
