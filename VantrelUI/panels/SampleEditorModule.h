#pragma once
// The wave editor: the current zone's sample in the scrolling waveform, its
// sample start and end, its eight loops (slot switches, mode menu, start,
// end, count, cross-fade and tuning), the sample's name, depth, rate and
// length, audition and stop, the previous and next file of the sample's
// folder, the View, Snap and Command menus, editing in an external wave
// editor, and the slicing controls (slicing on or off, the detection
// sensitivity, the slice tools of the waveform and the expansion of the
// slices into groups). It keeps no engine objects: every operation finds the instrument
// at the edit address and its current zone afresh; a zone whose sample is
// missing counts as none.

#include "VantrelUI/rack/ModulePanel.h"

#include <array>
#include <cstdint>

class ComboKnob;
class Instrument;
class Path;
class ValueEditEx;
class WaveFormForm;
class WaveFormSubFormCtrl;
class Zone;
struct WaveFormNotice;

namespace OV::VGX {
class ButtonMenu;
class LabelControl;
class PopupMenu;
class SubFormControl;
class SwitchControl;
}

class SampleEditorModule final : public ModulePanel {
public:
    static OV::VGX::Form* Create() { return new SampleEditorModule; }

    static constexpr int32_t FormId = 34;
    // Control ids of the main form.
    static constexpr int32_t LoopSubForm = 1, ExternalEditorSwitch = 3, ViewMenu = 4, SnapMenu = 5,
                             LengthLabel = 15, RateLabel = 16, CommandMenu = 17, BitsLabel = 19, PathLabel = 24,
                             FrameLabel = 31, PlaySwitch = 36, LoopPreviewSwitch = 38, StopSwitch = 39,
                             PreviousSampleSwitch = 43, NextSampleSwitch = 46, WaveArea = 66, SampleStartField = 95,
                             SampleEndField = 119;
    // Control ids of the loop sub-form.
    static constexpr int32_t LoopModeMenu = 26, LoopStartField = 67, LoopEndField = 68, LoopCountField = 69,
                             LoopXfadeField = 70, LoopTuningKnob = 79;
    static constexpr std::array<int32_t, 8> LoopSwitches = {47, 80, 81, 82, 83, 84, 85, 86};
    // The slicing controls of the loop sub-form: the tool switches (add,
    // remove, keep), the sensitivity knob, "Active", the expand switch and
    // the covers that lie over the tools, the knob and the expand switch
    // while the zone has no slices.
    static constexpr int32_t FlagToolSwitch = 104, RemoveToolSwitch = 105, AddToolSwitch = 106,
                             SensitivityKnob = 107, SlicingSwitch = 109, ExpandSlicesSwitch = 115;
    static constexpr std::array<int32_t, 5> SliceCovers = {7, 11, 12, 13, 30};
    // The Command menu's item that carries the sub-menu for all selected
    // zones.
    static constexpr int32_t AllZonesItem = 11;
    // The current loop's switch and the others.
    static constexpr int32_t CurrentLoopPicture = 302, OtherLoopPicture = 462;
    // How far every control moves left in the floating window.
    static constexpr int32_t FloatingShift = 7;
    static constexpr int32_t FloatingBackground = 476;

    // Once: controls found, heard and kept from the keyboard focus, the
    // waveform given its owner and callback, the fields their always-update
    // flag, the tuning knob its caption and parameter, the margins taken.
    void Realize() override;
    // Keeps what it acquired.
    void Unrealize() override {}
    void Refresh() override;
    bool OnControlMessage(int32_t id, int32_t message, void* record) override;
    // The path hint after the pointer rested on the sample's name, then the
    // panel's own handling.
    bool OnEvent(int32_t code, void* data) override;
    // The floating window's look: every control 7 pixels further left, the
    // waveform and its frame still reaching the same right edge.
    void AdaptToFloatingWindow();

