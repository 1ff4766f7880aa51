/*
 * Moves a window to the middle of an area, keeping its size.
 */
#include "uia/src/CenterWindow.h"

#include "uia/src/Window.h"

namespace OV::UIA {

Point CentredPosition(const Size& size, const Rect& area)
{
    // Each half is truncated separately: an area from 0 to 101 and a width of 51 give 50 - 25 =
    // 25.
    return {area.left + area.Width() / 2 - size.width / 2, area.top + area.Height() / 2 - size.height / 2};
}

void CenterWindowInRect(WindowBase& window, const Rect& area)
{
    if (window.GetPeer() == nullptr)
        return;
    Rect rect;
    window.GetRect(rect, false);
    Size size{rect.Width(), rect.Height()};
    Point at = CentredPosition(size, area);
    window.SetRect({at.x, at.y, at.x + size.width, at.y + size.height}, false);
    window.Invalidate();
}

} // namespace OV::UIA
