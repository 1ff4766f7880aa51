// The wave editor's slicing controls: slicing the current zone on and off
// (with the group's playback mode following), the detection sensitivity,
// the slice tools of the waveform and the expansion of the slices into
// groups through the "Slice Expand" dialog.
#include "VantrelUI/panels/SampleEditorModule.h"

#include "VantrelUI/base/Dialogs/FileDialogRequest.h"
#include "VantrelUI/base/Dialogs/MessageBoxes.h"
#include "VantrelUI/forms/GuiContext.h"
#include "VantrelUI/forms/GuiContextOwner.h"
#include "VantrelUI/panels/WaveFormForm.h"
#include "VantrelUI/rack/SliceExpandDialog.h"
#include "engine/core/EditorBusy.h"
#include "engine/core/Engine.h"
#include "engine/core/LoadLock.h"
#include "engine/core/SuspensionScope.h"
#include "engine/model/Group.h"
#include "engine/model/GroupSettings.h"
#include "engine/model/Instrument.h"
#include "engine/model/InstrumentRack.h"
#include "engine/model/Zone.h"
#include "samples/core/Sample.h"
#include "uia/src/windows/EventCodes.h"
#include "uia/src/windows/Window.h"
#include "vgx/src/Controls/LabelControl.h"
#include "vgx/src/Controls/SelectorControl.h"
#include "vgx/src/Controls/SwitchControl.h"

#include <bit>
#include <mutex>
#include <string>

namespace {

constexpr int32_t PlaybackModeParameter = 223;
// Undo action codes of the slicing edits.
constexpr int32_t SensitivityUndo = 7, BeatMachineUndo = 20;
// The file-dialog mode that saves a MIDI file.
constexpr int32_t SaveMidiMode = 9;
constexpr const char* DfdQuestion = "Cannot slice in DFD mode. Switch group to beat machine?";
constexpr const char* ModeQuestion = "Change playback mode to beat machine?";
constexpr const char* DuplicateNote = "\n(this requires duplicating the current group)";
constexpr const char* DiscardQuestion = "Discard all slices?\n(playback mode must be switched back to sampler)";

bool AskYesNo(const std::string& text)
{
    return ShowMessageBox(text.c_str(), MessageButtonsYesNo | MessageIconQuestion, 0) == MessageAnswerYes;
}

// A question "Active" asks, and what it is about: the zone, its group and
// their instrument, and their slot's load count, as the load lock showed
// them.
struct SliceQuestion {
    const Instrument* instrument = nullptr;
    const Zone* zone = nullptr;
    const Group* group = nullptr;
    uint32_t loads = 0;
    std::string text;
    bool operator==(const SliceQuestion&) const = default;
};

// The question "Active" asks before it switches the group's mode or
// discards the slices, or nothing when it goes on without one.
std::string SlicingQuestion(bool on, bool hasSlices, bool duplicate, const Group& group)
{
    if (!on)
        return hasSlices ? DiscardQuestion : "";
    if (hasSlices || group.playbackMode.type == PlaybackSliceMachine || (group.skipSliceQuestion != 0 && !duplicate))
        return "";
    std::string question = group.playbackMode.type == PlaybackStreaming ? DfdQuestion : ModeQuestion;
    if (duplicate)
        question += DuplicateNote;
    return question;
}

// The zone Slice Expand is about: its instrument, itself and its sample,
// and their slot's load count, as the load lock showed them.
struct ExpandedZone {
    const Instrument* instrument = nullptr;
    const Zone* zone = nullptr;
    const Sample* sample = nullptr;
    uint32_t loads = 0;
    bool operator==(const ExpandedZone&) const = default;
};

void SetPlaybackMode(Engine& engine, int32_t address, int32_t group, int32_t mode)
{
    engine.SetParameter(address, PlaybackModeParameter, ValueForm::Native, std::bit_cast<float>(mode), 0, group, 0,
                        true, false);
}

} // namespace

