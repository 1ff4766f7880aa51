#pragma once
// The listing of a GigaStudio file: its instruments (202, and 299 for a
// file beside which the ".gig" of the same name lies) and its wave pool
// entries, each under the sample file that holds it; for one instrument
// (242) only the entries its dimension regions use, in pool order.

#include "converter/sources/CSamplerObject.h"

void EnumerateGiga(SamplerObjectList& result, const SamplerObject& request, bool skipSamples, bool firstOnly);
