// The automation objects of the rack and the per-slot lookup that finds the
// objects bound to a MIDI controller or host parameter: the lists change and
// the lookup is rebuilt only under the engine lock.
#include "engine/model/AutObj.h"
#include "engine/core/Engine.h"
#include "engine/model/Group.h"
#include "engine/model/Instrument.h"
#include "engine/model/InstrumentRack.h"
#include "engine/model/InstrumentSlot.h"

namespace {

using EngineLockGuard = OV::GP::ScopedLock<OV::GP::CriticalSection>;

// Tags of the rack slot's own parameters, whose objects the slot keeps.
bool IsSlotParameter(int32_t tag) { return tag >= 142 && tag <= 147; }

// Appends the object to the chain of its number in the slot of its
// instrument; an object of another mode, of an empty slot or with a number
// outside the tables is not entered.
void Register(InstrumentRack& rack, AutObj& object)
{
    // The object's own address decides the slot, not the list it was found in. Dividing by
    // ProgramCount strips the program part of the address.
    if (object.instrumentAddress < 0 || object.instrumentAddress >= InstrumentRack::AddressLimit)
        return;
    InstrumentSlot* slot = rack.GetSlot(object.instrumentAddress / InstrumentRack::ProgramCount);
    if (slot == nullptr || slot->state == SlotEmpty)
        return;
    int32_t* head = nullptr;
    if (object.adressMode == AutObjAddressMidiController && object.adress < InstrumentSlot::ControllerCount)
        head = &slot->controllerAutomation[object.adress];
    else if (object.adressMode == AutObjAddressHostParameter && object.adress < InstrumentSlot::HostParameterCount)
        head = &slot->hostAutomation[object.adress];
    if (head == nullptr)
        return;
    // All chains of a slot share this one array. A head holds the index of its first entry, each
    // entry the index of the next, and -1 ends the chain.
    AutomationEntryArray& chain = slot->automationEntries;
    uint32_t n = chain.GetCount();
    // On failure the object is left out of the lookup before any head or link has been touched, so
    // no chain can point at a missing entry.
    if (chain.SetCount(n + 1) != ResultOk)
        return;
    *chain.GetElement(n) = AutomationEntry{&object, -1};
    // For example, if entries 0 and 3 are bound to the same controller, its head is 0, entry 0
    // links to 3, and entry 3 keeps -1.
    if (*head < 0) {
        *head = int32_t(n);
        return;
    }
    int32_t index = *head;
    // Walking to the tail keeps a chain in the order of entry: the slot's own objects first, then
    // those of each instrument followed by its groups.
    while (chain.GetElement(uint32_t(index))->next >= 0)
        index = chain.GetElement(uint32_t(index))->next;
    chain.GetElement(uint32_t(index))->next = int32_t(n);
}

template <typename Visit>
void ForEachObject(AutObjArray& list, Visit visit)
{
    for (uint32_t i = 0; i < list.GetCount(); ++i)
        visit(*list.GetElement(i));
}

} // namespace

// Rebuilds the lookup of one slot, or of all slots when slot is negative. Callers that already
// hold the engine lock pass false for takeLock.
void Engine::RebuildAutomationLookup(int32_t slot, bool takeLock)
{
    if (takeLock)
        lock.Enter();
    // Register only appends, so entries left from the previous build would be chained a second
    // time.
    ClearSlotAutomation(slot);
    for (int32_t s = 0; s < InstrumentRack::SlotCount; ++s) {
        if (slot >= 0 && s != slot)
            continue;
        InstrumentSlot& owner = *rack.GetSlot(s);
        auto enter = [&](AutObj& object) { Register(rack, object); };
        ForEachObject(owner.automation, enter);
        for (int16_t program : owner.usedPrograms) {
            Instrument* instrument = owner.GetInstrument(program);
            if (instrument == nullptr)
                continue;
            ForEachObject(instrument->automation, enter);
            for (Group* group : instrument->groups)
                ForEachObject(group->automation, enter);
        }
    }
    if (takeLock)
        lock.Leave();
}

