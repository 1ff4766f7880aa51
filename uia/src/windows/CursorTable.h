#pragma once
// The cursors the program names by kind (1 to 11, see CursorScope): the
// system's standard cursors and the module's own three, "CURSOR" records
// 500 to 502 of the module, each a hot spot (x, y, 16 bits each) and a TGA
// picture. A process-wide cursor of a kind comes from the table; a
// widget's cursor of a kind is the standard one, except for the module's
// first two (kind 10 shows the system's hand over a widget).

#include "uia/src/windows/EventCodes.h"

#include <cstdint>

namespace OV::UIA {

constexpr int32_t FirstModuleCursor = 500;
constexpr int32_t CursorKindCount = 12;

// Reads the module's cursor records; one that is missing or unreadable
// leaves its kind without a cursor. From then on cursor scopes without a
// widget show their kind in every window of the layer, and the arrow gives
// each window its own cursor back.
void LoadCursorTable();
// Lets go of the module's cursors and the native cursors made of them;
// scopes show nothing any more.
void ReleaseCursorTable();
// 0 for a kind outside 1 to 11 and for a module cursor not loaded or that
// no window system can show. The module's cursors are made on the open
// connection at their first use.
CursorHandle GetTableCursor(int32_t kind);
CursorHandle GetWidgetCursor(int32_t kind);

} // namespace OV::UIA
