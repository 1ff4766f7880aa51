#pragma once
// The listings of two media read only as far as their directories: a
// Fairlight medium (24), whose 355 volume headers (261) each hold a table of
// its files (262), and the medium of code 25, one directory of folders (29).

#include "converter/sources/FileTypes.h"
#include "converter/sources/CSamplerObject.h"

constexpr FileType FairlightVolumeItem = 261;
constexpr FileType FairlightFileItem = 262;

void EnumerateFairlight(SamplerObjectList& result, const SamplerObject& request, bool skipSamples, bool firstOnly);
void EnumerateFairlightDirectory(SamplerObjectList& result, const SamplerObject& request, bool skipSamples,
                                 bool firstOnly);
