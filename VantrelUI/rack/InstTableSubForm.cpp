/*
 * Turns mouse and drop events on a scrolling grid of cells into program changes, swaps and loads
 * for the host's slot. Events arrive in frame coordinates and are moved into the content before
 * HitTest finds the cell. A press sets the pressed cell; from there either a release on the same
 * cell selects it, or a far enough move makes it the dragged cell, which the release swaps with
 * the cell beneath. The hover, drop and current cells feed Recolour, which must run after they
 * change. Realize has to come before Layout, since it finds the controls that Layout places.
 */
#include "VantrelUI/rack/InstTableSubForm.h"

#include "VantrelUI/forms/DropGuard.h"
#include "VantrelUI/forms/GuiContext.h"
#include "VantrelUI/forms/DragOverlay.h"
#include "VantrelUI/rack/RackSlotPanel.h"
#include "engine/core/Engine.h"
#include "engine/model/InstrumentRack.h"
#include "uia/src/windows/EventCodes.h"
#include "vgx/src/Detail/ControlEvents.h"
#include "vgx/src/Framework/FormManager.h"

#include <cstdlib>

namespace {

constexpr int32_t LeftButton = 1;
constexpr int32_t ReleaseAction = 2;
constexpr int32_t DoubleClickAction = 3;
constexpr int32_t ThumbPicture = 1;
constexpr int32_t TrackPicture = 2;
constexpr uint32_t PicturePanel = 3;
constexpr int32_t BarThickness = 14;
constexpr int32_t BarLayout = 0;
constexpr int32_t BarAlways = 2;
// While placing the rows the content must not hold them back.
constexpr OV::UIA::Size PlacingContent{10000, 10000};
// The drag label is shown above every form of the window under this id,
// which no form resource uses.
constexpr int32_t DragLabelId = -287;

OV::UIA::Rect Moved(const OV::UIA::Rect& rect, int32_t left, int32_t top)
{
    return {left, top, left + rect.Width(), top + rect.Height()};
}

} // namespace

InstTableSubForm::InstTableSubForm() { dragLabel_.SetId(DragLabelId); }

InstTableSubForm::~InstTableSubForm()
{
    // An unfinished drag still has the mouse capture and the shown label, and both refer to this
    // object, so they are given up while it still exists.
    if (dragCell_ >= 0)
        EndDrag();
}

OV::VGX::Form* InstTableSubFormControl::CreateForm()
{
    OV::VGX::Form* form = SubFormControl::CreateForm();
    if (auto* table = dynamic_cast<InstTableSubForm*>(form)) {
        table->hostControl = this;
        // The embedding fits the control to the form's frame: the frame
        // takes the control's size first, so the control keeps the place
        // its form gives it and the table scrolls inside it.
        table->ResizeTo({GetRect().Width(), GetRect().Height()});
    }
    return form;
}

void InstTableSubForm::Realize()
{
    if (realized_) {
        ScrollForm::Realize();
        return;
    }
    realized_ = true;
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
    // A control that is not found, or is of another type, leaves a null entry, so code that uses
    // these arrays tests for null.
    for (int32_t n = 0; n < ProgramCount; ++n)
        cells_[n] = dynamic_cast<OV::VGX::LabelControl*>(FindControl(CellIds[n]));
    for (int32_t r = 0; r < RowCount; ++r)
        rowLines_[r] = dynamic_cast<OV::VGX::LabelControl*>(FindControl(RowLineIds[r]));
    for (int32_t c = 0; c < ColumnCount - 1; ++c)
        columnLines_[c] = dynamic_cast<OV::VGX::LabelControl*>(FindControl(ColumnLineIds[c]));
    dragLabel_.SetFont(DragFont);
    dragLabel_.SetPanelMode(PicturePanel);
    dragLabel_.SetPicture(DragPicture);
}

OV::VGX::LabelControl* InstTableSubForm::GetCell(int32_t program) const
{
    return program >= 0 && program < ProgramCount ? cells_[program] : nullptr;
}

