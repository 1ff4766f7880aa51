// The flexible envelope's panel: the envelope editor over the modulator's
// stage lists.
#include "VantrelUI/controls/ZF3Envelope.h"
#include "VantrelUI/panels/ModulatorPanels.h"
#include "dsp/src/SaturatingCast.h"
#include "engine/modules/ModulatorRecords.h"
#include "vgx/src/Controls/LabelControl.h"
#include "vgx/src/Controls/SwitchControl.h"
#include "vgx/src/Detail/ControlEvents.h"

#include <algorithm>
#include <cmath>
#include <cstdio>

namespace {

using K = EffectControlKind;

constexpr EffectControl FlexibleControls[] = {
    {21, K::Switch},
};

// The engine takes the edited stages over into the other selected groups.
constexpr int32_t FlexibleCopyParameter = 308;
// The engine updates its state of the active modules.
constexpr int32_t ModulesUpdateParameter = 309;
constexpr int32_t StageCount = EnvelopeParams::StageCount;
constexpr int32_t FewestStages = 3;
constexpr float LowestCurve = 0.05f, HighestCurve = 0.999f;
constexpr int32_t EditorFont = 1;
// One grid step of the editor with sync: 2000 / G of its time units for a
// grid of G steps to the whole note.
constexpr double SyncUnits = 2000.0;
// A change of the grid note below this stores nothing.
constexpr double GridTolerance = 0.000001;

// The format must take exactly one double. Output beyond 63 characters is cut, not written past
// the buffer.
std::string Formatted(const char* format, double value)
{
    char text[64];
    std::snprintf(text, sizeof text, format, value);
    return text;
}

} // namespace

GroupZF3Module::GroupZF3Module() : ModulatorPanel("flex envelope", FlexibleControls) {}

// The kind is tested before the envelope is looked at. The methods below ask this before they read
// or write envelope fields, since the modulator found may be of another kind.
bool GroupZF3Module::ShowsModulator(const IntMod& modulator) const
{
    return modulator.kind == ModulatorKindEnvelope && modulator.envelope.type == EnvelopeTypeFlexible;
}

void GroupZF3Module::Realize()
{
    // Asked before the base call, so that it tells whether this call is the first.
    const bool first = !IsRealized();
    ModulatorPanel::Realize();
    if (!first)
        return;
    tempoSync_ = Adopt<OV::VGX::SwitchControl>(TempoSyncSwitchId);
    moveSwitch_ = Adopt<OV::VGX::SwitchControl>(MoveSwitchId);
    // This order fixes the indices UpdateStageInfo passes to SetLabel: 0 stage, 1 time, 2
    // duration, 3 level, 4 curve.
    const int32_t labelIds[] = {StageLabelId, TimeLabelId, DurationLabelId, LevelLabelId, CurveLabelId};
    for (size_t i = 0; i < std::size(labelIds); ++i) {
        labels_[i] = dynamic_cast<OV::VGX::LabelControl*>(FindControl(labelIds[i]));
        if (labels_[i] != nullptr)
            labels_[i]->focusable = false;
    }
    editor_ = Adopt<ZF3Envelope>(EditorId);
    if (editor_ == nullptr)
        return;
    editor_->SetFlags(ZF3Envelope::FlagTimeStrip | ZF3Envelope::FlagLoop | ZF3Envelope::FlagStartPoint);
    editor_->SetFontId(EditorFont);
    editor_->moveFollowing = 1;
    // The upper limit is the StageCount that also bounds the copies in RefreshKind and
    // StoreEnvelope.
    editor_->SetStageLimits(FewestStages, StageCount);
    editor_->SetLevelRange(0.0f, 1.0f);
    editor_->SetCurveRange(LowestCurve, HighestCurve);
    editor_->UpdateLayout();
}

// Asks the stored envelope and not the switch, so the time texts follow the unit in which the
// times are stored.
bool GroupZF3Module::Synced()
{
    const IntMod* modulator = FindModulator();
    return modulator != nullptr && ShowsModulator(*modulator) && modulator->envelope.notevalue_grid.enabled != 0;
}

// The length of one grid step in quarter notes: 16 steps to the whole note give 4 / 16 = 0.25. The
// fallback of 1.0 spares OnEditorReport a division by zero.
float GroupZF3Module::GridNote() const
{
    const float division = editor_ != nullptr ? editor_->GetGridDivision() : 0.0f;
    return division > 0.0f ? 4.0f / division : 1.0f;
}

