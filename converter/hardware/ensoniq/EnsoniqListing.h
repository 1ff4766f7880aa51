#pragma once
// The listings of Ensoniq sources: the directories of a disk or image
// (medium 12) with their sub-directories (31), instruments (30) and other
// files (283); an instrument's wavesamples (81) on a disk or in an ".efe"
// or ".efa" file; and the wavesamples one layer of a file plays (80). A
// ".gkh" image carries 58 bytes before the disk's first sector.

#include "converter/sources/FileTypes.h"
#include "converter/sources/CSamplerObject.h"

constexpr FileType EnsoniqDirectoryItem = 31;
constexpr FileType EnsoniqInstrumentItem = 30;
constexpr FileType EnsoniqOtherFileItem = 283;
constexpr FileType EnsoniqWavesampleItem = 81;
constexpr FileType EnsoniqLayerItem = 80;

void EnumerateEnsoniqMedium(SamplerObjectList& result, const SamplerObject& request, bool skipSamples,
                            bool firstOnly);
void EnumerateEnsoniqFile(SamplerObjectList& result, const SamplerObject& request, bool skipSamples,
                          bool firstOnly);
