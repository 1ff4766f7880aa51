#pragma once
// The panels of the internal modulator kinds: the AHDSR and DBD envelopes
// with their curve previews, the envelope follower, glide, the LFO and the
// multi-waveform LFO with their waveform previews, and the step modulator
// with its step editor. The previews run on the GUI thread from the
// engine's parameters: the envelopes through a local copy of the engine's
// own envelope object rendered off-line, the LFOs from their waveforms
// computed here.

#include "VantrelUI/panels/ModulatorPanel.h"

#include <cstdint>
#include <span>
#include <string>

class GraphDisplay;
class StepEditor;
class ZF3Envelope;
class ValueEditEx;

namespace OV::VGX {
class ButtonMenu;
class PopupMenuItem;
}

// The modulator kinds and the envelopes' subtypes, as the records keep them.
constexpr int32_t ModulatorKindLfo = 1, ModulatorKindEnvelope = 2, ModulatorKindStep = 3,
                  ModulatorKindFollower = 4, ModulatorKindGlide = 5;
constexpr int32_t EnvelopeTypeAhdsr = 0, EnvelopeTypeFlexible = 1, EnvelopeTypeDbd = 2;
constexpr int32_t LfoWaveformRectangle = 1, LfoWaveformMulti = 5;

class GroupAHDSRModule : public ModulatorPanel {
public:
    static constexpr int32_t GraphId = 19;
    static OV::VGX::Form* Create() { return new GroupAHDSRModule; }
    GroupAHDSRModule();
    void Realize() override;
    // The envelope from the knobs, released at three quarters of the width,
    // over 10 ms of the graph.
    void OnParameterChanged() override;
    GraphDisplay* GetGraph() const { return graph_; }

protected:
    bool ShowsModulator(const IntMod& modulator) const override;
    void RefreshKind(const IntMod&) override { OnParameterChanged(); }
    std::span<const int32_t> PreviewParameters() const override;

private:
    GraphDisplay* graph_ = nullptr;
};

class GroupDBDModule : public ModulatorPanel {
public:
    static constexpr int32_t GraphId = 18;
    static OV::VGX::Form* Create() { return new GroupDBDModule; }
    GroupDBDModule();
    // The graph bipolar.
    void Realize() override;
    // Both decays from the knobs (up to 5 ms each of the graph's 10) and the
    // break level, never released.
    void OnParameterChanged() override;
    GraphDisplay* GetGraph() const { return graph_; }

protected:
    bool ShowsModulator(const IntMod& modulator) const override;
    void RefreshKind(const IntMod&) override { OnParameterChanged(); }
    std::span<const int32_t> PreviewParameters() const override;

private:
    GraphDisplay* graph_ = nullptr;
};

class GroupEnvFModule : public ModulatorPanel {
public:
    static OV::VGX::Form* Create() { return new GroupEnvFModule; }
    GroupEnvFModule();

protected:
    bool ShowsModulator(const IntMod& modulator) const override;
};

// The flexible envelope: its stages edited in the envelope editor and
// written into the modulator's record, with tempo sync, where the record
// keeps each stage's time in steps of the editor's grid note.
class GroupZF3Module : public ModulatorPanel {
public:
    static constexpr int32_t EditorId = 1, MoveSwitchId = 5, TempoSyncSwitchId = 25;
    static constexpr int32_t StageLabelId = 22, TimeLabelId = 18, DurationLabelId = 19, LevelLabelId = 20,
                             CurveLabelId = 23;
    static OV::VGX::Form* Create() { return new GroupZF3Module; }
    GroupZF3Module();
    // The editor: time strip, loop and start point, font 1, moving later
    // breakpoints along, 3 to 32 stages, levels 0..1, curves 0.05..0.999.
    void Realize() override;
    // The move and tempo-sync switches and every report of the editor.
    bool OnControlMessage(int32_t id, int32_t message, void* record) override;

    // The editor's stages into the record (times in grid steps with sync).
    void StoreEnvelope();
    // The selected stage's number, time, duration, level and curve, "-"
    // without a selection.
    void UpdateStageInfo();
    ZF3Envelope* GetEditor() const { return editor_; }

protected:
    bool ShowsModulator(const IntMod& modulator) const override;
    // The tempo-sync switch, then the editor's stages and loop from the
    // record unless the editor is busy reporting an edit, then the stage
    // labels.
    void RefreshKind(const IntMod& modulator) override;

private:
    void OnEditorReport(int32_t message);
    void OnTempoSync();
    // The editor's grid division, as a note length of the record: 4 / G.
    float GridNote() const;
    // A time as the stage labels show it: ms, or with sync a fraction of
    // whole notes in the editor's grid.
    std::string TimeText(double ms);
    bool Synced();
    void SetLabel(int32_t index, const std::string& text);

