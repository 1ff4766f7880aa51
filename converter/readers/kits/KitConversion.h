#pragma once
// A drum-sampler kit converted into one instrument: each distinct sample
// the layers name becomes a row of the written-files table (found where it
// moved to, if it did), then every layer of every cell a zone.

#include "converter/model/CSampler.h"
#include "converter/drivers/MissingSamples.h"
#include "converter/drivers/Translation.h"

#include <string>
#include <string_view>

// The rows of the kit's samples in order of first mention: column 0 the
// path zones refer to, 1 the file name without extension, 2 the row
// number, 3 the path the kit names. Each sample is looked for as the
// request (its name and number filled in) says; 2 when every one was
// settled, else the search's answer.
int CollectPercivoKitSamples(std::u16string_view text, std::u16string_view kitPath, MissingSampleRequest request,
                             TextList& searchFolders, FileTable& table);

// Hands one zone per layer of every cell to the writer; true when any was
// added.
bool AddPercivoKitZones(CSampler& writer, std::u16string_view text, std::u16string_view kitPath,
                        const FileTable& table);

// The conversion driver of kits (263).
int ConvertPercivoKit(TranslationCall& call);
