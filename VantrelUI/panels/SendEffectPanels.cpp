/*
 * Builds the panels of six send-capable effects from constant tables, each entry pairing a control
 * id with its kind and, for some knobs, a unit mark. The module constructors hand their table and
 * effect type to the shared base, so the behaviour sits in SendEffectPanel alone. Realize prepares
 * the return knob once and hides the return controls that the panel mode does not use. RefreshKind
 * then passes the stored return target to that knob.
 */
#include "VantrelUI/panels/SendEffectPanels.h"

#include "VantrelUI/controls/ComboKnob.h"
#include "effects/base/ModuleClassId.h"

namespace {

using Kind = EffectControlKind;

// Each kind's knobs, the return knob last, then the dry and return faders.
constexpr EffectControl PhaserControls[] = {
    {36, Kind::Knob}, {2, Kind::Knob, HertzMark}, {3, Kind::Knob}, {26, Kind::Knob, PercentMark},
    {SendEffectPanel::ReturnKnobId, Kind::Knob}, {SendEffectPanel::DryFaderId, Kind::Fader},
    {SendEffectPanel::ReturnFaderId, Kind::Fader},
};
constexpr EffectControl FlangerControls[] = {
    {36, Kind::Knob}, {2, Kind::Knob, HertzMark}, {3, Kind::Knob}, {14, Kind::Knob},
    {26, Kind::Knob, PercentMark}, {SendEffectPanel::ReturnKnobId, Kind::Knob},
    {SendEffectPanel::DryFaderId, Kind::Fader}, {SendEffectPanel::ReturnFaderId, Kind::Fader},
};
// An id has no fixed unit across effects: the hertz mark is on 14 here but on 2 for the phaser and
// flanger, and 36 has the millisecond mark for reverb and delay only. The marks therefore belong
// in each table.
constexpr EffectControl ChorusControls[] = {
    {36, Kind::Knob}, {14, Kind::Knob, HertzMark}, {26, Kind::Knob},
    {SendEffectPanel::ReturnKnobId, Kind::Knob}, {SendEffectPanel::DryFaderId, Kind::Fader},
    {SendEffectPanel::ReturnFaderId, Kind::Fader},
};
constexpr EffectControl ReverbControls[] = {
    {36, Kind::Knob, MillisecondMark}, {2, Kind::Knob}, {3, Kind::Knob}, {14, Kind::Knob}, {26, Kind::Knob},
    {SendEffectPanel::ReturnKnobId, Kind::Knob}, {SendEffectPanel::DryFaderId, Kind::Fader},
    {SendEffectPanel::ReturnFaderId, Kind::Fader},
};
constexpr EffectControl DelayControls[] = {
    {36, Kind::Knob, MillisecondMark}, {14, Kind::Knob}, {26, Kind::Knob}, {3, Kind::Knob, PercentMark},
    {SendEffectPanel::ReturnKnobId, Kind::Knob}, {SendEffectPanel::DryFaderId, Kind::Fader},
    {SendEffectPanel::ReturnFaderId, Kind::Fader},
};
constexpr EffectControl GainerControls[] = {
    {36, Kind::Knob}, {SendEffectPanel::ReturnKnobId, Kind::Knob}, {SendEffectPanel::DryFaderId, Kind::Fader},
    {SendEffectPanel::ReturnFaderId, Kind::Fader},
};

// -1 the instrument's own output, 0..3 aux 1..4.
constexpr int32_t ReturnTarget = 277;

} // namespace

void SendEffectPanel::Realize()
{
    // Read before the base call; afterwards the panel already counts as realized and the one-time
    // setup below would be skipped.
    const bool first = !IsRealized();
    EffectKindPanel::Realize();
    if (!first)
        return;
    ComboKnob* returnKnob = GetKnob(ReturnKnobId);
    if (returnKnob != nullptr)
        returnKnob->SetAuxTargetMenu();
    // A mode above 0 keeps the two faders, any other mode keeps the knob.
    if (GetPanelMode() > 0) {
        ShowControl(returnKnob, false);
    } else {
        ShowControl(GetKindControl(ReturnFaderId), false);
        ShowControl(GetKindControl(DryFaderId), false);
    }
}

void SendEffectPanel::RefreshKind()
{
    // The parameter goes through unchanged, so a stored 2 selects aux 3.
    if (ComboKnob* returnKnob = GetKnob(ReturnKnobId))
        returnKnob->SetAuxTarget(GetParameterValue(ReturnTarget).AsInteger());
}

PhaserModule::PhaserModule() : SendEffectModule(EffectPhaser, "phaser", PhaserControls) {}
FlangerModule::FlangerModule() : SendEffectModule(EffectFlanger, "flanger", FlangerControls) {}
ChorusModule::ChorusModule() : SendEffectModule(EffectChorus, "chorus", ChorusControls) {}
ReverbModule::ReverbModule() : SendEffectModule(EffectReverb, "reverb", ReverbControls) {}
DelayModule::DelayModule() : SendEffectModule(EffectDelay, "delay", DelayControls) {}
GainerModule::GainerModule() : SendEffectModule(EffectGainer, "gainer", GainerControls) {}
