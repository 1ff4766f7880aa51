#include "voice/LoopWindow.h"

#include "samples/core/SampleLoop.h"
#include "samples/core/Sample.h"
#include "samples/core/SliceList.h"
#include "voice/Voice.h"

#include <algorithm>
#include <limits>

namespace {

// What every refresh of a kernel call takes from the voice alike: the
// sample's frame count, the loop record's bounds in the voice's direction
// and whether points snap, with the crossings to snap to. None changes
// between the refreshes that follow one segment.
struct WindowBase {
    int32_t frames;
    LoopBounds record;
    bool snaps;
    SliceList::View crossings;
};

WindowBase BaseOf(const Voice& voice)
{
    const int32_t frames = voice.sample != nullptr ? voice.sample->frameCount : 0;
    const bool listed = voice.loopSnapToZero && voice.zeroCrossings != nullptr && voice.zeroCrossings->Exists();
    const SliceList::View crossings = listed ? voice.zeroCrossings->GetView() : SliceList::View{nullptr, 0};
    return {frames, voice.BoundsOf(voice.CurrentLoopRecord()), crossings.count > 0, crossings};
}

// The crossing a search chooses for a point x of the voice's coordinates,
// the search taking frame positions and the index stored in the hint.
// Backward, the mode looks the other way in frame order, so that upper stays
// further in the play direction.
// Inlined: a snapping window runs it twice per refresh.
[[gnu::always_inline]] inline int32_t Snap(const Voice& voice, const WindowBase& base, int32_t x, int32_t& hint,
                                           SliceSearchMode mode)
{
    const int32_t n = base.frames;
    const bool backward = voice.direction < 0;
    if (backward && mode != SliceNearest)
        mode = mode == SliceUpper ? SliceLower : SliceUpper;
    hint = base.crossings.Find(backward ? n - x : x, hint, mode);
    // The list brackets 0 … N; a point outside it stays in the data's reach.
    int32_t crossing = std::clamp(base.crossings.Position(hint), 0, n);
    return backward ? n - crossing : crossing;
}

// A length as the start clamp takes it: 4 … N − 1.
int32_t HeldLength(const WindowBase& base, int64_t length)
{
    return int32_t(std::clamp<int64_t>(length, 4, std::max(base.frames - 1, 4)));
}

// Steps of the start: the record's start plus the offset, held so that a
// window of the given length ends before the last frame, then snapped.
int32_t PlaceStart(Voice& voice, const WindowBase& base, int32_t startOffset, int32_t length)
{
    const int32_t n = base.frames;
    int64_t start = int64_t(base.record.start) + startOffset;
    if (start < 0)
        start = 0;
    else if (start >= int64_t(n) - length)
        start = int64_t(n) - length - 1;
    int32_t placed = int32_t(std::max<int64_t>(start, 0));
    if (base.snaps)
        placed = Snap(voice, base, placed, voice.startCrossingHint, SliceNearest);
    return placed;
}

// The window from its start to an end, the end snapped outward.
void SetWindow(Voice& voice, const WindowBase& base, int32_t start, int64_t end)
{
    int32_t placed = int32_t(std::clamp<int64_t>(end, std::numeric_limits<int32_t>::min(),
                                                 std::numeric_limits<int32_t>::max()));
    if (base.snaps)
        placed = Snap(voice, base, placed, voice.endCrossingHint, SliceUpper);
    voice.loopStart = start;
    voice.loopLength = int32_t(std::max<int64_t>(int64_t(placed) - start, 4));
}

// The end from a start: the start plus the record's length plus the
// offset, held to the sample.
int64_t PlaceEnd(const WindowBase& base, int32_t start, int32_t lengthOffset)
{
    const int32_t n = base.frames;
    int64_t end = int64_t(start) + base.record.length + lengthOffset;
    return end < 0 ? 0 : end >= n ? n - 1 : end;
}

void PlaceByStart(Voice& voice, const WindowBase& base, int32_t startOffset)
{
    int32_t length = HeldLength(base, voice.loopLength);
    int32_t start = PlaceStart(voice, base, startOffset, length);
    SetWindow(voice, base, start, int64_t(start) + length);
}

void PlaceByEnd(Voice& voice, const WindowBase& base, int32_t lengthOffset)
{
    SetWindow(voice, base, voice.loopStart, PlaceEnd(base, voice.loopStart, lengthOffset));
}

void PlaceWindow(Voice& voice, const WindowBase& base, int32_t startOffset, int32_t lengthOffset)
{
    // The start is held for the length this entry asks for, not the one the
    // last entry left, so that an entry places the same window however often
    // it is applied.
    int64_t length = int64_t(base.record.length) + lengthOffset;
    int32_t start = PlaceStart(voice, base, startOffset, HeldLength(base, length));
    SetWindow(voice, base, start, PlaceEnd(base, start, lengthOffset));
}

// A refresh of a modulation kind from its offsets (the one the kind
// ignores 0). A snapped window stays while the direction, the offsets and
// the record that placed it hold and nothing else has moved it: a search
// resolves a tie by the side it comes from, and the start rule carries the
// length the snapped end gave into the next placing, so placing the same
// offsets again can move the window on at every refresh. A held modulation would then stretch the
// loop without end, and where the voice plays would depend on how often the
// window is refreshed, that is on how playback is cut into blocks. A voice
// an alternating loop turns round searches the crossings mirrored, even
// where its record and window mirror onto themselves.
template <LoopMod M>
void Refresh(Voice& voice, const WindowBase& base, int32_t startOffset, int32_t lengthOffset)
{
    SnappedLoopWindow placing{uint8_t(M), int8_t(voice.direction < 0 ? -1 : 1), startOffset, lengthOffset, base.record,
                              {voice.loopStart, voice.loopLength}};
    if (base.snaps && voice.snappedWindow == placing)
        return;
    if constexpr (M == LoopMod::Start)
        PlaceByStart(voice, base, startOffset);
    else if constexpr (M == LoopMod::Length)
        PlaceByEnd(voice, base, lengthOffset);
    else
        PlaceWindow(voice, base, startOffset, lengthOffset);
    if (base.snaps) {
        placing.window = {voice.loopStart, voice.loopLength};
        voice.snappedWindow = placing;
    }
}

} // namespace

