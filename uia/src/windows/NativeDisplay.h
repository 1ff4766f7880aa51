#pragma once
// The window layer's one connection to the window system. It is opened with
// the first window or timer, so that the layer starts without a display;
// its events reach the native timer's callback and the peers of the
// layer's windows, which are found here by their native id.

#include "platform/window/Connection.h"

#include <cstdint>
#include <memory>
#include <vector>

namespace OV::UIA {

class NativeWindowPeerBase;

// The connection, opened at the first call (the backend that
// VANTREL_WINDOW and DISPLAY ask for); null when there is none, and then
// the reason is written to stderr once.
window::Connection* GetNativeConnection();
// The connection when one is open; never opens one.
window::Connection* FindNativeConnection();
// Puts `connection` in place of the open one (the host's, or a test's
// headless one); null closes it. Peers of the old connection must be gone.
void SetNativeConnection(std::unique_ptr<window::Connection> connection);
// Names the open connection: it changes with every connection opened or
// set, so a connection is never taken for an earlier one at its address.
uint64_t GetNativeConnectionGeneration();

// Which windows of the open connection the program's input belongs to
// (0: none); forgotten with the connection.
struct InputOwners {
    // The top-level window through which the program's windows are
    // active.
    window::WindowId active = 0;
    // The window that holds the pointer.
    window::WindowId capture = 0;
    // The application was told the program's windows are active.
    bool applicationActive = false;
};
InputOwners& GetInputOwners();

// The peer bound to a native window of the open connection, or null.
NativeWindowPeerBase* FindBoundPeer(window::WindowId id);
void BindPeer(window::WindowId id, NativeWindowPeerBase* peer);
void UnbindPeer(window::WindowId id);
// Every bound peer.
std::vector<NativeWindowPeerBase*> BoundPeers();
// The bound peers whose native parent is `parent`.
std::vector<NativeWindowPeerBase*> BoundChildren(window::WindowId parent);
// The window is bound to a peer, or is another program's window that holds
// one that is (the host's window around the editor's); never 0.
bool IsOursOrHoldsOurs(window::WindowId id);

} // namespace OV::UIA
