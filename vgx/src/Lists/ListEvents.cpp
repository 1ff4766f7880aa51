// The list under the mouse and in drag and drop: hit tests, presses and
// releases that select, activate, sort, start a column resize or a rubber
// band, moves that drive them or start a drag, drops and auto-scroll, and
// the cursors.
#include "vgx/src/Lists/ListControl.h"
#include "vgx/src/Detail/RecordFields.h"
#include "vgx/src/Detail/ControlEvents.h"
#include "vgx/src/Framework/DeletionWatch.h"

#include <algorithm>

namespace OV::VGX {

namespace {

// A drag pointer this close to an edge of the rows scrolls the list.
constexpr int32_t AutoScrollZone = 16;
// Larger than AutoScrollZone, so a step taken inside the zone is never 0 and keeps its sign: 20
// down to 5 at the top edge, -19 to -5 at the bottom.
constexpr int32_t AutoScrollBase = 20;

bool Inside(const OV::UIA::Rect& rect, int32_t x, int32_t y)
{
    return x >= rect.left && x < rect.right && y >= rect.top && y < rect.bottom;
}

} // namespace

// A column's share of the header includes the gap after it. With widths 50, -1 and 30, a gap of 4
// and no scrolling, column 0 takes 0 to 53 and column 2 takes 54 to 87: a negative width takes no
// room, not even its gap. A width of 0 still takes its gap.
int32_t ListControl::HeaderColumnAt(int32_t x, int32_t y)
{
    const OV::UIA::Rect& view = GetViewRect();
    int64_t rowHeight = GetLineStep();
    if (!IsHeaderShown() || y < view.top || y >= view.bottom || y >= view.top + rowHeight)
        return -1;
    int64_t left = int64_t(view.left) + GetScrollOffset().x;
    for (int32_t c = 0; c < ListColumnCount; ++c) {
        if (columns[c].width < 0)
            continue;
        int64_t next = left + columns[c].width + columnGap;
        if (x >= left && x < next)
            return c;
        left = next;
    }
    return -1;
}

// The zone runs from the last pixel of a column through the gap to the first pixel of what
// follows: width 50 and gap 4 give 49 to 54. Where zones overlap the left column wins. Whether the
// header is shown is not checked here; the callers do that.
int32_t ListControl::ResizeZoneAt(int32_t x, int32_t y)
{
    const OV::UIA::Rect& view = GetViewRect();
    if (y < view.top || y >= int64_t(view.top) + GetLineStep())
        return -1;
    int64_t left = int64_t(view.left) + GetScrollOffset().x;
    for (int32_t c = 0; c < ListColumnCount; ++c) {
        if (columns[c].width < 0)
            continue;
        int64_t edge = left + columns[c].width;
        if (edge - 1 <= x && x < edge + columnGap + 1)
            return c;
        left = edge + columnGap;
    }
    return -1;
}

// The header is tried first, so a header hit has a column but no row. Below it, row and column are
// set together or not at all: a point in the gap between two columns hits no row.
ListHit ListControl::HitTest(int32_t x, int32_t y)
{
    ListHit hit;
    if (!Inside(GetViewRect(), x, y))
        return hit;
    hit.column = HeaderColumnAt(x, y);
    if (hit.column >= 0) {
        hit.onHeader = true;
        return hit;
    }
    int64_t rowHeight = GetLineStep();
    int64_t left = int64_t(GetViewRect().left) + GetScrollOffset().x;
    int64_t top = int64_t(GetRowsArea().top) + GetScrollOffset().y;
    // Points above the first row must go before the division, which rounds toward zero: 5 pixels
    // above it with a height of 20 would otherwise give row 0. A height of 0 would divide by zero.
    if (rowHeight <= 0 || y < top || x < left || x >= left + GetColumnsWidth())
        return hit;
    int64_t row = (int64_t(y) - top) / rowHeight;
    if (row >= int64_t(rows.size()))
        return hit;
    if (columns[0].width > 0)
        hit.onIcon = x < left + GetIconIndent();
    for (int32_t c = 0; c < ListColumnCount; ++c) {
        if (columns[c].width < 0)
            continue;
        if (columns[c].width > 0 && x >= left && x < left + columns[c].width) {
            hit.column = c;
            hit.row = int32_t(row);
            return hit;
        }
        left += int64_t(columns[c].width) + columnGap;
    }
    return hit;
}

bool ListControl::OnEvent(int32_t code, void* data)
{
    // A lost capture ends a band or resize before anything else sees the event; with neither
    // running, the event goes on down the usual path.
    if (code == EventCaptureCancelled && EndMouseOperation())
        return true;
    // The editor and the base class can both run listeners that delete the list, so the watch is
    // asked after each, even when the event came back unhandled.
    DeletionWatch watch(watchable_);
    if (CheckEditor(code, data) || watch.Deleted())
        return true;
    if (ScrollControl::OnEvent(code, data) || watch.Deleted())
        return true;
    switch (code) {
    case OV::UIA::EventMouseButton: return OnButton(*static_cast<OV::UIA::MouseButtonEvent*>(data));
    case OV::UIA::EventMouseMove: return OnMove(*static_cast<OV::UIA::MouseMoveEvent*>(data));
    case EventMouseLeft:
        dragArmed = false;
        if (dropMarkerRow != -1) {
            dropMarkerRow = -1;
            Invalidate(0);
        }
        autoScrollStep = 0;
        return false;
    case OV::UIA::EventTimerTick: return OnTick();
    case OV::UIA::EventDragOver: return OnDragOver(*static_cast<OV::UIA::DragEvent*>(data));
    case OV::UIA::EventDrop:
        Notify(ListMessageDrop, code, data, dropMarkerRow, -1, false, false);
        return true;
    case OV::UIA::EventDropQuery:
        if (!acceptDrops)
            return false;
        Notify(ListMessageDropQuery, code, data, dragOverRow, -1, false, false);
        return true;
    case OV::UIA::EventDragFinished:
        if (dropMarkerRow != -1) {
            dropMarkerRow = dragOverRow = -1;
            Invalidate(0);
        }
        autoScrollStep = 0;
        return true;
    default: return false;
    }
}

// Returns true only when a band or a column resize was running. An armed drag is dropped in either
// case.
bool ListControl::EndMouseOperation()
{
    dragArmed = false;
    if (!bandActive && resizedColumn < 0)
        return false;
    // Cleared before the capture is released, so that a cancel event arriving during the release
    // finds nothing left to end.
    bandActive = false;
    resizedColumn = -1;
    ReleaseMouse();
    Invalidate(0);
    return true;
}

bool ListControl::OnButton(OV::UIA::MouseButtonEvent& mouse)
{
    ListHit hit = HitTest(mouse.x, mouse.y);
    // Listeners hear of the button before the list acts on it, whichever button it is, but not
    // while a band or resize runs. A false answer from Notify means the list is gone, and no
    // member may be touched.
    if (resizedColumn < 0 && !bandActive &&
        !Notify(ListMessageMouseButton, OV::UIA::EventMouseButton, &mouse, hit.row, hit.column, hit.onHeader,
                hit.onIcon))
        return true;
    if (mouse.button != 1)
        return false;
    if (mouse.action == 2) {
        // A drag waits for a move with the button held: once let go, a move
        // starts none.
        dragArmed = false;
        if (bandActive || resizedColumn >= 0) {
            EndMouseOperation();
            return true;
        }
        bool modified = (mouse.modifiers & (OV::UIA::ModifierShift | OV::UIA::ModifierCtrl)) != 0;
        const ListRow* row = GetRow(hit.row);
        // Pressing one of several selected rows leaves the others selected, so that a drag can
        // start with the whole group. Letting go without shift or ctrl narrows the selection to
        // that row.
        if (row != nullptr && !modified && (row->selected || selectionMode == 0)) {
            DeletionWatch watch(watchable_);
            for (size_t i = 0; i < rows.size() && !watch.Deleted(); ++i)
                if (int32_t(i) != hit.row && rows[i]->selected)
                    SetRowSelected(int32_t(i), false, true, hit.onIcon);
        }
        return true;
    }
    return OnPress(mouse, hit);
}

// Shift and ctrl count only in selection mode 2. The first press on a selectable row selects it; a
// further press on the selected row activates it, or arms a drag when the list is a drag source.
bool ListControl::OnPress(OV::UIA::MouseButtonEvent& mouse, const ListHit& hit)
{
    bool multiple = selectionMode == 2;
    bool shift = multiple && (mouse.modifiers & OV::UIA::ModifierShift) != 0;
    bool ctrl = multiple && (mouse.modifiers & OV::UIA::ModifierCtrl) != 0;
    DeletionWatch watch(watchable_);
    if (hit.onHeader) {
        int32_t zone = ResizeZoneAt(mouse.x, mouse.y);
        if (zone >= 0) {
            resizedColumn = zone;
            // Width and pointer are kept from the press: OnMove works from the whole distance
            // travelled, so holding the width at its minimum loses no movement.
            resizeStartWidth = columns[zone].width;
            resizeStart = {mouse.x, mouse.y};
            CaptureMouse();
            return true;
        }
        if (sortOnHeaderClick && hit.column >= 0) {
            // Each click turns the order round. A direction of 0 stays 0, and Sort then leaves the
            // rows as they are, though the listeners are still told.
            columns[hit.column].sortDirection = -columns[hit.column].sortDirection;
            Sort(hit.column);
            if (!Notify(ListMessageSorted, OV::UIA::EventMouseButton, &mouse, -1, hit.column, true, hit.onIcon))
                return true;
            Invalidate(0);
            return true;
        }
    }
    const ListRow* row = hit.onHeader ? nullptr : GetRow(hit.row);
    if (row != nullptr) {
        bool selectable = selectionMode == 1 || selectionMode == 2;
        if (shift || ctrl || (!row->selected && selectable)) {
            if (!shift && !ctrl) {
                // In mode 2 SetRowSelected leaves other rows alone, so a plain press has to clear
                // them first.
                DeselectAll(true);
                if (!watch.Deleted())
                    SetRowSelected(hit.row, true, true, hit.onIcon);
                if (watch.Deleted())
                    return true;
                dragArmed = dragArmed || dragSource;
            }
            if (shift && !watch.Deleted()) {
                if (anchorRow < 0 || anchorRow >= int32_t(rows.size()))
                    anchorRow = hit.row;
                // The ends are fixed before the loop because SetRowSelected moves anchorRow to
                // each row it newly selects. With the anchor at 2 and a press on row 5, rows 2 to
                // 5 are selected.
                int32_t from = std::min(anchorRow, hit.row), to = std::max(anchorRow, hit.row);
                for (int32_t i = from; i <= to && !watch.Deleted(); ++i)
                    SetRowSelected(i, true, true, hit.onIcon);
            }
            if (ctrl && !watch.Deleted()) {
                // Looked up again: with shift held too, listeners have run since the first lookup
                // and may have removed rows.
                const ListRow* clicked = GetRow(hit.row);
                if (clicked != nullptr)
                    SetRowSelected(hit.row, clicked->selected == 0, true, hit.onIcon);
            }
        } else if (hit.onIcon) {
            dragArmed = dragArmed || dragSource;
        } else if (!dragSource || mouse.action == 3) {
            if (!Notify(ListMessageRowActivated, OV::UIA::EventMouseButton, &mouse, hit.row, hit.column, false,
                        false))
                return true;
            // A started edit returns before a drag can be armed. A failed start goes on, but only
            // after the watch is asked, since the field's listeners run inside StartEdit.
            if (hit.column >= 0 && columns[hit.column].editable == 1 && StartEdit(hit.row, hit.column))
                return true;
            if (watch.Deleted())
                return true;
            dragArmed = dragArmed || dragSource;
        } else {
            // On a drag source a press on a selected row may begin a drag, so activation and
            // editing wait for action 3.
            dragArmed = true;
        }
    } else if (multiple) {
        if (!shift) {
            // The rows are cleared silently and one message with row -1 stands for them all. With
            // shift held the selection is kept.
            DeselectAll(false);
            if (!Notify(ListMessageRowDeselected, OV::UIA::EventMouseButton, &mouse, -1, -1, false, hit.onIcon))
                return true;
        }
        if (!hit.onHeader) {
            bandActive = true;
            bandStart = bandCurrent = {mouse.x, mouse.y};
            CaptureMouse();
        }
    }
    if (watch.Deleted())
        return true;
    if (mouse.action == 3)
        dragArmed = false;
    Invalidate(0);
    return true;
}

bool ListControl::OnMove(OV::UIA::MouseMoveEvent& mouse)
{
    DeletionWatch watch(watchable_);
    bool handled = true;
    int32_t kind = ListCursorNone;
    if (bandActive) {
        bandCurrent = {mouse.x, mouse.y};
        // Without shift, rows the band no longer meets lose their selection, including those
        // selected before it began.
        SelectByBand((mouse.modifiers & OV::UIA::ModifierShift) != 0);
        if (watch.Deleted())
            return true;
        FollowPoint(mouse.x, mouse.y);
        Invalidate(0);
        kind = ListCursorCross;
    } else if (resizedColumn >= 0) {
        ListColumn& column = columns[resizedColumn];
        // Pressed at 200 with a width of 100 and moved to 170, the column gets 70, or 80 if that
        // is its minimum. The sum is 64-bit so that it cannot overflow before it is clamped.
        int64_t width = int64_t(mouse.x) - resizeStart.x + resizeStartWidth;
        column.width = ClampToInt32(std::max<int64_t>(width, column.minimumWidth));
        if (!Notify(ListMessageColumnResized, 0, nullptr, -1, resizedColumn, false, false))
            return true;
        // The content width changed: the offset is held to it again.
        OV::UIA::Point offset = GetScrollOffset();
        SetScrollOffset(offset.x, offset.y);
        Invalidate(0);
        kind = ListCursorResize;
    } else if (dragArmed) {
        // Disarmed before the listeners run, so one press starts at most one drag.
        dragArmed = false;
        if (!Notify(ListMessageDragStart, OV::UIA::EventMouseMove, &mouse, -1, -1, false, false))
            return true;
    } else {
        handled = false;
        if (IsHeaderShown() && Inside(GetViewRect(), mouse.x, mouse.y) &&
            mouse.y < int64_t(GetViewRect().top) + GetLineStep())
            kind = ResizeZoneAt(mouse.x, mouse.y) >= 0 ? ListCursorResize : ListCursorArrow;
    }
    ShowCursorKind(kind);
    return handled;
}

void ListControl::ShowCursorKind(int32_t kind)
{
    if (kind == cursorKind)
        return;
    cursorKind = kind;
    // The kinds in this range sit one above their index in cursors; kinds outside it go to
    // ResetCursor.
    if (kind >= ListCursorArrow && kind <= ListCursorCross)
        SetCursor(cursors[kind - 1]);
    else
        ResetCursor();
}

bool ListControl::OnDragOver(OV::UIA::DragEvent& drag)
{
    if (!acceptDrops)
        return false;
    // Set before the listeners are asked. If they refuse, it goes back to -1, which also takes the
    // marker away below.
    dragOverRow = HitTest(drag.x, drag.y).row;
    bool accepted = false;
    if (!Notify(ListMessageDragOver, OV::UIA::EventDragOver, &drag, dragOverRow, -1, false, false, &accepted))
        return true;
    if (accepted)
        drag.accepting = this;
    else
        dragOverRow = -1;
    autoScrollStep = 0;
    OV::UIA::Rect area = GetRowsArea();
    if (Inside(area, drag.x, drag.y)) {
        // Ten pixels below the top edge gives -10 + 20 = 10, and ten above the bottom gives 10 -
        // 20 = -10. In an area too short for two zones the bottom one, tested last, wins.
        if (drag.y - area.top < AutoScrollZone)
            autoScrollStep = area.top - drag.y + AutoScrollBase;
        if (area.bottom - drag.y < AutoScrollZone)
            autoScrollStep = area.bottom - drag.y - AutoScrollBase;
    }
    if (dragOverRow != dropMarkerRow) {
        dropMarkerRow = dragOverRow;
        Invalidate(0);
    }
    return true;
}

bool ListControl::OnTick()
{
    if (autoScrollStep != 0) {
        OV::UIA::Point offset = GetScrollOffset();
        // The offset is added to the position of the rows, so a positive step moves them down and
        // brings earlier rows into view. The step stays set between drag events, so scrolling goes
        // on while the pointer rests.
        ScrollTo(offset.x, ClampToInt32(int64_t(offset.y) + autoScrollStep));
        Invalidate(0);
    }
    return false;
}

} // namespace OV::VGX
