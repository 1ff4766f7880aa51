#pragma once
// Which written sample file an Akai keygroup zone plays: its own record of
// the written-files table, the stereo file of its pair, or a new record for
// one channel split off that stereo file when the keygroup uses only one
// half of the pair.

#include "converter/files/ByteBuffer.h"
#include "converter/model/CSampler.h"

#include <string_view>

namespace akai {

// The rows the lookup searches and fills.
constexpr int ZoneLookupRows = 510;

// The row for zone z (0 to 3) of the keygroup at keygroupOffset in bytes,
// whose sample is named name; -1 when the zone is left out (the right half
// of a pair played through the left zone's stereo file) or no row stands
// for it. With panRule, a lone half panned fully to its own side plays the
// stereo file as it is.
int FindZoneSampleRecord(FileTable& table, std::u16string_view name, bool panRule, const ByteBuffer& bytes, int zone,
                         int32_t keygroupOffset);

} // namespace akai
