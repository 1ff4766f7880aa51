#pragma once
// The listings of a plug-in data file ("PluG", big-endian): its banks
// (291 lists items of kind 295), a bank's entries (295 lists 297) and an
// entry's sub-entries (297 lists 293). Every position and step read from the
// file is checked: a step that does not move forward ends the listing.

#include "converter/sources/CSamplerObject.h"

void EnumeratePluginData(SamplerObjectList& result, const SamplerObject& request, bool skipSamples, bool firstOnly);
