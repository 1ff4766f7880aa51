/*
 * Shows a job's progress as rows of meters and cancel buttons beside a status list, while other
 * threads may ask for a new layout. One lock covers events, painting, the dirty area and layout
 * changes. A layout asked for on the thread that built the form is applied at once; from another
 * thread it is stored until the next timer tick or a call to ApplyPendingLayout.
 */
#include "VantrelUI/frame/ProgressForm.h"

#include "VantrelUI/controls/ProgressBar.h"
#include "VantrelUI/frame/ProgressWindow.h"
#include "uia/src/windows/EventCodes.h"
#include "vgx/src/Controls/LabelControl.h"
#include "vgx/src/Lists/ListControl.h"
#include "vgx/src/Controls/SwitchControl.h"

#include <algorithm>

namespace {

constexpr uint32_t MeterColour = 0xFF325459;
constexpr int32_t MeterFont = 2;
constexpr int32_t StatusColumnWidth = 360;
constexpr const char* StatusColumnTitle = " items";

using Lock = OV::GP::ScopedLock<OV::GP::CriticalSection>;

template <class ControlType>
ControlType* Found(const OV::VGX::Form& form, int32_t id)
{
    // A control of another type gives null, so the form's code tests each pointer before using it.
    return dynamic_cast<ControlType*>(form.FindControl(id));
}

void Show(OV::VGX::Control* control, bool shown)
{
    if (control == nullptr)
        return;
    control->SetEnabled(shown);
    control->SetVisible(shown);
}

void ShowFrame(OV::VGX::Control* frame, bool shown)
{
    if (frame == nullptr)
        return;
    frame->SetVisible(shown);
    frame->Invalidate(0);
}

} // namespace

ProgressForm::ProgressForm() : ownThread_(std::this_thread::get_id()) { lock_.Create(); }

ProgressForm::~ProgressForm()
{
    // The controls go with the form base; nothing may report to them once
    // the lock is gone, which the window ensures by releasing its content
    // only after the job has stopped reporting.
    lock_.Destroy();
}

bool ProgressForm::OnEvent(int32_t code, void* data)
{
    Lock hold(lock_);
    bool handled = Form::OnEvent(code, data);
    if (code == OV::UIA::EventTimerTick) {
        // A stored layout is applied before the window may end, and neither step changes the
        // result returned for the tick.
        if (layoutPending_)
            ApplyLayout(pendingMeters_, pendingButtons_);
        if (window_ != nullptr && window_->IsFinished())
            window_->End();
    }
    return handled;
}

void ProgressForm::Realize()
{
    Form::Realize();
    for (int row = 0; row < RowCount; ++row) {
        meters[row] = Found<ProgressBar>(*this, MeterIds[row]);
        meterFrames[row] = Found<OV::VGX::LabelControl>(*this, MeterFrameIds[row]);
        cancelButtons[row] = Found<OV::VGX::SwitchControl>(*this, CancelIds[row]);
        cancelFrames[row] = Found<OV::VGX::LabelControl>(*this, CancelFrameIds[row]);
    }
    statusList = Found<OV::VGX::ListControl>(*this, StatusListId);
    title = Found<OV::VGX::LabelControl>(*this, TitleId);

    for (ProgressBar* meter : meters)
        if (meter != nullptr) {
            meter->SetBarColour(MeterColour);
            meter->SetFontId(MeterFont);
        }
    // Realized again, the form still listens once.
    for (OV::VGX::SwitchControl* button : cancelButtons)
        if (button != nullptr) {
            button->RemoveListener(this);
            button->AddListener(this);
        }
    if (statusList != nullptr) {
        // The list must already have its first column, since this fills it in without adding one.
        statusList->columns[0].width = StatusColumnWidth;
        statusList->columns[0].title = StatusColumnTitle;
        statusList->Invalidate(0);
    }
}

bool ProgressForm::PaintControls(OV::UIA::Image& image, const OV::GP::Region& region)
{
    Lock hold(lock_);
    return Form::PaintControls(image, region);
}

bool ProgressForm::GetDirtyArea(OV::GP::Region& region, uint32_t word)
{
    Lock hold(lock_);
    return Form::GetDirtyArea(region, word);
}

void ProgressForm::ClearDirty()
{
    Lock hold(lock_);
    Form::ClearDirty();
}

bool ProgressForm::OnControlMessage(int32_t, int32_t, void*) { return true; }

void ProgressForm::SetLayout(int32_t meterCount, int32_t buttonCount)
{
    Lock hold(lock_);
    // The constructor recorded this thread, so the form has to be built on the thread that works
    // its controls.
    if (std::this_thread::get_id() == ownThread_) {
        ApplyLayout(meterCount, buttonCount);
        return;
    }
    // Only the latest request is kept: (3, 1) followed by (2, 2) before a tick applies just (2,
    // 2).
    layoutPending_ = true;
    pendingMeters_ = meterCount;
    pendingButtons_ = buttonCount;
}

void ProgressForm::ApplyPendingLayout()
{
    // Unlike SetLayout this does not check the thread, so the caller must be on the form's own.
    Lock hold(lock_);
    if (layoutPending_)
        ApplyLayout(pendingMeters_, pendingButtons_);
}

void ProgressForm::ApplyLayout(int32_t meterCount, int32_t buttonCount)
{
    // Cleared for a direct layout too, or the next tick would put an older stored one over it.
    layoutPending_ = false;
    // A cancel button appears only beside a meter: 2 meters and 3 buttons give two full rows and
    // hide the rest.
    int32_t buttons = std::min(meterCount, buttonCount);
    for (int row = 0; row < RowCount; ++row)
        ShowRow(row, row < meterCount, row < buttons);
}

void ProgressForm::ShowRow(int row, bool meterShown, bool cancelShown)
{
    Show(meters[row], meterShown);
    ShowFrame(meterFrames[row], meterShown);
    Show(cancelButtons[row], cancelShown);
    ShowFrame(cancelFrames[row], cancelShown);
}
