// Writes a multi for the editor's bank checks: rack slot 0 holds the
// default instrument alone, shown in full size; rack slot 1 a bank of two
// programs, 0 named "first" and 2 named "third" with program 1 between them
// empty, shown with its program table open.
//
//   vbank OUT.vqm

#include "engine/core/Engine.h"
#include "engine/model/InstrumentSlot.h"
#include "programs/startup/EngineStartup.h"

#include <cstdio>
#include <memory>

int main(int argc, char** argv)
{
    if (argc != 2) {
        std::fprintf(stderr, "usage: vbank OUT.vqm\n");
        return 1;
    }
    StartEngineServices();
    auto engine = std::make_unique<Engine>();
    engine->SetSampleRate(44100);
    engine->rack.SetDefaultOutputs();
    if (engine->AddDefaultInstrument() != 0 || engine->AddEmptyBank() != 1) {
        std::fprintf(stderr, "vbank: the slots cannot be made\n");
        return 1;
    }
    constexpr int32_t bank = InstrumentSlot::ProgramCount;
    engine->CreateDefaultInstrument(bank);
    engine->SetInstrumentName(bank, "first");
    engine->CreateDefaultInstrument(bank + 2);
    engine->SetInstrumentName(bank + 2, "third");
    engine->rack.GetSlot(0)->smallRackUnit = false;
    engine->rack.GetSlot(1)->tableOpen = true;
    Path out;
    out.SetFromNativeText(argv[1]);
    if (engine->SavePatchFile(-1, out, Path(), 0, false, true, -1, false) != 0) {
        std::fprintf(stderr, "vbank: %s cannot be written\n", argv[1]);
        return 1;
    }
    return 0;
}
