// Writes a multi for the editor's filter panel check: rack slot 0 holds the
// default instrument alone, shown in full size, its first group's first
// insert a 4-pole low-pass at half cutoff with that insert's panel open.
//
//   vfiltermulti OUT.vqm

#include "effects/base/ModuleClassId.h"
#include "engine/core/Engine.h"
#include "engine/model/Group.h"
#include "engine/model/GroupSubRecords.h"
#include "engine/model/Instrument.h"
#include "engine/model/InstrumentSlot.h"
#include "engine/modules/EffectSlot.h"
#include "programs/startup/EngineStartup.h"

#include <cstdio>
#include <memory>

int main(int argc, char** argv)
{
    if (argc != 2) {
        std::fprintf(stderr, "usage: vfiltermulti OUT.vqm\n");
        return 1;
    }
    StartEngineServices();
    auto engine = std::make_unique<Engine>();
    engine->SetSampleRate(44100);
    engine->rack.SetDefaultOutputs();
    Instrument* instrument = engine->AddDefaultInstrument() == 0 ? engine->rack.GetInstrument(0) : nullptr;
    Group* group = instrument != nullptr ? instrument->GetGroup(0) : nullptr;
    if (group == nullptr) {
        std::fprintf(stderr, "vfiltermulti: the instrument cannot be made\n");
        return 1;
    }
    EffectSlot& filter = *ProvideEffectSlot(group->insertFx[0]);
    filter.effectType = EffectFilter;
    filter.filter.type = 8;
    filter.filter.cutoff = 0.5f;
    group->fxBeingEdited = true;
    group->idxFXBeingEdited = 0;
    engine->rack.GetSlot(0)->smallRackUnit = false;
    Path out;
    out.SetFromNativeText(argv[1]);
    if (engine->SavePatchFile(-1, out, Path(), 0, false, true, -1, false) != 0) {
        std::fprintf(stderr, "vfiltermulti: %s cannot be written\n", argv[1]);
        return 1;
    }
    return 0;
}
