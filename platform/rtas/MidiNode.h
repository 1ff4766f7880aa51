#pragma once
// The kit's buffered MIDI input of a process. The host queues events at its
// positions; a time window (a host position and a length) moves the events
// that fall before the window's end into the delivered list, positioned
// relative to the window's start. The RTAS node's window follows every
// render call by itself; the other node's window is set by the process.

#include "platform/rtas/PlugInKitTable.h"

#include <cstdint>
#include <string>
#include <vector>

class CEffectProcessMIDI;

// One delivered event: its frame within the window, the host's second word
// and the MIDI bytes.
struct MidiNodeEvent {
    int32_t position;
    uint32_t word;
    uint8_t bytes[4];
};

class CEffectMIDIBufferedNode {
public:
    // Attaches itself to the process, which hands it the host's events.
    CEffectMIDIBufferedNode(CEffectProcessMIDI* process, const char* name);
    CEffectMIDIBufferedNode(const CEffectMIDIBufferedNode&) = delete;
    CEffectMIDIBufferedNode& operator=(const CEffectMIDIBufferedNode&) = delete;
    virtual ~CEffectMIDIBufferedNode();

    // Answer 0, or a nonzero code when the node is not connected.
    int32_t Activate(int32_t channelMask, int32_t options);
    int32_t SetDeliveryMode(uint32_t mode);
    int32_t SetTimeWindow(int64_t position, int32_t length);

    const std::string& GetName() const { return name_; }
    bool IsActive() const { return active_; }
    uint32_t GetDeliveryMode() const { return deliveryMode_; }
    int32_t GetEventCount() const { return int32_t(delivered_.size()); }
    const MidiNodeEvent* GetEvents() const { return delivered_.data(); }

    // From the host, between render calls: events in position order.
    void Queue(const KitMidiEvent* events, int32_t count);
    // Whether the kit moves the window with every render call.
    virtual bool FollowsRenderCalls() const = 0;

    // Events one window delivers at most; the rest wait for the next window.
    static constexpr size_t WindowCapacity = 4096;

private:
    CEffectProcessMIDI* process_;
    std::string name_;
    bool active_ = false;
    uint32_t deliveryMode_ = 0;
    std::vector<KitMidiEvent> pending_;
    size_t nextPending_ = 0;
    std::vector<MidiNodeEvent> delivered_;
};

class CEffectMIDIRTASBufferedNode final : public CEffectMIDIBufferedNode {
public:
    using CEffectMIDIBufferedNode::CEffectMIDIBufferedNode;
    bool FollowsRenderCalls() const override { return true; }
};

class CEffectMIDIOtherBufferedNode final : public CEffectMIDIBufferedNode {
public:
    using CEffectMIDIBufferedNode::CEffectMIDIBufferedNode;
    bool FollowsRenderCalls() const override { return false; }
};
