/*
 * Splits a voice's insert chain at the amplifier and finds the first running module in a range of
 * slots.
 */
#include "voice/VoiceInserts.h"

#include "engine/model/Group.h"
#include "voice/Voice.h"

#include <algorithm>

int32_t InsertsBeforeAmplifier(const Voice& voice)
{
    return voice.group != nullptr ? std::clamp(voice.group->fxIdxAmpSplitPoint, 0, Voice::InsertSlots)
                                  : Voice::InsertSlots;
}

int32_t FirstInsertInUse(const Voice& voice, int32_t begin, int32_t end)
{
    // Both ends are held to the chain, so −1 scans from slot 0.
    for (int32_t i = std::max(begin, 0); i < std::min(end, Voice::InsertSlots); ++i)
        if (InsertInUse(voice.insertModules[i]))
            return i;
    return -1;
}
