/*
 * Keeps the controls of one rack page in step with the engine's slots and stacks them in display
 * order. RebuildSlotViews creates, replaces or deletes the row controls, then calls Layout, which
 * sizes and places them and sets the scrolling content's size. A row index fixes the slot and the
 * control ids, while the engine's reorder table alone decides where the row appears. The owner and
 * the page must be set before a rebuild, which otherwise returns without doing anything. The drag
 * fields, such as the gap and the hidden flag of a view, are shared state that Layout reads on
 * each pass.
 */
#include "VantrelUI/rack/InstList.h"

#include "VantrelUI/forms/FormController.h"
#include "VantrelUI/forms/GuiContext.h"
#include "VantrelUI/forms/DragOverlay.h"
#include "VantrelUI/rack/InstAuxLevelsModule.h"
#include "VantrelUI/rack/InstContainer.h"
#include "VantrelUI/rack/InstHeader.h"
#include "VantrelUI/rack/InstSmall.h"
#include "VantrelUI/forms/GuiContextOwner.h"
#include "VantrelUI/rack/Multi.h"
#include "VantrelUI/rack/PerfView.h"
#include "VantrelUI/rack/RackSlotPanel.h"
#include "engine/model/Instrument.h"
#include "engine/core/Engine.h"
#include "engine/model/InstrumentSlot.h"

#include <algorithm>

namespace {

constexpr uint32_t ListBackground = 0xFF000000;
constexpr int32_t ThumbPicture = 1;
constexpr int32_t TrackPicture = 2;
constexpr uint32_t PicturePanel = 3;
constexpr int32_t BarThickness = 15;
constexpr int32_t BarAlways = 2;
constexpr int32_t BarNever = 0;

} // namespace

RackSlotControl::RackSlotControl(int32_t formId, const char* className)
{
    SetFormId(formId);
    SetFormClassName(className);
}

// The composite instrument view is not a slot panel itself, so it stores the control in
// hostControl, where its header's visibility test finds it. Other views take it as their host
// directly.
OV::VGX::Form* RackSlotControl::CreateForm()
{
    OV::VGX::Form* form = SubFormControl::CreateForm();
    if (auto* inst = dynamic_cast<Inst*>(form))
        inst->hostControl = this;
    else if (auto* panel = dynamic_cast<RackSlotPanel*>(form))
        panel->host = this;
    return form;
}

RackSlotPanel* RackSlotControl::GetView() const
{
    if (const auto* inst = dynamic_cast<const Inst*>(GetForm()))
        return inst->GetHeader();
    return dynamic_cast<RackSlotPanel*>(GetForm());
}

// The address goes only to a view that already exists, so the form has to be created before this
// call. Slot 5 gives address 640.
void RackSlotControl::SetSlot(int32_t slot)
{
    slot_ = slot;
    if (RackSlotPanel* view = GetView())
        view->editAddress = slot * 128;
}

void RackSlotControl::Refresh()
{
    if (RackSlotPanel* view = GetView())
        view->Refresh();
}

// A bank view matches neither cast and is left unchanged.
void RackSlotControl::ApplySlotPicture(int32_t picture)
{
    if (auto* inst = dynamic_cast<Inst*>(GetForm()))
        inst->ApplySlotPicture(picture);
    else if (auto* small = dynamic_cast<InstSmall*>(GetForm()))
        small->ApplySlotPicture(picture);
}

void RackSlotControl::ApplyTableOpen(bool open)
{
    auto* view = dynamic_cast<InstContainer*>(GetForm());
    // IsCollapsed equal to !open means the view is already in the wanted state, so a rebuild that
    // changes nothing causes no resize.
    if (view == nullptr || view->IsCollapsed() == !open)
        return;
    const OV::UIA::Size size = view->SetCollapsed(!open);
    const OV::UIA::Rect rect = GetRect();
    if (rect.Width() != size.width || rect.Height() != size.height)
        SetRect({rect.left, rect.top, rect.left + size.width, rect.top + size.height});
}

// Asking for the size of a composite view also lays it out; for other views the arguments are
// ignored.
OV::UIA::Size RackSlotControl::GetViewSize(bool showPerformance, int32_t address, int32_t scriptSlot)
{
    if (auto* inst = dynamic_cast<Inst*>(GetForm()))
        return inst->Layout(showPerformance, address, scriptSlot);
    return {GetRect().Width(), GetRect().Height()};
}

InstList::InstList() { ghost_.SetId(GhostId); }

