#pragma once
// The listing of an NN-XT patch (278): one item per sample reference, in
// file order, naming the file the reference finds (see
// ChooseNNXTSampleFile); a file found nowhere is listed beside the patch
// with kind and size 0.

#include "converter/sources/CSamplerObject.h"

void EnumerateNNXT(SamplerObjectList& result, const SamplerObject& request, bool skipSamples, bool firstOnly);
