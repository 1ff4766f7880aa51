// Writes a multi for the editor's surround and convolution checks: rack
// slot 0 holds the default instrument in full size with a surround panner
// of two sources in its first insert slot and a convolution in its first
// send slot, both chains shown with those slots' panels open; with
// "convolution" the first insert slot holds the convolution instead. An
// impulse file given is the convolution's.
//
//   vsurround OUT.vqm surround|convolution [IMPULSE.wav]

#include "effects/base/ModuleClassId.h"
#include "engine/core/Engine.h"
#include "engine/model/Instrument.h"
#include "engine/model/InstrumentSlot.h"
#include "engine/modules/EffectSlot.h"
#include "programs/startup/EngineStartup.h"

#include <cstdio>
#include <cstring>
#include <memory>

int main(int argc, char** argv)
{
    const bool inserted = argc >= 3 && std::strcmp(argv[2], "convolution") == 0;
    if ((argc != 3 && argc != 4) || (!inserted && std::strcmp(argv[2], "surround") != 0)) {
        std::fprintf(stderr, "usage: vsurround OUT.vqm surround|convolution [IMPULSE.wav]\n");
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
    engine->SetInstrumentInsertEffect(0, 0, inserted ? EffectConvolution : EffectSurroundPanner, 0);
    engine->SetSendEffect(0, 0, EffectConvolution);
    Instrument* instrument = engine->rack.GetInstrument(0);
    EffectSlot* first = instrument != nullptr ? instrument->GetInsertEffect(0) : nullptr;
    EffectSlot* send = instrument != nullptr ? instrument->GetSendEffect(0) : nullptr;
    if (first == nullptr || send == nullptr) {
        std::fprintf(stderr, "vsurround: the effects cannot be made\n");
        return 1;
    }
    if (!inserted) {
        first->surroundPanner.numSrc = 2;
        first->surroundPanner.sources[0] = {0.3f, 0.3f, 0};
        first->surroundPanner.sources[1] = {0.7f, 0.3f, 0};
    }
    if (argc == 4) {
        Path impulse;
        impulse.SetFromNativeText(argv[3]);
        send->irc.irFile = impulse;
        if (inserted)
            first->irc.irFile = impulse;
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
