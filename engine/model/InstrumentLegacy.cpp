#include "engine/model/Instrument.h"

#include "engine/modules/EffectSlot.h"
#include "engine/model/EngineServices.h"
#include "engine/model/Group.h"
#include "engine/model/GroupSubRecords.h"
#include "engine/model/InstrumentRack.h"
#include "engine/modules/LegacyEffectTags.h"

#include <algorithm>
#include <cmath>

namespace {

constexpr float SendLevelTolerance = 1e-6f;
constexpr int LegacySendLevelsSlot = 7;
constexpr int32_t LegacyMonoOutputBase = 64;

bool SameSendLevels(const SendLevelsParams& a, const SendLevelsParams& b)
{
    for (int i = 0; i < SendLevelCount; ++i)
        if (std::fabs(a.level[i] - b.level[i]) > SendLevelTolerance)
            return false;
    return true;
}

// The slot becomes a Send Levels slot with these levels; a missing or empty
// record starts from the defaults, another effect keeps its other blocks.
void PlaceSendLevels(EffectSlot*& slot, const SendLevelsParams& levels)
{
    if (slot == nullptr || slot->IsEmpty()) {
        if (ProvideEffectSlot(slot) == nullptr)
            return;
    }
    slot->effectType = EffectSendLevels;
    slot->sendLevels = levels;
}

} // namespace

void Instrument::ConvertLegacySendLevels()
{
    if (groups.empty())
        return;
    const Group& first = *groups[0];
    bool same = !first.ModulatesSendLevels();
    for (std::size_t k = 1; same && k < groups.size(); ++k)
        same = !groups[k]->ModulatesSendLevels() && SameSendLevels(groups[k]->sendLevels, first.sendLevels);
    if (same) {
        PlaceSendLevels(insertEffects[LegacySendLevelsSlot], first.sendLevels);
        return;
    }
    for (Group* group : groups)
        PlaceSendLevels(group->insertFx[LegacySendLevelsSlot], group->sendLevels);
}

void Instrument::ConvertLegacyLoFiRates()
{
    float rate = engine != nullptr ? engine->GetSampleRate() : 0.0f;
    if (!(rate > 0.0f))
        return;
    for (EffectSlot* slot : insertEffects)
        if (slot != nullptr && slot->effectType == EffectLoFi)
            slot->loFi.downSample = slot->loFi.downSample * (1.0f / rate) * LegacyLoFiRate;
}

void Instrument::ResolveLegacyGroupOutputs()
{
    if (output >= 0 || engine == nullptr)
        return;
    InstrumentRack& rack = engine->GetRack();
    for (Group* group : groups) {
        int32_t n = std::max(group->output, 0);
        int32_t ref = n < LegacyMonoOutputBase ? (2 << 16 | n) : (1 << 16 | (n - LegacyMonoOutputBase));
        group->outputMask = rack.FindOutputByRef(ref);
    }
}

void Instrument::BindLegacyAutomationSlots()
{
    for (uint32_t i = 0; i < automation.GetCount(); ++i) {
        AutObj& a = *automation.GetElement(i);
        int32_t type = LegacyAutomationEffectType(a.parTag);
        if (type == EffectEmpty)
            continue;
        for (int s = 0; s < EffectSlotCount; ++s) {
            if (insertEffects[s] != nullptr && insertEffects[s]->effectType == type) {
                a.objIdx = s;
                break;
            }
        }
    }
}

void Instrument::DropBypassedEffects()
{
    for (EffectSlot* slot : insertEffects)
        if (slot != nullptr && !slot->IsEmpty() && slot->bypass)
            slot->SetDefaults();
    for (EffectSlot* slot : sendEffects)
        if (slot != nullptr && !slot->IsEmpty() && slot->bypass)
            slot->SetDefaults();
}
