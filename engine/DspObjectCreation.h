#pragma once
// The creation operation of each class a DSP slot can hold (see
// CreateDspObject).

class DspSlot;

void CreateAhdsrEnvelope(DspSlot& slot);
void CreateDbdEnvelope(DspSlot& slot);
