#pragma once
// The listing of a ".sou" sound index (220): one AIFF item (199) per entry
// name, in the "waves" folder beside the folder that holds the index.

#include "converter/sources/CSamplerObject.h"

void EnumerateSoundFolder(SamplerObjectList& result, const SamplerObject& request, bool skipSamples, bool firstOnly);
