#pragma once
// Our side of the drag-and-drop protocol that X programs speak (versions 3
// to 5): another program drags over one of our top-level windows, which we
// mark as aware of the protocol, or over another program's top-level window
// that holds ours and names ours as its proxy; each position is answered with whether a
// window under it takes the drop; at the drop the dragged "text/uri-list"
// is fetched through the drag's selection, with a bounded wait, and its
// local file names become one Drop event.

#include "platform/window/WindowEvent.h"

#include <X11/Xlib.h>

#include <cstdint>
#include <functional>
#include <optional>

namespace window {

// How long a drop waits for the dragging program to hand over its list.
constexpr int DropDataWaitMilliseconds = 2000;
// The longest list taken, in bytes; a longer one drops nothing.
constexpr long MaxDropListBytes = 4 << 20;

class XdndTarget {
public:
    explicit XdndTarget(Display* display);

    // Sets or removes the protocol mark on a top-level window.
    void MarkAware(Window topLevel, bool aware);

    // The top-level window of the desktop above one of ours that sits in
    // another program's window: the highest one a window manager manages,
    // or else the one below the root.
    Window TopLevelAbove(Window ours) const;
    // Dragging programs look for the mark on top-level windows only, and
    // follow the proxy one names. A top-level window of another program
    // that holds ours is marked and names ours, unless it takes drops
    // itself; true when it now names ours.
    bool OfferProxy(Window ours, Window topLevel);
    // Takes the mark and the proxy off the top-level window again, when it
    // still names ours.
    void WithdrawProxy(Window ours, Window topLevel);

    // The window a drop at a root position would go to, and the position
    // in it; nothing when no window of ours there takes drops. `outer` is
    // our outermost window the drag is over.
    struct Place {
        WindowId window = 0;
        int32_t x = 0;
        int32_t y = 0;
    };
    using Locate = std::function<std::optional<Place>(Window outer, int32_t rootX, int32_t rootY)>;
    // Hands a drop's event on; true when the window took the files.
    using Deliver = std::function<bool(const Event& drop)>;

    // Takes a client message of the protocol (false for any other) that
    // came to `outer`, our outermost window: the message's top-level window
    // itself, or the proxy it names. A drop that brought names is delivered
    // before the dragging program is told whether it was taken.
    bool Handle(const XClientMessageEvent& message, Window outer, const Locate& locate, const Deliver& deliver);

private:
    void Reset();
    bool OffersUriList(const XClientMessageEvent& enter) const;
    void Answer(Window source, Atom type, long accepted, long action);
    std::optional<std::string> FetchList(Window requestor, Time time);
    // The one 32-bit value of a property of the window; 0 for none.
    unsigned long SingleValue(Window window, Atom property) const;

    Display* display_;
    Atom aware_;
    Atom proxy_;
    Atom wmState_;
    Atom enter_;
    Atom position_;
    Atom status_;
    Atom leave_;
    Atom drop_;
    Atom finished_;
    Atom typeList_;
    Atom selection_;
    Atom actionCopy_;
    Atom uriList_;
    Atom incr_;
    Atom property_;

    // The drag in progress, from its enter to its leave or drop.
    Window source_ = None;
    Window topLevel_ = None;
    Window outer_ = None;
    int version_ = 0;
    bool offered_ = false;
    std::optional<Place> place_;
};

} // namespace window
