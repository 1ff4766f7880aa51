/*
 * Default window operations built on the few that a concrete peer supplies. Position, size and
 * restored rectangle all reduce to GetRect and SetRect, and a region is invalidated rectangle by
 * rectangle. Zooming asks the front window for a size through DispatchEvent, which offers every
 * event to the drag routing first, then to the front, then optionally to the application.
 */
#include "uia/src/windows/WindowPeer.h"

#include "gp/src/Screen/Region.h"
#include "uia/src/windows/Application.h"
#include "uia/src/windows/DragDrop.h"
#include "uia/src/windows/Window.h"

namespace OV::UIA {

void WindowPeer::Zoom()
{
    if (!IsNormal())
        return;
    ZoomSizeQuery query{};
    // An unanswered query leaves the size as it is.
    if (DispatchEvent(EventZoomSize, &query, false))
        SetSize({query.width, query.height}, true);
}

bool WindowPeer::IsAtZoomSize()
{
    if (!IsNormal())
        return false;
    ZoomSizeQuery query{};
    if (!DispatchEvent(EventZoomSize, &query, false))
        return true;
    Size size;
    GetSize(size, true);
    return size.width == query.width && size.height == query.height;
}

void WindowPeer::InvalidateRegion(const OV::GP::Region& region)
{
    if (region.IsEmpty())
        return;
    // One rectangle equals the region's bounds, so the list need not be walked.
    if (region.Count() <= 1) {
        InvalidateRect({region.Left(), region.Top(), region.Right(), region.Bottom()});
        return;
    }
    for (const OV::GP::RectNode* node = region.Rects().First(); node != nullptr; node = node->next)
        InvalidateRect({node->left, node->top, node->right, node->bottom});
}

void WindowPeer::GetPosition(Point& point, bool client)
{
    Rect rect;
    GetRect(rect, client);
    point = {rect.left, rect.top};
}

void WindowPeer::GetSize(Size& size, bool client)
{
    Rect rect;
    GetRect(rect, client);
    size = {rect.Width(), rect.Height()};
}

void WindowPeer::GetRestoredRect(Rect& rect, bool client) { GetRect(rect, client); }

void WindowPeer::SetRestoredRect(const Rect& rect, bool client) { SetRect(rect, client); }

bool WindowPeer::DispatchEvent(int32_t code, void* data, bool alsoToApplication)
{
    bool handled = false;
    // When the drag routing takes the event, its answer is final even if it is false: neither the
    // front nor the application is asked.
    if (RouteDuringDrag(front_, code, data, handled))
        return handled;
    if (front_ != nullptr && front_->HandleEvent(code, data))
        return true;
    return alsoToApplication && SendToApplication(code, data);
}

} // namespace OV::UIA