// Idle and Armed are negative, so 0 or more means a drag is running. The ghost is a member and
// dies with the list, so its label is hidden first.
InstList::~InstList()
{
    if (dragState_ >= 0)
        HideDragLabel(*this, ghost_);
}

// The qualified call uses Control's own SetRect, past any override in between, and the list gets
// its size from ResizeTo instead. Layout runs even when the size is unchanged.
void InstListSubFormControl::ApplySize(OV::UIA::Size size)
{
    const OV::UIA::Rect rect = GetRect();
    if (rect.Width() != size.width || rect.Height() != size.height)
        Control::SetRect({rect.left, rect.top, rect.left + size.width, rect.top + size.height});
    if (InstList* list = GetTypedForm()) {
        list->ResizeTo(size);
        list->Layout();
    }
}

void InstListSubFormControl::SetEnabled(bool enabled)
{
    SubFormCtrl<InstList>::SetEnabled(enabled);
    if (InstList* list = GetTypedForm())
        list->acceptingMessages = enabled;
}

void InstList::Realize()
{
    // Later calls go straight to the scroll form; running the rest again would add a second
    // insertion line under the same id.
    if (realized_) {
        ScrollForm::Realize();
        return;
    }
    realized_ = true;
    SetBackgroundColor(ListBackground);
    OV::VGX::ScrollView& view = GetScrollView();
    view.SetVerticalThumbMode(PicturePanel);
    view.SetVerticalThumbPicture(ThumbPicture);
    view.SetVerticalTrackMode(PicturePanel);
    view.SetVerticalTrackPicture(TrackPicture);
    view.SetBarThickness(BarThickness, false);
    view.SetVerticalBarMode(BarAlways);
    view.SetThumbMargin(0, 0);
    ScrollForm::Realize();
    ghost_.SetPanelMode(2);
    ghost_.SetPicture(GhostPicture);
    // No member points to the line; GetInsertionLine finds it by its id, which lies far above the
    // row ids 0 to 31.
    auto* line = new OV::VGX::LabelControl;
    line->SetId(InsertionLineId);
    line->SetLayer(6);
    line->SetPanelMode(1);
    line->SetPanelColor(InsertionLineColour);
    line->SetVisible(false);
    AddControl(line);
}

OV::VGX::LabelControl* InstList::GetInsertionLine() const
{
    return dynamic_cast<OV::VGX::LabelControl*>(FindControl(InsertionLineId));
}

Engine* InstList::GetEngine() const { return owner_ != nullptr ? owner_->GetEngine() : nullptr; }

// Only the flag and the bar change here. The rows follow at the next RebuildSlotViews.
void InstList::SetCompactMode(bool compact)
{
    compactMode_ = compact;
    GetScrollView().SetVerticalBarMode(compact ? BarNever : BarAlways);
}

// The table holds 16 entries per page, indexed by row: row 3 of page 2 reads entry 35. Without an
// engine or a valid page, rows keep their natural order.
int32_t InstList::DisplayPosition(int32_t row) const
{
    Engine* engine = GetEngine();
    if (engine == nullptr || page_ < 0 || page_ >= Multi::PageCount)
        return row;
    return engine->rack.reorderIdx[page_ * RowCount + row];
}

// Searches for the inverse of DisplayPosition; if two rows had the same position, the lower row
// would be returned.
int32_t InstList::RowAt(int32_t position) const
{
    for (int32_t r = 0; r < RowCount; ++r)
        if (DisplayPosition(r) == position)
            return r;
    return -1;
}

// The pointers are cleared together with the controls, because the rest of the list takes a
// non-null entry for a live control.
void InstList::RemoveRow(int32_t row)
{
    if (views_[row] != nullptr) {
        DeleteControl(row);
        views_[row] = nullptr;
    }
    if (auxRows_[row] != nullptr) {
        DeleteControl(row + AuxRowIdOffset);
        auxRows_[row] = nullptr;
    }
}

