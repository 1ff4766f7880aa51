#pragma once
// The kit's process: one inserted instance of a plug-in as the host sees
// it. CEffectProcessMIDI holds what every process has (its effect type, its
// controls, its output stems, its MIDI nodes, chunks, bypass and silence,
// the host's transport) and the operations a plug-in overrides;
// CEffectProcessRTAS adds the real-time render callback and what the kit
// knows about the current render call.

#include "platform/rtas/MidiNode.h"
#include "platform/rtas/PlugInKitTable.h"
#include "platform/rtas/PluginControl.h"

#include <cstdint>
#include <memory>
#include <string>
#include <vector>

class CEffectType;
class CEffectProcessRTAS;

// A chunk buffer of the host: its bytes and how many it can hold.
struct KitChunk {
    uint8_t* data;
    int32_t capacity;
};

// The kit's chunk header fields, before the plug-in's data.
constexpr int32_t KitChunkHeaderSize = 56;
constexpr int32_t KitChunkIdentifierOffset = 4;
constexpr int32_t KitChunkNameOffset = 24;

// An auxiliary output stem of a process.
struct CAOSInfo {
    // 0 mono, 1 stereo.
    int32_t format;
    int32_t channel;
    std::string name;
    int32_t flag;
};

class CEffectProcessMIDI {
public:
    CEffectProcessMIDI();
    CEffectProcessMIDI(const CEffectProcessMIDI&) = delete;
    CEffectProcessMIDI& operator=(const CEffectProcessMIDI&) = delete;
    virtual ~CEffectProcessMIDI();

    // --- Operations a plug-in overrides ---
    // Runs once after construction; a CDAEError refuses the process.
    virtual void EffectInit() {}
    virtual int32_t GetNumChunks() { return 0; }
    // Chunk indexes count from 1.
    virtual uint32_t GetChunkID(int32_t index);
    // Answer 0, or an error for a chunk the process does not know.
    virtual int32_t GetChunkSize(uint32_t identifier, int32_t* size);
    virtual int32_t GetChunk(uint32_t identifier, KitChunk chunk);
    virtual int32_t SetChunk(uint32_t identifier, const uint8_t* data, int32_t length);
    virtual int32_t CompareChunk(const uint8_t* data, int32_t length, bool* equal);
    virtual void SetSampleRate(int32_t rate) { sampleRate_ = rate; }
    virtual void SetBypass(bool on) { bypass_ = on; }
    virtual bool GetBypass() { return bypass_; }
    virtual void SetSilenced(bool on) { silenced_ = on; }
    virtual bool GetSilenced() { return silenced_; }
    // The host's render state for the render calls that follow.
    virtual void SetRenderState(int32_t state) { renderState_ = state; }
    int32_t GetRenderState() const { return renderState_; }
    // The host's idle time: the kit's own handling.
    virtual void UpdateNotification(int32_t argument);
    // A value from the host (automation or the host's control display).
    virtual int32_t SetControlValue(int32_t control, int32_t value);
    // A value from the plug-in (its editor or its automation).
    virtual int32_t SetControlValueFromPlugIn(int32_t control, int32_t value);
    virtual int32_t ValueToText(int32_t control, int32_t value, char* text, int32_t size);
    virtual int32_t GetControlHighlightInfo(int32_t control, bool* on, int16_t* colour);
    virtual int32_t SetControlHighlightInfo(int32_t control, bool on, int16_t colour);
    virtual void GetPlugInName(char* text, int32_t size);
    virtual int32_t GetDelaySamples() { return 0; }

    // --- The editor view (a plug-in without one keeps these) ---
    // Opens the view in the host's window; false when there is no view.
    virtual bool AttachView(uint64_t hostWindow)
    {
        (void)hostWindow;
        return false;
    }
    virtual void DetachView() {}
    // The view's size; 0 x 0 without one.
    virtual void GetViewSize(int32_t& width, int32_t& height) { width = height = 0; }
    virtual int32_t GetViewDescriptor() { return -1; }
    virtual void DispatchView() {}

