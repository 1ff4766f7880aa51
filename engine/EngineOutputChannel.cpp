#include "engine/EngineOutputChannel.h"

EngineOutputChannel::EngineOutputChannel() { Reset(); }

void EngineOutputChannel::Reset()
{
    version = CurrentVersion;
    volume = 1.0f;
    secondLevel = 1.0f;
    numChannels = 0;
    auxIdx = -1;
    latency = 0;
    for (EffectSlot& slot : effects)
        slot.SetDefaults();
}
