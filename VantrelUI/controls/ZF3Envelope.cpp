// The envelope editor's model: layout, the stage list, the loop, zoom and
// scroll, and the mapping between time, level and pixels.
#include "VantrelUI/controls/ZF3Envelope.h"

#include "VantrelUI/controls/PixelMath.h"
#include "vgx/src/Framework/Form.h"
#include "vgx/src/Resources/FontLibrary.h"

#include <algorithm>
#include <cmath>
#include <limits>

namespace {

// Layout offsets from the control's sides.
constexpr int32_t Margin = 4;
constexpr int32_t StripAbove = 15;
constexpr int32_t StripLeft = 6, StripTop = 11, StripBelow = 6;
// Columns of shape scratch beyond the editing area's width.
constexpr int32_t ScratchSlack = 16;

// Callers add their offsets in 64 bits and narrow here, so a rectangle near the 32-bit limits
// saturates instead of overflowing.
int32_t Hold(int64_t value) { return int32_t(std::clamp<int64_t>(value, INT32_MIN, INT32_MAX)); }

// Ranges come from the owner: a reversed one gives its minimum rather than
// undefined behaviour.
template <class T>
T Limit(T value, T min, T max)
{
    // The argument order matters: a NaN value fails both comparisons and comes out as min.
    return std::max(min, std::min(value, max));
}

} // namespace

void ZF3Envelope::Attach(OV::VGX::Form* form)
{
    GraphDisplay::Attach(form);
    if (OV::VGX::FontLibrary* fonts = form != nullptr ? form->GetFontLibrary() : nullptr)
        font_.Acquire(*fonts, form->GetResourceFlag());
    UpdateLayout();
}

void ZF3Envelope::Detach()
{
    // The font goes back to the owner's library before Control::Detach runs, while the owner can
    // still be asked for it.
    if (GetOwner() != nullptr)
        font_.Release(GetOwner()->GetFontLibrary());
    // A library closed before the detach took its fonts with it.
    font_.object = nullptr;
    Control::Detach();
}

void ZF3Envelope::SetFontId(int32_t fontId)
{
    OV::VGX::Form* form = GetOwner();
    if (font_.Switch(fontId, form != nullptr ? form->GetFontLibrary() : nullptr,
                     form != nullptr ? form->GetResourceFlag() : 0))
        Invalidate(0);
}

void ZF3Envelope::UpdateLayout()
{
    const OV::UIA::Rect& rect = GetRect();
    // For a control of 0, 0, 200, 100 this gives 4, 4, 196, 96. With the time strip the bottom
    // rises to 85 and the strip becomes 6, 89, 196, 106, reaching 6 pixels below the control's own
    // rectangle.
    innerRect_ = {Hold(int64_t(rect.left) + Margin), Hold(int64_t(rect.top) + Margin),
                  Hold(int64_t(rect.right) - Margin), Hold(int64_t(rect.bottom) - Margin)};
    stripRect_ = {};
    if (flags_ & FlagTimeStrip) {
        innerRect_.bottom = Hold(int64_t(rect.bottom) - StripAbove);
        stripRect_ = {Hold(int64_t(rect.left) + StripLeft), Hold(int64_t(rect.bottom) - StripTop),
                      Hold(int64_t(rect.right) - Margin), Hold(int64_t(rect.bottom) + StripBelow)};
    }
    SetGraphArea({innerRect_.left, Hold(int64_t(innerRect_.top) - 2), innerRect_.right, innerRect_.bottom});
    // A reversed area counts as 0 columns, and the upper limit bounds the scratch allocation for a
    // huge rectangle.
    int64_t width = std::clamp<int64_t>(int64_t(innerRect_.right) - innerRect_.left, 0, MaxColumns);
    columnValues_.assign(size_t(width + ScratchSlack), 0.0f);
    ComputeTimeGrid();
}

void ZF3Envelope::SetStage(int32_t index, const EnvelopeStage& stage)
{
    if (!ValidStage(index))
        return;
    EnvelopeStage& held = stages_[size_t(index)];
    bool changed = false;
    if (stage.level != held.level) {
        // Compared again after limiting: with a range of 0..1 and a held level of 1, a request for
        // 1.5 ends at 1 and causes no repaint.
        float level = Limit(stage.level, levelMin_, levelMax_);
        changed = level != held.level;
        held.level = level;
    }
    if (stage.time != held.time) {
        held.time = stage.time;
        changed = true;
    }
    if (stage.curve != held.curve) {
        held.curve = stage.curve;
        changed = true;
    }
    // Copied without counting as a change, so a call that alters this alone does not repaint.
    held.fixed = stage.fixed;
    if (changed)
        Invalidate(0);
}