void SampleEditorModule::RefreshSliceControls()
{
    int32_t z = -1;
    const bool hasSlices = CurrentZone(z) != nullptr && GetEngine()->GetZoneSliceCount(GetEditAddress(), z) > 0;
    bool coverChanged = false;
    for (int32_t id : SliceCovers)
        if (OV::VGX::Control* cover = FindAnyControl(id)) {
            if (id == SliceCovers[0])
                coverChanged = cover->IsVisible() == hasSlices;
            cover->SetVisible(!hasSlices);
            cover->SetEnabled(!hasSlices);
        }
    for (int32_t id : {AddToolSwitch, RemoveToolSwitch, FlagToolSwitch, SensitivityKnob, ExpandSlicesSwitch})
        if (OV::VGX::Control* control = FindAnyControl(id))
            control->SetEnabled(hasSlices);
    if (auto* knob = dynamic_cast<OV::VGX::SelectorControl*>(FindAnyControl(SensitivityKnob));
        knob != nullptr && hasSlices)
        knob->SetValue(EditedInstrument()->GetZone(z)->slicerSens);
    if (auto* active = dynamic_cast<OV::VGX::SwitchControl*>(FindAnyControl(SlicingSwitch)))
        active->SetState(hasSlices ? 1 : 0);
    if (coverChanged) {
        SetDirtyFlag();
        if (loopForm_ != nullptr && loopForm_->GetForm() != nullptr)
            loopForm_->GetForm()->SetDirtyFlag();
    }
}

void SampleEditorModule::SelectSliceTool(int32_t id, bool pressed)
{
    WaveFormForm* wave = GetWaveForm();
    WaveFormDisplay* display = wave != nullptr ? wave->GetDisplay() : nullptr;
    if (!pressed) {
        if (display != nullptr)
            display->sliceTool = WaveFormDisplay::SliceToolNone;
        return;
    }
    const int32_t tool = id == AddToolSwitch      ? WaveFormDisplay::SliceToolAdd
                         : id == RemoveToolSwitch ? WaveFormDisplay::SliceToolRemove
                                                  : WaveFormDisplay::SliceToolFlag;
    if (display != nullptr)
        display->sliceTool = tool;
    for (int32_t other : {AddToolSwitch, RemoveToolSwitch, FlagToolSwitch}) {
        auto* button = dynamic_cast<OV::VGX::SwitchControl*>(FindAnyControl(other));
        if (button != nullptr && other != id)
            button->SetState(0);
    }
}

