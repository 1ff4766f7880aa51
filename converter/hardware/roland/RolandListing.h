#pragma once
// The listings of Roland media and files: an S-7xx disk's folders,
// directories, a volume's performances and the tree below a performance,
// patch or partial; an S-5x CD's disks and an S-550 disk's patches; the
// Roland file kinds.

#include "converter/sources/CSamplerObject.h"

void EnumerateRoland(SamplerObjectList& result, const SamplerObject& request, bool skipSamples, bool firstOnly);