void GroupZF3Module::RefreshKind(const IntMod& modulator)
{
    const EnvelopeParams& e = modulator.envelope;
    if (tempoSync_ != nullptr)
        tempoSync_->SetValue(e.notevalue_grid.enabled != 0 ? 1 : 0);
    // When BeginUpdate refuses, the editor keeps its stages and only the labels are renewed;
    // EndUpdate belongs to a granted one alone.
    if (editor_ != nullptr && editor_->BeginUpdate()) {
        if (moveSwitch_ != nullptr)
            moveSwitch_->SetValue(editor_->moveFollowing == 0 ? 1 : 0);
        const bool sync = tempoSync_ != nullptr && tempoSync_->GetState() > 0;
        editor_->SetDisplayFlag(sync);
        // A stored patch may name any last stage: the lists hold 32.
        const int32_t count = std::clamp(e.releaseEnd + 1, 1, StageCount);
        for (int32_t i = 0; i < count; ++i) {
            // A stage the editor already has is copied first, so fields other than level, curve
            // and time keep their values. Missing stages are appended one per pass, which gives
            // each the index i that SetStage then uses.
            const bool held = i < editor_->GetStageCount();
            EnvelopeStage stage = held ? editor_->GetStages()[size_t(i)] : EnvelopeStage{};
            stage.level = e.level[i];
            stage.curve = e.slope[i];
            // Stored grid steps of the grid note: 2000 / (4 / note) units each.
            stage.time = sync ? float(double(e.time[i]) * SyncUnits * double(e.notevalue_grid.noteValue) / 4.0)
                              : e.time[i];
            if (!held)
                editor_->AppendStage(stage);
            editor_->SetStage(i, stage);
        }
        // Surplus stages go from the end, so the indices of those just written do not shift. count
        // is at least 1, so the list is not emptied.
        while (editor_->GetStageCount() > count)
            editor_->RemoveStage(editor_->GetStageCount() - 1, false);
        // The loop points refer to stages, so they are set once the list has its final length.
        editor_->SetLoopStart(e.loopStart);
        editor_->SetLoopEnd(e.loopEnd);
        editor_->EndUpdate();
        editor_->Invalidate(0);
    }
    UpdateStageInfo();
}

bool GroupZF3Module::OnControlMessage(int32_t id, int32_t message, void* record)
{
    // Reports of the editor are taken before the base panel sees them and count as handled, even
    // those OnEditorReport ignores.
    if (id == EditorId && editor_ != nullptr) {
        OnEditorReport(message);
        return true;
    }
    if (ModulatorPanel::OnControlMessage(id, message, record))
        return true;
    if (message != OV::VGX::MessageCommitted)
        return false;
    if (id == MoveSwitchId && moveSwitch_ != nullptr && editor_ != nullptr) {
        // The switch and the field run opposite ways: switch on means moveFollowing 0, as
        // RefreshKind also shows it.
        editor_->moveFollowing = float(moveSwitch_->GetState()) > 0.0f ? 0 : 1;
        return true;
    }
    if (id == TempoSyncSwitchId && tempoSync_ != nullptr) {
        OnTempoSync();
        return true;
    }
    return false;
}

void GroupZF3Module::OnTempoSync()
{
    const bool on = tempoSync_->GetState() > 0;
    if (editor_ != nullptr)
        editor_->SetDisplayFlag(on);
    if (IntMod* modulator = FindModulator(); modulator != nullptr && ShowsModulator(*modulator)) {
        TempoSync& grid = modulator->envelope.notevalue_grid;
        // Written before StoreEnvelope, which reads this flag to choose between grid steps and
        // plain times. In the other order the times would be stored in the old unit. Switching off
        // leaves the note value as it was.
        grid.enabled = on ? 1 : 0;
        if (on)
            grid.noteValue = GridNote();
    }
    StoreEnvelope();
    UpdateStageInfo();
    if (editor_ != nullptr)
        editor_->Invalidate(0);
    SetParameter(ModulesUpdateParameter, ParameterValue::Integer(0));
}