namespace {

// The list an object of that tag and group lives in; null when the address
// has no instrument or the group does not exist.
AutObjArray* ChooseAutomationList(InstrumentRack& rack, int32_t address, int32_t groupIdx, int32_t tag)
{
    if (address < 0 || address >= InstrumentRack::AddressLimit)
        return nullptr;
    // Tested before the instrument is looked up, so these tags reach the slot's list whatever
    // groupIdx says and even when the address has no instrument.
    if (IsSlotParameter(tag))
        return &rack.GetSlot(address / InstrumentRack::ProgramCount)->automation;
    Instrument* instrument = rack.GetInstrument(address);
    if (instrument == nullptr)
        return nullptr;
    if (groupIdx < 0)
        return &instrument->automation;
    Group* group = instrument->GetGroup(groupIdx);
    return group != nullptr ? &group->automation : nullptr;
}

// The same for a slot that is occupied; null for an empty one.
AutObjArray* ChooseOccupiedList(InstrumentRack& rack, int32_t address, int32_t groupIdx, int32_t tag)
{
    // The range test comes first because the slot is dereferenced here, before
    // ChooseAutomationList makes its own check.
    if (address < 0 || address >= InstrumentRack::AddressLimit ||
        rack.GetSlot(address / InstrumentRack::ProgramCount)->state == SlotEmpty)
        return nullptr;
    return ChooseAutomationList(rack, address, groupIdx, tag);
}

// The fader position of the binding's target, as the engine reads it now.
float TargetPosition(Engine& engine, const AutObj& o)
{
    return engine
        .GetParameter(o.instrumentAddress, o.parTag, ValueForm::Normalized, o.objIdx, o.groupIdx,
                      o.programSendFXIsInInsertChain ? 1 : 0)
        .AsFloat();
}

bool Matches(const AutObj& o, int32_t objIdx, bool insertChain, int32_t tag)
{
    // An object with a negative objIdx answers for any index: one stored with -1 matches a request
    // for 3, one stored with 2 does not. The chain flag counts only for objects outside a group.
    // The group itself is not compared, since the caller has already chosen the list by it.
    return (o.objIdx < 0 || o.objIdx == objIdx) && o.parTag == tag &&
           (o.groupIdx >= 0 || o.programSendFXIsInInsertChain == insertChain);
}

} // namespace

// Appends one binding to the list its address, group and tag select. An empty slot takes none.
void Engine::AddAutomationObject(int32_t address, int32_t groupIdx, int32_t objIdx, bool insertChain, int32_t tag,
                                 int32_t adressMode, int32_t adress)
{
    AutObjArray* list = ChooseOccupiedList(rack, address, groupIdx, tag);
    if (list == nullptr)
        return;
    int32_t s = address / InstrumentRack::ProgramCount;
    // Held from the list's growth through the rebuild: the lookup stores addresses of list
    // elements, so nobody may read it between the two.
    EngineLockGuard guard(lock);
    uint32_t n = list->GetCount();
    if (list->SetCount(n + 1) != ResultOk)
        return;
    AutObj& object = *list->GetElement(n);
    object.instrumentAddress = address;
    object.groupIdx = groupIdx;
    object.objIdx = objIdx;
    object.programSendFXIsInInsertChain = insertChain;
    object.parTag = tag;
    object.adressMode = uint8_t(adressMode);
    object.adress = uint16_t(adress);
    object.engine = this;
    // A negative value stands for no position, as in UpdateAutomationValue; that method or
    // ResetAutomationState supplies the real one later.
    object.SetCurrentValue(-1.0f);
    RebuildAutomationLookup(s, false);
}

// Removes the first object that agrees in target, mode and number, so a binding that was added
// twice takes two calls to clear.
void Engine::RemoveAutomationObject(int32_t address, int32_t groupIdx, int32_t objIdx, bool insertChain,
                                    int32_t tag, int32_t adressMode, int32_t adress)
{
    AutObjArray* list = ChooseOccupiedList(rack, address, groupIdx, tag);
    if (list == nullptr)
        return;
    int32_t s = address / InstrumentRack::ProgramCount;
    for (uint32_t i = 0; i < list->GetCount(); ++i) {
        const AutObj& o = *list->GetElement(i);
        // Matches knows only the target, so the mode and number are compared here; otherwise
        // another controller's binding to the same parameter could be removed.
        if (!Matches(o, objIdx, insertChain, tag) || o.adressMode != adressMode || o.adress != adress)
            continue;
        EngineLockGuard guard(lock);
        // The reference o must not be used from here on, because the element it names is gone.
        // Returning after the rebuild also spares the loop from continuing over shifted indices.
        list->RemoveAt(i);
        RebuildAutomationLookup(s, false);
        return;
    }
}

// Stores a new position in each binding of the parameter. A negative value means that none is
// given, and each object then reads the position of its own target.
void Engine::UpdateAutomationValue(float value, int32_t address, int32_t groupIdx, int32_t objIdx, bool insertChain,
                                   int32_t tag)
{
    AutObjArray* list = ChooseAutomationList(rack, address, groupIdx, tag);
    if (list == nullptr)
        return;
    // One call notifies the host at most once, for the first host-bound match in list order; later
    // matches still take the value.
    bool notified = false;
    ForEachObject(*list, [&](AutObj& o) {
        if (!Matches(o, objIdx, insertChain, tag))
            return;
        o.SetCurrentValue(value >= 0.0f ? value : TargetPosition(*this, o));
        // The host hears the value the binding now holds: without a value,
        // the target's own position.
        if (o.adressMode == AutObjAddressHostParameter && !notified) {
            NotifyHostAutomation(o.adress, o.CurrentValue());
            notified = true;
        }
    });
}

