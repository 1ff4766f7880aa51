#include "uia/src/windows/StandardCursors.h"

namespace OV::UIA {

namespace {

// Tokens 1 to 12 by shape; no connection hands out ids this small.
constexpr CursorHandle FirstToken = 1;
constexpr CursorHandle LastToken = FirstToken + CursorHandle(window::PointerShape::Wait);

} // namespace

CursorHandle GetStandardCursor(window::PointerShape shape) { return FirstToken + CursorHandle(shape); }

window::CursorId NativeCursor(window::Connection& connection, CursorHandle cursor)
{
    if (cursor >= FirstToken && cursor <= LastToken)
        return connection.StandardCursor(window::PointerShape(cursor - FirstToken));
    return cursor;
}

} // namespace OV::UIA
