#pragma once
// An effect module put straight into a DSP slot, set up as the chain
// rebuild sets up the modules it creates: class, serial, rate and scratch.
#include "effects/base/ModuleClassId.h"
#include "engine/kernels/ModelAllocation.h"
#include "tests/engine/SoundingEngine.h"

template <typename Module>
Module& PlaceModule(Engine& engine, DspSlot& slot, int32_t type)
{
    auto* module = NewModelObject<Module>();
    module->classId = EffectClassId(type);
    module->index = engine.NewDspObjectSerial();
    module->SetSampleRate(engine.GetSampleRate());
    module->SetScratchMemory(engine.GetModuleScratch());
    slot.object = module;
    slot.size = module->GetObjectSize();
    slot.inUse = true;
    return *module;
}