namespace {

// The objects of an instrument and of each of its groups, in list order.
template <typename Visit>
void ForEachInstrumentObject(Instrument& instrument, Visit visit)
{
    ForEachObject(instrument.automation, visit);
    for (Group* group : instrument.groups)
        ForEachObject(group->automation, visit);
}

} // namespace

// Brings the stored positions back in line with the targets. A negative address covers the whole
// rack, an address with wholeSlot covers its slot, and an address alone covers one instrument with
// its groups.
void Engine::ResetAutomationState(int32_t address, bool wholeSlot)
{
    auto refresh = [this](AutObj& o) { o.SetCurrentValue(TargetPosition(*this, o)); };
    if (address >= InstrumentRack::AddressLimit)
        return;
    // This path leaves out the slot's own list, whose objects are refreshed only by the slot loop
    // below.
    if (address >= 0 && !wholeSlot) {
        if (Instrument* instrument = rack.GetInstrument(address))
            ForEachInstrumentObject(*instrument, refresh);
        return;
    }
    for (int32_t s = 0; s < InstrumentRack::SlotCount; ++s) {
        if (address >= 0 && s != address / InstrumentRack::ProgramCount)
            continue;
        InstrumentSlot& slot = *rack.GetSlot(s);
        ForEachObject(slot.automation, refresh);
        for (int16_t program : slot.usedPrograms)
            if (Instrument* instrument = slot.GetInstrument(program))
                ForEachInstrumentObject(*instrument, refresh);
    }
}

int32_t Engine::AddAutomation(int32_t address, int32_t groupIdx, int32_t objIdx, bool insertChain, int32_t tag,
                              int32_t adressMode, int32_t adress)
{
    // Without a group there is a single list to extend, so the selection of groups plays no part.
    if (groupIdx < 0) {
        AddAutomationObject(address, groupIdx, objIdx, insertChain, tag, adressMode, adress);
        return 0;
    }
    Instrument* instrument = rack.GetInstrument(address);
    if (instrument == nullptr)
        return 0;
    // The named group and every group selected for editing each get an object. With groupIdx 2 and
    // groups 0 and 2 selected, groups 0 and 2 get one each, as the single condition keeps group 2
    // from being served twice.
    for (int32_t g = 0; g < instrument->GetGroupCount(); ++g)
        if (g == groupIdx || instrument->GetGroup(g)->selectedForEdit)
            AddAutomationObject(address, g, objIdx, insertChain, tag, adressMode, adress);
    return 0;
}

// Works on the named group alone, unlike AddAutomation: other groups selected for editing keep
// their objects.
int32_t Engine::RemoveAutomation(int32_t address, int32_t groupIdx, int32_t objIdx, bool insertChain, int32_t tag,
                                 int32_t adressMode, int32_t adress)
{
    RemoveAutomationObject(address, groupIdx, objIdx, insertChain, tag, adressMode, adress);
    return 0;
}

// Reports 1 when the binding of a parameter has its changed mark set, and 0 when it has not or no
// binding is found; clear is handed on to TakeChanged.
int32_t Engine::TakeAutomationChange(int32_t address, int32_t groupIdx, int32_t objIdx, bool insertChain,
                                     int32_t tag, bool clear)
{
    // The instrument must exist even for a slot parameter, because its list is dereferenced below
    // for the comparison.
    if (address < 0 || !HasInstrument(address))
        return 0;
    AutObjArray* list = ChooseAutomationList(rack, address, groupIdx, tag);
    if (list == nullptr)
        return 0;
    const bool instrumentList = list == &rack.GetInstrument(address)->automation;
    for (uint32_t i = 0; i < list->GetCount(); ++i) {
        AutObj& o = *list->GetElement(i);
        // A negative index on either side matches, which is wider than Matches, where only the
        // object's index can be open.
        if (o.parTag != tag || (objIdx >= 0 && o.objIdx >= 0 && o.objIdx != objIdx))
            continue;
        // The chain flag separates objects only in the instrument's own list; in a group's or the
        // slot's list it is ignored.
        if (instrumentList && o.programSendFXIsInInsertChain != insertChain)
            continue;
        // The first match decides the answer, even when it is unchanged; later matches are not
        // asked and keep their marks.
        return o.TakeChanged(clear) ? 1 : 0;
    }
    return 0;
}
