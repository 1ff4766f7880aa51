/*
 * Posts one change to the multi, the edited instrument and the rack slots; without an engine only
 * the multi is told.
 */
#include "VantrelUI/rack/OutputNotifications.h"

#include "VantrelUI/forms/FormController.h"
#include "engine/core/Engine.h"
#include "engine/model/InstrumentRack.h"

void NotifyAllInstrumentsChanged(FormController& sender)
{
    sender.PostNotification(&MultiAddress, true);
    Engine* engine = sender.GetEngine();
    if (engine == nullptr)
        return;
    // A negative address means that no instrument is being edited.
    if (engine->rack.editedAddress >= 0) {
        const int16_t edited = int16_t(engine->rack.editedAddress);
        sender.PostNotification(&edited, false);
    }
    for (int32_t slot = 0; slot < InstrumentRack::SlotCount; ++slot) {
        // The slot's first program address.
        const int16_t address = int16_t(slot * InstrumentRack::ProgramCount);
        sender.PostNotification(&address, false);
    }
}
