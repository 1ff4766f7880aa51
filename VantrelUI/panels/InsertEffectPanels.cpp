/*
 * Builds the insert effect panels from tables that pair each control id with its kind and, for
 * some knobs, a unit mark. The constructors hand effect type, name and table to EffectKindPanel,
 * which does the common work. Realize overrides add what a table cannot express, such as menu
 * items, a meter or a disabled routers switch, and do so on the first call only. The compressor
 * also shows or hides its link controls by mode, and the limiter feeds its meter on timer ticks.
 */
#include "VantrelUI/panels/InsertEffectPanels.h"

#include "VantrelUI/controls/LevelMeter.h"
#include "effects/base/ModuleClassId.h"
#include "engine/core/Engine.h"
#include "uia/src/windows/EventCodes.h"
#include "vgx/src/Menus/ButtonMenu.h"

#include <cmath>

namespace {

using Kind = EffectControlKind;

constexpr EffectControl LoFiControls[] = {
    {2, Kind::Knob}, {3, Kind::Knob, HertzMark}, {4, Kind::Knob, DecibelMark}, {5, Kind::Knob},
    {12, Kind::Knob, DecibelMark},
};
constexpr EffectControl DistControls[] = {
    {2, Kind::Knob}, {3, Kind::Knob}, {DistModule::ModeMenuId, Kind::Menu}, {12, Kind::Knob, DecibelMark},
};
constexpr EffectControl CompControls[] = {
    {2, Kind::Knob, DecibelMark},
    {3, Kind::Knob},
    {4, Kind::Knob, MillisecondMark},
    {5, Kind::Knob, MillisecondMark},
    {CompModule::ModeMenuId, Kind::Menu},
    {CompModule::StereoLinkId, Kind::Switch},
    {CompModule::StereoLinkBackgroundId, Kind::Label},
    {12, Kind::Knob, DecibelMark},
};
constexpr EffectControl InvControls[] = {
    {20, Kind::Switch}, {21, Kind::Switch}, {12, Kind::Knob, DecibelMark},
};
constexpr EffectControl LimiterControls[] = {
    {36, Kind::Knob}, {14, Kind::Knob}, {12, Kind::Knob, DecibelMark},
};
constexpr EffectControl StSprControls[] = {
    {2, Kind::Knob}, {4, Kind::Knob}, {20, Kind::Switch}, {12, Kind::Knob, DecibelMark},
};
constexpr EffectControl ShaperControls[] = {
    {2, Kind::Knob}, {12, Kind::Knob, DecibelMark},
};

constexpr int32_t CompressorMode = 251;

// Null if the panel has no such control or it is not a button menu, so callers have to test the
// result before adding items.
OV::VGX::PopupMenu* ModeMenu(const EffectKindPanel& panel, int32_t id)
{
    auto* button = dynamic_cast<OV::VGX::ButtonMenu*>(panel.GetKindControl(id));
    return button != nullptr ? &button->GetMenu() : nullptr;
}

} // namespace

LoFiModule::LoFiModule() : EffectKindPanel(EffectLoFi, "lofi", LoFiControls) {}

DistModule::DistModule() : EffectKindPanel(EffectDistortion, "distortion", DistControls) {}

void DistModule::Realize()
{
    // Read before the base call, since afterwards the panel may already count as realized. Without
    // the test a second Realize would append the menu items again.
    const bool first = !IsRealized();
    EffectKindPanel::Realize();
    if (!first)
        return;
    if (OV::VGX::PopupMenu* menu = ModeMenu(*this, ModeMenuId)) {
        menu->AppendItem("tube", nullptr, 0);
        menu->AppendItem("transistor", "trans.", 1);
    }
}

CompModule::CompModule() : EffectKindPanel(EffectCompressor, "compressor", CompControls) {}

void CompModule::Realize()
{
    const bool first = !IsRealized();
    EffectKindPanel::Realize();
    if (!first)
        return;
    if (OV::VGX::PopupMenu* menu = ModeMenu(*this, ModeMenuId)) {
        // The last argument is the item's value. "pro" has to carry ProMode, because
        // ShowModeControls compares the mode parameter with that constant.
        menu->AppendItem("classic", nullptr, 0);
        menu->AppendItem("enhanced", nullptr, 1);
        menu->AppendItem("pro", nullptr, ProMode);
    }
    DisableRoutersSwitch();
}

void CompModule::OnKindControlChanged(int32_t id)
{
    // Changes of other controls cannot affect which controls are visible, so they are ignored
    // here.
    if (id == ModeMenuId)
        ShowModeControls();
}

void CompModule::ShowModeControls()
{
    // Reads the stored parameter rather than the menu, so the same code serves a refresh and a
    // user's choice. Values 0 and 1 show the link switch; 2 hides it.
    const bool linkable = GetParameterValue(CompressorMode).AsInteger() != ProMode;
    // The switch and its background are shown or hidden together, so the switch's result alone
    // decides whether a repaint is needed.
    const bool changed = ShowControl(GetKindControl(StereoLinkId), linkable);
    ShowControl(GetKindControl(StereoLinkBackgroundId), linkable);
    if (changed)
        SetDirtyFlag();
}

InvModule::InvModule() : EffectKindPanel(EffectInverter, "inverter", InvControls) {}

void InvModule::Realize()
{
    const bool first = !IsRealized();
    EffectKindPanel::Realize();
    if (first)
        DisableRoutersSwitch();
}

LimiterModule::LimiterModule() : EffectKindPanel(EffectLimiter, "limiter", LimiterControls) {}

void LimiterModule::Realize()
{
    const bool first = !IsRealized();
    EffectKindPanel::Realize();
    if (!first)
        return;
    // The meter is adopted once and the pointer is null until then, which is why OnEvent tests it.
    meter_ = Adopt<LevelMeter>(MeterId);
    DisableRoutersSwitch();
}

bool LimiterModule::OnEvent(int32_t code, void* data)
{
    Engine* engine = GetEngine();
    const int32_t address = GetEditAddress();
    // The tick is skipped without an engine, an edited address or a meter. In each case the event
    // still goes on to the base below.
    if (code == OV::UIA::EventTimerTick && engine != nullptr && address >= 0 && meter_ != nullptr)
        if (LevelMeterForm* form = meter_->GetTypedForm()) {
            const float reduction = engine->GetLimiterReduction(address, GetModuleIndex(), GetModuleSlot());
            // 0 dB gives 1, -6 dB gives 0.5 and -12 dB gives 0.25.
            form->SetLevel(std::exp2(reduction * (1.0f / 6.0f)));
        }
    return EffectKindPanel::OnEvent(code, data);
}

StSprModule::StSprModule() : EffectKindPanel(EffectStereoModeller, "stereo", StSprControls) {}

ShaperModule::ShaperModule() : EffectKindPanel(EffectSaturation, "shaper", ShaperControls) {}
