#pragma once
// The loop window of a voice under loop modulation: each refresh places the
// window anew from the voice's loop record and one modulation entry (a
// signed fraction of the sample length), so offsets never accumulate. Every
// position is in the voice's direction coordinates; snapping searches the
// sample's zero crossings in frame order and mirrors for a backward voice.
// A snapped window stays while the offsets that placed it come again, so
// that a held modulation holds the loop however often it is refreshed.

#include "voice/KernelPolicies.h"

#include <cmath>
#include <cstdint>
#include <limits>

struct Voice;

// The offset in frames of a modulation entry: entry × frame count in single
// precision, truncated toward zero, held to the int32 range (NaN as
// INT32_MIN).
inline int32_t LoopModOffset(float entry, int32_t frames)
{
    float offset = entry * float(frames);
    if (std::isnan(offset) || offset <= -2147483648.0f)
        return std::numeric_limits<int32_t>::min();
    if (offset >= 2147483648.0f)
        return std::numeric_limits<int32_t>::max();
    return int32_t(offset);
}

// The start at the record's start plus the offset, the length kept (held to
// 4 … N − 1 for the clamp): the start held to 0 … N − length − 1, then with
// snapping the start to the nearest crossing and the end outward to a
// crossing at or beyond it.
void RefreshLoopStart(Voice& voice, int32_t startOffset);
// The end at the start plus the record's length plus the offset, held to
// 0 … N − 1 and snapped outward; the length at least 4.
void RefreshLoopEnd(Voice& voice, int32_t lengthOffset);
// The start as RefreshLoopStart places it, then the end from that start as
// RefreshLoopEnd places it.
void RefreshLoopWindow(Voice& voice, int32_t startOffset, int32_t lengthOffset);

// The refreshes of a modulation kind from entries first … end − 1 of the
// start and length entries, in order: the window they leave.
template <LoopMod M>
void RefreshLoop(Voice& voice, const float* startEntries, const float* lengthEntries, int32_t first, int32_t end);
