#pragma once
// The conversion drivers of Roland S-7xx material: a performance (61) or
// patch (62) of a medium and a ".rol" object image (211) become one
// instrument per layer group of a performance and one per patch; a single
// sample (64) becomes a sample file.

#include "converter/files/ByteBuffer.h"
#include "converter/model/CSampler.h"
#include "converter/drivers/Translation.h"

#include <string>
#include <string_view>
#include <vector>

int ConvertRoland(TranslationCall& call);
// The name a performance's or patch's conversion goes by, and makes its
// folder of: an object of a medium its path's last component, an object
// image or disk file the request's display name (else the source's file
// name) without the file's extension.
std::u16string RolandObjectName(const SamplerObject* request, std::u16string_view sourcePath);
int ConvertRolandSample(TranslationCall& call);

// The performance's parts grouped by MIDI channel: layers holds the patch
// indexes of each channel with two or more sounding parts, each group
// ended by -1; patches the indexes that become instruments of their own.
// True when there are layer groups. A patch image lists every patch.
bool ListRolandPerformanceParts(const ByteBuffer& image, std::vector<int>& layers, std::vector<int>& patches);
// Adds one zone per key run and sample slot of patch q; true when one was
// added.
bool TranslateRolandPatch(CSampler& writer, const ByteBuffer& image, int q, const FileTable& table);
