#pragma once
// The listings of Kurzweil sources: the programs (241) and samples (245) of
// an object file in the file system, and the folders (29), object files
// (212) and objects of a Kurzweil FAT16 medium. An item's location is the
// object's offset in its file, or the first sector of a file or folder on
// the medium.

#include "converter/sources/FileTypes.h"
#include "converter/sources/CSamplerObject.h"

constexpr FileType KurzweilProgramItem = 241;
constexpr FileType KurzweilSampleItem = 245;
constexpr FileType KurzweilFolderItem = 29;
// An object file on a medium; the same code names one in the file system.
constexpr FileType KurzweilFileTypeOnMedium = 212;

void EnumerateKurzweilFile(SamplerObjectList& result, const SamplerObject& request, bool skipSamples, bool firstOnly);
void EnumerateKurzweilMedium(SamplerObjectList& result, const SamplerObject& request, bool skipSamples,
                             bool firstOnly);
