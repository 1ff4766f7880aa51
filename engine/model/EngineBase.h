#pragma once
// The abstract base at the start of every Engine: the audio work buffers of
// the two render passes, the per-voice node pools, the meters of the
// editor's displays, the sample rate, and the questions through which the
// shared render code asks the Engine about the editor's focus.

#include "engine/kernels/NodePool.h"
#include "engine/kernels/PeakMeter.h"
#include "engine/model/OutputRoutingMatrix.h"
#include "gp/src/Memory/MemoryBlock.h"

#include <atomic>
#include <cstdint>

struct FilterPlan;
class Group;
class SendLevelsDsp;
struct FocusMonitor;
struct Voice;

class EngineBase {
public:
    static constexpr int32_t RenderPasses = 2;
    static constexpr int32_t BlockFrames = 1024;
    static constexpr int32_t ChannelBuffers = 16;
    static constexpr int32_t ControlBuffers = 4;
    static constexpr int32_t SendBuffers = 8;
    static constexpr int32_t LargeBuffers = 2;
    static constexpr int32_t LargeBufferFrames = 8192;
    static constexpr int32_t BufferBytes = BlockFrames * int32_t(sizeof(float));
    static constexpr int32_t LargeBufferBytes = LargeBufferFrames * int32_t(sizeof(float));
    static constexpr int32_t ControlBufferOffset = ChannelBuffers * BufferBytes;
    static constexpr int32_t SendBufferOffset = ControlBufferOffset + ControlBuffers * BufferBytes;
    static constexpr int32_t LargeBufferOffset = SendBufferOffset + SendBuffers * BufferBytes;
    static constexpr int32_t SetBytes = LargeBufferOffset + LargeBuffers * LargeBufferBytes;
    static constexpr int32_t WorkBufferBytes = RenderPasses * SetBytes;
    static constexpr int32_t NodePools = 3;
    static constexpr int32_t VoiceMeters = 16;
    static constexpr int32_t SendMeters = 8;
    static constexpr int32_t PannerMeters = 16;
    static constexpr int32_t FurtherMeters = 16;

    EngineBase();
    EngineBase(const EngineBase&) = delete;
    EngineBase& operator=(const EngineBase&) = delete;
    virtual ~EngineBase() = default;

    // Resizes the node pools to the maximum voice count. The Engine calls it
    // first in its own version, before it resizes its voice pool.
    virtual void AllocateVoices();
    // Moves the voice, send and panner meters on to a fresh history entry.
    virtual void AdvanceMeterHistories();
    // The focus record while the voice plays the instrument and group the
    // editor shows, else none.
    virtual FocusMonitor* GetFocusMonitor(const Voice& voice) = 0;
    // The cells of a group's output routing that its voices read: a voice
    // finds them once for the channels it mixes.
    virtual RoutingLevels GetRoutingLevels(int32_t instrumentAddress, int32_t group) = 0;
    // The level code 0 … 6 of a group's output routing from a source channel
    // to a destination channel.
    int32_t GetRoutingLevel(int32_t instrumentAddress, int32_t group, int32_t source, int32_t destination)
    {
        return GetRoutingLevels(instrumentAddress, group).Level(source, destination);
    }
    virtual bool IsVoiceInFocus(const Voice& voice) = 0;
    // The edited group's selected insert slot holds a Send Levels module.
    virtual bool IsSendLevelsInFocus(const Voice& voice) = 0;
    // The edited group's selected insert slot holds a surround panner.
    virtual bool IsPannerInFocus(const Voice& voice) = 0;
    virtual void SetChangeBit(int32_t bit) = 0;
    // The flags that the renderers of streamed voices raise: ring halves
    // requested, and frames that came too late (none without streaming).
    virtual std::atomic<bool>* GetStreamRequestFlag() { return nullptr; }
    virtual std::atomic<bool>* GetStreamUnderrunFlag() { return nullptr; }

    // Writes the voice's fade gain for n frames into out while the voice
    // fades in or out, moving it to playing (or finished) when the fade
    // completes. Answers whether out was written: not when the voice is not
    // fading or its fade starts after this block.
    bool RenderFadeEnvelope(Voice& voice, int32_t n, float* out) const;

