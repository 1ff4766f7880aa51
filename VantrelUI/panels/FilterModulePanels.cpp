#include "VantrelUI/panels/FilterModulePanels.h"

#include "effects/base/ModuleClassId.h"
#include "engine/modules/EffectSlot.h"
#include "gp/src/Text/String.h"
#include "vgx/src/Menus/ButtonMenu.h"

namespace {

using Kind = EffectControlKind;

// Unit marks of the filter knobs beyond the effect panels' own.
constexpr char ShiftMark[] = "\xB1";
constexpr char BandwidthMark[] = "\xB3";

constexpr EffectControl FilterKnobs[] = {
    {FilterModule::CutoffKnobId, Kind::Knob, HertzMark},
    {FilterModule::ResonanceKnobId, Kind::Knob, PercentMark},
};
// Cutoff and resonance of the first filter, shift and resonance of the
// second and third, the three mix amounts, the three filter types and the
// output gain.
constexpr EffectControl Filter3x2Knobs[] = {
    {1, Kind::Knob, HertzMark},    {2, Kind::Knob, PercentMark},  {32, Kind::Knob, ShiftMark},
    {48, Kind::Knob, ShiftMark},   {4, Kind::Knob, PercentMark},  {12, Kind::Knob, PercentMark},
    {44, Kind::Knob, PercentMark}, {36, Kind::Knob, PercentMark}, {52, Kind::Knob, PercentMark},
    {3, Kind::Knob},               {40, Kind::Knob},              {56, Kind::Knob},
    {61, Kind::Knob, DecibelMark},
};
// Frequency, bandwidth and gain of each band, in that order by kind.
constexpr EffectControl EQ1Knobs[] = {
    {2, Kind::Knob, HertzMark},
    {3, Kind::Knob, BandwidthMark},
    {12, Kind::Knob, DecibelMark},
};
constexpr EffectControl EQ2Knobs[] = {
    {2, Kind::Knob, HertzMark},      {20, Kind::Knob, HertzMark},     {3, Kind::Knob, BandwidthMark},
    {14, Kind::Knob, BandwidthMark}, {12, Kind::Knob, DecibelMark},   {32, Kind::Knob, DecibelMark},
};
constexpr EffectControl EQ3Knobs[] = {
    {2, Kind::Knob, HertzMark},      {20, Kind::Knob, HertzMark},     {40, Kind::Knob, HertzMark},
    {3, Kind::Knob, BandwidthMark},  {14, Kind::Knob, BandwidthMark}, {36, Kind::Knob, BandwidthMark},
    {12, Kind::Knob, DecibelMark},   {32, Kind::Knob, DecibelMark},   {44, Kind::Knob, DecibelMark},
};

Path PresetFolder(const char* family)
{
    Path folder = Path::ConstructFromText(String("filters"), true);
    folder.Append(Path::ConstructFromText(String(family), true));
    return folder;
}

// The single filters' presets by filter type.
const char* SingleFilterFamily(int32_t filterType)
{
    if (filterType >= 13 && filterType <= 15)
        return "effect";
    if (filterType == 16 || filterType == 17)
        return "synth";
    return "sampler";
}

} // namespace

FilterModule::FilterModule() : FilterPanel(FilterKnobs) {}

void FilterModule::Realize()
{
    const bool first = !IsRealized();
    // The panel reaches the engine once realized: the folder follows,
    // and the menu is filled again from it.
    FilterPanel::Realize();
    if (!first)
        return;
    const EffectSlot* slot = FindEffectSlot();
    if (slot == nullptr || slot->effectType != EffectFilter)
        return;
    presetFolder = PresetFolder(SingleFilterFamily(slot->filter.type));
    if (OV::VGX::ButtonMenu* button = GetPresetButton())
        FillModulePresetMenu(&button->GetMenu());
}

void FilterModule::RefreshKind()
{
    const EffectSlot* slot = FindEffectSlot();
    ShowControl(GetKindControl(ResonanceKnobId), slot != nullptr && slot->filter.type > 4);
}

Filter3x2Module::Filter3x2Module() : FilterPanel(Filter3x2Knobs) { presetFolder = PresetFolder("synth"); }

FilterEQ1Module::FilterEQ1Module() : FilterPanel(EQ1Knobs) { presetFolder = PresetFolder("EQ"); }

FilterEQ2Module::FilterEQ2Module() : FilterPanel(EQ2Knobs) { presetFolder = PresetFolder("EQ"); }

FilterEQ3Module::FilterEQ3Module() : FilterPanel(EQ3Knobs) { presetFolder = PresetFolder("EQ"); }
