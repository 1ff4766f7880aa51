// Writes an instrument file as the user saves one from the rack: the
// default instrument alone in its slot.
//
//   vinstrument OUT.vqi

#include "engine/core/Engine.h"
#include "programs/startup/EngineStartup.h"

#include <cstdio>
#include <memory>

int main(int argc, char** argv)
{
    if (argc != 2) {
        std::fprintf(stderr, "usage: vinstrument OUT.vqi\n");
        return 1;
    }
    StartEngineServices();
    auto engine = std::make_unique<Engine>();
    engine->SetSampleRate(44100);
    engine->rack.SetDefaultOutputs();
    const int32_t address = engine->AddDefaultInstrument();
    if (address < 0) {
        std::fprintf(stderr, "vinstrument: the slot cannot be made\n");
        return 1;
    }
    Path out;
    out.SetFromNativeText(argv[1]);
    if (engine->SavePatchFile(0, out, Path(), 0, false, true, -1, false) != 0) {
        std::fprintf(stderr, "vinstrument: %s cannot be written\n", argv[1]);
        return 1;
    }
    return 0;
}
