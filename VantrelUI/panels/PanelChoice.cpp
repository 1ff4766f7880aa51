/*
 * Picks the form and form class that show an effect or an internal modulator, by searching
 * constant tables or switching on kind and subtype. An effect type is looked up among the send
 * effects first, then the insert effects, then Send Levels and the filters, while the chain
 * decides which class name applies or whether there is a panel. Where nothing matches, the result
 * is a default PanelChoice, which tests false, so a caller has to test it before using the class
 * name. The functions keep no state and can be called in any order.
 */
#include "VantrelUI/panels/PanelChoice.h"

#include "effects/base/ModuleClassId.h"

namespace {

// The panels of the effects that the insert chains of groups and
// instruments take: one form, a class for each chain.
struct InsertPanel {
    int32_t type;
    int32_t formId;
    const char* groupClass;
    const char* instrumentClass;
};

constexpr InsertPanel InsertPanels[] = {
    {EffectCompressor, 24, "CompModuleGroup", "CompModuleInst"},
    {EffectLimiter, 181, "LimiterModuleGroup", "LimiterModuleInst"},
    {EffectInverter, 79, "InvModuleGroup", "InvModuleInst"},
    {EffectSurroundPanner, 112, "SurPanModuleGroup", "SurPanModuleInst"},
    {EffectSaturation, 22, "ShaperModuleGroup", "ShaperModuleInst"},
    {EffectLoFi, 23, "LoFiModuleGroup", "LoFiModuleInst"},
    {EffectStereoModeller, 25, "StSprModuleGroup", "StSprModuleInst"},
    {EffectDistortion, 21, "DistModuleGroup", "DistModuleInst"},
};

// The filter panels by filter subtype.
struct FilterPanel {
    // Both bounds are inclusive. The ranges in the table do not overlap, so the order of its rows
    // does not matter.
    int32_t firstSubtype;
    int32_t lastSubtype;
    int32_t formId;
    const char* groupClass;
    const char* instrumentClass;
};

constexpr FilterPanel FilterPanels[] = {
    {2, 4, 15, "FilterModuleGroup", "FilterModuleInst"},
    {6, 17, 15, "FilterModuleGroup", "FilterModuleInst"},
    {19, 19, 16, "Filter3x2ModuleGroup", "Filter3x2ModuleInst"},
    {22, 22, 17, "FilterEQ1ModuleGroup", "FilterEQ1ModuleInst"},
    {23, 23, 19, "FilterEQ2ModuleGroup", "FilterEQ2ModuleInst"},
    {24, 24, 18, "FilterEQ3ModuleGroup", "FilterEQ3ModuleInst"},
};

// The effects of the send chain, which have one class wherever they sit;
// the group insert chain takes none of them.
struct SendPanel {
    int32_t type;
    int32_t formId;
    const char* className;
};

constexpr SendPanel SendPanels[] = {
    {EffectPhaser, 107, "PhaserModule"},     {EffectFlanger, 106, "FlangerModule"},
    {EffectChorus, 105, "ChorusModule"},     {EffectReverb, 109, "ReverbModule"},
    {EffectDelay, 108, "DelayModule"},       {EffectConvolution, 75, "IRCModule"},
    {EffectGainer, 182, "GainerModule"},
};

// The send chain does not get this far, since ChooseEffectPanel returns before for it; the second
// name therefore stands for the instrument insert chain.
const char* ForChain(EffectChain chain, const char* groupClass, const char* instrumentClass)
{
    return chain == EffectChain::GroupInsert ? groupClass : instrumentClass;
}

} // namespace

PanelChoice ChooseEffectPanel(EffectChain chain, int32_t type, int32_t filterSubtype, int32_t occupiedSends)
{
    // Searched before the exit for the send chain below, which would otherwise turn these types
    // away. A phaser gives form 107 in the send and instrument insert chains and no panel in the
    // group insert chain.
    for (const SendPanel& panel : SendPanels)
        if (panel.type == type)
            return chain == EffectChain::GroupInsert ? PanelChoice{} : PanelChoice{panel.formId, panel.className};
    if (chain == EffectChain::Send)
        return {};
    for (const InsertPanel& panel : InsertPanels)
        if (panel.type == type)
            return {panel.formId, ForChain(chain, panel.groupClass, panel.instrumentClass)};
    // The limit itself still takes the small form: 4 occupied sends give form 12, 5 give form 97.
    if (type == EffectSendLevels)
        return {occupiedSends <= SendLevelsSmallLimit ? SendLevelsSmallForm : SendLevelsLargeForm,
                ForChain(chain, "SendLevelsModuleGroup", "SendLevelsModuleInst")};
    // Subtype 10 lies in 6 to 17 and gives form 15. Subtypes in the gaps between the ranges, such
    // as 5 or 18, end at the empty result below.
    if (type == EffectFilter)
        for (const FilterPanel& panel : FilterPanels)
            if (filterSubtype >= panel.firstSubtype && filterSubtype <= panel.lastSubtype)
                return {panel.formId, ForChain(chain, panel.groupClass, panel.instrumentClass)};
    return {};
}

PanelChoice ChooseModulatorPanel(int32_t kind, int32_t subtype)
{
    switch (kind) {
    case IntModLfo:
        // Subtypes 0 to 4 share one panel, 5 has its own, and other values have none.
        if (subtype >= 0 && subtype <= 4)
            return {172, "GroupLFOModule"};
        if (subtype == 5)
            return {173, "GroupLFOMultiModule"};
        return {};
    case IntModEnvelope:
        if (subtype == EnvelopeAhdsr)
            return {166, "GroupAHDSRModule"};
        if (subtype == EnvelopeFlexible)
            return {170, "GroupZF3Module"};
        if (subtype == EnvelopeDbd)
            return {168, "GroupDBDModule"};
        return {};
    case IntModStepModulator:
        return subtype == 0 ? PanelChoice{174, "GroupStepModModule"} : PanelChoice{};
    case IntModEnvelopeFollower:
        return subtype == 0 ? PanelChoice{169, "GroupEnvFModule"} : PanelChoice{};
    case IntModGlide:
        // Unlike the other kinds, glide ignores the subtype.
        return {171, "GroupGlideModule"};
    default:
        return {};
    }
}
