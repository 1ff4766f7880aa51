#pragma once
// The source object of the beat machine: plays a zone's sample as a run of
// slices, the spans between consecutive entries of the zone's slice list,
// each due on the output at its start boundary scaled by the rate ratio, so
// that the slices keep their pitch while the tempo follows the group's
// speed. It keeps the current slice, the output position on the scaled
// grid, the read points of the current slice and of the previous slice's
// tail with their fade gains, and the slice loops (up to eight runs of
// slices, each repeated a number of times or until the key is released).
// The slice kernels render the slices through its queries and Advance.
//
// Every read of the table is held to its entries, so no query reads past it
// whatever the list, its first and end slice or its loops hold.

#include "voice/SourceCursor.h"

#include <cstdint>

class SliceCursor final : public ModuleClass<SliceCursor, SourceCursor> {
public:
    static constexpr int32_t NoSliceLoop = 8;
    static constexpr int32_t EndlessRepeats = 2147483647;

    SliceCursor();

    void CopySettings(const DspObject& other) override;
    void SetRateBase(double speed) override { pendingRateRatio = 1.0 / speed; }
    void SetPosition(double x) override;
    void Release() override;
    double GetPosition() const override { return double(outputPosition); }

    // Moves on to the next slice (or back to the active loop's first) and
    // answers the new read position.
    int32_t Advance();
    // Every channel of a voice renders the block from the state saved
    // before the first, its rate ratio included: a new speed reaches all of
    // them at the same slot end, and they stay in step.
    void SaveState();
    void RestoreState();

    // The table: entry count, entry i's start (i held to the table, 0
    // without data).
    int32_t GetEntryCount() const;
    int32_t GetEntryStart(int32_t i) const;

    bool IsLastSlice() const;
    bool IsPastLastSlice() const;
    int32_t GetSliceStart() const { return GetEntryStart(sliceIndex); }
    int32_t GetNextSliceStart() const { return GetEntryStart(sliceIndex + 1); }
    int32_t GetSliceLength() const { return GetNextSliceStart() - GetSliceStart(); }
    bool HasActiveLoop() const { return loopIndex < NoSliceLoop && remainingRepeats > 0; }
    bool IsLoopEndReached() const;
    int32_t GetSegmentEnd() const;
    // Source frames of the slice grid as output frames: × the rate ratio and
    // the grid scale, truncated.
    int32_t ScaleToOutput(double sourceFrames) const;
    int32_t GetScaledSegmentEnd() const { return ScaleToOutput(GetSegmentEnd()); }
    int32_t GetScaledSliceStart() const { return ScaleToOutput(GetSliceStart()); }
    int32_t GetLastSliceIndex() const { return GetEntryCount() - 1; }

    int32_t previousReadPosition = 0;
    int32_t savedPreviousReadPosition = 0;
    float previousReadFraction = 0.0f;
    float savedPreviousReadFraction = 0.0f;
    int32_t readPosition = 0;
    int32_t savedReadPosition = 0;
    float readFraction = 0.0f;
    float savedReadFraction = 0.0f;
    float fadeInGain = 0.0f;
    float savedFadeInGain = 0.0f;
    float fadeOutGain = 1.0f;
    float savedFadeOutGain = 1.0f;
    float previousSliceGain = 1.0f;
    float savedPreviousSliceGain = 1.0f;
    // Source frames of the slice fades.
    int32_t fadeInLength = 32;
    int32_t fadeOutLength = 600;
    int32_t sliceIndex = 0;
    int32_t savedSliceIndex = 0;
    int32_t loopIndex = 0;
    int32_t savedLoopIndex = 0;
    int32_t remainingRepeats = 0;
    int32_t savedRemainingRepeats = 0;
    // Output frames on the scaled slice grid.
    int32_t outputPosition = 0;
    int32_t savedOutputPosition = 0;
    bool finished = false;
    bool savedFinished = false;
    // Output frames per source frame of the slice grid, and the ratio the
    // next slice takes up (1 / speed).
    double rateRatio = 0.0;
    double savedRateRatio = 0.0;
    double pendingRateRatio = 1.0;
    // The grid's output frames per source frame at speed 1: 1 / the sample's
    // rate ratio, so that slot times hold off the engine rate.
    double gridScale = 1.0;

private:
    void SelectSliceLoop();
};
