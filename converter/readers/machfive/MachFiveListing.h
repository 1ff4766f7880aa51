#pragma once
// The sample files a program or a multi's programs refer to, one item per
// keygroup that names one, each where a conversion finds it.

#include "converter/sources/CSamplerObject.h"

void EnumerateMachFive(SamplerObjectList& result, const SamplerObject& request, bool skipSamples, bool firstOnly);
