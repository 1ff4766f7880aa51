/*
 * Fills a status line from two sources: the timer tick fetches status text from the engine, and
 * notifications rebuild the group text from the edited instrument. Realize records the layout that
 * SetSize later measures against, so resizing moves nothing until Realize has run. The three group
 * controls start hidden, and OnNotify shows or hides them together.
 */
#include "VantrelUI/rack/GroupDisplayPanel.h"

#include "engine/core/Engine.h"
#include "engine/model/Group.h"
#include "engine/model/Instrument.h"
#include "gp/src/Text/String.h"
#include "uia/src/windows/EventCodes.h"
#include "vgx/src/Controls/LabelControl.h"

#include <string>

namespace {

// The order matters: lefts_[i] holds the left edge of the control RightAnchored[i].
constexpr int32_t RightAnchored[] = {GroupDisplayPanel::GroupCaptionLabel, GroupDisplayPanel::GroupBackgroundLabel,
                                     GroupDisplayPanel::GroupTextLabel};

} // namespace

OV::VGX::LabelControl* GroupDisplayPanel::Label(int32_t id)
{
    return dynamic_cast<OV::VGX::LabelControl*>(FindControl(id));
}

void GroupDisplayPanel::Realize()
{
    FormController::Realize();
    if (realized_)
        return;
    realized_ = true;
    for (int32_t i = 0; i < 3; ++i)
        if (OV::VGX::Control* control = FindControl(RightAnchored[i]))
            lefts_[i] = control->GetRect().left;
    // Read together with the left edges, since SetSize needs both from the same layout.
    formWidth_ = GetSize().width;
    ShowGroupControls(false);
    Register(4);
}

void GroupDisplayPanel::SetSize(OV::UIA::Size size)
{
    FormController::SetSize(size);
    if (!realized_)
        return;
    for (int32_t i = 0; i < 3; ++i) {
        OV::VGX::Control* control = FindControl(RightAnchored[i]);
        if (control == nullptr)
            continue;
        const OV::UIA::Rect rect = control->GetRect();
        // Shifts the control by the change in width since Realize: with a left edge of 600 in a
        // form 800 wide, a width of 1000 gives 1000 + 600 - 800 = 800. Counting from the recorded
        // values, not the current position, keeps repeated resizes from adding up.
        const int32_t left = GetSize().width + lefts_[i] - formWidth_;
        control->SetRect({left, rect.top, left + rect.Width(), rect.bottom});
    }
}

void GroupDisplayPanel::ShowGroupControls(bool shown)
{
    for (int32_t id : RightAnchored)
        if (OV::VGX::Control* control = FindControl(id))
            control->SetVisible(shown);
}

bool GroupDisplayPanel::OnEvent(int32_t code, void* data)
{
    if (code == OV::UIA::EventTimerTick) {
        Engine* engine = GetEngine();
        String text;
        if (engine != nullptr && engine->TakeStatusText(text) != 0)
            if (OV::VGX::LabelControl* status = Label(StatusTextLabel))
                status->SetText(text.Text() != nullptr ? text.Text() : "");
    }
    return FormController::OnEvent(code, data);
}

void GroupDisplayPanel::OnNotify(const int16_t*, int32_t)
{
    Engine* engine = GetEngine();
    // A missing engine is treated like no edited instrument, so both hide the group controls.
    const int32_t edited = engine != nullptr ? engine->rack.editedAddress : -1;
    if (edited < 0) {
        ShowGroupControls(false);
        return;
    }
    ShowGroupControls(true);
    const Instrument* instrument = engine->rack.GetInstrument(edited);
    const int32_t count = instrument != nullptr ? instrument->GetGroupCount() : 0;
    int32_t selected = 0;
    std::string list;
    for (int32_t g = 0; g < count; ++g) {
        const Group* group = instrument->GetGroup(g);
        if (group == nullptr || !group->selectedForEdit)
            continue;
        // Names the first selected group and marks the rest once: 3 of 8 groups with "Piano" first
        // gives "3 / 8 (Piano, ...)".
        if (++selected == 1)
            list = group->name.Text() != nullptr ? group->name.Text() : "";
        else if (selected == 2)
            list += ", ...";
    }
    String text;
    // With nothing selected among 8 groups this gives "0 / 8 ()". A null group still counts in the
    // total, so it keeps the text from reading "ALL". No groups at all gives "(0 groups total)".
    if (selected < count)
        text.Format("%d / %d (%s)", selected, count, list.c_str());
    else if (count == 1)
        text.Format("- ALL -  (1 group total)");
    else
        text.Format("- ALL -  (%d groups total)", count);
    if (OV::VGX::LabelControl* label = Label(GroupTextLabel))
        label->SetText(text.Text());
}
