/*
 * Instantiates the creation template for each envelope class, so callers need neither class's
 * header.
 */
#include "engine/DspObjectCreation.h"

#include "engine/DspSlot.h"
#include "modulation/AhdsrEnvelope.h"
#include "modulation/DbdEnvelope.h"

void CreateAhdsrEnvelope(DspSlot& slot) { CreateDspObject<AhdsrEnvelope>(slot); }

void CreateDbdEnvelope(DspSlot& slot) { CreateDspObject<DbdEnvelope>(slot); }
