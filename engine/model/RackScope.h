#pragma once
// The instruments a rack-wide command reaches: every slot (negative target),
// one slot, or with byAddress the one instrument at address target; a slot's
// programs in the order of its list of used programs.

#include "engine/model/InstrumentRack.h"
#include "engine/model/InstrumentSlot.h"

#include <cstdint>

// Calls visit(slot, instrument) for each.
template <typename Visit>
void ForEachInstrumentInScope(InstrumentRack& rack, int32_t target, bool byAddress, Visit visit)
{
    if (byAddress) {
        Instrument* instrument = target >= 0 ? rack.GetInstrument(target) : nullptr;
        if (instrument != nullptr)
            visit(*rack.GetSlot(target / InstrumentRack::ProgramCount), *instrument);
        return;
    }
    for (int32_t s = 0; s < InstrumentRack::SlotCount; ++s) {
        if (target >= 0 && s != target)
            continue;
        InstrumentSlot& slot = *rack.GetSlot(s);
        for (int16_t program : slot.usedPrograms)
            if (Instrument* instrument = slot.GetInstrument(program))
                visit(slot, *instrument);
    }
}
