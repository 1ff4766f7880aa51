// Slots whose channel count no longer fits their output (a patch loaded
// before the outputs were read, a layout read over that of a multi) take
// their output again. The new count reshapes the chains, send rings and
// delay lines of the slot's instruments, which a chain rebuild (an
// impulse-response load on the worker, an insert edit, a rate or tempo
// change) reshapes outside the engine lock: the refit holds the rebuilds
// off before it suspends, as the output edits do.
#include "formats/SlotOutputRefit.h"

#include "engine/core/Engine.h"
#include "engine/core/SuspensionScope.h"
#include "engine/model/InstrumentSlot.h"

#include <mutex>
#include <vector>

void RefitSlotOutputs(Engine& engine)
{
    InstrumentRack& rack = engine.rack;
    std::vector<InstrumentSlot*> misfits;
    for (int32_t s = 0; s < InstrumentRack::SlotCount; ++s) {
        InstrumentSlot* slot = rack.GetSlot(s);
        int32_t output = slot->currentOutput;
        if (slot->usedPrograms.empty() || output < 0 || output >= InstrumentRack::OutputCount)
            continue;
        if (rack.outputs[output].auxIdx >= 0)
            output = 0;
        if (slot->channelCount != rack.outputs[output].numChannels)
            misfits.push_back(slot);
    }
    if (misfits.empty())
        return;
    std::lock_guard<std::recursive_mutex> rebuilding(engine.rebuildMutex);
    SuspensionScope suspended(engine);
    for (InstrumentSlot* slot : misfits)
        slot->SetOutput(slot->currentOutput, true);
}