    ZF3Envelope* editor_ = nullptr;
    OV::VGX::SwitchControl* moveSwitch_ = nullptr;
    OV::VGX::SwitchControl* tempoSync_ = nullptr;
    OV::VGX::LabelControl* labels_[5] = {};
};

class GroupGlideModule : public ModulatorPanel {
public:
    static constexpr int32_t MenuId = 19;
    static OV::VGX::Form* Create() { return new GroupGlideModule; }
    GroupGlideModule();
    // Its menu: "speed" (0) and "time" (1).
    void Realize() override;

protected:
    bool ShowsModulator(const IntMod& modulator) const override;
};

class GroupLFOModule : public ModulatorPanel {
public:
    static constexpr int32_t GraphId = 22, WaveformMenuId = 19, PulseWidthKnobId = 14;
    static constexpr int32_t RandomValueCount = 32;
    static OV::VGX::Form* Create() { return new GroupLFOModule; }
    // Draws the panel's 32 random values.
    GroupLFOModule();
    // The graph bipolar, the waveform menu filled.
    void Realize() override;
    // The waveform (or the mix of the multi waveform) over the graph's
    // width, faded in from the left as "Fade in" asks.
    void OnParameterChanged() override;
    // Adds amplitude × the waveform's values to buffer[0..n-1], k/2 periods
    // across (k segments of the random waveform). Pulse width: the
    // rectangle's.
    void AddWaveform(int32_t waveform, std::span<float> buffer, float amplitude, float k, float pulseWidth) const;

    GraphDisplay* GetGraph() const { return graph_; }
    const float* GetRandomValues() const { return randomValues_; }

protected:
    bool ShowsModulator(const IntMod& modulator) const override;
    // The pulse-width knob shown for the rectangle and the multi waveform
    // only, then the preview.
    void RefreshKind(const IntMod& modulator) override;
    // A new waveform refreshes the panel on the next tick, when the edit
    // view replaces it where the choice needs the other form.
    void OnKindControlChanged(int32_t id) override;
    std::span<const int32_t> PreviewParameters() const override;

private:
    GraphDisplay* graph_ = nullptr;
    float randomValues_[RandomValueCount] = {};
};

class GroupLFOMultiModule : public GroupLFOModule {
public:
    static constexpr int32_t LevelKnobIds[5] = {36, 40, 20, 26, 34};
    static OV::VGX::Form* Create() { return new GroupLFOMultiModule; }
    // The LFO's controls, then the five level knobs.
    void Realize() override;
    // The LFO's controls; then a level knob's change is written to its
    // parameter.
    bool OnControlMessage(int32_t id, int32_t message, void* record) override;

protected:
    // The LFO's part, then the five level knobs while the modulator is the
    // multi waveform.
    void RefreshKind(const IntMod& modulator) override;

private:
    ComboKnob* levelKnobs_[5] = {};
};

class GroupStepModModule : public ModulatorPanel {
public:
    static constexpr int32_t StepCountFieldId = 2, StepEditorId = 3, ToolsMenuId = 19;
    static constexpr int32_t ToolReset = 0, ToolSnap = 1;
    static OV::VGX::Form* Create() { return new GroupStepModModule; }
    GroupStepModModule();
    // The editor's colours and font, the count field's range 3..32, the
    // tools menu.
    void Realize() override;
    // The step count and values into the editor; leaves the current step at
    // the last one.
    void OnParameterChanged() override;
    // The count field, a single step edited, the tools menu.
    bool OnControlMessage(int32_t id, int32_t message, void* record) override;
    // Every parameter access addresses the current step.
    int32_t GetPanelMode() override { return currentStep_; }
    void OnToolsMenu(int32_t item);

    StepEditor* GetStepEditor() const { return stepEditor_; }
    ValueEditEx* GetStepCountField() const { return stepCount_; }
    OV::VGX::ButtonMenu* GetToolsMenu() const { return tools_; }
    int32_t GetCurrentStep() const { return currentStep_; }

protected:
    bool ShowsModulator(const IntMod& modulator) const override;
    // The snap from the record, the count field, then the steps.
    void RefreshKind(const IntMod& modulator) override;
    std::span<const int32_t> PreviewParameters() const override;

private:
    void ShowSnap(bool on);

    StepEditor* stepEditor_ = nullptr;
    ValueEditEx* stepCount_ = nullptr;
    OV::VGX::ButtonMenu* tools_ = nullptr;
    int32_t currentStep_ = -1;
};
