#pragma once
// What keeps a group from streaming its samples from disk, for the patch
// readers that decide a group's playback mode.

#include <cstdint>

class Instrument;

// A zone of group g plays a sample that is neither a plain file nor a
// container member, which disk streaming cannot read.
bool HasSampleWithSpecialPath(const Instrument& instrument, int32_t g);
