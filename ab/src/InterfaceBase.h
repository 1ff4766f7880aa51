#pragma once
// The host side of the audio-block layer in general: it owns the processor's
// sample rate, channel counts and output flags, guards every audio block
// with its own lock, mutes or bypasses on CPU overload, clips the outputs on
// request and measures the CPU load of every block.
//
// Threads: blocks arrive on the host's audio thread; configuration (sample
// rate, bypass, settings) comes from the host's main thread and holds the
// interface lock through the configuration count. The audio path never
// waits for configuration: it renders silence while the count is non-zero.

#include "ab/src/MidiEvent.h"
#include "ab/src/Processor.h"
#include "ab/src/TimeInfo.h"
#include "gp/src/Common/CriticalSection.h"

#include <atomic>
#include <cstdint>

namespace OV::AB {

enum ChannelDirection : int32_t {
    DirectionInput = 0,
    DirectionOutput = 1,
};

class InterfaceBase {
public:
    InterfaceBase();
    InterfaceBase(const InterfaceBase&) = delete;
    InterfaceBase& operator=(const InterfaceBase&) = delete;
    virtual ~InterfaceBase();

    virtual void SetInputCount(int32_t count);
    virtual void SetOutputCount(int32_t count);
    virtual bool IsChannelConnected(int32_t direction, int32_t index);
    virtual int32_t GetSampleRate() { return hostRate_; }
    virtual int32_t GetProcessingSampleRate() { return processingRate_; }
    virtual bool IsChannelInactive(int32_t direction, int32_t index);
    virtual void SetRateConversionAllowed(bool allowed);
    virtual bool IsRateConversionAllowed() { return rateConversionAllowed_; }
    // Counted: true adds one bypass, false takes one away (never below 0).
    virtual void SetBypass(bool on);
    virtual bool GetMidiEvent(int32_t position, MidiEvent& event, int32_t kind, int32_t& next);
    virtual void BeginMidiRead();
    virtual void SetOutputClipping(bool on) { clipping_ = on; }
    virtual void SetOverloadProtection(bool enable, int32_t threshold);
    virtual bool IsReady() { return bypassCount_.load() == 0 && ready_.load(); }
    virtual bool GetHostMidiEvent(int32_t position, MidiEvent& event, int32_t kind, int32_t& next);
    virtual void ResetMidiRead() {}
    virtual void GetTimeInfo(TimeInfo& info);
    virtual bool Open(void* context);
    virtual void Close() {}
    // The processor's MIDI output; this host takes none.
    virtual void SendMidiEvent(const MidiEvent&) {}
    virtual void SetChannelInactive(int32_t direction, int32_t index, bool inactive);
    virtual int32_t HostToProcessingOffset(int32_t frames) { return frames; }
    // One host block through the lock, the overload protection, the
    // processor, the clipping and the load measurement.
    virtual void ReblockAudio(float* const* inputs, float* const* outputs, int32_t inputCount, int32_t outputCount,
                              int32_t frames);
    virtual void SetSampleRate(int32_t rate);
    virtual bool IsSampleRateSupported(int32_t rate);
    Processor* GetProcessor() const { return processor_; }
    void SetProcessor(Processor* processor) { processor_ = processor; }

    int32_t GetInputCount() const { return inputCount_; }
    int32_t GetOutputCount() const { return outputCount_; }
    // Percent, at most 100; written by the audio thread.
    float GetInstantaneousLoad() const { return instantaneousLoad_.load(); }
    float GetAverageLoad() const { return averageLoad_.load(); }

protected:
    // Configuration takes the lock through the count, so that the audio
    // path can see it coming and stay silent instead of waiting.
    void EnterConfiguration();
    void LeaveConfiguration();
    // The audio path's hold on the lock: false (not held) while the
    // interface is unready or being configured, so the block stays silent
    // instead of waiting.
    bool TryEnterBlock();
    void LeaveBlock() { lock_.Leave(); }
    // ReblockAudio's block with the lock already held by the caller.
    void ReblockHeld(float* const* inputs, float* const* outputs, int32_t inputCount, int32_t outputCount,
                     int32_t frames);
    static void WriteSilence(float* const* outputs, int32_t count, int32_t frames);
    // A block the interface leaves silent itself: silence, and its MIDI to
    // the processor.
    void SilenceBlock(float* const* outputs, int32_t count, int32_t frames);

    int32_t inputCount_ = 0;
    int32_t outputCount_ = 0;

private:
    Processor* processor_ = nullptr;
    int32_t hostRate_ = 44100;
    int32_t processingRate_ = 44100;
    std::atomic<bool> ready_{true};
    bool clipping_ = false;
    bool rateConversionAllowed_ = false;
    OV::GP::CriticalSection lock_;
    std::atomic<int32_t> configurationCount_{0};
    std::atomic<int32_t> bypassCount_{0};
    bool overloadProtection_ = false;
    int32_t overloadThreshold_ = 95;
    int32_t overloadedBlocks_ = 0;
    int32_t holdOffFrames_ = 0;
    float loadFactor_ = 0.0f;
    std::atomic<float> instantaneousLoad_{0.0f};
    std::atomic<float> averageLoad_{0.0f};
};

} // namespace OV::AB