void ZF3Envelope::RemoveStage(int32_t index, bool mergeTime)
{
    if (ValidStage(index)) {
        // Merging has to precede the erase, while index + 1 still names the following stage. Times
        // 100, 50, 70 with stage 1 removed become 100, 120, and the last breakpoint stays at 220.
        if (mergeTime && index + 1 < GetStageCount())
            stages_[size_t(index) + 1].time += stages_[size_t(index)].time;
        stages_.erase(stages_.begin() + index);
        // A marker exactly on the removed index keeps its number and so names the stage that moved
        // into its place. Removing stage 1 turns a loop of 1..3 into 1..2.
        if (loopStart_ > index)
            --loopStart_;
        if (loopEnd_ > index)
            --loopEnd_;
        Invalidate(0);
    }
    // Emptying the list leaves the selection at -1.
    if (selected_ >= GetStageCount())
        selected_ = GetStageCount() - 1;
}

double ZF3Envelope::GetTimeUpTo(int32_t n) const
{
    double sum = 0.0;
    // An n past the end gives the whole envelope's length.
    for (int32_t i = 0; i <= n && i < GetStageCount(); ++i)
        sum += stages_[size_t(i)].time;
    return sum;
}

void ZF3Envelope::MoveBreakpoint(int32_t index, double t)
{
    if (!ValidStage(index))
        return;
    EnvelopeStage& stage = stages_[size_t(index)];
    // The wanted stage length is measured from the previous breakpoint, so dragging to the left of
    // it stops at the minimum. Nothing in this method repaints or reports; that is up to the
    // caller.
    double wanted = std::max(t - GetTimeUpTo(index - 1), double(MinTime));
    if (moveFollowing != 0 || index + 1 == GetStageCount()) {
        stage.time = float(std::min(wanted, double(MaxTime)));
        return;
    }
    // The next stage absorbs the change, so that later breakpoints keep
    // their times unless a limit applies.
    EnvelopeStage& next = stages_[size_t(index) + 1];
    double oldNext = next.time;
    next.time = float(std::clamp(double(next.time) + double(stage.time) - wanted, double(MinTime), double(MaxTime)));
    // The stage gets what the next one really gave up, not what was asked. With stages of 100 and
    // 50 and 200 wanted, the next is held at 1 and this one becomes 100 - (1 - 50) = 149, so their
    // sum stays 150.
    stage.time = float(std::clamp(double(stage.time) - (double(next.time) - oldNext), double(MinTime), double(MaxTime)));
}

bool ZF3Envelope::NormaliseLoop()
{
    int32_t start = loopStart_, end = loopEnd_;
    if (loopEnd_ < loopStart_)
        std::swap(loopStart_, loopEnd_);
    // The end marker is first pulled back to the breakpoint before the last one. With 5 stages, a
    // loop of 4..4 gets end 3 here and then start 2 below.
    if (loopEnd_ >= GetStageCount() - 1)
        loopEnd_ = GetStageCount() - 2;
    if (loopStart_ >= loopEnd_) {
        if (loopEnd_ - 1 >= 0) {
            loopStart_ = loopEnd_ - 1;
        } else {
            // No breakpoint lies before the end, so the loop grows to the right instead: 0..0
            // becomes 0..1.
            loopStart_ = loopEnd_;
            ++loopEnd_;
        }
    }
    loopStart_ = std::max(loopStart_, 0);
    loopEnd_ = std::max(loopEnd_, 0);
    return loopStart_ != start || loopEnd_ != end;
}

void ZF3Envelope::SetFlags(int32_t flags)
{
    if (flags == flags_)
        return;
    // Only the repaint happens here; the inner and strip rectangles keep following the old flags
    // until UpdateLayout runs.
    flags_ = flags;
    Invalidate(0);
}

void ZF3Envelope::SetDisplayFlag(bool tempoGrid)
{
    if (tempoGrid == tempoGrid_)
        return;
    tempoGrid_ = tempoGrid;
    Invalidate(0);
}

void ZF3Envelope::SetLoopStart(int32_t index)
{
    if (index == loopStart_)
        return;
    loopStart_ = index;
    Invalidate(0);
}

void ZF3Envelope::SetLoopEnd(int32_t index)
{
    if (index == loopEnd_)
        return;
    loopEnd_ = index;
    Invalidate(0);
}

void ZF3Envelope::SetLevelRange(float min, float max)
{
    // Levels already stored are not limited again; the new range reaches a stage when SetStage
    // next gives it a different level.
    levelMin_ = min;
    levelMax_ = max;
}

void ZF3Envelope::SetCurveRange(float min, float max)
{
    curveMin_ = min;
    curveMax_ = max;
}

void ZF3Envelope::SetStageLimits(int32_t min, int32_t max)
{
    minStages_ = min;
    maxStages_ = max;
}

