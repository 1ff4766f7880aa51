#pragma once
// The preferences the engine model reads, through the settings store: the
// volume of new instruments and the solo mode of the rack; and the
// program-wide default author text that the preferences set.

#include "gp/src/Common/String.h"

#include <cstdint>

// 2^(-defaultVolume / 600): the attenuation in hundredths of a decibel
// ("defaultVolume", 600 when not set) as a linear gain.
float GetDefaultVolumeGain();
// "soloMode": 0 makes soloing a slot clear the other slots' solo.
int32_t GetSoloMode();

const String& GetDefaultAuthorText();
void SetDefaultAuthorText(const String& text);