void InstTableSubForm::Layout()
{
    // The control's size is read again on each call, so the table follows a control that was
    // resized after the form was created.
    if (hostControl != nullptr)
        ResizeTo({hostControl->GetRect().Width(), hostControl->GetRect().Height()});
    SetSize(PlacingContent);
    if (rowLines_[0] == nullptr || rowLines_[1] == nullptr)
        return;
    // The distance between the first two row lines sets that of all rows. Lines at 20 and 38 give
    // a pitch of 18, which puts row 31 at 20 + 31 * 18 = 578. Row 1 lands where it already was, so
    // a repeated call measures the same pitch.
    const int32_t pitch = rowLines_[1]->GetRect().top - rowLines_[0]->GetRect().top;
    auto below = [pitch](OV::VGX::Control* control, const OV::VGX::Control* above) {
        if (control != nullptr && above != nullptr)
            control->SetRect(Moved(control->GetRect(), above->GetRect().left, above->GetRect().top + pitch));
    };
    // Rows go from the top down because each one is placed from the row above, which must already
    // be in its final place. Row 2, column 1 is program 2 * 4 + 1 = 9 and goes below program 5.
    for (int32_t r = 1; r < RowCount; ++r) {
        below(rowLines_[r], rowLines_[r - 1]);
        for (int32_t c = 0; c < ColumnCount; ++c)
            below(cells_[r * ColumnCount + c], cells_[(r - 1) * ColumnCount + c]);
    }
    const OV::VGX::LabelControl* last = cells_[ProgramCount - 1];
    for (OV::VGX::LabelControl* line : columnLines_) {
        if (line == nullptr || last == nullptr)
            continue;
        OV::UIA::Rect rect = line->GetRect();
        rect.bottom = last->GetRect().bottom + ColumnLineOverhang;
        line->SetRect(rect);
    }
    // The content ends where the first column line ends, so this is read after the loop has
    // stretched the lines.
    const int32_t height = columnLines_[0] != nullptr ? columnLines_[0]->GetRect().bottom : 0;
    SetSize({rowLines_[0]->GetRect().right, height});
}

Engine* InstTableSubForm::GetEngine() const { return host_ != nullptr ? host_->GetEngine() : nullptr; }

int32_t InstTableSubForm::Slot() const
{
    if (host_ == nullptr || host_->editAddress < 0 || host_->editAddress >= InstrumentRack::AddressLimit)
        return -1;
    // Addresses number the programs slot after slot, so the division drops the program within the
    // slot. With 128 programs to a slot, address 300 is slot 2, program 44.
    return host_->editAddress / InstrumentRack::ProgramCount;
}

int32_t InstTableSubForm::CurrentProgram() const
{
    Engine* engine = GetEngine();
    const int32_t slot = Slot();
    return engine != nullptr && slot >= 0 ? engine->GetActiveSlotProgram(slot) : -1;
}

void InstTableSubForm::NotifyHost()
{
    if (host_ != nullptr)
        host_->PostNotification(nullptr, true);
}

void InstTableSubForm::NotifyMulti()
{
    if (host_ != nullptr)
        host_->PostNotification(&MultiAddress, false);
}

// The drop target wins over the hovered cell, and that over the current program. The current
// program gets its own font only when it is neither of the other two. A current program of -1
// matches no cell.
void InstTableSubForm::Recolour()
{
    const int32_t current = CurrentProgram();
    for (int32_t n = 0; n < ProgramCount; ++n) {
        OV::VGX::LabelControl* cell = cells_[n];
        if (cell == nullptr)
            continue;
        int32_t picture = CellPicture;
        int32_t font = CellFont;
        if (n == dropCell_)
            picture = DropPicture;
        else if (n == hoverCell_)
            picture = n == current ? HoverCurrentPicture : HoverPicture;
        else if (n == current) {
            picture = CurrentPicture;
            font = CurrentFont;
        }
        cell->SetPicture(picture);
        cell->SetFont(font);
    }
}

int32_t InstTableSubForm::HitTest(int32_t x, int32_t y) const
{
    for (int32_t n = 0; n < ProgramCount; ++n) {
        if (cells_[n] == nullptr)
            continue;
        const OV::UIA::Rect r = cells_[n]->GetRect();
        // The right and bottom edges are exclusive. With a margin of 4, a cell from 10 to 50 is
        // hit for x from 6 to 53.
        if (x >= r.left - HitMargin && x < r.right + HitMargin && y >= r.top - HitMargin && y < r.bottom + HitMargin)
            return n;
    }
    return -1;
}

