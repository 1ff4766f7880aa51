#include "uia/src/dialogs/CenterWindow.h"

#include "uia/src/windows/Window.h"
#include "uia/src/windows/WindowPeer.h"

namespace OV::UIA {

Point CentredPosition(const Size& size, const Rect& area)
{
    return {area.left + area.Width() / 2 - size.width / 2, area.top + area.Height() / 2 - size.height / 2};
}

void CenterWindowInRect(WindowBase& window, const Rect& area)
{
    WindowPeer* peer = window.GetPeer();
    if (peer == nullptr)
        return;
    // A window that is not normal keeps its state: the rectangle it returns
    // to is the one to centre, with its own size.
    Rect rect;
    if (peer->IsNormal())
        window.GetRect(rect, false);
    else
        peer->GetRestoredRect(rect, false);
    Size size{rect.Width(), rect.Height()};
    Point at = CentredPosition(size, area);
    window.SetRect({at.x, at.y, at.x + size.width, at.y + size.height}, false);
    window.Invalidate();
}

} // namespace OV::UIA
