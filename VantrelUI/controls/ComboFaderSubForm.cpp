/*
 * Keeps a fader's bar in step with its selector and passes committed changes on to the owning
 * ComboFader. Realize finds both parts and notes the bar's full rect; OnControlMessage then has
 * the subclass resize the bar before the owner hears of the change. Both subclasses compute from
 * that first rect, so Realize has to run before UpdateBar.
 */
#include "VantrelUI/controls/ComboFaderSubForm.h"

#include "VantrelUI/controls/ComboFader.h"
#include "vgx/src/Controls/LabelControl.h"
#include "vgx/src/Controls/SelectorControl.h"
#include "vgx/src/Detail/ControlEvents.h"

#include <algorithm>
#include <cmath>

namespace {

int32_t Edge(int32_t from, double value, int32_t length) { return from + int32_t(std::trunc(value * length)); }

} // namespace

void ComboFaderSubForm::Realize()
{
    Form::Realize();
    // A second pass would add the listener again and could take an already shortened bar for the
    // full one.
    if (realizedOnce_)
        return;
    realizedOnce_ = true;
    fader = dynamic_cast<OV::VGX::SelectorControl*>(FindControl(ComboFaderParts::Fader));
    bar = dynamic_cast<OV::VGX::LabelControl*>(FindControl(ComboFaderParts::Bar));
    if (fader != nullptr) {
        fader->focusable = false;
        fader->AddListener(this);
        if (const OV::UIA::Image* handle = fader->GetHandlePicture())
            handleWidth = handle->GetFrameWidth();
    }
    if (bar != nullptr)
        barRect = bar->GetRect();
}

bool ComboFaderSubForm::OnControlMessage(int32_t controlId, int32_t message, void* record)
{
    if (controlId != ComboFaderParts::Fader || message != OV::VGX::MessageCommitted || record == nullptr)
        return false;
    UpdateBar();
    if (owner != nullptr) {
        const auto& note = *static_cast<const OV::VGX::SelectorNotification*>(record);
        owner->OnFaderChanged(int32_t(note.cause), note.causeData);
    }
    return true;
}

void ComboFaderSubFormUni::UpdateBar()
{
    if (fader == nullptr || bar == nullptr)
        return;
    const double v = fader->GetValue();
    OV::UIA::Rect rect = barRect;
    // The bottom stays fixed: with top 10, bottom 110 and a value of 0.25 the top lands at 85.
    if (vertical)
        rect.top = rect.bottom - int32_t(std::trunc(v * (barRect.bottom - barRect.top)));
    else
        rect.right = Edge(barRect.left, v, barRect.right - barRect.left);
    bar->SetRect(rect);
}

void ComboFaderSubFormBi::UpdateBar()
{
    if (fader == nullptr || bar == nullptr)
        return;
    const double v = fader->GetValue();
    OV::UIA::Rect rect = barRect;
    // One edge stays at the centre: for a bar from 10 to 110, 0.25 fills 35 to 60 and 0.75 fills
    // 60 to 85.
    rect.left = Edge(barRect.left, std::min(v, 0.5), barRect.right - barRect.left);
    rect.right = Edge(barRect.left, std::max(v, 0.5), barRect.right - barRect.left);
    bar->SetRect(rect);
}
