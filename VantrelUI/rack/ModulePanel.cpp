/*
 * Gives editor panels their place in the engine's rack and restyles them for the chain they belong
 * to. A panel registers for notifications once, then refreshes when the announced address equals
 * the edit address, which is read from the engine on each call and not stored. ConfigureSendKnobs
 * is separate and works on a panel whose background and knobs already exist.
 */
#include "VantrelUI/rack/ModulePanel.h"

#include "VantrelUI/controls/ComboKnob.h"
#include "engine/core/Engine.h"
#include "vgx/src/Framework/Control.h"

#include <vector>

namespace {

constexpr int32_t PanelNotificationKind = 4;
constexpr int32_t LargeKnobForm = 1;
constexpr int32_t GroupSmallKnobForm = 9;
constexpr int32_t InstrumentKnobForm = 194;
constexpr int32_t OutputKnobForm = 111;

// 0..3, or -1 for a background of no panel chain.
int32_t Variant(int32_t picture)
{
    // Searches the pictures of all three chains, so a panel that already wears another chain's
    // picture is recognised too.
    for (const int32_t* pictures : {GroupPanelPictures, InstrumentPanelPictures, OutputPanelPictures})
        for (int32_t v = 0; v < 4; ++v)
            if (pictures[v] == picture)
                return v;
    return -1;
}

} // namespace

void ModulePanel::Realize()
{
    // A form realized again takes its new background; it registered the
    // first time.
    const bool first = !IsRealized();
    FormController::Realize();
    if (first)
        Register(PanelNotificationKind);
}

int32_t ModulePanel::GetEditAddress()
{
    Engine* engine = GetEngine();
    return engine != nullptr ? engine->rack.editedAddress : -1;
}

int32_t ModulePanel::GetModuleIndex()
{
    return ReadModuleIndex(true);
}

void ModulePanel::OnNotify(const int16_t* address, int32_t)
{
    const int32_t edited = GetEditAddress();
    // The sign test comes first because -1 stands for no engine and must not match an announced
    // address of -1.
    if (edited >= 0 && address != nullptr && int32_t(*address) == edited)
        Refresh();
}

void ConfigureSendKnobs(ModulePanel& panel)
{
    // Picture 306 is variant 2 of the group chain; in the output section the panel then gets
    // picture 502.
    const int32_t variant = Variant(panel.GetBackground().GetPictureId());
    if (variant < 0)
        return;
    // A shown group takes precedence over the panel mode.
    const bool group = panel.GetModuleIndex() >= 0;
    const bool output = !group && panel.GetPanelMode() == OutputSectionMode;
    panel.SetBackgroundPicture(group    ? GroupPanelPictures[variant]
                               : output ? OutputPanelPictures[variant]
                                        : InstrumentPanelPictures[variant]);
    // A knob's new form may change the form's list as it attaches.
    const std::vector<OV::VGX::Control*> controls = panel.GetControls();
    for (OV::VGX::Control* control : controls) {
        auto* knob = dynamic_cast<ComboKnob*>(control);
        if (knob == nullptr)
            continue;
        const int32_t form = knob->GetFormId();
        const bool large = form == LargeKnobForm;
        if (!large && form != 9 && form != 2 && form != OutputKnobForm)
            continue;
        // Only the group chain keeps large and small knobs apart; the other two give both sizes a
        // single form.
        knob->ChangeForm(group ? (large ? LargeKnobForm : GroupSmallKnobForm) : output ? OutputKnobForm : InstrumentKnobForm);
        knob->SetSecondaryParameter(knob->GetSecondaryParameter(), true);
        knob->SetCaption(knob->GetCaption() ? knob->GetCaption()->c_str() : nullptr);
        if (knob->GetCaptionMode() == CaptionSendTarget)
            knob->SetAuxTargetMenu();
    }
    if (!output)
        return;
    // The list is fetched again, since the form changes above may have altered it. Both edges move
    // alike, so widths stay the same.
    for (OV::VGX::Control* control : panel.GetControls()) {
        OV::UIA::Rect rect = control->GetRect();
        rect.left -= OutputSectionShift;
        rect.right -= OutputSectionShift;
        control->SetRect(rect);
    }
}