void ZF3Envelope::SetZoom(double msPerPixel)
{
    // Not a number would pass both limits: it keeps the zoom.
    if (std::isnan(msPerPixel))
        return;
    // Clamped as a double, so the narrowing to float cannot go out of range; the comparison below
    // then sees the value as it would be stored.
    auto zoom = float(std::clamp(msPerPixel, double(MinZoom), double(MaxZoom)));
    if (zoom == msPerPixel_)
        return;
    msPerPixel_ = zoom;
    // The time grid is recomputed before the repaint is requested, so that painting does not use
    // ticks from the old zoom.
    ComputeTimeGrid();
    Invalidate(0);
}

void ZF3Envelope::SetScroll(double ms)
{
    if (std::isnan(ms))
        return;
    // Negative scroll stops at time 0, and infinity becomes the largest float.
    auto scroll = float(std::clamp(ms, 0.0, double(std::numeric_limits<float>::max())));
    if (scroll == scrollOffset_)
        return;
    scrollOffset_ = scroll;
    ComputeTimeGrid();
    Invalidate(0);
}

double ZF3Envelope::ZoomForDuration(double ms) const
{
    int32_t width = AreaWidth();
    if (width < 2)
        return msPerPixel_;
    // Divided by width - 1 because the first column stands for time 0 and the last for ms: 1000 ms
    // over 201 columns is 5 ms per pixel, which puts 1000 exactly 200 columns in.
    return ms / double(width - 1);
}

void ZF3Envelope::ZoomToFit(double factor)
{
    // Too narrow an area keeps its zoom: no duration fits in it.
    if (AreaWidth() >= 2)
        SetZoom(ZoomForDuration(GetTimeUpTo(GetStageCount() - 1)) * factor);
    SetScroll(0.0);
    // Reported last, since a listener may delete the control and no member may be touched after
    // that.
    Report(MessageViewChanged, OV::UIA::EventMouseButton, nullptr);
}

bool ZF3Envelope::BeginUpdate()
{
    // The flag does not count nesting. A caller that gets false must not call EndUpdate, which
    // would end the bracket someone else holds.
    if (busy_)
        return false;
    busy_ = true;
    return true;
}

int32_t ZF3Envelope::XOfTime(double t) const
{
    // With zoom 4, scroll 100 and the area's left at 4, time 140 lands on x = 40 / 4 + 4 = 14, and
    // TimeOfX(14) returns 140.
    return SaturatingTruncate((t - double(scrollOffset_)) / double(msPerPixel_) + double(innerRect_.left));
}

double ZF3Envelope::TimeOfX(int32_t x) const
{
    return (double(x) - double(innerRect_.left)) * double(msPerPixel_) + double(scrollOffset_);
}

int32_t ZF3Envelope::YOfLevel(double level) const
{
    // The lowest level sits on the last row inside the area and the highest on the first. For rows
    // 4..95 and levels 0..1, level 0 gives 95, 1 gives 4 and 0.5 truncates from 49.5 to 49.
    return SaturatingTruncate(double(innerRect_.bottom - 1) - (level - double(levelMin_)) * double(AreaHeight() - 1) /
                                                                  double(levelMax_ - levelMin_));
}

double ZF3Envelope::LevelOfY(int32_t y) const
{
    double level = (double(innerRect_.bottom) - double(y) - 1.0) * double(levelMax_ - levelMin_) /
                       double(AreaHeight() - 1) +
                   double(levelMin_);
    // A flat area or an empty range gives no number: the lowest level.
    if (std::isnan(level))
        return levelMin_;
    // A mouse position above or below the area gives the nearest end of the range.
    return Limit(level, double(levelMin_), double(levelMax_));
}

double ZF3Envelope::Snap(double t) const
{
    // Written as a negated comparison so that a NaN step is rejected along with zero and negative
    // ones, before the division.
    if (!tempoGrid_ || !(gridStepMs_ > 0.0f))
        return t;
    double step = gridStepMs_;
    // Adding half a step makes the truncation round to the nearest line: with a step of 125, 200
    // becomes 262.5 / 125 = 2.1, then 2, then 250.
    return double(SaturatingTruncate((t + 0.5 * step) / step)) * step;
}

bool ZF3Envelope::Inside(int64_t x, int64_t y) const
{
    // Right and bottom are exclusive, so an empty or reversed area contains no point.
    return x >= innerRect_.left && x < innerRect_.right && y >= innerRect_.top && y < innerRect_.bottom;
}

int32_t ZF3Envelope::AreaWidth() const
{
    return Hold(std::max<int64_t>(int64_t(innerRect_.right) - innerRect_.left, 0));
}

int32_t ZF3Envelope::AreaHeight() const
{
    return Hold(std::max<int64_t>(int64_t(innerRect_.bottom) - innerRect_.top, 0));
}
