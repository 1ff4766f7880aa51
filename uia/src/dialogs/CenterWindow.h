#pragma once
// Placing a window in the middle of a rectangle, as dialogs and pop-up
// windows do over the editor or the screen.

#include "uia/src/graphics/Geometry.h"

namespace OV::UIA {

class WindowBase;

// Where a window of `size` stands with its middle on the middle of `area`.
// Halves round toward zero; a window larger than the area starts left of
// or above it (nothing is clamped).
Point CentredPosition(const Size& size, const Rect& area);

// Moves the window, frame included, to the middle of `area` (screen
// coordinates), keeping its size. Nothing happens without a native window.
// A maximized or minimized window stays where it is: only the rectangle it
// returns to when restored is moved, and its front is told of a resize
// (1000003, not maximized) as with any restored rectangle set.
void CenterWindowInRect(WindowBase& window, const Rect& area);

} // namespace OV::UIA
