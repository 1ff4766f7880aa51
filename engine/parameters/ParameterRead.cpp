/*
 * Turns an address, group and sub-index into the objects a parameter can live in, then reads an id
 * from them. ResolveParameterTargets runs first and fills a ParameterTargets, leaving null
 * whatever does not apply; ReadGroupParameter or ReadInstrumentParameter then takes that record
 * and passes the id to the first family whose test accepts it. Display texts go through one buffer
 * per thread, so a later text read on the same thread overwrites the earlier one.
 */
#include "engine/parameters/ParameterRead.h"
#include "engine/parameters/GroupPropertyParameters.h"
#include "engine/parameters/ModulatorParameters.h"
#include "engine/parameters/SourceMixParameters.h"
#include "engine/parameters/EffectPropertyDispatch.h"

#include "engine/modules/DspSlot.h"
#include "engine/modules/EffectSlot.h"
#include "engine/model/EngineOutputChannel.h"
#include "engine/model/Group.h"
#include "engine/model/InstrumentHandle.h"
#include "engine/model/InstrumentRack.h"
#include "engine/modules/ModulatorRecords.h"

namespace {

constexpr int32_t OutputSectionAddress = InstrumentRack::AddressLimit;

bool IsRackSlotParameter(int32_t id) { return id >= 142 && id <= 147; }

// The send-effect ids that the element 1 moves to the insert chain.
bool IsSendEffectParameter(int32_t id) { return (id >= 90 && id <= 136) || (id >= 275 && id <= 290); }

bool IsModulationSlotActive(IntMod* const (&mods)[Group::IntModCount], int32_t i)
{
    return mods[i] != nullptr && mods[i]->IsUsed();
}

bool IsExternalModulationSlotActive(ExtMod* const (&mods)[Group::ExtModCount], int32_t i)
{
    return mods[i] != nullptr && mods[i]->IsUsed();
}

// Indexes without a bounds check: callers test the sub-index with Within first.
bool IsEffectSlotUsed(EffectSlot* const* slots, int32_t i) { return slots[i] != nullptr && !slots[i]->IsEmpty(); }

bool Within(int32_t i, int32_t count) { return i >= 0 && i < count; }

// Without a group every target stays null, though groupContext is already set, so the read does
// not fall back to the instrument's chains.
void ResolveGroupTargets(ParameterTargets& t, EngineServices& engine, int32_t address, int32_t subIndex,
                         int32_t group)
{
    t.group = GroupHandle(engine, address, group).group;
    if (t.group == nullptr)
        return;
    Group& g = *t.group;
    if (Within(subIndex, Group::IntModCount) && IsModulationSlotActive(g.intMods, subIndex))
        t.intMod = g.intMods[subIndex];
    if (Within(subIndex, Group::ExtModCount) && IsExternalModulationSlotActive(g.extMods, subIndex))
        t.extMod = g.extMods[subIndex];
    if (Within(subIndex, Group::InsertSlotCount)) {
        if (IsEffectSlotUsed(g.insertFx, subIndex))
            t.groupInsertSlot = g.insertFx[subIndex];
        // Set even when the slot is empty: whether a module runs there can only be asked under the
        // engine lock, which TargetInsertModule leaves to its caller.
        t.groupInsertModule = &g.insertObjects[subIndex];
    }
}

// Output channel k's insert slot at the sub-index; a channel outside 0..63
// or a sub-index outside 0..3 addresses none.
void ResolveOutputTargets(ParameterTargets& t, EngineServices& engine, int32_t channel, int32_t subIndex)
{
    EngineOutputChannel* output = engine.GetRack().GetOutput(channel);
    if (output == nullptr || !Within(subIndex, EngineOutputChannel::InsertCount))
        return;
    // An output channel has a single chain, so insert and send ids reach the same slot. It is
    // passed on even when empty.
    t.insertSlot = t.sendSlot = &output->effects[subIndex];
    t.insertModule = &output->modules[subIndex];
}

void ResolveChainTargets(ParameterTargets& t, int32_t id, int32_t subIndex, int32_t element)
{
    if (t.instrument == nullptr || !Within(subIndex, Instrument::EffectSlotCount))
        return;
    Instrument& in = *t.instrument;
    if (IsEffectSlotUsed(in.insertEffects, subIndex))
        t.insertSlot = in.insertEffects[subIndex];
    if (IsEffectSlotUsed(in.sendEffects, subIndex))
        t.sendSlot = in.sendEffects[subIndex];
    // Must follow both lookups, as it replaces the send slot found above. With id 95, element 1
    // and sub-index 2, the target is insert slot 2, or null if that is empty, even when send slot
    // 2 holds an effect.
    if (element == 1 && IsSendEffectParameter(id))
        t.sendSlot = t.insertSlot;
    t.insertModule = &in.insertModules[subIndex];
}

} // namespace

