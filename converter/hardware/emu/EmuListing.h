#pragma once
// The listings of E-mu media (their folders, the banks of a folder, the
// presets and samples of a bank, the samples of a preset) and of E4 bank
// files (".eos" 210, ".e4b" 222).

#include "converter/sources/CSamplerObject.h"

void EnumerateEmuMedium(SamplerObjectList& result, const SamplerObject& request, bool skipSamples, bool firstOnly);
void EnumerateEmuBankFile(SamplerObjectList& result, const SamplerObject& request, bool skipSamples, bool firstOnly);
