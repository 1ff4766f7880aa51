#pragma once
// The layer's own drag and drop between its windows: one drag at a time
// for the whole process, fed by the mouse events of the layer's windows. A
// drag carries a format number and a data pointer; the window under the
// mouse is asked with 1300 whether it takes the drag, the accepting target
// gets 1301 at the release, and everyone involved hears 1304 when the drag
// is over. Files other programs drop arrive as a drag of format 0x8000
// that starts and ends at the drop.

#include "uia/src/windows/EventCodes.h"

#include <cstdint>

namespace OV::UIA {

class EventTarget;
class WindowBase;

// The format of files dropped by other programs; never handed out.
constexpr DragFormat ShellFileFormat = 0x8000;

// A new format: the n-th registration answers bit n - 1, so that a set of
// formats fits a mask. Only 15 fit below the files' format; later
// registrations answer 0, a format nobody takes.
DragFormat RegisterDragFormat();
// Whether any format was registered: only then are files other programs
// drop taken.
bool HasDragFormats();

// The base of drag data that a drag may own: deleted through it when the
// drag ends.
class DragData {
public:
    virtual ~DragData() = default;
};

struct DragInfo {
    // 0: passive (no cursor, no mouse tracking); 1: tracked without the
    // mouse captured; 2 and 3: tracked with the mouse captured by the source
    // window. In mode 1 a drag started while a button is held stays with
    // the pressed window until the release: X grabs the pointer for it
    // implicitly, so the moves go to that window and other windows of ours
    // get no 1300 during such a drag (the drop at the release is also the
    // pressed window's). Modes 2 and 3 reach every window of ours.
    int32_t mode = 0;
    DragFormat format = 0;
    WindowBase* source = nullptr;
    // Asked for the data right before the drop (1302) and told the end.
    EventTarget* provider = nullptr;
    int32_t startX = 0;
    int32_t startY = 0;
    // Its meaning belongs to the format.
    void* data = nullptr;
    // The data is a DragData that the drag deletes when it ends.
    bool ownsData = false;
    // 0: the standard hand (modes 1 to 3) and no-entry cursors.
    CursorHandle acceptCursor = 0;
    CursorHandle refuseCursor = 0;
};

// Starts a drag; a drag still running is ended first.
void StartDrag(const DragInfo& info);
// Ends the drag: the source lets the mouse go (modes 2 and 3), the normal
// cursors come back and owned data is deleted. Nothing without a drag.
void EndDrag();
bool IsDragActive();
// Whether the drop of the running drag was delivered.
bool IsDropDelivered();
// Whether a target took the running drag at its last position.
bool IsDragAccepted();
// Where the running drag's pointer was seen last, in the coordinates of
// the window that saw it move (the start point before any move): what a
// source that shows an image of the dragged thing follows, since the moves
// of a drag reach the targets and not the source. False without a drag.
bool GetDragPosition(int32_t& x, int32_t& y);

// The filter the event dispatch runs first for each mouse event (1000 to
// 1099) of a window while a drag runs; true when it took the event.
bool TrackDragMouse(WindowBase* window, int32_t code, void* data);
// The steps of that filter.
bool UpdateDragTarget(WindowBase* window, const MouseMoveEvent& move);
void DropOnTarget(WindowBase* window);
void NotifyDragEnd(WindowBase* window);
// The window shows the cursor (its normal one for 0); the window that last
// showed a drag cursor gets its normal one back.
void SetDragCursor(WindowBase* window, CursorHandle cursor);

// The routing of a window's event while a drag runs: mouse events through
// the filter, Esc ends the drag, other key and command events are
// swallowed until the drop was delivered. True when the event was taken;
// `handled` then holds the answer.
bool RouteDuringDrag(WindowBase* window, int32_t code, void* data, bool& handled);

// A target that goes away (a window front, or content that took the drag
// or provides its data) is forgotten by the drag.
void ForgetDragTarget(EventTarget* target);

// The layer's start-up: no drag runs and no format is registered; the
// standard cursors are fixed handles the connection resolves when shown.
bool SetUpDragState();
// The layer's shut-down: a running drag ends and the registered formats
// are forgotten.
void ReleaseDragState();

} // namespace OV::UIA
