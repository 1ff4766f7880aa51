/*
 * Steps a beat-machine voice through its slice list. SetPosition places the slice index, read
 * position and output position and picks the first slice loop; each Advance then moves to the next
 * slice or back to a loop's first, handing the read point and gain of the slice it leaves to the
 * previous-slice fields for the tail. Loops are worked off in index order through loopIndex and
 * remainingRepeats.
 */
#include "voice/SliceCursor.h"

#include "samples/core/SliceSet.h"

#include <algorithm>

SliceCursor::SliceCursor() { sampleRate = 44100.0f; }

void SliceCursor::CopySettings(const DspObject& other)
{
    DspObject::CopySettings(other);
    if (const auto* cursor = dynamic_cast<const SliceCursor*>(&other)) {
        fadeInLength = cursor->fadeInLength;
        fadeOutLength = cursor->fadeOutLength;
        // rateRatio is not copied; SetPosition or the next Advance takes it up from here.
        pendingRateRatio = cursor->pendingRateRatio;
    }
}

int32_t SliceCursor::GetEntryCount() const { return sliceSource != nullptr ? sliceSource->markers.GetCount() : 0; }

int32_t SliceCursor::GetEntryStart(int32_t i) const
{
    const int32_t n = GetEntryCount();
    return n > 0 ? sliceSource->markers.GetPosition(std::clamp(i, 0, n - 1)) : 0;
}

bool SliceCursor::IsLastSlice() const
{
    const int32_t e = sliceSource != nullptr ? sliceSource->endSlice : -1;
    // A positive end slice is exclusive; otherwise the list decides. Its n entries bound n − 1
    // slices, so with 9 entries the last slice has index 7.
    return e > 0 ? sliceIndex == e - 1 : sliceIndex == GetEntryCount() - 2;
}

bool SliceCursor::IsPastLastSlice() const
{
    const int32_t e = sliceSource != nullptr ? sliceSource->endSlice : -1;
    return e > 0 ? sliceIndex >= e : sliceIndex >= GetEntryCount() - 1;
}

bool SliceCursor::IsLoopEndReached() const
{
    if (!HasActiveLoop() || sliceSource == nullptr)
        return false;
    const SampleLoop& loop = sliceSource->loops[loopIndex];
    // Added in 64 bits, since the sum of two large loop values could overflow int32.
    return int64_t(sliceIndex) >= int64_t(loop.loopStart) + loop.loopLength;
}

int32_t SliceCursor::GetSegmentEnd() const
{
    // With loopStart 4 and loopLength 4, slices 4 to 7 play. At index 8 the segment ends where
    // slice 4 starts, in an ascending list before the output position, so the slot is empty and
    // the next Advance jumps back.
    if (IsLoopEndReached())
        return GetEntryStart(sliceSource->loops[loopIndex].loopStart);
    return GetNextSliceStart();
}

int32_t SliceCursor::ScaleToOutput(double sourceFrames) const
{
    return SaturatingFrames(sourceFrames * rateRatio * gridScale);
}

void SliceCursor::SelectSliceLoop()
{
    // A loop with repeats left stays selected; the search otherwise goes on from loopIndex and
    // does not return to earlier loops. Callers must have checked sliceSource.
    if (loopIndex >= NoSliceLoop || remainingRepeats > 0)
        return;
    for (int32_t i = loopIndex; i < NoSliceLoop; ++i) {
        const SampleLoop& loop = sliceSource->loops[i];
        if (int8_t(loop.mode) > 2) {
            remainingRepeats = loop.loopCount == 0 ? EndlessRepeats : loop.loopCount;
            loopIndex = i;
            return;
        }
    }
    loopIndex = NoSliceLoop;
}

