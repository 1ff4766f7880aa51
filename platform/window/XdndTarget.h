#pragma once
// Our side of the drag-and-drop protocol that X programs speak (versions 3
// to 5): another program drags over one of our top-level windows, which we
// mark as aware of the protocol; each position is answered with whether a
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

    // The window a drop at a root position would go to, and the position
    // in it; nothing when no window of ours there takes drops.
    struct Place {
        WindowId window = 0;
        int32_t x = 0;
        int32_t y = 0;
    };
    using Locate = std::function<std::optional<Place>(Window topLevel, int32_t rootX, int32_t rootY)>;

    // Takes a client message of the protocol (false for any other). A drop
    // that brought names is answered with its Drop event in `drop`.
    bool Handle(const XClientMessageEvent& message, const Locate& locate, std::optional<Event>& drop);

private:
    void Reset();
    bool OffersUriList(const XClientMessageEvent& enter) const;
    void Answer(Window source, Atom type, long accepted, long action);
    std::optional<std::string> FetchList(Window requestor, Time time);

    Display* display_;
    Atom aware_;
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
    int version_ = 0;
    bool offered_ = false;
    std::optional<Place> place_;
};

} // namespace window
