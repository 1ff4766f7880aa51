/*
 * Runs the one drag of the process, whose whole state lives in `drag`. RouteDuringDrag sees a
 * window's events first and hands mouse events to TrackDragMouse: a move asks the window whether
 * it takes the drag, and a release runs the drop, the end notices and EndDrag, in that order. The
 * record carries the last position and the accepting target from one move to the release. Targets
 * are held as plain pointers, so one that goes away must be passed to ForgetDragTarget.
 */
#include "uia/src/windows/DragDrop.h"

#include "uia/src/windows/EventTarget.h"
#include "uia/src/windows/KeyCodes.h"
#include "uia/src/windows/StandardCursors.h"
#include "uia/src/windows/Window.h"

namespace OV::UIA {

namespace {

constexpr int MaxRegisteredFormats = 15;

struct DragState {
    bool active = false;
    bool dropped = false;
    DragInfo info;
    DragEvent record{};
    // The window whose cursor the drag changed last.
    WindowBase* cursorWindow = nullptr;
};

DragState drag;
DragFormat registeredFormats = 0;
int registrations = 0;

bool HasPeer(const WindowBase* window) { return window != nullptr && window->GetPeer() != nullptr; }

bool Tracked() { return drag.info.mode != 0; }
bool Captures() { return drag.info.mode == 2 || drag.info.mode == 3; }

// Built afresh for each receiver of the end notice, so that what one handler writes into it does
// not reach the next.
DragNotice Notice() { return {drag.record.format, drag.record.data, 0}; }

} // namespace

DragFormat RegisterDragFormat()
{
    if (registrations >= MaxRegisteredFormats)
        return 0;
    // The third registration answers 4, the fifteenth 0x4000, just below the files' format.
    DragFormat format = DragFormat(1) << registrations++;
    registeredFormats |= format;
    return format;
}

bool HasDragFormats() { return registeredFormats != 0; }

bool IsDragActive() { return drag.active; }
bool IsDropDelivered() { return drag.dropped; }
bool IsDragAccepted() { return drag.active && drag.record.accepting != nullptr; }

bool GetDragPosition(int32_t& x, int32_t& y)
{
    if (!drag.active)
        return false;
    x = drag.record.x;
    y = drag.record.y;
    return true;
}

void StartDrag(const DragInfo& info)
{
    // The running drag's cursor, capture and owned data are its own.
    EndDrag();
    drag.info = info;
    drag.active = true;
    drag.dropped = false;
    if (drag.info.acceptCursor == 0 && Tracked())
        drag.info.acceptCursor = GetStandardCursor(window::PointerShape::Hand);
    if (drag.info.refuseCursor == 0)
        drag.info.refuseCursor = GetStandardCursor(window::PointerShape::NoEntry);
    // Starts with the start point and no accepting target, so a release before any move drops
    // nothing.
    drag.record = DragEvent{info.format, info.data, 0, info.startX, info.startY, nullptr, 0};
    drag.cursorWindow = nullptr;
    if (Tracked() && info.source != nullptr) {
        info.source->SetCursor(drag.info.acceptCursor);
        if (info.mode != 1)
            info.source->CaptureMouse();
    }
}

void EndDrag()
{
    if (!drag.active)
        return;
    WindowBase* source = drag.info.source;
    if (Captures() && HasPeer(source))
        source->ReleaseMouse();
    // Cleared before the cursor is reset and the data deleted, so that an EndDrag called from
    // there returns at once.
    drag.active = false;
    drag.dropped = false;
    SetDragCursor(source, 0);
    // Taken out of the state first: a destructor that starts or ends a
    // drag finds nothing left to delete.
    void* owned = drag.info.ownsData ? drag.info.data : nullptr;
    drag.info.data = nullptr;
    drag.info.ownsData = false;
    drag.record.data = nullptr;
    delete static_cast<DragData*>(owned);
}

bool TrackDragMouse(WindowBase* window, int32_t code, void* data)
{
    if (window == nullptr || !drag.active || !Tracked())
        return false;
    // With the mouse captured only the source's events drive the drag; those of other windows are
    // declined.
    if (Captures() && window != drag.info.source)
        return false;
    if (code == EventMouseButton) {
        const auto* button = static_cast<const MouseButtonEvent*>(data);
        if (button != nullptr && button->action == 2) {
            // The order matters: the target gets the data first, then everyone hears of the end,
            // and only EndDrag deletes owned data, so the handlers can still read it. Other button
            // events are taken without effect.
            DropOnTarget(window);
            NotifyDragEnd(window);
            EndDrag();
        }
        return true;
    }
    if (code == EventMouseMove && data != nullptr)
        return UpdateDragTarget(window, *static_cast<const MouseMoveEvent*>(data));
    return false;
}

bool UpdateDragTarget(WindowBase* window, const MouseMoveEvent& move)
{
    if (!HasPeer(window))
        return false;
    // A move with no button held means the release was not seen here; the drag ends without a drop
    // or end notice.
    if (drag.info.mode == 1 && GetMouseButtons() == 0) {
        EndDrag();
        return true;
    }
    EventTarget* previous = drag.record.accepting;
    drag.record.x = move.x;
    drag.record.y = move.y;
    // Acceptance lasts for one move only: the target must claim the drag again each time it is
    // asked.
    drag.record.accepting = nullptr;
    drag.record.cursor = 0;
    bool handled = window->HandleEvent(EventDragOver, &drag.record);
    // Told only when acceptance really changed: going from A to B or to nobody notifies A, staying
    // on A does not.
    if (previous != nullptr && previous != drag.record.accepting) {
        DragNotice left = Notice();
        previous->HandleEvent(EventDragLeft, &left);
    }
    // A refusal shows the refuse cursor; an accepting target's own cursor wins over the drag's
    // accept cursor.
    CursorHandle cursor = drag.info.refuseCursor;
    if (drag.record.accepting != nullptr)
        cursor = drag.record.cursor != 0 ? drag.record.cursor : drag.info.acceptCursor;
    SetDragCursor(window, cursor);
    return handled;
}

void DropOnTarget(WindowBase* window)
{
    if (!HasPeer(window) || drag.record.accepting == nullptr)
        return;
    // The provider may replace the data for the drop. Only the record changes; the data in `info`,
    // which EndDrag deletes if owned, stays the same.
    if (drag.info.provider != nullptr) {
        DragNotice query = Notice();
        drag.info.provider->HandleEvent(EventDropQuery, &query);
        drag.record.data = query.data;
        drag.record.flag = query.flag;
    }
    SetDragCursor(window, GetStandardCursor(window::PointerShape::Wait));
    if (Captures() && HasPeer(drag.info.source))
        drag.info.source->ReleaseMouse();
    // Set before the target's handler runs: from here on RouteDuringDrag lets key and command
    // events other than Esc through.
    drag.dropped = true;
    // The target gets a copy, so its changes do not reach the record from which the end notices
    // are built.
    DragEvent drop = drag.record;
    drop.cursor = 0;
    drag.record.accepting->HandleEvent(EventDrop, &drop);
}

void NotifyDragEnd(WindowBase* window)
{
    if (!HasPeer(window))
        return;
    DragNotice finished = Notice();
    WindowBase* source = drag.info.source;
    EventTarget* provider = drag.info.provider;
    window->HandleEvent(EventDragFinished, &finished);
    // The comparisons make sure that one object in several roles, such as a source that is also
    // the provider, hears of the end once.
    if (source != nullptr && source != window) {
        finished = Notice();
        source->HandleEvent(EventDragFinished, &finished);
    }
    if (provider != nullptr && provider != window && provider != source) {
        finished = Notice();
        provider->HandleEvent(EventDragFinished, &finished);
    }
}

void SetDragCursor(WindowBase* window, CursorHandle cursor)
{
    WindowBase* previous = drag.cursorWindow;
    // The source is not remembered here because EndDrag resets its cursor itself. A null window
    // still gives the previous one its cursor back.
    if (window != drag.info.source)
        drag.cursorWindow = window;
    if (previous != nullptr && previous != window && HasPeer(previous))
        previous->ResetCursor();
    if (window == nullptr)
        return;
    if (cursor != 0)
        window->SetCursor(cursor);
    else
        window->ResetCursor();
}

bool RouteDuringDrag(WindowBase* window, int32_t code, void* data, bool& handled)
{
    if (!drag.active)
        return false;
    if (code >= FirstMouseEvent && code <= LastMouseEvent) {
        handled = TrackDragMouse(window, code, data);
        return handled;
    }
    // Only the low 16 bits of the key code are compared; the upper half is ignored.
    if (code == EventKeyDown && data != nullptr && (static_cast<const KeyEvent*>(data)->keyCode & 0xFFFF) == 1) {
        EndDrag();
        handled = true;
        return true;
    }
    if (code >= FirstKeyEvent && code <= LastCommandEvent && !drag.dropped) {
        handled = true;
        return true;
    }
    return false;
}

// Each role is cleared separately, since one target can hold several. The drag itself goes on.
void ForgetDragTarget(EventTarget* target)
{
    if (drag.cursorWindow == target)
        drag.cursorWindow = nullptr;
    if (drag.info.source == target)
        drag.info.source = nullptr;
    if (drag.info.provider == target)
        drag.info.provider = nullptr;
    if (drag.record.accepting == target)
        drag.record.accepting = nullptr;
}

bool SetUpDragState()
{
    ReleaseDragState();
    return true;
}

void ReleaseDragState()
{
    // Ended before the state is overwritten; otherwise the capture, the changed cursors and owned
    // data would never be let go.
    EndDrag();
    drag = DragState{};
    registeredFormats = 0;
    registrations = 0;
}

} // namespace OV::UIA
