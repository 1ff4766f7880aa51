#pragma once
// The listing of a Mac HFS volume (medium 15): the folders and the files of
// the converter's Mac types inside one folder of the volume (the root for
// location 0), each with the place of its forks.

#include "converter/sources/FileTypes.h"
#include "converter/sources/CSamplerObject.h"

constexpr FileType MacFolderItem = 29;

void EnumerateMacHfs(SamplerObjectList& result, const SamplerObject& request, bool skipSamples, bool firstOnly);
