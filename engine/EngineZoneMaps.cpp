// The derived maps of instruments rebuilt after their groups or zones
// changed, with the instruments' slots (or the whole engine) suspended.
#include "engine/Engine.h"

#include "engine/Instrument.h"
#include "engine/InstrumentSlot.h"

#include <vector>

// A negative address means every slot, wholeSlot makes address a slot number, and otherwise it
// names one program. The instruments found have their index, key map and requested scripts redone
// while their voices are stopped.
void Engine::RebuildZoneMaps(int32_t address, bool wholeSlot)
{
    if (address >= 0 && !wholeSlot && address >= InstrumentRack::AddressLimit)
        return;
    // Address 2 * ProgramCount + 5 is slot 2, and the remainder below picks program 5.
    int32_t slot = address < 0 ? -1 : wholeSlot ? address : address / InstrumentRack::ProgramCount;
    if (slot >= InstrumentRack::SlotCount)
        return;
    std::vector<Instrument*> selected;
    for (int32_t s = slot < 0 ? 0 : slot; s < InstrumentRack::SlotCount && (slot < 0 || s == slot); ++s) {
        const InstrumentSlot* holder = rack.GetSlot(s);
        if (address >= 0 && !wholeSlot) {
            if (Instrument* instrument = holder->GetInstrument(address % InstrumentRack::ProgramCount))
                selected.push_back(instrument);
            continue;
        }
        for (int16_t program : holder->usedPrograms)
            if (Instrument* instrument = holder->GetInstrument(program))
                selected.push_back(instrument);
    }
    if (slot < 0)
        Suspend();
    else
        SuspendSlot(slot, false);
    for (Instrument* instrument : selected) {
        instrument->RebuildGroupZoneIndex();
        instrument->RebuildKeyMap();
        instrument->RecompileRequestedScripts();
    }
    // Has to mirror the choice above, since engine and slot suspensions are counted separately.
    if (slot < 0)
        Resume();
    else
        ResumeSlot(slot, false);
}
