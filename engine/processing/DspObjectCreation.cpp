/*
 * Gives each modulator and envelope type a plain function that creates its object in a given slot
 * through the CreateDspObject template. All the functions share one signature, so a caller can
 * choose among them by function pointer without naming the class. The headers of the classes are
 * needed here because the template is instantiated with each type.
 */
#include "engine/processing/DspObjectCreation.h"

#include "engine/modules/DspSlot.h"
#include "modulation/AhdsrEnvelope.h"
#include "modulation/DbdEnvelope.h"
#include "modulation/EnvelopeFollower.h"
#include "modulation/ExternalModulator.h"
#include "modulation/FlexEnvelope.h"
#include "modulation/GlideModulator.h"
#include "modulation/LfoMultiModulator.h"
#include "modulation/LfoSineModulator.h"
#include "modulation/StepModulator.h"

void CreateAhdsrEnvelope(DspSlot& slot) { CreateDspObject<AhdsrEnvelope>(slot); }

void CreateDbdEnvelope(DspSlot& slot) { CreateDspObject<DbdEnvelope>(slot); }

void CreateFlexEnvelope(DspSlot& slot) { CreateDspObject<FlexEnvelope>(slot); }

void CreateLfoSineModulator(DspSlot& slot) { CreateDspObject<LfoSineModulator>(slot); }

// This class and the triangle, sawtooth and random ones have no include of their own; they arrive
// through the headers above.
void CreateLfoRectangleModulator(DspSlot& slot) { CreateDspObject<LfoRectangleModulator>(slot); }

void CreateLfoTriangleModulator(DspSlot& slot) { CreateDspObject<LfoTriangleModulator>(slot); }

void CreateLfoSawtoothModulator(DspSlot& slot) { CreateDspObject<LfoSawtoothModulator>(slot); }

void CreateLfoRandomModulator(DspSlot& slot) { CreateDspObject<LfoRandomModulator>(slot); }

void CreateLfoMultiModulator(DspSlot& slot) { CreateDspObject<LfoMultiModulator>(slot); }

void CreateStepModulator(DspSlot& slot) { CreateDspObject<StepModulator>(slot); }

void CreateEnvelopeFollower(DspSlot& slot) { CreateDspObject<EnvelopeFollower>(slot); }

void CreateGlideModulator(DspSlot& slot) { CreateDspObject<GlideModulator>(slot); }

void CreateExternalModulator(DspSlot& slot) { CreateDspObject<ExternalModulator>(slot); }
