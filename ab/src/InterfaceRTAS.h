#pragma once
// The host interface for the RTAS host: the render entry that the process
// calls with the host's buffers, the host's MIDI from the kit's MIDI node,
// and the host's time information. When the host gives no transport of its
// own, the interface derives position, tempo and play state from MIDI song
// position, clock, start, continue and stop.

#include "ab/src/InterfaceBase.h"

#include <atomic>
#include <cstdint>

class CEffectMIDIBufferedNode;

namespace OV::AB {

// What the interface asks of the host's process object.
class HostProcess {
public:
    virtual int32_t GetInputChannelCount() const = 0;
    // Above 3 the host gives its own transport through FillTimeInfo.
    virtual int32_t GetHostInterfaceLevel() const = 0;
    virtual void FillTimeInfo(TimeInfo& info) = 0;

protected:
    ~HostProcess() = default;
};

enum MidiTransportState : int32_t {
    TransportStarted = 0,
    TransportContinued = 1,
    TransportRunning = 2,
    TransportStopped = 3,
    TransportIdle = 4,
};

class InterfaceRTAS : public InterfaceBase {
public:
    InterfaceRTAS();

    bool IsChannelConnected(int32_t direction, int32_t index) override;
    bool IsChannelInactive(int32_t direction, int32_t index) override;
    bool GetHostMidiEvent(int32_t position, MidiEvent& event, int32_t kind, int32_t& next) override;
    void ResetMidiRead() override { readIndex_ = 0; }
    void GetTimeInfo(TimeInfo& info) override;
    void SetChannelInactive(int32_t direction, int32_t index, bool inactive) override;
    const int32_t* GetInputChannelMap() const { return inputMap_; }
    const int32_t* GetOutputChannelMap() const { return outputMap_; }
    virtual int32_t GetInstanceCount() { return 1; }
    virtual void GetInstanceName(int32_t index, char* text, int32_t capacity);
    virtual int32_t GetLatency();

    // One render call with the host's buffers.
    void Process(float* const* inputs, float* const* outputs, int32_t inputCount, int32_t outputCount,
                 int32_t frames);
    // The host's MIDI of this render call: transport messages update the
    // interface's own transport.
    void ReadHostMidi(int32_t frames);
    // The transport takes the rate at the audio thread's next render call
    // or time question; the interface's rate changes at once.
    void SetHostSampleRate(int32_t rate);
    void SetHostProcess(HostProcess* process);
    HostProcess* GetHostProcess() const { return hostProcess_; }
    void SetMidiSource(const CEffectMIDIBufferedNode* node);

    bool IsOutputConnected(int32_t index) const;
    // The output-inactive flags without a virtual call, for the audio path:
    // one, or all as one bit each.
    bool IsOutputInactive(int32_t index) const { return ((outputInactiveMask_ >> index) & 1u) != 0; }
    uint32_t GetOutputInactiveMask() const { return outputInactiveMask_; }
    int32_t GetTransportState() const { return transportState_; }
    int32_t GetClockCount() const { return clockCount_; }
    double GetSamplePosition() const { return samplePosition_; }

private:
    // The transport belongs to the audio thread: a rate the host set takes
    // effect there, so that a render call during the change still reads its
    // transport messages and counts its frames.
    void TakePendingRate();

    uint32_t outputInactiveMask_ = 0;
    bool inputInactive_[MaxChannels] = {};
    // The outputs connected in the last render call, one bit each.
    uint32_t connectedMask_ = 0;
    int32_t inputMap_[MaxChannels];
    int32_t outputMap_[MaxChannels];
    const CEffectMIDIBufferedNode* midiNode_ = nullptr;
    int32_t readIndex_ = 0;
    HostProcess* hostProcess_ = nullptr;
    bool hostTransport_ = false;
    TimeInfo timeInfo_;
    int32_t transportState_ = TransportIdle;
    int32_t clockCount_ = 0;
    int32_t framesSinceClock_ = 0;
    int32_t snapshotClockCount_ = 0;
    int32_t snapshotFramesSinceClock_ = 0;
    double samplePosition_ = 0.0;
    double framesPerClock_ = 918.75;
    double lastClockPosition_ = 0.0;
    double tempoReference_ = 0.0;
    // A rate set by the host that the transport has not taken yet; 0: none.
    std::atomic<int32_t> pendingRate_{0};
};

} // namespace OV::AB