    // --- Group insert effects and sends (the voice renderers' pass) ---
    // Runs the voice's channel buffers of the set through its copies of the
    // insert modules before (or from) the group's amplifier, in place, with
    // their per-voice modulation; a Send Levels module feeds the sends.
    // Answers the channel count after the range: a surround panner or a
    // stereo modeller in it widens the signal. From resumeAt on (when 0 or
    // more) only: the slots before it ran already. With a plan, resumeAt is
    // the slot of a filter in use that starts the chain (FilterLanes): it is
    // set up and modulated as it would be run, but only plans its block
    // into the plan (FilterDsp::PlanBlock), and the range stops there: the
    // caller filters the block and resumes after the filter.
    int32_t ProcessGroupInsertEffects(int32_t set, int32_t clock, Voice& voice, int32_t frames, int32_t channels,
                                      bool beforeAmplifier, int32_t resumeAt = -1, FilterPlan* plan = nullptr);
    // Renders into destination what the voice's other modulators do to the
    // intensity, frequency and pulse width of modulator m, and points m's
    // inputs there.
    void PrepareModulatorModulation(int32_t set, int32_t clock, Voice& voice, float* destination, int32_t frames,
                                    int32_t m);
    // Feeds the voice's signal at a Send Levels slot into the instrument's
    // send effects at the module's levels and the voice's send modulation.
    void ProcessSendLevels(int32_t set, int32_t clock, Voice& voice, int32_t frames, int32_t channels,
                           SendLevelsDsp& module, int32_t slot);

    // --- Group volume and pan ramps ---
    // A group of the voices of a block changes its volume (or pan): its
    // ramp runs from the value at the block's start. Each render pass lists
    // the group at most once; CommitGroupRamps moves every listed group's
    // start on by the block, once, after all voices are rendered.
    void ListVolumeRamp(int32_t pass, Group& group);
    void ListPanRamp(int32_t pass, Group& group);
    void CommitGroupRamps(int32_t frames);

    void SetSampleRate(float rate);
    float GetSampleRate() const { return sampleRate_; }
    float GetMillisecondsPerFrame() const { return millisecondsPerFrame_; }
    void SetMaxVoiceCount(int32_t count) { maxVoiceCount_ = count; }
    int32_t GetMaxVoiceCount() const { return maxVoiceCount_; }
    // The volume the renderers give voices started by a preview.
    float GetPreviewVolume() const { return previewVolume_; }
    void SetPreviewVolume(float volume) { previewVolume_ = volume; }

    // Whether the heap could supply the work buffers; without them every
    // buffer pointer is null.
    bool HasWorkBuffers() const { return workBuffers_.IsAllocated(); }
    // Per render pass: channel c of the voice being rendered, the block's
    // modulation values, the send inputs and two large scratch buffers.
    float* GetChannelBuffer(int32_t pass, int32_t c) const { return channelBuffers_[pass][c]; }
    float* GetControlBuffer(int32_t pass, int32_t k) const { return controlBuffers_[pass][k]; }
    float* GetSendBuffer(int32_t pass, int32_t k) const { return sendBuffers_[pass][k]; }
    float* GetLargeBuffer(int32_t pass, int32_t k) const { return largeBuffers_[pass][k]; }
    float* const* GetChannelBuffers(int32_t pass) const { return channelBuffers_[pass]; }

    // The module part of the scratch area that every effect and filter
    // module of this engine works in (DspModule::SetScratchMemory); null
    // when the heap could not supply it. Each render pass uses its own row.
    float* GetModuleScratch() const { return static_cast<float*>(moduleScratch_.GetData()); }

    const NodePool& GetNodePool(int32_t i) const { return nodePools_[i]; }

    PeakMeter& GetVoiceMeter(int32_t c) { return voiceMeters_[c]; }
    PeakMeter& GetSendMeter(int32_t k) { return sendMeters_[k]; }
    PeakMeter& GetPannerMeter(int32_t c) { return pannerMeters_[c]; }
    PeakMeter& GetFurtherMeter(int32_t i) { return furtherMeters_[i]; }

private:
    struct RampList {
        Group** groups = nullptr;
        int32_t count = 0;
    };
    void ListRamp(RampList& list, Group& group, uint8_t mark, int32_t pass);

    MemoryBlock workBuffers_;
    // Per render pass, the groups whose volume and whose pan ramp in this
    // block; room for one group per voice.
    RampList volumeRamps_[RenderPasses];
    RampList panRamps_[RenderPasses];
    MemoryBlock rampStorage_;
    MemoryBlock moduleScratch_;
    float* channelBuffers_[RenderPasses][ChannelBuffers] = {};
    float* controlBuffers_[RenderPasses][ControlBuffers] = {};
    float* sendBuffers_[RenderPasses][SendBuffers] = {};
    float* largeBuffers_[RenderPasses][LargeBuffers] = {};
    float sampleRate_ = 0.0f;
    float millisecondsPerFrame_ = 0.0f;
    int32_t maxVoiceCount_ = 0;
    float previewVolume_ = 1.0f;
    NodePool nodePools_[NodePools];
    PeakMeter voiceMeters_[VoiceMeters];
    PeakMeter sendMeters_[SendMeters];
    PeakMeter pannerMeters_[PannerMeters];
    // Initialised like the others; no operation here advances them.
    PeakMeter furtherMeters_[FurtherMeters];
};
