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
    if (!accept)
        return;
    WindowId outer = Outermost(window);
    drops_.MarkAware(Window(outer), true);
    XFlush(display_);
    // Ours inside another program's window (an editor in a host's window):
    // the drag goes to that program's top-level window.
    const Known& known = windows_.at(outer);
    if (known.topLevel || known.parent != 0 || proxiedBy_.count(outer) != 0)
        return;
    Window topLevel = drops_.TopLevelAbove(Window(outer));
    if (drops_.OfferProxy(Window(outer), topLevel))
        proxiedBy_[outer] = topLevel;
}

WindowId X11Connection::DropReceiver(WindowId window) const
{
    if (windows_.count(window) != 0)
        return window;
    for (const auto& [outer, topLevel] : proxiedBy_)
        if (topLevel == window)
            return outer;
    return 0;
}

void X11Connection::WithdrawProxy(WindowId window)
{
    auto found = proxiedBy_.find(window);
    if (found == proxiedBy_.end())
        return;
    drops_.WithdrawProxy(Window(window), found->second);
    proxiedBy_.erase(found);
}

std::optional<XdndTarget::Place> X11Connection::LocateDrop(Window outer, int32_t rootX, int32_t rootY) const
{
    Window root = DefaultRootWindow(display_);
    Window current = outer;
    Window child = None;
    int x = 0, y = 0;
    if (windows_.count(current) == 0 || !XTranslateCoordinates(display_, root, current, rootX, rootY, &x, &y, &child))
        return std::nullopt;
    const Rect& bounds = windows_.at(current).geometry;
    if (x < 0 || y < 0 || x >= bounds.Width() || y >= bounds.Height())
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