void InstList::RebuildSlotViews(GuiContext* context)
{
    Engine* engine = GetEngine();
    if (engine == nullptr || page_ < 0)
        return;
    if (context != nullptr)
        context->Lock();
    for (int32_t r = 0; r < RowCount; ++r) {
        const int32_t s = page_ * RowCount + r;
        InstrumentSlot* slot = engine->rack.GetSlot(s);
        int32_t state = slot != nullptr ? slot->state : SlotEmpty;
        // In compact mode the other slots are treated as empty, which removes their rows while the
        // engine's slots stay as they are.
        if (compactMode_ && s != engine->shownSlot)
            state = SlotEmpty;
        // A null slot was given the state SlotEmpty above, so past this test slot can be used
        // without a check.
        if (state == SlotEmpty) {
            RemoveRow(r);
            continue;
        }
        const bool bank = state == SlotMultiProgram;
        // A bank with its table open gets the full view even when the slot is marked small, since
        // only that view can unfold the table.
        const bool small = slot->smallRackUnit && !(bank && slot->tableOpen);
        RackSlotControl* view = views_[r];
        // A view is replaced only when its kind no longer fits. One that is kept is not refreshed
        // here.
        if (view == nullptr || view->IsBankView() != bank || view->IsSmallView() != small) {
            if (view != nullptr)
                DeleteControl(r);
            // The form id and the class name must be chosen together: IsBankView and IsSmallView
            // judge by the id, while the class name decides which form is made.
            const int32_t formId = bank ? (small ? BankSmallViewForm : BankViewForm)
                                        : (small ? InstSmallViewForm : InstViewForm);
            const char* className = bank ? (small ? "InstContainerSmall" : "InstContainer")
                                         : (small ? "InstSmall" : "Inst");
            view = new RackSlotControl(formId, className);
            view->SetId(r);
            AddControl(view);
            views_[r] = view;
            // The slot comes before the refresh, because a view without a valid address has
            // nothing to show; an instrument header returns early on a negative one.
            view->SetSlot(s);
            view->Refresh();
        }
        if (bank && !small)
            view->ApplyTableOpen(slot->tableOpen);
        if (slot->auxSendsVisible && auxRows_[r] == nullptr) {
            auto* aux = new InstAuxLevelsSubFormControl;
            // Aux rows use ids 16 to 31, clear of the views' 0 to 15: row 3 has its view at id 3
            // and its sends at 19.
            aux->SetId(r + AuxRowIdOffset);
            aux->SetFormId(AuxRowForm);
            aux->SetFormClassName("InstAuxLevelsModule");
            AddControl(aux);
            if (InstAuxLevelsModule* module = aux->GetTypedForm())
                module->slotIndex = s;
            auxRows_[r] = aux;
        } else if (!slot->auxSendsVisible && auxRows_[r] != nullptr) {
            DeleteControl(r + AuxRowIdOffset);
            auxRows_[r] = nullptr;
        }
    }
    if (context != nullptr)
        context->Unlock();
    // The lock is already released here; it covers the comparison with the slots, not the layout
    // or the pictures.
    Layout();
    GuiContextOwner* owner = context != nullptr ? context->GetOwner() : nullptr;
    // Kept views get their picture too, as it can change without a change of kind. Without an
    // owner the picture is -1, which means none.
    for (int32_t r = 0; r < RowCount; ++r)
        if (views_[r] != nullptr && !views_[r]->IsBankView())
            views_[r]->ApplySlotPicture(owner != nullptr ? owner->GetSlotWallpaperId(page_ * RowCount + r) : -1);
}