void GroupZF3Module::OnEditorReport(int32_t message)
{
    // A modulator of another kind is treated like none, so the cases below need only a null test.
    IntMod* modulator = FindModulator();
    if (modulator != nullptr && !ShowsModulator(*modulator))
        modulator = nullptr;
    switch (message) {
    case OV::VGX::MessageCommitted:
        StoreEnvelope();
        break;
    case ZF3Envelope::MessageLoopChanged:
        if (modulator != nullptr) {
            modulator->envelope.loopStart = editor_->GetLoopStart();
            modulator->envelope.loopEnd = editor_->GetLoopEnd();
        }
        SetParameter(FlexibleCopyParameter, ParameterValue::Integer(0));
        break;
    case ZF3Envelope::MessageViewChanged:
        if (modulator != nullptr && modulator->envelope.notevalue_grid.enabled != 0) {
            EnvelopeParams& e = modulator->envelope;
            const double before = e.notevalue_grid.noteValue, after = GridNote();
            if (std::fabs(before - after) >= GridTolerance) {
                e.notevalue_grid.noteValue = float(after);
                // Step counts are rescaled so that the durations stay: 4 steps of 0.25 become 4 *
                // 0.25 / 0.5 = 2 steps of 0.5. The loop covers the whole array, so entries past
                // the last stage in use keep the same unit as the rest.
                for (float& time : e.time)
                    time = float(double(time) * before / after);
                SetParameter(FlexibleCopyParameter, ParameterValue::Integer(0));
            }
        }
        break;
    // These reports store nothing here; they only lead to the labels being renewed.
    case ZF3Envelope::MessagePressed:
    case ZF3Envelope::MessageStagesAddedOrRemoved:
        break;
    default:
        return;
    }
    UpdateStageInfo();
}

void GroupZF3Module::StoreEnvelope()
{
    IntMod* modulator = FindModulator();
    if (editor_ != nullptr && modulator != nullptr && ShowsModulator(*modulator)) {
        EnvelopeParams& e = modulator->envelope;
        const bool sync = e.notevalue_grid.enabled != 0;
        const double division = editor_->GetGridDivision();
        const int32_t count = std::min(editor_->GetStageCount(), StageCount);
        // An empty editor leaves the stored stages alone; releaseEnd would otherwise become -1.
        if (count >= 1) {
            e.releaseEnd = count - 1;
            for (int32_t i = 0; i < count; ++i) {
                const EnvelopeStage& stage = editor_->GetStages()[size_t(i)];
                e.level[i] = stage.level;
                e.slope[i] = stage.curve;
                // The inverse of the conversion in RefreshKind. At 16 steps to the whole note, 375
                // units are 375 * 16 / 2000 = 3 steps; with a note value of 0.25, RefreshKind gets
                // 3 * 2000 * 0.25 / 4 = 375 again.
                e.time[i] = sync ? float(double(stage.time) * division / SyncUnits) : stage.time;
            }
        }
    }
    SetParameter(FlexibleCopyParameter, ParameterValue::Integer(0));
}

std::string GroupZF3Module::TimeText(double ms)
{
    if (!Synced())
        return Formatted("%.2f", ms);
    // The editor is not null here, because UpdateStageInfo, which asks for these texts, returns
    // early without one.
    const double division = editor_->GetGridDivision();
    // With sync the argument is in the editor's units: 500 at a division of 16 gives 4/16, halved
    // twice to 1/4. Only factors of two are taken out, so 3/12 stays as it is.
    int32_t n = SaturatingTruncate(ms * division / SyncUnits);
    int32_t d = SaturatingTruncate(division);
    while (n > 1 && d > 1 && n % 2 == 0 && d % 2 == 0) {
        n /= 2;
        d /= 2;
    }
    return std::to_string(n) + "/" + std::to_string(d);
}

void GroupZF3Module::SetLabel(int32_t index, const std::string& text)
{
    if (labels_[index] != nullptr) {
        labels_[index]->SetTextString(text);
        labels_[index]->Invalidate(0);
    }
}

void GroupZF3Module::UpdateStageInfo()
{
    if (editor_ == nullptr)
        return;
    const int32_t s = editor_->GetSelected(), count = editor_->GetStageCount();
    // With no valid selection all five labels show a dash, so values of a removed stage do not
    // linger.
    if (s < 0 || s >= count) {
        for (int32_t i = 0; i < 5; ++i)
            SetLabel(i, "-");
        return;
    }
    const EnvelopeStage& stage = editor_->GetStages()[size_t(s)];
    const double end = editor_->GetTimeUpTo(s);
    const std::string time = TimeText(end);
    SetLabel(0, std::to_string(s + 1) + "/" + std::to_string(count));
    SetLabel(1, time);
    // The time up to a stage includes the stage itself, so the difference is its own length: 350
    // up to this one and 100 up to the one before leave 250. For the first stage both are equal
    // and the text is reused.
    SetLabel(2, s > 0 ? TimeText(end - editor_->GetTimeUpTo(s - 1)) : time);
    SetLabel(3, Formatted("%.2f", stage.level));
    SetLabel(4, Formatted("%.2f", stage.curve));
}
