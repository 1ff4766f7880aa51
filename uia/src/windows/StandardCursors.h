#pragma once
// The system's standard cursors as the layer hands them out. The layer
// starts without a display, so a standard cursor's handle is a fixed
// token; the native connection makes the real cursor when a window first
// shows it.

#include "platform/window/Connection.h"
#include "uia/src/windows/EventCodes.h"

namespace OV::UIA {

// The handle of a standard cursor.
CursorHandle GetStandardCursor(window::PointerShape shape);
// What the connection shows for a handle: the standard cursor a token
// stands for, or the handle itself (a cursor the connection made).
window::CursorId NativeCursor(window::Connection& connection, CursorHandle cursor);

} // namespace OV::UIA
