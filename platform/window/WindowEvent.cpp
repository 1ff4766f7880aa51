/*
 * Combines rectangles so that all empty ones count alike, whatever their edges.
 */
#include "platform/window/WindowEvent.h"

#include <algorithm>

namespace window {

Rect Union(const Rect& a, const Rect& b)
{
    if (a.Empty())
        return b;
    if (b.Empty())
        return a;
    return {std::min(a.left, b.left), std::min(a.top, b.top), std::max(a.right, b.right),
            std::max(a.bottom, b.bottom)};
}

Rect Intersection(const Rect& a, const Rect& b)
{
    Rect r{std::max(a.left, b.left), std::max(a.top, b.top), std::min(a.right, b.right),
           std::min(a.bottom, b.bottom)};
    // Rects that miss each other give crossed edges; a zero Rect keeps such results equal under
    // ==.
    return r.Empty() ? Rect{} : r;
}

} // namespace window
