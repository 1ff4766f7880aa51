#pragma once
// The listings of Akai MPC sources: the partitions of an MPC CD (8), the
// programs (239) and sounds (240, left out when samples are skipped) of a
// partition (326) or of a medium's root, and the sounds of a program on a
// medium or in a folder.

#include "converter/sources/CSamplerObject.h"

void EnumerateMpc(SamplerObjectList& result, const SamplerObject& request, bool skipSamples, bool firstOnly);
