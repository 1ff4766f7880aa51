/*
 * Chooses the slot for each first-generation effect element and fills it. The public readers sort
 * elements by kind: insert kinds search a chain for room, send kinds have a slot of their own, and
 * output effects go straight to the slot given. Each path first walks the list for the slot's own
 * keys, then ReadEffect sets the type and walks the list again for the parameter block, and
 * FinishSlot stores bypass and level and holds the values to their ranges. A group's remaining
 * modules skip the slots and go to their own records.
 */
#include "formats/legacy/LegacyEffectPlacement.h"

#include "engine/modules/EffectSlot.h"
#include "engine/model/EngineServices.h"
#include "engine/model/Group.h"
#include "engine/model/GroupSubRecords.h"
#include "engine/model/Instrument.h"
#include "engine/model/InstrumentRack.h"
#include "engine/model/ValueRanges.h"
#include "formats/legacy/LegacyEffectEntries.h"
#include "formats/legacy/LegacyElementKinds.h"
#include "formats/legacy/LegacyGroupSettingsEntries.h"
#include "formats/xml/XmlValues.h"

#include <cstring>

namespace {

bool Is(const char* name, const char* key) { return std::strcmp(name, key) == 0; }

constexpr int32_t ChainSlotCount = Instrument::EffectSlotCount;
// PlaceInsert walks instrument and group chains with one count, so the two must stay equally long.
static_assert(Group::InsertSlotCount == ChainSlotCount);

bool IsInsertKind(int32_t kind)
{
    // A range test: the kinds from Compressor to FxFilter must stay together in their enumeration,
    // with Filter standing apart.
    return kind == LegacyKindFilter || (kind >= LegacyKindCompressor && kind <= LegacyKindFxFilter);
}

// DefaultSendSlot counts from the same first kind, so the order of these kinds also fixes their
// send slots.
bool IsSendKind(int32_t kind) { return kind >= LegacyKindDelay && kind <= LegacyKindReverb; }

// A module preset's target: a slot of the chain, or -1 for none. Any other
// number aims nowhere, so its element places nothing.
constexpr int32_t NoTargetSlot = -1;
// Accepts -1 to 7; callers test this before they touch a chain.
bool IsTarget(int32_t targetSlot) { return targetSlot >= NoTargetSlot && targetSlot < ChainSlotCount; }

// The send slot an instrument's send kind takes without a target: delay 0
// up to reverb 4.
int32_t DefaultSendSlot(int32_t kind) { return kind - LegacyKindDelay; }

// The effect type of an effect kind; empty for any other kind.
int32_t EffectTypeOfKind(int32_t kind)
{
    // Both filter kinds share one effect type and one block. The empty result also serves
    // ReadLegacyOutputEffect as its test for kinds that are no effect.
    switch (kind) {
    case LegacyKindFilter:
    case LegacyKindFxFilter: return EffectFilter;
    case LegacyKindCompressor: return EffectCompressor;
    case LegacyKindInverter: return EffectInverter;
    case LegacyKindLoFi: return EffectLoFi;
    case LegacyKindShaper: return EffectSaturation;
    case LegacyKindStereo: return EffectStereoModeller;
    case LegacyKindDistortion: return EffectDistortion;
    case LegacyKindDelay: return EffectDelay;
    case LegacyKindChorus: return EffectChorus;
    case LegacyKindFlanger: return EffectFlanger;
    case LegacyKindPhaser: return EffectPhaser;
    case LegacyKindReverb: return EffectReverb;
    default: return EffectEmpty;
    }
}

// The slot becomes the kind's effect with the list's parameters.
void ReadEffect(EffectSlot& slot, const LegacyEntry* list, int32_t kind, uint16_t version)
{
    // Type and block are chosen from the same kind, so a kind added to one switch needs its case
    // in the other.
    slot.effectType = EffectTypeOfKind(kind);
    switch (kind) {
    case LegacyKindFilter:
    case LegacyKindFxFilter: ReadLegacy(slot.filter, list, version); break;
    case LegacyKindCompressor: ReadLegacy(slot.compressor, list, version); break;
    case LegacyKindInverter: ReadLegacy(slot.inverter, list, version); break;
    case LegacyKindLoFi: ReadLegacy(slot.loFi, list, version); break;
    case LegacyKindShaper: ReadLegacy(slot.shaper, list, version); break;
    case LegacyKindStereo: ReadLegacy(slot.stereo, list, version); break;
    case LegacyKindDistortion: ReadLegacy(slot.distortion, list, version); break;
    case LegacyKindDelay: ReadLegacy(slot.delay, list, version); break;
    case LegacyKindChorus: ReadLegacy(slot.chorus, list, version); break;
    case LegacyKindFlanger: ReadLegacy(slot.flanger, list, version); break;
    case LegacyKindPhaser: ReadLegacy(slot.phaser, list, version); break;
    case LegacyKindReverb: ReadLegacy(slot.reverb, list, version); break;
    default: break;
    }
}

// The slot's own settings, read after the block so that its reader cannot
// change them.
void FinishSlot(EffectSlot& slot, bool bypass, float level)
{
    slot.bypass = bypass;
    slot.outLevel = level;
    // Comes last, so that the level just stored is held to its range along with the block's
    // values.
    HoldEffectValues(slot);
}

// A slot without a record is as free as one whose record is empty.
bool Occupied(const EffectSlot* slot) { return slot != nullptr && !slot->IsEmpty(); }

// An insert element into a chain of 8 slots (an instrument's or a group's).
void PlaceInsert(EffectSlot** chain, const LegacyEntry* list, int32_t kind, uint16_t version, int32_t targetSlot)
{
    if (!IsTarget(targetSlot))
        return;
    int32_t executionOrder = 1;
    bool bypass = false;
    float level = 1.0f;
    // This pass takes only the slot's keys, because the slot must be known before there is a
    // record for the block.
    ForEachLegacyPair(list, [&](const char* name, const char* value) {
        if (Is(name, "executionOrder"))
            executionOrder = ParseXmlIndex(value);
        else if (Is(name, "bypass"))
            bypass = IsXmlYes(value);
        else if (Is(name, "outLevel"))
            StoreXmlReal(level, value);
    });
    if (executionOrder < 1 || executionOrder > ChainSlotCount)
        executionOrder = 1;
    // Orders count from 1 and slots from 0. Order 3 starts at slot 2; if slots 2 and 3 hold
    // effects, the element lands in slot 4. Slots before the start are not searched, even when
    // free.
    int32_t slot = executionOrder - 1;
    while (slot < ChainSlotCount && Occupied(chain[slot]))
        ++slot;
    if (slot == ChainSlotCount)
        return;
    // The target overrides the slot found and may name an occupied one, whose effect is then
    // replaced.
    if (targetSlot != NoTargetSlot)
        slot = targetSlot;
    // Takes the chain's own pointer, so a newly made record is in the chain from here on.
    EffectSlot* record = ProvideEffectSlot(chain[slot]);
    if (record == nullptr)
        return;
    ReadEffect(*record, list, kind, version);
    FinishSlot(*record, bypass, level);
}

// A send element into the slot, which it replaces.
void PlaceSend(EffectSlot*& target, const LegacyEntry* list, int32_t kind, uint16_t version)
{
    bool bypass = false;
    float level = 1.0f;
    ForEachLegacyPair(list, [&](const char* name, const char* value) {
        if (Is(name, "bypass"))
            bypass = IsXmlYes(value);
        else if (Is(name, "returnLevel"))
            StoreXmlReal(level, value);
    });
    // No search for room as with inserts: whatever effect the slot held gives way.
    EffectSlot* record = ProvideEffectSlot(target);
    if (record == nullptr)
        return;
    ReadEffect(*record, list, kind, version);
    FinishSlot(*record, bypass, level);
}

} // namespace