bool InstTableSubForm::OnEvent(int32_t code, void* data)
{
    switch (code) {
    case OV::UIA::EventMouseButton:
    case OV::UIA::EventMouseMove: {
        // A thumb the mouse holds keeps it until the release.
        if (IsMouseHeld())
            break;
        // The record's point is in the frame; the cells lie in the content.
        const auto& point = *static_cast<const OV::UIA::MouseMoveEvent*>(data);
        // The scroll position is the content's offset in the frame, negative once scrolled down:
        // at -100, a mouse y of 30 is content y 130.
        const OV::UIA::Point scroll = GetScrollView().GetScrollPosition();
        const int32_t x = point.x - scroll.x, y = point.y - scroll.y;
        if (code == OV::UIA::EventMouseButton) {
            if (OnButton(*static_cast<const OV::UIA::MouseButtonEvent*>(data), x, y))
                return true;
        } else if (OnMove(x, y)) {
            return true;
        }
        break;
    }
    // Only the highlights go. The pressed and dragged cells stay, so a drag survives the mouse
    // leaving the table.
    case OV::VGX::EventMouseLeft:
        dropCell_ = hoverCell_ = -1;
        Recolour();
        break;
    case OV::UIA::EventDragOver:
        if (OnDragOver(*static_cast<OV::UIA::DragEvent*>(data)))
            return true;
        break;
    case OV::UIA::EventDrop:
        // A drop ends here whether or not it was taken; the scroll form does not see it.
        return OnDrop(*static_cast<const OV::UIA::DragEvent*>(data));
    default:
        break;
    }
    return ScrollForm::OnEvent(code, data);
}

bool InstTableSubForm::OnButton(const OV::UIA::MouseButtonEvent& mouse, int32_t x, int32_t y)
{
    if (mouse.button != LeftButton)
        return false;
    if (mouse.action == DoubleClickAction) {
        const int32_t cell = HitTest(x, y);
        if (cell < 0)
            return false;
        Engine* engine = GetEngine();
        const int32_t address = Slot() * InstrumentRack::ProgramCount + cell;
        // Without a slot the address above is negative, and the slot test keeps it from reaching
        // the engine. A double click on an empty program opens nothing but is still taken.
        if (engine != nullptr && Slot() >= 0 && engine->HasInstrument(address)) {
            engine->rack.editedAddress = address;
            NotifyMulti();
        }
        return true;
    }
    // Any action other than a double click or a release counts as a press. It also selects the
    // host view, even when it misses the cells.
    if (mouse.action != ReleaseAction) {
        pressedCell_ = HitTest(x, y);
        pressPoint_ = {x, y};
        if (host_ != nullptr)
            host_->SetSelected(true);
        return pressedCell_ >= 0;
    }
    // EndDrag leaves dragCell_ as it is, because the swap below still needs the source cell; both
    // cells are cleared at the end.
    const bool dragged = dragCell_ >= 0;
    if (dragged)
        EndDrag();
    const int32_t released = HitTest(x, y);
    Engine* engine = GetEngine();
    const int32_t slot = Slot();
    if (engine != nullptr && slot >= 0) {
        // StartDrag clears pressedCell_, so a release that ends a drag cannot also count as a
        // click. A click on the program that is already current sends nothing.
        if (pressedCell_ >= 0 && released == pressedCell_ && released != CurrentProgram()) {
            engine->SetSlotProgram(slot, int16_t(released));
            NotifyHost();
        }
        // A cell dropped back on itself has nothing to swap with.
        if (dragged && released >= 0 && released != dragCell_) {
            engine->SwapSlotPrograms(slot, 1, dragCell_, released);
            NotifyHost();
        }
    }
    dragCell_ = pressedCell_ = -1;
    return false;
}

