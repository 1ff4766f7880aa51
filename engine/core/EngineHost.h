#pragma once
// What the engine asks of the plug-in instance's host side (its host
// object): MIDI output, automation reports and the host's values.

#include <cstdint>

// One MIDI message for the host's MIDI output.
struct HostMidiOutRecord {
    static constexpr int32_t RecordSize = 40;
    static constexpr int32_t KindMidi = 4;

    int32_t size = RecordSize;
    int32_t kind = KindMidi;
    // Status, data 1, data 2 and a 0 byte.
    uint8_t bytes[4] = {};
    int32_t port = 0;
    int32_t reserved = 0;
    int32_t flags = 1;
    // Frame offset within the block.
    int32_t time = 0;
    int32_t zero[2] = {};
    uint8_t pad = 0;
};

class EngineHost {
public:
    virtual void SendMidi(const HostMidiOutRecord& record) = 0;
    // A host-bound parameter of a slot changed.
    virtual void ReportAutomation(int32_t parameter, float value, int32_t flags) = 0;
    virtual bool HasHostValue() const = 0;
    virtual float GetHostValue() const = 0;
    // Whether the instance is connected to a host interface; without one the
    // engine renders silence.
    virtual bool HasHostInterface() const = 0;
    // The editor that served the instance goes: from now on the host
    // interface renders silence. An instance without one has nothing to
    // stop.
    virtual void DisableProcessing() {}

protected:
    ~EngineHost() = default;
};
