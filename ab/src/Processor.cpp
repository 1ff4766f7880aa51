/*
 * Gives a processor its default behaviour: requests for MIDI reading and overload protection go on
 * to the host interface, or are dropped while none is attached. The remaining methods give fixed
 * answers, and a parameter change from the engine is ignored until overridden.
 */
#include "ab/src/Processor.h"

#include "ab/src/InterfaceBase.h"
#include "ab/src/PlugIn.h"

namespace OV::AB {

bool Processor::Open(void*) { return true; }

void Processor::BeginMidiRead()
{
    if (hostInterface != nullptr)
        hostInterface->BeginMidiRead();
}

void Processor::SetOverloadProtection(bool enable, int32_t threshold)
{
    if (hostInterface != nullptr)
        hostInterface->SetOverloadProtection(enable, threshold);
}

void Processor::SetParameterFromEngine(int32_t, float, int32_t) {}

bool Processor::IsSampleRateSupported(int32_t) { return true; }

void Processor::GetInputName(int32_t, char* text, int32_t capacity) { CopyText("Input (not available)", text, capacity); }

void Processor::GetOutputName(int32_t, char* text, int32_t capacity) { CopyText("", text, capacity); }

} // namespace OV::AB