    // --- Kit services ---
    CEffectType* GetEffectType() const { return effectType_; }
    void SetEffectType(CEffectType* type) { effectType_ = type; }
    int32_t GetNumControls() const { return int32_t(controls_.size()); }
    // Null for an index outside the list.
    CPluginControl* GetControl(int32_t index) const;
    void AddControl(std::unique_ptr<CPluginControl> control);
    void SetMIDIProcessSetting(int32_t setting) { midiProcessSetting_ = setting; }
    int32_t GetMIDIProcessSetting() const { return midiProcessSetting_; }
    void AddOutputStem(const CAOSInfo& stem) { outputStems_.push_back(stem); }
    const std::vector<CAOSInfo>& GetOutputStems() const { return outputStems_; }
    // Main channels of the effect type's stem formats.
    int32_t GetNumInputs() const;
    int32_t GetNumOutputs() const;
    // The level of the host interface: above 3 the host gives the transport.
    int32_t GetHostInterfaceLevel() const;
    bool IsConnected() const { return connected_; }
    void Disconnect() { connected_ = false; }
    // Whether values the plug-in sets reach the host as tokens.
    bool GetTokenSwitch() const { return tokenSwitch_; }
    void TouchControl(int32_t control);
    void ReleaseControl(int32_t control);
    // The process's render part, when it has one (found once, at creation).
    CEffectProcessRTAS* GetRenderPart() const { return renderPart_; }
    void SetRenderPart(CEffectProcessRTAS* part) { renderPart_ = part; }
    // The reference tokens carry so that the host knows their sender.
    int32_t GetHostReference() const { return hostReference_; }
    int32_t GetControlHostReference(int32_t control) const { return hostReference_ << 12 | (control & 0xFFF); }
    const KitTransport& GetTransport() const { return transport_; }
    void SetViewResizeCallback(KitViewResize callback, void* context)
    {
        viewResize_ = callback;
        viewResizeContext_ = context;
    }
    // Asks the host to give the view this size; nothing when the host gave
    // no callback.
    void RequestHostResize(int32_t width, int32_t height)
    {
        if (viewResize_ != nullptr)
            viewResize_(viewResizeContext_, width, height);
    }
    void SetTransport(const KitTransport& transport) { transport_ = transport; }
    int32_t GetSampleRate() const { return sampleRate_; }

    // --- MIDI ---
    void AttachMidiNode(CEffectMIDIBufferedNode* node);
    void DetachMidiNode(CEffectMIDIBufferedNode* node);
    void QueueMidi(const KitMidiEvent* events, int32_t count);
    // Moves the windows of the nodes that follow render calls.
    void AdvanceMidiNodes(int64_t position, int32_t frames);

private:
    CEffectType* effectType_ = nullptr;
    CEffectProcessRTAS* renderPart_ = nullptr;
    std::vector<std::unique_ptr<CPluginControl>> controls_;
    std::vector<CAOSInfo> outputStems_;
    std::vector<CEffectMIDIBufferedNode*> nodes_;
    int32_t midiProcessSetting_ = 0;
    int32_t sampleRate_ = 0;
    int32_t hostReference_;
    bool connected_ = true;
    bool tokenSwitch_ = true;
    bool bypass_ = false;
    bool silenced_ = false;
    int32_t renderState_ = KitRenderRealTime;
    KitTransport transport_{};
    KitViewResize viewResize_ = nullptr;
    void* viewResizeContext_ = nullptr;
};

class CEffectProcessRTAS {
public:
    virtual ~CEffectProcessRTAS() = default;

    // The host's render callback.
    virtual void RenderAudio(const float* const* inputs, float* const* outputs, int32_t frames) = 0;

    // What the kit knows about the render call in progress.
    int32_t GetNumAdditionalOutputs() const { return additionalOutputs_; }
    // Indices above 47 are never connected.
    bool IsAdditionalOutputConnected(int32_t index) const
    {
        return index >= 0 && index < MaxAdditionalOutputs && index < additionalOutputs_ && connected_[index];
    }
    int32_t GetHostBufferLength() const { return bufferFrames_; }
    int32_t GetRenderCallIndex() const { return callIndex_; }
    int64_t GetHostPosition() const { return position_; }
    // 0 when the host has no render length of its own.
    int32_t GetHostRenderLength() const { return hostRenderLength_; }

    // Set by the kit before each callback.
    void SetRenderCall(const KitRenderCall& call, int32_t mainOutputs);
    void SetAdditionalOutputCount(int32_t count) { additionalOutputs_ = count; }

    static constexpr int32_t MaxAdditionalOutputs = 48;

private:
    int32_t additionalOutputs_ = 0;
    bool connected_[MaxAdditionalOutputs] = {};
    int32_t bufferFrames_ = 0;
    int32_t callIndex_ = 0;
    int64_t position_ = 0;
    int32_t hostRenderLength_ = 0;
};
