/*
 * Divides the rack area by taking strips off a shrinking rectangle: the master strip from the top,
 * the keyboard and then the outputs from the bottom, while the multi rack gets what is left.
 * SetSize triggers Layout, which reads the view preferences anew and ends by asking the owner to
 * apply its view flags. GetCompactExtent reads the rectangles Layout left behind, so it needs a
 * layout first. Separately, timer ticks watch an engine flag and rebuild the rack's lists.
 */
#include "VantrelUI/rack/RackPanel.h"

#include "VantrelUI/base/Preferences.h"
#include "VantrelUI/forms/GuiContext.h"
#include "VantrelUI/forms/GuiContextOwner.h"
#include "VantrelUI/rack/Multi.h"
#include "engine/core/Engine.h"
#include "uia/src/windows/EventCodes.h"
#include "vgx/src/Controls/SubFormControl.h"

namespace {

// Set by the parameter jobs that change the rack.
constexpr int32_t RackChangedBit = 215;
// The change bits of the whole engine are kept under an address outside
// the rack.
constexpr int32_t EngineWideAddress = -1;

void ShowAndEnable(OV::VGX::Control* control, bool on)
{
    if (control == nullptr)
        return;
    control->SetVisible(on);
    control->SetEnabled(on);
    control->Invalidate(0);
}

} // namespace

OV::VGX::SubFormControl* RackPanel::GetPart(int32_t id) const
{
    return dynamic_cast<OV::VGX::SubFormControl*>(FindControl(id));
}

Multi* RackPanel::GetMulti() const
{
    OV::VGX::SubFormControl* control = GetPart(MultiControl);
    return control != nullptr ? dynamic_cast<Multi*>(control->GetForm()) : nullptr;
}

void RackPanel::Refresh()
{
    if (DeferRefreshWhileHidden())
        return;
    if (Multi* multi = GetMulti())
        multi->Refresh();
}

bool RackPanel::OnEvent(int32_t code, void* data)
{
    if (code == OV::UIA::EventTimerTick) {
        Engine* engine = GetEngine();
        Multi* multi = GetMulti();
        // The flag is tested last, so it is not queried while there is no rack to rebuild.
        if (engine != nullptr && multi != nullptr && engine->TestFlagBit(EngineWideAddress, RackChangedBit))
            multi->RebuildAllLists();
    }
    return FormController::OnEvent(code, data);
}

void RackPanel::SetSize(OV::UIA::Size size)
{
    FormController::SetSize(size);
    Layout();
}

void RackPanel::Layout()
{
    // A call that comes back here while the parts are being placed returns at once.
    if (GetContext() == nullptr || layingOut_)
        return;
    layingOut_ = true;
    const Preferences& preferences = GetPreferences();
    const bool mini = preferences.v2PMiniView;
    const bool master = preferences.masterVisible && !mini;
    const bool outputs = preferences.outputsVisible && !mini;
    const bool keyboard = preferences.keyboardVisible;
    const OV::UIA::Size size = FormController::GetSize();
    OV::UIA::Rect room{0, 0, size.width, size.height};
    OV::VGX::SubFormControl* rack = GetPart(MultiControl);
    OV::VGX::SubFormControl* output = GetPart(OutputControl);
    OV::VGX::SubFormControl* masterStrip = GetPart(MasterControl);
    OV::VGX::SubFormControl* keys = GetPart(KeyboardControl);

    if (master && masterStrip != nullptr)
        room.top = masterStrip->GetRect().bottom;
    // The keyboard goes before the outputs, which stand on its top edge. In a height of 600 a
    // keyboard of 90 starts at 510, and outputs of 200 above it start at 310.
    if (keyboard && keys != nullptr) {
        const OV::UIA::Rect rect = keys->GetRect();
        const int32_t top = size.height - rect.Height();
        keys->SetRect({rect.left, top, rect.right, top + rect.Height()});
        room.bottom = top;
    }
    if (outputs && output != nullptr) {
        const OV::UIA::Rect rect = output->GetRect();
        const int32_t top = room.bottom - rect.Height();
        output->SetRect({0, top, rect.Width(), room.bottom});
        room.bottom = top;
    } else if (GetContext()->GetOwner() != nullptr) {
        GetContext()->GetOwner()->HideHint();
    }
    Multi* multi = GetMulti();
    if (multi != nullptr)
        multi->SetCompactMode(room.Width(), room.Height(), mini);
    if (rack != nullptr) {
        if (room.top < room.bottom && multi != nullptr) {
            // The control first gets the whole room, then the size the rack form reports. The
            // qualified call names the base class's SetRect, so no override runs for this second
            // step.
            rack->SetRect(room);
            multi->SetSize(multi->GetSize());
            const OV::UIA::Size rackSize = multi->GetSize();
            rack->Control::SetRect({room.left, room.top, room.left + rackSize.width, room.top + rackSize.height});
            ShowAndEnable(rack, true);
        } else {
            ShowAndEnable(rack, false);
        }
    }
    // Placed a second time now that the rack's final width is known: the keyboard takes that
    // width, and in the mini view it also moves to the rack's bottom edge.
    if (keyboard && keys != nullptr && rack != nullptr) {
        const OV::UIA::Rect rect = keys->GetRect();
        const OV::UIA::Rect rackRect = rack->GetRect();
        if (!mini)
            keys->SetRect({rect.left, rect.top, rect.left + rackRect.Width(), rect.bottom});
        else
            keys->SetRect({rackRect.left, rackRect.bottom, rackRect.left + rackRect.Width(),
                           rackRect.bottom + rect.Height()});
    }
    ShowAndEnable(output, outputs);
    ShowAndEnable(masterStrip, master);
    ShowAndEnable(keys, keyboard);
    // The room left decided above whether the rack shows; this keeps that answer.
    ShowAndEnable(rack, rack != nullptr && rack->IsVisible());
    SetDirtyFlag();
    // Cleared before the owner is called, so that a layout it asks for is not turned away.
    layingOut_ = false;
    if (GetContext()->GetOwner() != nullptr)
        GetContext()->GetOwner()->ApplyViewFlags();
}

OV::UIA::Size RackPanel::GetCompactExtent() const
{
    const OV::VGX::SubFormControl* rack = GetPart(MultiControl);
    const OV::VGX::SubFormControl* keys = GetPart(KeyboardControl);
    OV::UIA::Size extent{0, 0};
    if (rack != nullptr)
        extent = {rack->GetRect().Width(), rack->GetRect().Height()};
    // A rack of 700 × 300 with a keyboard 90 high gives 700 × 390.
    if (GetPreferences().keyboardVisible && keys != nullptr)
        extent.height += keys->GetRect().Height();
    return extent;
}
