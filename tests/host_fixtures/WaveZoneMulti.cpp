// Writes a multi for the wave editor's check: rack slot 0 holds the default
// instrument, shown in full size, with one zone on the WAV file given over
// all keys and velocities and the loop editor open.
//
//   vwavezone SAMPLE.wav OUT.vqm

#include "engine/core/Engine.h"
#include "engine/model/Instrument.h"
#include "engine/model/InstrumentSlot.h"
#include "engine/model/Zone.h"
#include "programs/startup/EngineStartup.h"

#include <cstdio>
#include <memory>

int main(int argc, char** argv)
{
    if (argc != 3) {
        std::fprintf(stderr, "usage: vwavezone SAMPLE.wav OUT.vqm\n");
        return 1;
    }
    StartEngineServices();
    auto engine = std::make_unique<Engine>();
    engine->SetSampleRate(44100);
    engine->rack.SetDefaultOutputs();
    if (engine->AddDefaultInstrument() != 0) {
        std::fprintf(stderr, "vwavezone: the slot cannot be made\n");
        return 1;
    }
    Path sample;
    sample.SetFromNativeText(argv[1]);
    const int32_t z = engine->AddSampleZone(0, sample, 0, true);
    if (z < 0) {
        std::fprintf(stderr, "vwavezone: %s does not load\n", argv[1]);
        return 1;
    }
    Instrument* instrument = engine->rack.GetInstrument(0);
    // Over the whole map, where a click anywhere finds it.
    Zone* zone = instrument->GetZone(z);
    zone->lowKey = 0;
    zone->highKey = 127;
    zone->lowVelocity = 1;
    zone->highVelocity = 127;
    engine->RebuildGroupZoneMaps(0);
    instrument->editorOpenSample = true;
    engine->rack.GetSlot(0)->smallRackUnit = false;
    Path out;
    out.SetFromNativeText(argv[2]);
    if (engine->SavePatchFile(-1, out, Path(), 0, false, true, -1, false) != 0) {
        std::fprintf(stderr, "vwavezone: %s cannot be written\n", argv[2]);
        return 1;
    }
    return 0;
}
