/*
 * Counts input blocks per native window and decides whether an event has to be held back. A block
 * on a window also covers the layer's child windows inside it. Each BlockInput needs its own
 * UnblockInput; OpenWindowsInputHold pairs them for all windows bound at its construction.
 */
#include "uia/src/windows/ModalInputBlock.h"

#include "uia/src/windows/NativeDisplay.h"
#include "uia/src/windows/NativeWindowPeer.h"

#include <map>

namespace OV::UIA {

namespace {

std::map<window::WindowId, int>& Blocked()
{
    static std::map<window::WindowId, int> blocked;
    return blocked;
}

bool IsInput(window::EventKind kind)
{
    switch (kind) {
    case window::EventKind::ButtonDown:
    case window::EventKind::ButtonUp:
    case window::EventKind::DoubleClick:
    case window::EventKind::Wheel:
    case window::EventKind::Motion:
    case window::EventKind::KeyDown:
    case window::EventKind::KeyUp:
    case window::EventKind::CloseRequest:
    case window::EventKind::Drop:
        return true;
    default:
        return false;
    }
}

} // namespace

void BlockInput(window::WindowId window) { ++Blocked()[window]; }

void UnblockInput(window::WindowId window)
{
    // An id without a block is ignored. The entry must go at zero, because IsBlockedInput tests
    // only whether one exists.
    auto found = Blocked().find(window);
    if (found != Blocked().end() && --found->second <= 0)
        Blocked().erase(found);
}

bool IsBlockedInput(const window::Event& event)
{
    if (Blocked().empty() || !IsInput(event.kind))
        return false;
    // Climbs from the event's window through its parents. It stops at a window without the child
    // style, so a dialog that is merely owned by a blocked window still takes input.
    for (window::WindowId id = event.window;;) {
        if (Blocked().count(id) != 0)
            return true;
        auto* peer = dynamic_cast<NativeWindowPeer*>(FindBoundPeer(id));
        if (peer == nullptr || (peer->GetStyle() & StyleChild) == 0)
            return false;
        id = peer->GetParentHandle();
    }
}

OpenWindowsInputHold::OpenWindowsInputHold()
{
    for (const NativeWindowPeerBase* peer : BoundPeers())
        if (const window::WindowId id = peer->GetHandle(); id != 0) {
            BlockInput(id);
            held_.push_back(id);
        }
}

// Releases the recorded ids rather than the windows bound by now, so windows opened meanwhile lose
// no blocks of their own.
OpenWindowsInputHold::~OpenWindowsInputHold()
{
    for (window::WindowId id : held_)
        UnblockInput(id);
}

} // namespace OV::UIA