    // The six value fields from the current zone, leaving `except` alone
    // (0: none).
    void RefreshValueFields(int32_t except);
    void SelectLoop(int32_t loop);
    // Item id: mode in the low byte, bit 8 alternating.
    void SetLoopMode(int32_t itemId);
    void SetLoopTuning(float value, bool dragging);
    void StartPreview(bool withLoop);
    // A value field's new value (in frames) while dragging or finished.
    void ApplyValueField(int32_t id, int32_t value, bool dragging);

    // The menus, rebuilt on every refresh, and their commands.
    void BuildViewMenu();
    void BuildSnapMenu();
    void BuildCommandMenu();
    void RunViewCommand(int32_t id);
    void RunSnapCommand(int32_t id);
    void RunCommand(int32_t id);
    // Writes the sample where the editor may change it, runs the editor,
    // and takes the edited data back.
    void EditInExternalEditor();
    // Starts the editor with the file as its one argument and waits until
    // it ends or, after another window took the focus, one of the editor's
    // windows has it back. Sets started as the editor is started (whether
    // the start succeeds or not): a throw after that may come once the user
    // has edited the file.
    void RunExternalEditor(const Path& editor, const Path& file, bool& started);

    // The slicing controls from the current zone's slices.
    void RefreshSliceControls();
    // Slices the current zone, its group switched to the beat machine
    // (in a copy of the group when other zones of it have no slices), or
    // discards the slices and returns the group to the sampler mode; the
    // user is asked first.
    void SetSlicingActive(bool on);
    // Detects the slices again; a drag keeps the rack slot suspended until
    // its final change.
    void SetSliceSensitivity(float value, bool dragging);
    // Asks for the options in the "Slice Expand" dialog, expands the slices
    // into one group each and writes the MIDI timing template when asked.
    void ExpandSlicesToGroups();
    // A tool switch pressed chooses its tool and releases the other two;
    // released, the waveform has no tool.
    void SelectSliceTool(int32_t id, bool pressed);

    static void OnWaveFormEvent(const WaveFormNotice& notice, void* panel);

    WaveFormForm* GetWaveForm() const;
    WaveFormSubFormCtrl* GetWaveArea() const { return waveArea_; }
    OV::VGX::SubFormControl* GetLoopForm() const { return loopForm_; }
    ValueEditEx* GetField(int32_t id) const;
    OV::VGX::SwitchControl* GetLoopSwitch(int32_t loop) const;
    ComboKnob* GetTuningKnob() const { return tuningKnob_; }
    OV::VGX::ButtonMenu* GetMenuButton(int32_t id) const;
    OV::VGX::LabelControl* GetLabel(int32_t id) const;
    // 0 the pointer is off the sample name, 1..14 ticks counted, 15 the
    // hint shows.
    int32_t GetHintCounter() const { return hintCounter_; }

    int32_t loopStartAnchor = -1;
    int32_t loopEndAnchor = -1;

private:
    Instrument* EditedInstrument();
    // The current zone with its sample, or null; its index in z.
    Zone* CurrentZone(int32_t& z);
    // In the main form, or else in the loop sub-form.
    OV::VGX::Control* FindAnyControl(int32_t id) const;
    void BuildLoopModeMenu(const Zone* zone, bool samplerMode);
    void RefreshLoopSwitches(const Zone* zone);
    void RefreshLabels(const Zone* zone);
    void LayOut();
    // Every panel hears of the change; this one too when asked.
    void AnnounceChange(bool includeSelf);
    bool OnSlicingMessage(int32_t id, void* record);
    void OnPointerMoved(int32_t x, int32_t y);
    void OnTimerTick();

    bool realized_ = false;
    OV::VGX::SubFormControl* loopForm_ = nullptr;
    OV::VGX::LabelControl* frameLabel_ = nullptr;
    WaveFormSubFormCtrl* waveArea_ = nullptr;
    ComboKnob* tuningKnob_ = nullptr;
    // Margins taken when realized.
    int32_t waveRightMargin_ = 0, waveBottomMargin_ = 0;
    int32_t frameRightMargin_ = 0, frameBottomMargin_ = 0;
    int32_t loopTopMargin_ = 0;
    int32_t hintCounter_ = 0;
};
