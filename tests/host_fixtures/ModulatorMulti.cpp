// Writes a multi for the editor's modulator panel check: rack slot 0 holds
// the default instrument alone, shown in full size with its modulators
// shown, its first group's modulators 0, 1 and 2 an AHDSR envelope on the
// volume, a flexible envelope on the pitch and a step modulator on the pan.
//
//   vmodulatormulti OUT.vqm

#include "engine/core/Engine.h"
#include "engine/model/Group.h"
#include "engine/model/GroupSubRecords.h"
#include "engine/model/Instrument.h"
#include "engine/model/InstrumentSlot.h"
#include "engine/modules/ModulatorRecords.h"
#include "programs/startup/EngineStartup.h"

#include <cstdio>
#include <memory>

namespace {

constexpr int16_t VolumeTag = 2, PanTag = 3, PitchTag = 6;

bool Put(Group& group, int32_t slot, int32_t kind, int32_t subtype, int16_t tag)
{
    IntMod* modulator = ProvideIntMod(group.intMods[slot]);
    if (modulator == nullptr)
        return false;
    modulator->Reset();
    modulator->kind = kind;
    modulator->envelope.type = modulator->arpegg.type = subtype;
    modulator->UpdateName();
    modulator->targets[0].target = tag;
    modulator->targets[0].targetObjIdx = -1;
    modulator->targets[0].intensity = 1.0f;
    modulator->targetCount = 1;
    return true;
}

} // namespace

int main(int argc, char** argv)
{
    if (argc != 2) {
        std::fprintf(stderr, "usage: vmodulatormulti OUT.vqm\n");
        return 1;
    }
    StartEngineServices();
    auto engine = std::make_unique<Engine>();
    engine->SetSampleRate(44100);
    engine->rack.SetDefaultOutputs();
    Instrument* instrument = engine->AddDefaultInstrument() == 0 ? engine->rack.GetInstrument(0) : nullptr;
    Group* group = instrument != nullptr ? instrument->GetGroup(0) : nullptr;
    if (group == nullptr || !Put(*group, 0, IntModEnvelope, 0, VolumeTag) || !Put(*group, 1, IntModEnvelope, 1, PitchTag) ||
        !Put(*group, 2, IntModStepModulator, 0, PanTag)) {
        std::fprintf(stderr, "vmodulatormulti: the instrument cannot be made\n");
        return 1;
    }
    instrument->modVisible = true;
    engine->rack.GetSlot(0)->smallRackUnit = false;
    Path out;
    out.SetFromNativeText(argv[1]);
    if (engine->SavePatchFile(-1, out, Path(), 0, false, true, -1, false) != 0) {
        std::fprintf(stderr, "vmodulatormulti: %s cannot be written\n", argv[1]);
        return 1;
    }
    return 0;
}