void ReadLegacyEffect(Instrument& instrument, const LegacyEntry* list, int32_t kind, uint16_t elementVersion,
                      int32_t targetSlot, bool toInsertChain)
{
    // Inserts go to the insert chain whatever toInsertChain says; the flag matters for sends
    // alone.
    if (IsInsertKind(kind)) {
        PlaceInsert(instrument.insertEffects, list, kind, elementVersion, targetSlot);
        return;
    }
    if (!IsSendKind(kind) || !IsTarget(targetSlot))
        return;
    EffectSlot** chain = toInsertChain ? instrument.insertEffects : instrument.sendEffects;
    // Without a target a Phaser, fourth of the send kinds, takes slot 3; with target 6 it takes
    // slot 6 of the chosen chain.
    PlaceSend(chain[targetSlot != NoTargetSlot ? targetSlot : DefaultSendSlot(kind)], list, kind, elementVersion);
}

void ReadLegacyOutputEffect(InstrumentRack& rack, const LegacyEntry* list, int32_t kind, uint16_t programVersion,
                            int32_t channel, int32_t slot)
{
    EngineOutputChannel* output = rack.GetOutput(channel);
    // Slot and kind are checked before the record is touched, so a refused element leaves the
    // output as it was.
    if (output == nullptr || slot < 0 || slot >= EngineOutputChannel::InsertCount ||
        EffectTypeOfKind(kind) == EffectEmpty)
        return;
    const char* levelKey = IsSendKind(kind) ? "returnLevel" : "outLevel";
    // Starts at 0, unlike the 1 of instrument and group effects.
    float level = 0.0f;
    ForEachLegacyPair(list, [&](const char* name, const char* value) {
        if (Is(name, levelKey))
            StoreXmlReal(level, value);
    });
    EffectSlot& record = output->effects[slot];
    ReadEffect(record, list, kind, programVersion);
    // Handing the record its own bypass back is what keeps it unchanged.
    FinishSlot(record, record.bypass, level);
}

void ReadLegacyModule(Group& group, const LegacyEntry* list, int32_t kind, uint16_t elementVersion, int32_t index)
{
    if (IsInsertKind(kind)) {
        PlaceInsert(group.insertFx, list, kind, elementVersion, index);
        return;
    }
    switch (kind) {
    case LegacyKindSendLevels: ReadLegacySendLevels(group.sendLevels, list); break;
    case LegacyKindPlayPosOffset: ReadLegacy(group.playPosOffset, list); break;
    case LegacyKindLoopOffset: ReadLegacy(group.loopOffset, list); break;
    case LegacyKindGrain: {
        // A group may have no engine; the source is then read with a sample rate of 0.
        const EngineServices* engine = group.GetEngine();
        ReadLegacy(group.playbackMode, list, elementVersion, engine != nullptr ? engine->GetSampleRate() : 0.0f);
        break;
    }
    case LegacyKindStartCriteria:
        // An index of -1, for instance, reads into record 0 and does not drop the element.
        ReadLegacy(group.startCriteria[index >= 0 && index < StartCriteriaCount ? index : 0], list, elementVersion);
        break;
    default: break;
    }
}
