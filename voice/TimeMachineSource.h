#pragma once
// The source object of the time machine: stretches a sample in time by
// playing it as overlapping grains. Grain A, the incoming grain, starts on
// the grain grid at the time position (or at a slice point of the sample's
// grain marks) and is read at the voice's pitch; grain B continues where
// the last grain stopped and fades out under it. The time position moves at
// the stretch speed, so speed and pitch are independent.

#include "voice/SourceCursor.h"

#include <cstdint>

class TimeMachineSource final : public ModuleClass<TimeMachineSource, PlayCursor> {
public:
    static constexpr int32_t MinimumGrain = 16;

    void Reset() override;
    void CopySettings(const DspObject& other) override;

    // The base grain size from milliseconds, held to 0.3 … 100 ms and at
    // least MinimumGrain frames.
    void SetGrainSize(float ms);
    // Sets up the next grain pair for a grain-size offset (a fraction of the
    // logarithmic range 0.3 … 100 ms); false at the end of the sample or of
    // the slice sequence.
    bool NextGrain(float offset);

    // The grain kernel's view of the mode: the incoming grain's weight at a
    // fade position (an S-curve), the outgoing grain's gain (silent under
    // the first grain), whether the fade follows the source frames read.
    static float IncomingWeight(float fadePosition) { return GrainFadeWeight(fadePosition); }
    float OutgoingGain() const { return freshStart ? 0.0f : 1.0f; }
    bool FadeFollowsSource() const { return fadeInSourceFrames; }

    // Multiplies the fade (outgoing grain) length.
    float grainLengthFactor = 1.0f;
    int32_t baseGrainSize = 256;
    // Grains start at the sample's grain marks instead of a fixed grid.
    bool sliceGrains = false;
    // The fade advances per source frame read instead of per output frame.
    bool fadeInSourceFrames = false;
    // One grain-size offset per output frame, or null; set per block.
    const float* grainSizeModulation = nullptr;
    // The static modulation's grain-size offset.
    float grainSizeOffset = 0.0f;
    float lastGrainSizeOffset = 0.0f;
    int32_t grainSize = 256;
    // The sample's frame count; set per block.
    int32_t sampleFrames = 0;
};

// The name the voice renderer's kernels know the mode-2 cursor by.
using TimeMachineCursor = TimeMachineSource;
