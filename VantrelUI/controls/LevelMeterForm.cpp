#include "VantrelUI/controls/LevelMeterForm.h"

#include "vgx/src/Detail/PixelCasts.h"
#include "vgx/src/Framework/Control.h"

namespace {

constexpr int32_t BarChild = 16;
constexpr int32_t LightOnChild = 3;
constexpr int32_t LightOffChild = 2;
// The one meter form whose bar is the lit part, growing to the right.
constexpr int32_t GrowingBarForm = 147;
// How much of the way to a lower level the bar sinks per tick, and how
// close it comes before it lands on it.
constexpr float FallFactor = 0.4f;
constexpr float FallLanding = 0.001f;

// The level held to the bar's area; no number shows as nothing.
double Held(float level)
{
    if (!(level > 0.0f))
        return 0.0;
    return level < 1.0f ? double(level) : 1.0;
}

// The edge a fraction of the way from one side to the other, cut toward
// zero; the span is taken in double so no rectangle can overflow it.
int32_t EdgeAt(int32_t from, int32_t to, double fraction)
{
    return OV::VGX::TruncToPixels(double(from) + fraction * (double(to) - double(from)));
}

} // namespace

void LevelMeterForm::Realize()
{
    Form::Realize();
    firstUpdate_ = true;
    if (bar_ == nullptr) {
        bar_ = FindControl(BarChild);
        if (bar_ != nullptr)
            barRect_ = bar_->GetRect();
    }
    if (lightOn_ == nullptr)
        lightOn_ = FindControl(LightOnChild);
    if (lightOff_ == nullptr)
        lightOff_ = FindControl(LightOffChild);
    ShowLight(false);
}

bool LevelMeterForm::OnEvent(int32_t code, void* data)
{
    if (code == OV::UIA::EventTimerTick)
        Tick();
    return Form::OnEvent(code, data);
}

void LevelMeterForm::ShowLight(bool on)
{
    if (lightOn_ != nullptr)
        lightOn_->SetVisible(on);
    if (lightOff_ != nullptr)
        lightOff_->SetVisible(!on);
}

void LevelMeterForm::Tick()
{
    if (holdCounter_ < 1) {
        ShowLight(false);
    } else {
        ShowLight(true);
        --holdCounter_;
    }
    if (level_ == displayedLevel_ && !firstUpdate_)
        return;
    if (firstUpdate_) {
        displayedLevel_ = level_;
        firstUpdate_ = false;
    } else if (!(level_ > displayedLevel_)) {
        float sunk = displayedLevel_ + (level_ - displayedLevel_) * FallFactor;
        displayedLevel_ = sunk - level_ >= FallLanding ? sunk : level_;
    } else {
        displayedLevel_ = level_;
    }
    if (bar_ == nullptr)
        return;
    OV::UIA::Rect rect = BarRectFor(displayedLevel_);
    if (rect != bar_->GetRect())
        bar_->SetRect(rect);
}

OV::UIA::Rect LevelMeterForm::BarRectFor(float level) const
{
    double held = Held(level);
    OV::UIA::Rect rect = barRect_;
    if (GetResourceId() == GrowingBarForm)
        rect.right = EdgeAt(barRect_.left, barRect_.right, held);
    else if (vertical_)
        rect.bottom = EdgeAt(barRect_.bottom, barRect_.top, held);
    else
        rect.left = EdgeAt(barRect_.left, barRect_.right, held);
    return rect;
}
