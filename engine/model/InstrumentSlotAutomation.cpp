/*
 * Carries controller and host parameter values to the automation bindings of a slot. Two tables
 * give the first lookup entry for a controller or parameter number, and each entry names the next,
 * so one number can drive several bindings. Both kinds of event share one walk over that chain;
 * MIDI controllers add a channel test per binding.
 */
#include "engine/model/EngineServices.h"
#include "engine/model/Group.h"
#include "engine/model/Instrument.h"
#include "engine/model/InstrumentRack.h"
#include "engine/model/InstrumentSlot.h"

void InstrumentSlot::ClearAutomationLookup()
{
    automationEntries.Clear();
    // An entry of -1 ends a walk before its first step.
    for (int32_t& entry : controllerAutomation)
        entry = -1;
    for (int32_t& entry : hostAutomation)
        entry = -1;
}

namespace {

// Walks a chain of lookup entries from first, handing every binding that a
// bank's current program allows to apply. A chain index outside the array
// ends the walk, and so does a chain longer than the array (a cycle).
template <typename Apply>
void WalkAutomationChain(const InstrumentSlot& slot, int32_t s, int32_t first, Apply apply)
{
    uint32_t count = slot.automationEntries.GetCount();
    // Slot 2 with program 5 gives 2 * 128 + 5 = 261; in a multi-program bank only bindings with
    // that address respond.
    int32_t current = s * InstrumentSlot::ProgramCount + slot.currentProgram;
    uint32_t steps = 0;
    for (int32_t index = first; index >= 0 && uint32_t(index) < count && steps < count; ++steps) {
        const AutomationEntry* entry = slot.automationEntries.GetElement(uint32_t(index));
        AutObj* binding = entry->object;
        if (binding != nullptr && (slot.state != SlotMultiProgram || binding->instrumentAddress == current))
            apply(*binding);
        index = entry->next;
    }
}

} // namespace

void InstrumentSlot::ApplyMidiController(int32_t s, int32_t channel, int32_t controller, float value)
{
    if (channel < 0 || channel >= 64 || controller < 0 || controller >= ControllerCount)
        return;
    InstrumentRack* rack = engine != nullptr ? &engine->GetRack() : nullptr;
    WalkAutomationChain(*this, s, controllerAutomation[controller], [&](AutObj& binding) {
        // The binding's own address picks the slot whose MIDI channel counts: 300 lies in slot 2.
        // An address outside the rack falls back to s.
        int32_t bindingSlot = binding.instrumentAddress >= 0 && binding.instrumentAddress < InstrumentRack::AddressLimit
                                  ? binding.instrumentAddress / ProgramCount
                                  : s;
        int32_t channelValue = rack != nullptr && bindingSlot >= 0 && bindingSlot < InstrumentRack::SlotCount
                                   ? rack->midiChannel[bindingSlot]
                                   : 0;
        if (binding.groupIdx >= 0 && rack != nullptr) {
            Instrument* instrument = rack->GetInstrument(binding.instrumentAddress);
            Group* group = instrument != nullptr ? instrument->GetGroup(binding.groupIdx) : nullptr;
            // A group's channel overrides the slot's, and 0 there opens the group to all channels;
            // a negative value leaves the slot's in force.
            if (group != nullptr && group->midiChannel >= 0)
                channelValue = group->midiChannel;
        }
        // channel counts from 0 and the stored setting from 1, so channel 0 matches setting 1.
        if (channelValue == 0 || channelValue == channel + 1)
            binding.Apply(value);
    });
}

void InstrumentSlot::ApplyHostParameter(int32_t s, int32_t parameter, float value)
{
    if (parameter < 0 || parameter >= HostParameterCount)
        return;
    WalkAutomationChain(*this, s, hostAutomation[parameter], [&](AutObj& binding) { binding.Apply(value); });
}
