/*
 * Fills in a voice group's default settings; the instrument-wide variant applies the ordinary ones
 * first, then overrides limit and name.
 */
#include "engine/model/VoiceGroup.h"

void VoiceGroup::SetDefaults()
{
    version = CurrentVersion;
    mode = VoiceKillOldest;
    maxNumVoices = 1;
    preferReleased = true;
    msFadeTime = 10;
    exclusionGroup = -1;
    name = String();
}

void VoiceGroup::SetInstrumentDefaults()
{
    SetDefaults();
    maxNumVoices = InstrumentVoiceLimit;
    name = String("<instrument>");
}
