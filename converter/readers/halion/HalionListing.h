#pragma once
// What a HALion program refers to, for the source listing: the sample
// files of the whole program (251) or of one part (302), or one sample
// reference (260).

#include "converter/sources/CSamplerObject.h"

void EnumerateHALion(SamplerObjectList& result, const SamplerObject& request, bool skipSamples, bool firstOnly);