void InstList::Layout()
{
    // The position is saved now and set again after SetSize, so that a new content height does not
    // lose the user's place.
    const OV::UIA::Point scroll = GetScrollView().GetScrollPosition();
    const int32_t width = GetSize().width;
    OV::VGX::LabelControl* line = GetInsertionLine();
    if (line != nullptr) {
        // The line gives way while a row's gap is closing. It is three pixels high: position 100
        // covers 99 up to, but not including, 102.
        const bool shown = linePosition_ >= 0 && collapsingRow_ < 0;
        if (shown)
            line->SetRect({1, linePosition_ - 1, width - 1, linePosition_ + 2});
        line->SetVisible(shown);
    }
    for (int32_t r = 0; r < RowCount; ++r) {
        // The aux row follows its view, so both disappear together during a drag.
        const bool shown = views_[r] == nullptr || !views_[r]->hiddenWhileDragging;
        for (OV::VGX::Control* control : {static_cast<OV::VGX::Control*>(views_[r]),
                                          static_cast<OV::VGX::Control*>(auxRows_[r])}) {
            if (control == nullptr)
                continue;
            control->SetVisible(shown);
            control->SetEnabled(shown);
        }
    }
    int32_t y = 0, right = 0, placed = 0;
    for (int32_t p = 0; p < RowCount; ++p) {
        const int32_t r = RowAt(p);
        if (r < 0)
            continue;
        // The gap is added before the test for hidden views, because the collapsing row may be the
        // hidden one and its space must still shrink step by step.
        if (p == openingPosition_ || r == collapsingRow_)
            y += gap_;
        RackSlotControl* view = views_[r];
        if (view == nullptr || view->hiddenWhileDragging)
            continue;
        if (view->GetFormId() == InstViewForm) {
            const int32_t address = (page_ * RowCount + r) * 128;
            const Instrument* instrument = GetEngine() != nullptr ? GetEngine()->rack.GetInstrument(address) : nullptr;
            const int32_t script = instrument != nullptr ? instrument->performanceViewSlot : -1;
            // The view shows only while the header's switch has it on and a
            // script declares one.
            const bool shown = instrument != nullptr && instrument->performanceViewShown && script >= 0;
            // The size has to be settled before the row is placed, since the height read below
            // moves the following rows down.
            const OV::UIA::Size size = view->GetViewSize(shown, address, script);
            const OV::UIA::Rect now = view->GetRect();
            if (size.width != now.Width() || size.height != now.Height())
                view->SetRect({now.left, now.top, now.left + size.width, now.top + size.height});
        }
        const OV::UIA::Rect rect = view->GetRect();
        view->SetRect({rect.left, y, rect.right, y + rect.Height()});
        y += rect.Height();
        right = std::max(right, rect.right);
        ++placed;
        if (OV::VGX::SubFormControl* aux = auxRows_[r]) {
            const OV::UIA::Rect auxRect = aux->GetRect();
            aux->SetRect({auxRect.left, y, auxRect.right, y + auxRect.Height()});
            y += auxRect.Height();
        }
    }
    // The height is stored before the drop room is added: two views of 100 give 200 here and a
    // content height of 272. A view hidden by a drag is not counted as placed, so even a full page
    // then has the room.
    rowsHeight_ = y;
    if (placed < RowCount)
        y += DropRoom;
    ScrollForm::SetSize({right, y});
    GetScrollView().SetScrollPosition(scroll.x, scroll.y);
    SetDirtyFlag();
}

bool InstList::RowShown(int32_t row) const
{
    return views_[row] != nullptr && !views_[row]->hiddenWhileDragging;
}

OV::UIA::Rect InstList::RowRect(int32_t row) const
{
    OV::UIA::Rect rect{0, 0, 0, 0};
    if (views_[row] != nullptr)
        rect = views_[row]->GetRect();
    if (auxRows_[row] != nullptr) {
        const OV::UIA::Rect aux = auxRows_[row]->GetRect();
        // An empty view rectangle is replaced rather than joined, as its zeros would stretch the
        // result to the origin. A view from 0 to 100 with sends from 100 to 140 gives 0 to 140.
        rect = rect.Width() <= 0 || rect.Height() <= 0
                   ? aux
                   : OV::UIA::Rect{std::min(rect.left, aux.left), std::min(rect.top, aux.top),
                                   std::max(rect.right, aux.right), std::max(rect.bottom, aux.bottom)};
    }
    return rect;
}

bool InstList::HitTestRow(int32_t x, int32_t y, int32_t& row) const
{
    const OV::VGX::ScrollView& view = const_cast<InstList*>(this)->GetScrollView();
    const OV::UIA::Rect visible = view.GetViewRect();
    if (x < visible.left || x >= visible.right || y < visible.top || y >= visible.bottom)
        return false;
    const OV::UIA::Point scroll = view.GetScrollPosition();
    row = -1;
    for (int32_t r = 0; r < RowCount; ++r) {
        if (views_[r] == nullptr && auxRows_[r] == nullptr)
            continue;
        // The scroll position is added, so it is negative once scrolled down: at -50 a row at 120
        // to 220 is hit at 70 to 170. Right and bottom edges are excluded, so a point on the
        // border of two rows belongs to the lower one.
        OV::UIA::Rect rect = RowRect(r);
        // Content to frame, clipped to what shows.
        rect = {std::max(rect.left + scroll.x, visible.left), std::max(rect.top + scroll.y, visible.top),
                std::min(rect.right + scroll.x, visible.right), std::min(rect.bottom + scroll.y, visible.bottom)};
        if (x >= rect.left && x < rect.right && y >= rect.top && y < rect.bottom) {
            row = r;
            return true;
        }
    }
    return true;
}

// Position 16 is allowed and stands for the place after the last row. Only the engine's order
// changes here; the controls move when Layout next runs.
void InstList::MoveRow(int32_t row, int32_t position)
{
    Engine* engine = GetEngine();
    if (engine == nullptr || row < 0 || row >= RowCount || position < 0 || position > RowCount)
        return;
    engine->rack.MoveSlotInPage(page_, row, position);
}
