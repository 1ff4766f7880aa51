#pragma once
// The process the host creates for every inserted instance: the host-facing
// process with the kit's real-time render callback. It renders directly in
// the host's calls (mode 0), in short blocks of its own length (mode 1), or
// a whole host buffer ahead into its own buffers at the first call of the
// buffer (mode 2), as the host and the "ProcessMode" setting decide.

#include "ab/src/AudioBlock.h"
#include "rtas/NativeProcess.h"

#include <cstdint>

namespace OV::RTAS {

enum RenderMode : int32_t {
    RenderDirect = 0,
    RenderShortBlocks = 1,
    RenderAhead = 2,
};

class NativeRtasProcess final : public NativeProcess, public CEffectProcessRTAS {
public:
    static constexpr int32_t AheadFrames = 16384;
    static constexpr int32_t ShortBlockFrames = 32;
    static constexpr int32_t AheadDefaultFrames = 512;
    static constexpr uint32_t NodeDeliveryMode = 0x803;

    NativeRtasProcess();

    void CreateMidiNode(const char* name) override;
    void RenderAudio(const float* const* inputs, float* const* outputs, int32_t frames) override;
    void SetSampleRate(int32_t rate) override;
    void FillTimeInfo(OV::AB::TimeInfo& info) override;
    // A host control value mapped onto low..high.
    static double MapControlValue(int32_t value, float low, float high);

    int32_t GetRenderMode() const { return renderMode_; }
    int32_t GetRenderLength() const { return renderLength_; }

private:
    void SetAheadMode(bool ahead, int32_t length);
    void PointOutputs(float* const* outputs, int32_t count);
    // The host MIDI of a call left silent or bypassed, which the synth's
    // processor keeps now (the ends of what sounds). In direct mode the
    // node holds only this call's events; the other modes take the window
    // the call would have rendered, which the node would otherwise keep
    // for the next window rendered, to start all at once there.
    void KeepSkippedMidi(SamplerSynth* synth, int32_t frames);

    int32_t renderMode_ = RenderDirect;
    int32_t renderLength_ = 0;
    double sampleRate_ = 0.0;
    float* outputTable_[OV::AB::MaxChannels] = {};
    OV::AB::AudioBlock block_;
};

// The process factory of the plug-in's effect types.
CEffectProcessMIDI* CreateNativeRtasProcess();

} // namespace OV::RTAS
