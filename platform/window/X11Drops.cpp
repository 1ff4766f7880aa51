// The X connection's side of drops from other programs and of the mount
// table's changes.

#include "platform/window/X11Connection.h"

namespace window {

WindowId X11Connection::Outermost(WindowId window) const
{
    for (auto found = windows_.find(window); found != windows_.end() && found->second.parent != 0;
         found = windows_.find(window))
        window = found->second.parent;
    return window;
}

void X11Connection::AcceptDrops(WindowId window, bool accept)
{
    auto found = windows_.find(window);
    if (found == windows_.end())
        return;
    found->second.acceptsDrops = accept;
    // Dragging programs look for the mark on the outermost window only; a
    // window that stops taking drops leaves it, as others below may still
    // take them, and is refused at each position instead.
    if (accept) {
        drops_.MarkAware(Window(Outermost(window)), true);
        XFlush(display_);
    }
}

std::optional<XdndTarget::Place> X11Connection::LocateDrop(Window topLevel, int32_t rootX, int32_t rootY) const
{
    Window root = DefaultRootWindow(display_);
    Window current = topLevel;
    Window child = None;
    int x = 0, y = 0;
    if (windows_.count(current) == 0 || !XTranslateCoordinates(display_, root, current, rootX, rootY, &x, &y, &child))
        return std::nullopt;
    const Rect& outer = windows_.at(current).geometry;
    if (x < 0 || y < 0 || x >= outer.Width() || y >= outer.Height())
        return std::nullopt;
    // The deepest shown window of ours under the point.
    while (child != None && windows_.count(child) != 0) {
        current = child;
        if (!XTranslateCoordinates(display_, root, current, rootX, rootY, &x, &y, &child))
            return std::nullopt;
    }
    // Then outwards to the nearest that takes drops.
    for (WindowId id = current; id != 0;) {
        const Known& known = windows_.at(id);
        if (known.acceptsDrops) {
            if (!HandlerTakesDrop(id))
                return std::nullopt;
            return XdndTarget::Place{id, x, y};
        }
        x += known.geometry.left;
        y += known.geometry.top;
        id = known.parent;
    }
    return std::nullopt;
}

void X11Connection::DeliverVolumeChanges()
{
    for (VolumeChange& change : mounts_.Poll()) {
        Event event;
        event.kind = change.arrived ? EventKind::VolumeArrived : EventKind::VolumeRemoved;
        event.text = std::move(change.root);
        Deliver(event);
    }
}

} // namespace window
