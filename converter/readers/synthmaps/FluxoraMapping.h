#pragma once
// One sample map entry as one zone record of the converter: its sample
// file, key and velocity range, root key, pan, sample start, direction and
// loop.

#include "converter/files/ByteBuffer.h"
#include "converter/model/ZoneModel.h"
#include "converter/readers/synthmaps/FluxoraMap.h"

#include <string_view>

// Fills the zone from the record; always 2. settledFile is the file the
// extraction settled for this record: the sample written from an embedded
// entry (empty when none was written), or where an external entry's sample
// was found. An embedded entry whose named file still exists plays that
// file. lowKey and highKey serve records without the "entr" tag.
int MapFluxoraMapZone(CVantrelStruct& zone, const ByteBuffer& map, const FluxoraMapLayout& layout,
                      const FluxoraRecord& record, std::u16string_view settledFile, int lowKey, int highKey);
