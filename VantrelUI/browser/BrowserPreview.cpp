/*
 * Keeps the strip's fader, switches and pending action in step with the engine's preview voice.
 * User input and SetEntry mostly just record a wish in pending_; OnEvent carries it out on a timer
 * tick, because a new preview may have to wait several ticks for the playing one to stop. Volume
 * is the exception and goes to the engine at once. Realize must have found the controls before the
 * other methods have an effect, and each of them tolerates a control or engine that is absent.
 */
#include "VantrelUI/browser/BrowserPreview.h"

#include "VantrelUI/browser/BrowserViewFileList.h"
#include "VantrelUI/controls/ComboFader.h"
#include "engine/core/Engine.h"
#include "uia/src/windows/EventCodes.h"
#include "vgx/src/Controls/SwitchControl.h"

#include <cmath>

namespace {

constexpr int32_t ValueChanged = 100001;

} // namespace

void BrowserPreviewSubForm::Realize()
{
    FormController::Realize();
    if (setUp_)
        return;
    setUp_ = true;
    auto_ = dynamic_cast<OV::VGX::SwitchControl*>(FindControl(AutoId));
    play_ = dynamic_cast<OV::VGX::SwitchControl*>(FindControl(PlayId));
    fader_ = dynamic_cast<ComboFader*>(FindControl(FaderId));
    for (OV::VGX::Control* control : {static_cast<OV::VGX::Control*>(auto_), static_cast<OV::VGX::Control*>(play_),
                                      static_cast<OV::VGX::Control*>(fader_)})
        if (control != nullptr)
            control->AddListener(this);
    if (fader_ != nullptr)
        fader_->controller = this;
    // Distances run from the form's right edge to each control's left edge, at the size the form
    // has now. A control at 170 in a form 200 wide records 30, and SetSize puts it at 230 when the
    // width becomes 260.
    const int32_t ids[4] = {AutoId, PlayId, AutoBackId, PlayBackId};
    const int32_t width = OV::VGX::Form::GetSize().width;
    for (int32_t i = 0; i < 4; ++i) {
        rightAligned_[i] = FindControl(ids[i]);
        if (rightAligned_[i] != nullptr)
            rightDistance_[i] = width - rightAligned_[i]->GetRect().left;
    }
    for (OV::VGX::Control* control : {FindControl(AutoId), FindControl(PlayId), FindControl(FaderId),
                                      FindControl(AutoBackId), FindControl(PlayBackId)})
        if (control != nullptr)
            control->focusable = false;
}

void BrowserPreviewSubForm::SetSize(OV::UIA::Size size)
{
    FormController::SetSize(size);
    for (int32_t i = 0; i < 4; ++i) {
        OV::VGX::Control* control = rightAligned_[i];
        if (control == nullptr)
            continue;
        const OV::UIA::Rect& rect = control->GetRect();
        const int32_t left = size.width - rightDistance_[i];
        control->SetRect({left, rect.top, left + rect.Width(), rect.bottom});
    }
}

void BrowserPreviewSubForm::UpdateVolumeDisplay()
{
    // Inverse of the cube taken in OnControlMessage: a gain of 0.125 puts the fader at 0.5.
    Engine* engine = GetEngine();
    if (engine != nullptr && fader_ != nullptr)
        fader_->SetValue(std::cbrt(engine->GetPreviewVolume()));
}

bool BrowserPreviewSubForm::OnControlMessage(int32_t controlId, int32_t message, void*)
{
    if (message != ValueChanged)
        return false;
    if (controlId == FaderId && fader_ != nullptr) {
        if (Engine* engine = GetEngine()) {
            // Cubing gives finer control at low levels: half travel yields a gain of 0.125, while
            // 0 and 1 map to themselves.
            const float v = fader_->GetValue();
            engine->SetPreviewVolume(v * v * v);
        }
    } else if (controlId == PlayId && play_ != nullptr && pending_ == NoAction) {
        // A click is taken only while no action waits, so it cannot overwrite a start that is
        // still waiting for the old preview to end.
        pending_ = play_->GetState() > 0 ? StartAction : StopAction;
    }
    return true;
}

bool BrowserPreviewSubForm::SetEntry(const FileRowData* entry, bool started)
{
    // Two null entries in a row count as no change, and so does the same path selected again.
    const bool changed = entry == nullptr ? hasEntry_ : !hasEntry_ || !entry_.Equals(entry->path);
    hasEntry_ = entry != nullptr;
    entry_ = entry != nullptr ? entry->path : Path();
    if (auto_ == nullptr || auto_->GetState() != 1 || !changed)
        return changed;
    // This also runs for a null entry: the tick then stops a playing preview, and once the engine
    // is idle it finds no entry and just clears the action.
    if (!started)
        pending_ = StartAction;
    return started;
}

bool BrowserPreviewSubForm::OnEvent(int32_t code, void* data)
{
    Engine* engine = GetEngine();
    if (code == OV::UIA::EventTimerTick && engine != nullptr) {
        if (pending_ == StartAction) {
            if (engine->CanStartPreview()) {
                if (hasEntry_)
                    engine->PreviewFile(entry_);
                pending_ = NoAction;
            } else {
                // The start follows once the playing preview has stopped.
                engine->RequestPreviewStop();
            }
        } else if (pending_ == StopAction) {
            if (!engine->CanStartPreview())
                engine->RequestPreviewStop();
            pending_ = NoAction;
        }
        // The switch follows the engine on every tick, so it goes out by itself when a sample
        // ends.
        if (play_ != nullptr)
            play_->SetState(engine->CanStartPreview() ? 0 : 1);
    }
    return FormController::OnEvent(code, data);
}

void BrowserPreviewSubFormControl::SetRect(const OV::UIA::Rect& rect)
{
    SubFormCtrl<BrowserPreviewSubForm>::SetRect(rect);
    if (OV::VGX::Form* form = GetForm())
        form->SetSize({rect.Width(), rect.Height()});
}

void BrowserPreviewSubFormControl::UpdateVolumeDisplay()
{
    if (BrowserPreviewSubForm* form = GetTypedForm())
        form->UpdateVolumeDisplay();
}
