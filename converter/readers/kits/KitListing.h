#pragma once
// The listing of a drum-sampler kit (263): the sample files its layers
// name, each once, in order of first mention.

#include "converter/sources/CSamplerObject.h"

void EnumerateKit(SamplerObjectList& result, const SamplerObject& request, bool skipSamples, bool firstOnly);
