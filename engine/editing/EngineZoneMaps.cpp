// The derived maps of instruments rebuilt after their groups or zones
// changed, with the instruments' slots (or the whole engine) suspended.
#include "engine/core/Engine.h"

#include "engine/core/SuspensionScope.h"
#include "engine/model/Instrument.h"

#include <mutex>

void Engine::RebuildZoneMaps(int32_t address, bool wholeSlot)
{
    std::lock_guard<std::recursive_mutex> rebuilding(rebuildMutex);
    const InstrumentSelection selection = SelectInstruments(address, wholeSlot);
    if (selection.instruments.empty())
        return;
    SuspensionScope suspended(*this, selection.slot);
    for (Instrument* instrument : selection.instruments) {
        instrument->RebuildGroupZoneIndex();
        instrument->RebuildKeyMap();
    }
    // The system scripts follow the groups' settings.
    RecompileInstrumentScripts(address, wholeSlot);
}