void SliceCursor::SetPosition(double x)
{
    sliceIndex = outputPosition = loopIndex = remainingRepeats = 0;
    previousReadPosition = readPosition = 0;
    previousReadFraction = readFraction = 0.0f;
    fadeInGain = 0.0f;
    fadeOutGain = 1.0f;
    previousSliceGain = 1.0f;
    finished = false;
    // Must precede the ScaleToOutput calls below, which multiply by it.
    rateRatio = pendingRateRatio;
    int32_t s0 = 0;
    if (sliceSource != nullptr && sliceSource->startSlice >= 0) {
        sliceIndex = std::min(sliceSource->startSlice, std::max(GetEntryCount() - 1, 0));
        s0 = GetEntryStart(sliceIndex);
        outputPosition = ScaleToOutput(s0);
        previousReadPosition = readPosition = s0;
    }
    const int32_t p = SaturatingFrames(x);
    // The search only runs forward from the start slice, so an earlier position begins at that
    // slice. With entries 0, 1000 and 2000 and no start slice above 1, x = 1500 enters slice 1 in
    // its middle.
    if (p > s0) {
        while (sliceIndex < GetEntryCount() - 1 && GetEntryStart(sliceIndex + 1) <= p)
            ++sliceIndex;
        readPosition = p;
        outputPosition = ScaleToOutput(x);
    }
    if (sliceSource == nullptr)
        loopIndex = NoSliceLoop;
    else
        SelectSliceLoop();
}

void SliceCursor::Release()
{
    if (HasActiveLoop() && sliceSource != nullptr && sliceSource->loops[loopIndex].mode == SampleLoopUntilRelease)
        remainingRepeats = 1;
}

int32_t SliceCursor::Advance()
{
    // A NaN ratio compares equal and is never taken up.
    if (pendingRateRatio < rateRatio || pendingRateRatio > rateRatio) {
        rateRatio = pendingRateRatio;
        // A new ratio rescales the whole grid, so the position is set to the current segment's end
        // on it, before sliceIndex moves. With an end at frame 1000 and grid scale 1, going from
        // ratio 1 to 2 gives 2000.
        outputPosition = GetScaledSegmentEnd();
    }
    if (IsLoopEndReached()) {
        sliceIndex = std::clamp(sliceSource->loops[loopIndex].loopStart, 0, std::max(GetEntryCount() - 1, 0));
        // The jump back happens even when the count runs out, so a loopCount of 2 gives two jumps
        // and three passes.
        if (remainingRepeats != EndlessRepeats && --remainingRepeats == 0)
            ++loopIndex;
        outputPosition = ScaleToOutput(GetEntryStart(sliceIndex));
    } else {
        ++sliceIndex;
    }
    if (sliceSource != nullptr)
        SelectSliceLoop();
    previousReadPosition = readPosition;
    previousReadFraction = readFraction;
    // The tail fades on from the gain the slice had reached, so this must be read before
    // fadeOutGain is reset to 1.
    previousSliceGain = fadeOutGain;
    readPosition = GetEntryStart(sliceIndex);
    fadeInGain = 0.0f;
    fadeOutGain = 1.0f;
    return readPosition;
}

// Covers the fields that rendering changes; pendingRateRatio is left out because neither Render
// nor Advance writes it.
void SliceCursor::SaveState()
{
    savedRateRatio = rateRatio;
    savedSliceIndex = sliceIndex;
    savedOutputPosition = outputPosition;
    savedLoopIndex = loopIndex;
    savedRemainingRepeats = remainingRepeats;
    savedPreviousReadPosition = previousReadPosition;
    savedPreviousReadFraction = previousReadFraction;
    savedReadPosition = readPosition;
    savedReadFraction = readFraction;
    savedFadeInGain = fadeInGain;
    savedFadeOutGain = fadeOutGain;
    savedPreviousSliceGain = previousSliceGain;
    savedFinished = finished;
}

void SliceCursor::RestoreState()
{
    rateRatio = savedRateRatio;
    sliceIndex = savedSliceIndex;
    outputPosition = savedOutputPosition;
    loopIndex = savedLoopIndex;
    remainingRepeats = savedRemainingRepeats;
    previousReadPosition = savedPreviousReadPosition;
    previousReadFraction = savedPreviousReadFraction;
    readPosition = savedReadPosition;
    readFraction = savedReadFraction;
    fadeInGain = savedFadeInGain;
    fadeOutGain = savedFadeOutGain;
    previousSliceGain = savedPreviousSliceGain;
    finished = savedFinished;
}