bool InstTableSubForm::OnMove(int32_t x, int32_t y)
{
    // The comparison is strict: with a threshold of 8, a move of 8 pixels is still a click and one
    // of 9 starts the drag.
    if (pressedCell_ >= 0 && dragCell_ < 0 &&
        (std::abs(x - pressPoint_.x) > DragThreshold || std::abs(y - pressPoint_.y) > DragThreshold))
        StartDrag();
    if (dragCell_ >= 0) {
        // The offset keeps the label under the mouse at the point where the cell was gripped. A
        // press at (30, 12) in a cell at (20, 10) gives (-10, -2), so a mouse at (130, 52) puts
        // the label at (120, 50).
        OV::UIA::Point at{x + dragOffset_.x, y + dragOffset_.y};
        PointToWindow(at);
        dragLabel_.SetRect(Moved(dragLabel_.GetRect(), at.x, at.y));
        // Above or below the rows shown, the table scrolls toward the
        // mouse by as far as it is outside.
        OV::VGX::ScrollView& view = GetScrollView();
        const OV::UIA::Rect visible = view.GetViewRect();
        const OV::UIA::Point scroll = view.GetScrollPosition();
        // The visible rectangle is compared in frame coordinates, so the scroll offset subtracted
        // in OnEvent is added back. The bottom edge is exclusive, hence the extra 1: with a bottom
        // of 200, a mouse at 203 scrolls by 4.
        const int32_t frameY = y + scroll.y;
        if (frameY < visible.top)
            view.SetScrollPosition(scroll.x, scroll.y + (visible.top - frameY));
        else if (frameY >= visible.bottom)
            view.SetScrollPosition(scroll.x, scroll.y - (frameY - visible.bottom + 1));
    }
    const int32_t hovered = HitTest(x, y);
    // An unchanged hover needs no new colours, but during a drag the move is still taken and kept
    // from the scroll form.
    if (hovered == hoverCell_)
        return dragCell_ >= 0;
    hoverCell_ = hovered;
    Recolour();
    return true;
}

// Called with a valid pressedCell_, which OnMove has tested. The offset is worked out before
// RectToWindow, while the rectangle and the press point are both in content coordinates. The label
// gets its rectangle after it is shown, so the cell's size is the one that stays.
void InstTableSubForm::StartDrag()
{
    OV::VGX::LabelControl* cell = cells_[pressedCell_];
    if (cell == nullptr)
        return;
    OV::UIA::Rect rect = cell->GetRect();
    dragOffset_ = {rect.left - pressPoint_.x, rect.top - pressPoint_.y};
    RectToWindow(rect);
    ShowDragLabel(*this, dragLabel_);
    dragLabel_.SetTextString(cell->GetText());
    dragLabel_.SetRect(rect);
    dragCell_ = pressedCell_;
    pressedCell_ = -1;
    if (OV::VGX::FormManager* host = GetHost())
        host->SetCaptureForm(this);
}

void InstTableSubForm::EndDrag()
{
    // The capture is released only if this form still holds it, so one that has passed to another
    // form is left alone.
    if (OV::VGX::FormManager* host = GetHost(); host != nullptr && host->GetCaptureForm() == this)
        host->ReleaseCaptureForm();
    HideDragLabel(*this, dragLabel_);
}

bool InstTableSubForm::OnDragOver(OV::UIA::DragEvent& drag)
{
    const OV::UIA::Point scroll = GetScrollView().GetScrollPosition();
    const int32_t cell = HitTest(drag.x - scroll.x, drag.y - scroll.y);
    const bool changed = cell != dropCell_;
    // Set before the question is asked, because HandleDrop refuses when there is no drop cell.
    // Asked with false, it only reports whether the data could be loaded.
    dropCell_ = cell;
    if (cell >= 0 && HandleDrop(drag, false)) {
        Recolour();
        drag.accepting = this;
        return true;
    }
    dropCell_ = -1;
    if (changed)
        Recolour();
    return false;
}

bool InstTableSubForm::OnDrop(const OV::UIA::DragEvent& drag)
{
    // The guard lives until the function returns, so it spans the whole load, including any
    // question put to the user.
    const DropGuard guard;
    if (dropCell_ < 0 || !guard.Holds())
        return false;
    const bool taken = HandleDrop(drag, true);
    // Cleared only after HandleDrop, which reads its target program from dropCell_.
    dropCell_ = -1;
    Recolour();
    SetDirtyFlag();
    return taken;
}
