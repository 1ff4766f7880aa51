#pragma once
// The processing end of the audio-block layer: the object a host interface
// drives with audio blocks, sample rates and questions about its channels.

#include "ab/src/TimeInfo.h"

#include <cstdint>

namespace OV::AB {

class InterfaceBase;
class PlugIn;

constexpr int32_t MaxChannels = 32;

class Processor {
public:
    Processor() = default;
    Processor(const Processor&) = delete;
    Processor& operator=(const Processor&) = delete;
    virtual ~Processor() = default;

    virtual bool Open(void* context);
    virtual void BeginMidiRead();
    virtual void SetOverloadProtection(bool enable, int32_t threshold);
    // A parameter the plug-in changed itself, to show on the host's control.
    virtual void SetParameterFromEngine(int32_t index, float value, int32_t extra);
    // Answers whether the host interface should bypass (true) or mute
    // (false) while the processor is overloaded.
    virtual bool BypassOnOverload() { return false; }
    // The host's outputs connected or disconnected since the last block.
    virtual void OnConnectedOutputsChanged() {}
    virtual void ProcessAudio(float* const* inputs, float* const* outputs, int32_t inputCount, int32_t outputCount,
                              int32_t frames) = 0;
    // The host MIDI of a block the host interface leaves silent instead of
    // processing it: the host hands it only once.
    virtual void KeepSilencedMidi() {}
    virtual bool IsSampleRateSupported(int32_t rate);
    virtual void GetInputName(int32_t index, char* text, int32_t capacity);
    virtual void GetOutputName(int32_t index, char* text, int32_t capacity);
    virtual int32_t GetInputCount() { return 0; }
    virtual int32_t GetOutputCount() { return 0; }
    virtual void SetSampleRate(float) {}
    virtual void SetDeferredMode(int32_t) {}
    virtual PlugIn* GetPlugIn() { return nullptr; }
    virtual int32_t GetLatency() { return 0; }

    InterfaceBase* hostInterface = nullptr;
    float* inputPointers[MaxChannels] = {};
    float* outputPointers[MaxChannels] = {};
};

} // namespace OV::AB
