#pragma once
// The slices of sliced loops as items of kind 226: a REX loop's slices
// (rendered into the temporary folder to learn their sizes, then deleted)
// and a Zero-X grid's slices of its WAV file.

#include "converter/sources/CSamplerObject.h"

void EnumerateRexSlices(SamplerObjectList& result, const SamplerObject& request, bool skipSamples, bool firstOnly);
void EnumerateBeatCreatorSlices(SamplerObjectList& result, const SamplerObject& request, bool skipSamples,
                                bool firstOnly);
