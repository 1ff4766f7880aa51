#pragma once
// How far one Akai keygroup's key range, or one zone's velocity range,
// reaches into its neighbours', for key and velocity crossfades. Both
// measures read S1000/S3000 programs of a volume image and S5000/S6000
// ".akp" chunks, told apart by the chunk id at the keygroup or zone.

#include "converter/files/ByteBuffer.h"

namespace akai {

// True when a neighbouring keygroup overlaps the given one's key range; low
// and high are the overlaps at the range's two ends (0 when none).
bool AkaiKeyOverlap(const ByteBuffer& buffer, int32_t program, int32_t keygroup, int& low, int& high);
// The same for the velocity zones of one keygroup; neighbours are the
// other named zones whose range is not a single velocity.
bool AkaiVelocityOverlap(const ByteBuffer& buffer, int32_t keygroup, int32_t zone, int zoneNumber, int& low, int& high);

} // namespace akai
