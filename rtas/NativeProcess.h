#pragma once
// The host-facing side of one plug-in instance: it creates the instance,
// saves and restores the state chunk ("plug settings"), publishes one
// automatable control per engine parameter, passes control values,
// highlights and texts both ways, reports the host's transport to the synth
// and tells the host about changes through dispatch tokens. The process the
// host gets adds rendering (NativeRtasProcess).

#include "ab/src/InterfaceRTAS.h"
#include "platform/rtas/EffectProcess.h"
#include "uia/src/windows/Window.h"

#include <cstdint>
#include <memory>

class SamplerSynth;

namespace OV::RTAS {

class Notifier {
public:
    virtual void Notify(int32_t a, int32_t b) = 0;

protected:
    ~Notifier() = default;
};

// The state chunk: total size at 0, the name at 24, the synth's state
// from 56.
constexpr int32_t ChunkHeaderSize = 56;
constexpr const char ChunkName[] = "plug settings";

class NativeProcess : public CEffectProcessMIDI, public Notifier, public OV::AB::HostProcess {
public:
    NativeProcess();
    ~NativeProcess() override;

    // The tokens a process sends the host.
    static constexpr int32_t ProcessTokenLength = 38;
    static constexpr int32_t ControlTokenLength = 42;

    void Notify(int32_t a, int32_t b) override;
    // Passes a control's stored highlight to the synth.
    virtual void UpdateControlHighlight(int32_t control);
    void FillTimeInfo(OV::AB::TimeInfo& info) override;
    virtual void CreateMidiNode(const char* name) = 0;

    // --- What the host interface asks ---
    int32_t GetInputChannelCount() const override { return GetNumInputs(); }
    int32_t GetHostInterfaceLevel() const override { return CEffectProcessMIDI::GetHostInterfaceLevel(); }

    // --- Kit operations ---
    void EffectInit() override;
    int32_t GetNumChunks() override;
    uint32_t GetChunkID(int32_t index) override;
    int32_t GetChunkSize(uint32_t identifier, int32_t* size) override;
    int32_t GetChunk(uint32_t identifier, KitChunk chunk) override;
    int32_t SetChunk(uint32_t identifier, const uint8_t* data, int32_t length) override;
    int32_t CompareChunk(const uint8_t* data, int32_t length, bool* equal) override;
    void SetSampleRate(int32_t rate) override;
    void SetRenderState(int32_t state) override;
    void UpdateNotification(int32_t argument) override;
    int32_t SetControlValue(int32_t control, int32_t value) override;
    int32_t SetControlValueFromPlugIn(int32_t control, int32_t value) override;
    int32_t ValueToText(int32_t control, int32_t value, char* text, int32_t size) override;
    int32_t GetControlHighlightInfo(int32_t control, bool* on, int16_t* colour) override;
    int32_t SetControlHighlightInfo(int32_t control, bool on, int16_t colour) override;
    void GetPlugInName(char* text, int32_t size) override;
    int32_t GetDelaySamples() override;

    // --- The editor view: the synth's editor window inside the host's
    // window, run by the host's idle calls ---
    bool AttachView(uint64_t hostWindow) override;
    void DetachView() override;
    void GetViewSize(int32_t& width, int32_t& height) override;
    int32_t GetViewDescriptor() override;
    void DispatchView() override;

    SamplerSynth* GetSynth() const { return synth_; }
    // The editor's controls answer for the host's control highlights; not
    // before the editor binds its controls to host controls.
    bool IsEditorAttached() const { return false; }
    // The host's control display; this kit has none to refresh.
    void RefreshControls() {}

protected:
    void SendControlToken(int32_t control, uint32_t kind, int32_t value);
    CEffectMIDIBufferedNode* GetMidiNode() const { return midiNode_.get(); }
    void SetMidiNode(std::unique_ptr<CEffectMIDIBufferedNode> node) { midiNode_ = std::move(node); }

private:
    void BuildControls();
    void PublishOutputStems();
    // A synth parameter has a control: the host's index minus one.
    bool IsSynthControl(int32_t control) const;

    // The editor window asks the host for a new size and takes it.
    class ViewResize final : public OV::UIA::HostResizeCallback {
    public:
        explicit ViewResize(NativeProcess& process) : process_(process) {}
        void OnHostResize(int32_t width, int32_t height) override;

    private:
        NativeProcess& process_;
    };

    std::unique_ptr<CEffectMIDIBufferedNode> midiNode_;
    ViewResize viewResize_{*this};
    SamplerSynth* synth_ = nullptr;
    // The transport bits as the last block reported them, so that a change
    // shows once.
    uint32_t transportFlags_ = 0;
};

// Host highlight (on, colour 0..3) and the synth's highlight state (0 none,
// 1..4), both ways.
int32_t HighlightStateFromHost(bool on, int16_t colour);
void HighlightHostFromState(int32_t state, bool& on, int16_t& colour);

} // namespace OV::RTAS
