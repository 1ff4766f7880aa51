#pragma once
// What an EXS24 instrument holds, for the source listing: its samples
// (225), the zones of one group with their samples (248), or the sample of
// one zone (249).

#include "converter/sources/CSamplerObject.h"

void EnumerateEXS(SamplerObjectList& result, const SamplerObject& request, bool skipSamples, bool firstOnly);
