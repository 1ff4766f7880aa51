// The rack moves its instrument editor from one instrument to the next.
#include "VantrelUI/rack/Multi.h"

#include "engine/core/Engine.h"
#include "engine/core/LoadLock.h"
#include "engine/model/Instrument.h"
#include "engine/model/InstrumentRack.h"

namespace {

// The editor opens the same panes for the instrument it moves to.
void CopyEditorPanes(const Instrument& from, Instrument& to)
{
    to.editorOpenMap = from.editorOpenMap;
    to.editorOpenSample = from.editorOpenSample;
    to.editorOpenGroup = from.editorOpenGroup;
    to.editorOpenScript = from.editorOpenScript;
    to.editorOpenProp = from.editorOpenProp;
}

} // namespace

void Multi::StepEditedInstrument(bool forward)
{
    Engine* engine = GetEngine();
    if (engine == nullptr)
        return;
    // A load on another thread may free either instrument.
    std::unique_lock<std::recursive_mutex> loading = LockLoadsOf(engine);
    const int32_t edited = engine->rack.editedAddress;
    if (edited < 0 || edited >= InstrumentRack::AddressLimit)
        return;
    const int32_t step = forward ? 1 : -1;
    int32_t found = edited + step;
    while (found >= 0 && found < InstrumentRack::AddressLimit && !engine->HasInstrument(found))
        found += step;
    if (found < 0 || found >= InstrumentRack::AddressLimit)
        return;
    const Instrument* from = engine->rack.GetInstrument(edited);
    if (Instrument* to = engine->rack.GetInstrument(found); from != nullptr && to != nullptr)
        CopyEditorPanes(*from, *to);
    engine->rack.editedAddress = found;
    engine->rackPage = found / InstrumentRack::ProgramCount / SlotsPerPage;
    ShowPage(engine->rackPage);
    const int16_t address = int16_t(found);
    BroadcastNotification(&address, true);
}