void RefreshLoopStart(Voice& voice, int32_t startOffset)
{
    Refresh<LoopMod::Start>(voice, BaseOf(voice), startOffset, 0);
}

void RefreshLoopEnd(Voice& voice, int32_t lengthOffset)
{
    Refresh<LoopMod::Length>(voice, BaseOf(voice), 0, lengthOffset);
}

void RefreshLoopWindow(Voice& voice, int32_t startOffset, int32_t lengthOffset)
{
    Refresh<LoopMod::Window>(voice, BaseOf(voice), startOffset, lengthOffset);
}

template <LoopMod M>
void RefreshLoop(Voice& voice, const float* startEntries, const float* lengthEntries, int32_t first, int32_t end)
{
    if (first >= end)
        return;
    const WindowBase base = BaseOf(voice);
    const int32_t n = base.frames;
    // Every refresh places the window from the record and its own entry;
    // the start refresh also keeps the length, which the first refresh
    // already held. Without snapping the last entry therefore leaves the
    // window all of them would; with snapping each search starts from the
    // last one's hint, so every entry runs.
    static_assert(M != LoopMod::None, "no refresh without loop modulation");
    for (int32_t j = base.snaps ? first : end - 1; j < end; ++j)
        Refresh<M>(voice, base, M == LoopMod::Length ? 0 : LoopModOffset(startEntries[j], n),
                   M == LoopMod::Start ? 0 : LoopModOffset(lengthEntries[j], n));
}

template void RefreshLoop<LoopMod::Start>(Voice&, const float*, const float*, int32_t, int32_t);
template void RefreshLoop<LoopMod::Length>(Voice&, const float*, const float*, int32_t, int32_t);
template void RefreshLoop<LoopMod::Window>(Voice&, const float*, const float*, int32_t, int32_t);