ParameterTargets ResolveParameterTargets(EngineServices& engine, int32_t address, int32_t id, int32_t subIndex,
                                         int32_t group, int32_t element)
{
    ParameterTargets t;
    t.engine = &engine;
    t.address = address;
    t.groupIndex = group;
    // Division cuts toward zero: addresses -127..-1 would name slot 0.
    t.rackSlotIndex = address >= 0 ? address / InstrumentRack::ProgramCount : -1;
    // Tested before the group index, so an output address with a group of 0 or more still reads in
    // the instrument context.
    if (address >= OutputSectionAddress) {
        ResolveOutputTargets(t, engine, address - OutputSectionAddress, subIndex);
        return t;
    }
    if (IsRackSlotParameter(id))
        t.rackSlot = InstrumentSlotHandle(engine, t.rackSlotIndex).slot;
    else
        t.instrument = InstrumentHandle(engine, address).instrument;
    if (group >= 0) {
        t.groupContext = true;
        ResolveGroupTargets(t, engine, address, subIndex, group);
    } else {
        // For ids 142..147 the instrument is null here, so no chain target is set and only
        // rackSlot can be used.
        ResolveChainTargets(t, id, subIndex, element);
    }
    return t;
}

char* ParameterTextBuffer()
{
    thread_local char buffer[ParameterTextCapacity];
    return buffer;
}

ParameterValue ReadTableParameter(int32_t tag, ValueForm form, float native)
{
    char* text = ParameterTextBuffer();
    // The display form is written to text and the returned number is then dropped; the other forms
    // use only the number.
    float value = float(ConvertParameterValue(tag, ValueForm::Native, form, native, text));
    return form == ValueForm::Display ? ParameterValue::Text(text) : ParameterValue::Float(value);
}

ParameterValue ReadGroupParameter(const ParameterTargets& targets, int32_t id, ValueForm form, int32_t subIndex,
                                  int32_t element)
{
    if (IsSourceMixParameter(id))
        return ReadSourceMixParameter(targets, id, form);
    if (IsModulatorParameter(id))
        return ReadModulatorParameter(targets, id, form, element);
    if (IsGroupPropertyParameter(id))
        return ReadGroupPropertyParameter(targets, id, subIndex);
    // Keeps its default when the dispatch finds no case for the id, since the call's result is not
    // checked.
    ParameterValue value;
    ReadEffectPropertyParameter(targets, id, form, subIndex, element, value);
    return value;
}

ParameterValue ReadInstrumentParameter(const ParameterTargets& targets, int32_t id, ValueForm form,
                                       int32_t subIndex, int32_t element)
{
    // Modulator and group property ids have no test here, as their targets exist only in the group
    // context; they go on to the effect property dispatch.
    if (IsSourceMixParameter(id))
        return ReadSourceMixParameter(targets, id, form);
    ParameterValue value;
    ReadEffectPropertyParameter(targets, id, form, subIndex, element, value);
    return value;
}
