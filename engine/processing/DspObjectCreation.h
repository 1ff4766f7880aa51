#pragma once
// The creation operation of each class a DSP slot can hold (see
// CreateDspObject).

class DspSlot;

void CreateAhdsrEnvelope(DspSlot& slot);
void CreateDbdEnvelope(DspSlot& slot);
void CreateFlexEnvelope(DspSlot& slot);
void CreateLfoSineModulator(DspSlot& slot);
void CreateLfoRectangleModulator(DspSlot& slot);
void CreateLfoTriangleModulator(DspSlot& slot);
void CreateLfoSawtoothModulator(DspSlot& slot);
void CreateLfoRandomModulator(DspSlot& slot);
void CreateLfoMultiModulator(DspSlot& slot);
void CreateStepModulator(DspSlot& slot);
void CreateEnvelopeFollower(DspSlot& slot);
void CreateGlideModulator(DspSlot& slot);
void CreateExternalModulator(DspSlot& slot);
