#include "voice/LoopWindow.h"

#include "engine/SampleLoop.h"
#include "samples/Sample.h"
#include "samples/SliceList.h"
#include "voice/Voice.h"

#include <algorithm>
#include <cmath>
#include <limits>

namespace {

int32_t FrameCount(const Voice& voice) { return voice.sample != nullptr ? voice.sample->frameCount : 0; }

bool Snaps(const Voice& voice)
{
    return voice.loopSnapToZero && voice.zeroCrossings != nullptr && voice.zeroCrossings->GetCount() > 0;
}

// The crossing a search chooses for a point x of the voice's coordinates,
// the search taking frame positions and the index stored in the hint.
// Backward, the mode looks the other way in frame order, so that upper stays
// further in the play direction.
int32_t Snap(const Voice& voice, int32_t x, int32_t& hint, SliceSearchMode mode)
{
    const int32_t n = FrameCount(voice);
    const bool backward = voice.direction < 0;
    if (backward && mode != SliceNearest)
        mode = mode == SliceUpper ? SliceLower : SliceUpper;
    hint = voice.zeroCrossings->FindSlice(backward ? n - x : x, hint, mode);
    // The list brackets 0 … N; a point outside it stays in the data's reach.
    int32_t crossing = std::clamp(voice.zeroCrossings->GetPosition(hint), 0, n);
    return backward ? n - crossing : crossing;
}

// A length as the start clamp takes it: 4 … N − 1.
int32_t HeldLength(const Voice& voice, int64_t length)
{
    return int32_t(std::clamp<int64_t>(length, 4, std::max(FrameCount(voice) - 1, 4)));
}

// Steps of the start: the record's start plus the offset, held so that a
// window of the given length ends before the last frame, then snapped.
int32_t PlaceStart(Voice& voice, int32_t startOffset, int32_t length)
{
    const int32_t n = FrameCount(voice);
    int64_t start = int64_t(voice.BoundsOf(voice.CurrentLoopRecord()).start) + startOffset;
    if (start < 0)
        start = 0;
    else if (start >= int64_t(n) - length)
        start = int64_t(n) - length - 1;
    int32_t placed = int32_t(std::max<int64_t>(start, 0));
    if (Snaps(voice))
        placed = Snap(voice, placed, voice.startCrossingHint, SliceNearest);
    return placed;
}

// The window from its start to an end, the end snapped outward.
void SetWindow(Voice& voice, int32_t start, int64_t end)
{
    int32_t placed = int32_t(std::clamp<int64_t>(end, std::numeric_limits<int32_t>::min(),
                                                 std::numeric_limits<int32_t>::max()));
    if (Snaps(voice))
        placed = Snap(voice, placed, voice.endCrossingHint, SliceUpper);
    voice.loopStart = start;
    voice.loopLength = int32_t(std::max<int64_t>(int64_t(placed) - start, 4));
}

// The end from a start: the start plus the record's length plus the
// offset, held to the sample.
int64_t PlaceEnd(const Voice& voice, int32_t start, int32_t lengthOffset)
{
    const int32_t n = FrameCount(voice);
    int64_t end = int64_t(start) + voice.BoundsOf(voice.CurrentLoopRecord()).length + lengthOffset;
    return end < 0 ? 0 : end >= n ? n - 1 : end;
}

} // namespace

int32_t LoopModOffset(float entry, int32_t frames)
{
    float offset = entry * float(frames);
    if (std::isnan(offset) || offset <= -2147483648.0f)
        return std::numeric_limits<int32_t>::min();
    if (offset >= 2147483648.0f)
        return std::numeric_limits<int32_t>::max();
    return int32_t(offset);
}

void RefreshLoopStart(Voice& voice, int32_t startOffset)
{
    int32_t length = HeldLength(voice, voice.loopLength);
    int32_t start = PlaceStart(voice, startOffset, length);
    SetWindow(voice, start, int64_t(start) + length);
}

void RefreshLoopEnd(Voice& voice, int32_t lengthOffset)
{
    SetWindow(voice, voice.loopStart, PlaceEnd(voice, voice.loopStart, lengthOffset));
}

void RefreshLoopWindow(Voice& voice, int32_t startOffset, int32_t lengthOffset)
{
    // The start is held for the length this entry asks for, not the one the
    // last entry left, so that an entry places the same window however often
    // it is applied.
    int64_t length = int64_t(voice.BoundsOf(voice.CurrentLoopRecord()).length) + lengthOffset;
    int32_t start = PlaceStart(voice, startOffset, HeldLength(voice, length));
    SetWindow(voice, start, PlaceEnd(voice, start, lengthOffset));
}

template <LoopMod M>
void RefreshLoop(Voice& voice, const float* startEntries, const float* lengthEntries, int32_t j)
{
    const int32_t n = FrameCount(voice);
    if constexpr (M == LoopMod::Start) {
        (void)lengthEntries;
        RefreshLoopStart(voice, LoopModOffset(startEntries[j], n));
    } else if constexpr (M == LoopMod::Length) {
        (void)startEntries;
        RefreshLoopEnd(voice, LoopModOffset(lengthEntries[j], n));
    } else {
        static_assert(M == LoopMod::Window, "no refresh without loop modulation");
        RefreshLoopWindow(voice, LoopModOffset(startEntries[j], n), LoopModOffset(lengthEntries[j], n));
    }
}

template void RefreshLoop<LoopMod::Start>(Voice&, const float*, const float*, int32_t);
template void RefreshLoop<LoopMod::Length>(Voice&, const float*, const float*, int32_t);
template void RefreshLoop<LoopMod::Window>(Voice&, const float*, const float*, int32_t);