void SampleEditorModule::SetSlicingActive(bool on)
{
    Engine* engine = GetEngine();
    if (engine == nullptr)
        return;
    // What the last question was asked about, and its answer.
    SliceQuestion asked;
    bool yes = false;
    for (;;) {
        // The zone, group and instrument taken here are edited to the end,
        // with suspensions inside: a load on another thread may free them
        // meanwhile.
        std::unique_lock<std::recursive_mutex> loading = engine->LockLoads();
        int32_t z = -1;
        Zone* zone = CurrentZone(z);
        if (zone == nullptr)
            return;
        Instrument* instrument = EditedInstrument();
        const int32_t address = GetEditAddress();
        const int32_t g = zone->groupIndex;
        Group* group = instrument->GetGroup(g);
        if (group == nullptr)
            return;
        const bool hasSlices = engine->GetZoneSliceCount(address, z) > 0;
        const bool switchMode = on && !hasSlices && group->playbackMode.type != PlaybackSliceMachine;
        const bool duplicate = switchMode && engine->GetGroupSliceState(address, g, z) == 2;
        const SliceQuestion now{instrument, zone, group, engine->rack.GetLoadCount(address),
                                SlicingQuestion(on, hasSlices, duplicate, *group)};
        // The answer holds for what it was asked about; a load that changed
        // the zone or its group meanwhile, or made them anew at their old
        // addresses, has the question asked again, when there is one to
        // ask.
        if (!now.text.empty() && !(now == asked)) {
            asked = now;
            // The user is asked without the load lock: the host's state
            // requests and a script's load go on meanwhile. The views stay
            // as they are until the answer (the editor's tick delivers no
            // notice while the editor is busy).
            loading.unlock();
            EditorBusy busy(*engine);
            yes = AskYesNo(now.text);
            continue;
        }
        // Without a question to ask, the mode is switched as if Yes.
        yes = yes || now.text.empty();
        bool changed = false;
        if (on && !hasSlices) {
            if (switchMode && yes) {
                int32_t target = g;
                if (duplicate) {
                    target = engine->AddGroup(address, g);
                    // Without room for the copy the group stays as it is:
                    // switching it would change its other zones too.
                    if (target >= 0 && engine->MoveZoneToGroup(address, z, target) >= 0)
                        engine->SetActiveGroup(address, target);
                    else
                        target = -1;
                }
                if (target >= 0) {
                    SetPlaybackMode(*engine, address, target, PlaybackSliceMachine);
                    AnnounceChange(false);
                    changed = true;
                }
            }
            const Group* current = instrument->GetGroup(zone->groupIndex);
            if (current != nullptr && current->playbackMode.type != PlaybackStreaming) {
                // The detection allocates: a throw must not leave the
                // engine silent.
                SuspensionScope suspended(*engine);
                if (engine->SliceZoneIfUnsliced(address, z, zone->slicerSens) != 0)
                    changed = true;
            }
            Refresh();
        } else if (!on && hasSlices && yes) {
            engine->Suspend();
            engine->ClearZoneSlices(address, z);
            engine->Resume();
            Refresh();
            SetPlaybackMode(*engine, address, g, PlaybackSampler);
            AnnounceChange(false);
            changed = true;
        }
        // The group source panel's leave to switch without asking holds for
        // one operation only.
        group = instrument->GetGroup(g);
        if (group != nullptr)
            group->skipSliceQuestion = 0;
        if (changed)
            engine->RecordUndoStep(address, BeatMachineUndo, 0, 0);
        return;
    }
}

void SampleEditorModule::SetSliceSensitivity(float value, bool dragging)
{
    // Each step of a drag detects into the zone taken here, which a load on
    // another thread (a script's, on the worker) may free meanwhile.
    std::unique_lock<std::recursive_mutex> loading = LockLoadsOf(GetEngine());
    int32_t z = -1;
    if (CurrentZone(z) == nullptr)
        return;
    Engine* engine = GetEngine();
    const int32_t address = GetEditAddress();
    engine->DetectZoneSlices(address, z, value, dragging);
    if (!dragging)
        engine->RecordUndoStep(address, SensitivityUndo, 0, 0);
}

