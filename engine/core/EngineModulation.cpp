// What the engine does for the modulators of its voices as a whole.
#include "engine/core/Engine.h"
#include "modulation/Modulator.h"

void Engine::RenderSharedModulatorBlocks(int32_t frames)
{
    for (Voice* voice = voicePool.GetHead(); voice != nullptr; voice = voice->next)
        for (int32_t i = 0; i < voice->modulatorCount && i < Voice::MaxModulators; ++i)
            if (Modulator* copy = voice->modulators[i])
                copy->RenderSharedBlock(framePosition, frames);
}
