#pragma once
// The listing of a SoundFont 2 file (206: its presets, then its samples),
// of one of its presets (243) and of one of its instruments (244: the
// samples they play, in the order met). A preset item's location is the
// file offset of its header record, an instrument request's too.

#include "converter/SourceEnumeration.h"

void EnumerateSoundFont(SamplerObjectList& result, const SamplerObject& request, bool skipSamples, bool firstOnly);
