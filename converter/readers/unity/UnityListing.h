#pragma once
// The listing of a Unity bank: its programs (351), then its sample records
// (371), as far as the bank's walk reaches.

#include "converter/sources/CSamplerObject.h"

void EnumerateUnity(SamplerObjectList& result, const SamplerObject& request, bool skipSamples, bool firstOnly);