void SampleEditorModule::ExpandSlicesToGroups()
{
    Engine* engine = GetEngine();
    if (engine == nullptr)
        return;
    const int32_t address = GetEditAddress();
    int32_t z = -1;
    // The zone the dialogs are about, read under the load lock; they run
    // without it, so that the host's state requests and a script's load go
    // on meanwhile, and each step after them looks the zone up again.
    ExpandedZone asked;
    double duration = 0.0;
    Path suggested;
    {
        std::unique_lock<std::recursive_mutex> loading = engine->LockLoads();
        const Zone* zone = CurrentZone(z);
        if (zone == nullptr || zone->sample == nullptr)
            return;
        asked = {EditedInstrument(), zone, zone->sample, engine->rack.GetLoadCount(address)};
        const Sample& sample = *zone->sample;
        const double frames = double(sample.frameCount) + double(zone->sampleEnd) - double(zone->sampleStart);
        const double rate = double(sample.sampleRate) * 0.001;
        duration = rate > 0.0 ? frames / rate : 0.0;
        suggested = sample.filePath;
        suggested.ReplaceExtension(String("mid"), 0);
    }
    // A load that changed the instrument while a dialog was up, or made its
    // zone anew at the old address, leaves nothing to do: its zone is not
    // the one the dialog was about.
    auto stillAsked = [&] {
        Instrument* instrument = EditedInstrument();
        const Zone* zone = instrument != nullptr ? instrument->GetZone(z) : nullptr;
        return ExpandedZone{instrument, zone, zone != nullptr ? zone->sample : nullptr,
                            engine->rack.GetLoadCount(address)} == asked;
    };
    GuiContextOwner* owner = GetContext() != nullptr ? GetContext()->GetOwner() : nullptr;
    {
        SliceExpandDialog dialog(GetResourceContainer(), -1, -1, duration);
        {
            // The views stay as they are until the answer (the editor's tick
            // delivers no notice while the editor is busy).
            EditorBusy busy(*engine);
            dialog.Run(owner, "Slice Expand");
        }
        const SliceExpandForm& options = dialog.GetForm();
        bool expanded = false;
        if (options.result == SliceExpandForm::ExpandResult) {
            std::unique_lock<std::recursive_mutex> loading = engine->LockLoads();
            expanded = stillAsked();
            if (expanded)
                engine->ExpandSlicesToGroups(address, z, options.baseKey, options.createEnvelopes, options.attack,
                                             options.release, options.sliceTrigger, options.internalOnly,
                                             options.stretch);
        }
        if (expanded && options.saveMidi) {
            FileDialogRequest request(SaveMidiMode);
            request.ApplySavePreferences();
            OV::UIA::WindowBase* window = owner != nullptr ? owner->GetEditorWindow() : nullptr;
            request.owner = window != nullptr ? window->GetHandle() : 0;
            bool chosen = false;
            {
                EditorBusy busy(*engine);
                chosen = request.Run(suggested);
            }
            std::unique_lock<std::recursive_mutex> loading = engine->LockLoads();
            if (chosen && stillAsked()) {
                const String name = request.result.GetFileNamePath().WithoutExtension().GetDisplayText();
                engine->ExportZoneSlicesAsMidi(address, z, request.result, name, options.baseKey, options.numerator,
                                               options.denominator, 0.0f, 0.0);
            }
        }
    }
    AnnounceChange(true);
}

bool SampleEditorModule::OnSlicingMessage(int32_t id, void* record)
{
    switch (id) {
    case SlicingSwitch: {
        auto* active = dynamic_cast<OV::VGX::SwitchControl*>(FindAnyControl(SlicingSwitch));
        SetSlicingActive(active != nullptr && active->GetState() > 0);
        // The switch shows whether the zone is sliced now, whatever the
        // answers were.
        RefreshSliceControls();
        return true;
    }
    case SensitivityKnob: {
        auto* knob = dynamic_cast<OV::VGX::SelectorControl*>(FindAnyControl(SensitivityKnob));
        if (knob == nullptr)
            return true;
        // A drag goes on while the button is held: its press and its moves.
        // Wheel and key steps are finished at once, so that the rack slot
        // the detection suspends is given back.
        const auto* event = static_cast<const OV::VGX::SelectorNotification*>(record);
        bool dragging = false;
        if (event != nullptr && event->cause == uint32_t(OV::UIA::EventMouseMove))
            dragging = true;
        if (event != nullptr && event->cause == uint32_t(OV::UIA::EventMouseButton) && event->causeData != nullptr)
            dragging = static_cast<const OV::UIA::MouseButtonEvent*>(event->causeData)->action != 2;
        SetSliceSensitivity(knob->GetValue(), dragging);
        if (waveArea_ != nullptr)
            waveArea_->Invalidate(0);
        return true;
    }
    case AddToolSwitch:
    case RemoveToolSwitch:
    case FlagToolSwitch: {
        auto* button = dynamic_cast<OV::VGX::SwitchControl*>(FindAnyControl(id));
        SelectSliceTool(id, button != nullptr && button->GetState() >= 1);
        return true;
    }
    case ExpandSlicesSwitch:
        ExpandSlicesToGroups();
        return true;
    default:
        return false;
    }
}
