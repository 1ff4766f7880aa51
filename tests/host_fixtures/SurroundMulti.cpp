// Writes a multi for the editor's surround and convolution checks: rack
// slot 0 holds the default instrument in full size with a surround panner
// of two sources in its first insert slot and a convolution in its first
// send slot, both chains shown with those slots' panels open; an impulse
// file given is the convolution's.
//
//   vsurround OUT.vqm [IMPULSE.wav]

#include "effects/base/ModuleClassId.h"
#include "engine/core/Engine.h"
#include "engine/model/Instrument.h"
#include "engine/model/InstrumentSlot.h"
#include "engine/modules/EffectSlot.h"
#include "programs/startup/EngineStartup.h"

#include <cstdio>
#include <memory>

int main(int argc, char** argv)
{
    if (argc != 2 && argc != 3) {
        std::fprintf(stderr, "usage: vsurround OUT.vqm [IMPULSE.wav]\n");
        return 1;
    }
    StartEngineServices();
    auto engine = std::make_unique<Engine>();
    engine->SetSampleRate(44100);
    engine->rack.SetDefaultOutputs();
    if (engine->AddDefaultInstrument() != 0) {
        std::fprintf(stderr, "vsurround: the slot cannot be made\n");
        return 1;
    }
    engine->SetInstrumentInsertEffect(0, 0, EffectSurroundPanner, 0);
    engine->SetSendEffect(0, 0, EffectConvolution);
    Instrument* instrument = engine->rack.GetInstrument(0);
    EffectSlot* panner = instrument != nullptr ? instrument->GetInsertEffect(0) : nullptr;
    if (panner == nullptr || instrument->GetSendEffect(0) == nullptr) {
        std::fprintf(stderr, "vsurround: the effects cannot be made\n");
        return 1;
    }
    panner->surroundPanner.numSrc = 2;
    panner->surroundPanner.sources[0] = {0.3f, 0.3f, 0};
    panner->surroundPanner.sources[1] = {0.7f, 0.3f, 0};
    if (argc == 3) {
        Path impulse;
        impulse.SetFromNativeText(argv[2]);
        instrument->GetSendEffect(0)->irc.irFile = impulse;
    }
    instrument->ifxVisible = instrument->ifxBeingEdited = true;
    instrument->idxIFXBeingEdited = 0;
    instrument->sfxVisible = instrument->sfxBeingEdited = true;
    instrument->idxSFXBeingEdited = 0;
    engine->rack.GetSlot(0)->smallRackUnit = false;
    Path out;
    out.SetFromNativeText(argv[1]);
    if (engine->SavePatchFile(-1, out, Path(), 0, false, true, -1, false) != 0) {
        std::fprintf(stderr, "vsurround: %s cannot be written\n", argv[1]);
        return 1;
    }
    return 0;
}
