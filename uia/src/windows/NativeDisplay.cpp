/*
 * Keeps one lazily built state object that ties the window system connection to the layer's peers.
 * A connection opened or set here gets the router as its handler, and the router passes events on
 * to the timer callback, the volume listeners or the peer bound to the event's window. Peers enter
 * the map through BindPeer and leave it through UnbindPeer, and the map does not own them.
 * Replacing the connection forgets the bindings and input owners and raises the generation.
 */
#include "uia/src/windows/NativeDisplay.h"

#include "uia/src/windows/Application.h"
#include "uia/src/windows/FileDrops.h"
#include "uia/src/windows/ModalInputBlock.h"
#include "uia/src/windows/NativeWindowPeer.h"
#include "uia/src/windows/TimerDriver.h"
#include "uia/src/windows/VolumeChanges.h"

#include <cstdio>
#include <unordered_map>

namespace OV::UIA {

namespace {

// Hands what the connection reports to the timer's callback, to the drive
// listeners (volume changes) and to the peers; events of windows that are
// not bound to a peer are not ours, and input for a window that a modal
// dialog holds is dropped.
class EventRouter : public window::EventHandler {
public:
    void OnEvent(const window::Event& event) override
    {
        if (event.kind == window::EventKind::Timer) {
            WindowLayerTimerProc(1);
            return;
        }
        // A volume change that was reported ends here, so the modal check sees just the events
        // left over.
        if (ReportVolumeChange(event) || IsBlockedInput(event))
            return;
        NativeWindowPeerBase* peer = FindBoundPeer(event.window);
        if (peer != nullptr)
            NativeWindowPeerBase::CommonEntry(peer, event);
    }
    bool OnDrop(const window::Event& drop) override
    {
        // OnEvent returns nothing, so the answer has to come through this object, which must exist
        // before the drop is routed.
        FileDropOutcome outcome;
        OnEvent(drop);
        return outcome.Taken();
    }
    bool TakesDrop(window::WindowId window) const override
    {
        window::Event drop;
        drop.kind = window::EventKind::Drop;
        drop.window = window;
        return !IsBlockedInput(drop);
    }
};

struct Display {
    std::unique_ptr<window::Connection> connection;
    std::unordered_map<window::WindowId, NativeWindowPeerBase*> peers;
    InputOwners owners;
    EventRouter router;
    bool reported = false;
    // Counts the connections made or set: a later one may take the address
    // of one gone.
    uint64_t generation = 0;
};

Display& TheDisplay()
{
    static Display display;
    return display;
}

} // namespace

window::Connection* GetNativeConnection()
{
    Display& display = TheDisplay();
    // A failed open is tried again on the next call; the reported flag silences just the repeated
    // message.
    if (display.connection == nullptr) {
        std::string error;
        display.connection = window::Connection::Open(error);
        if (display.connection == nullptr) {
            if (!display.reported)
                std::fprintf(stderr, "window layer: %s\n", error.c_str());
            display.reported = true;
            return nullptr;
        }
        ++display.generation;
        display.connection->SetHandler(&display.router);
    }
    return display.connection.get();
}

window::Connection* FindNativeConnection() { return TheDisplay().connection.get(); }

uint64_t GetNativeConnectionGeneration() { return TheDisplay().generation; }

void SetNativeConnection(std::unique_ptr<window::Connection> connection)
{
    Display& display = TheDisplay();
    // The old connection loses its handler before its bindings go, so nothing it reports while
    // being destroyed reaches the router.
    if (display.connection != nullptr)
        display.connection->SetHandler(nullptr);
    display.peers.clear();
    display.owners = InputOwners{};
    display.connection = std::move(connection);
    // Closing counts too: a first open gives 1, setting null 2 and the next open 3.
    ++display.generation;
    if (display.connection != nullptr)
        display.connection->SetHandler(&display.router);
    // The old connection's timer went with it.
    if (Application* application = GetApplication())
        application->RearmTimer();
}

InputOwners& GetInputOwners() { return TheDisplay().owners; }

NativeWindowPeerBase* FindBoundPeer(window::WindowId id)
{
    auto& peers = TheDisplay().peers;
    auto found = peers.find(id);
    return found != peers.end() ? found->second : nullptr;
}

void BindPeer(window::WindowId id, NativeWindowPeerBase* peer) { TheDisplay().peers[id] = peer; }

void UnbindPeer(window::WindowId id) { TheDisplay().peers.erase(id); }

// The pointers are copied out in no fixed order, so a caller may bind or unbind while walking the
// list, but a pointer in it can outlive its peer.
std::vector<NativeWindowPeerBase*> BoundPeers()
{
    std::vector<NativeWindowPeerBase*> peers;
    for (const auto& [id, peer] : TheDisplay().peers)
        peers.push_back(peer);
    return peers;
}

std::vector<NativeWindowPeerBase*> BoundChildren(window::WindowId parent)
{
    std::vector<NativeWindowPeerBase*> children;
    for (const auto& [id, peer] : TheDisplay().peers)
        if (peer->GetParentHandle() == parent)
            children.push_back(peer);
    return children;
}

bool IsOursOrHoldsOurs(window::WindowId id)
{
    // Zero is refused first because a peer created without a parent records 0 as its parent, and
    // BoundChildren(0) would find it.
    return id != 0 && (FindBoundPeer(id) != nullptr || !BoundChildren(id).empty());
}

} // namespace OV::UIA
