#pragma once
// The source object of the tone machine: rebuilds a sample from short
// grains that restart at its grain marks. The time position moves through
// the sample at the speed, the grains repeat at a period that follows the
// voice's pitch, and their content is read at a rate of its own (the
// formant), so pitch, timbre and timing are independent.
//
// Two grain lanes play side by side: lane 0 at the mark that holds the time
// position, lane 1 at the mark the time position reaches next, and a lane
// mix moves the sound from lane 0 to lane 1 while the time position
// approaches that mark. A 15 Hz high-pass takes the offset out of the
// finished block when the group's DC filter is on.

#include "effects/filters/TwoPoleFilters.h"
#include "voice/SourceCursor.h"

#include <cstdint>
#include <limits>

class ToneMachineCursor final : public ModuleClass<ToneMachineCursor, PlayCursor> {
public:
    static constexpr int32_t ShortestPeriod = 16;
    // Far below any pitch a key plays at: a grain that long runs to the
    // sample's end, and a position plus a period stays a frame number.
    static constexpr int32_t LongestPeriod = 1 << 24;
    static constexpr float DcCornerHz = 15.0f;
    static constexpr int32_t NoAnchor = std::numeric_limits<int32_t>::max();

    // Designs the DC filter for the rate.
    void SetSampleRate(float rate) override;
    void CopySettings(const DspObject& other) override;
    void Reset() override;
    void SetScratchMemory(void* address) override;
    void SetPosition(double position) override;
    void SaveState() override;
    void RestoreState() override;

    // The outgoing grains' offset is measured from the anchor; the first
    // call after a positioning sets it one grain period before lane 0.
    void LatchGrainAnchor();
    // The mark lane 1 plays from and the time position at which the time
    // position, moving by its rate per grain, enters it.
    struct MarkStop {
        int32_t mark;
        double position;
    };
    MarkStop FindNextMark(int32_t hint);
    // Starts the next grains on both lanes; false when the grain sequence
    // has ended.
    bool StartNextGrains();
    // Filters the block's channels in place when the DC filter is on.
    void ApplyDcFilter(int32_t slot, int32_t frames, int32_t channels, float* const* buffers);
    // The formant rate: the rate base times 2 to the formant exponent.
    float GetFormantRate() const;

    // Scales the fade length of new grains, 0 … 1.
    float smoothing = 0.0f;
    bool dcFilterOn = false;
    // Frames between grains before the pitch factor; set per block,
    // ShortestPeriod … LongestPeriod whenever grains start.
    int32_t grainPeriod = -1;
    // One pitch factor per output frame, or null; set per block.
    const float* pitchFactors = nullptr;
    // One formant factor per output frame, or null; set per block.
    const float* formantModulation = nullptr;
    float grainRateExponent = 0.0f;
    // The modulation of the source module adds its formant contributions
    // here (octaves).
    float formantExponent = 0.0f;
    // 2^grainRateExponent × the pitch factor; the grain step is the period
    // over it.
    float grainRateRatio = 1.0f;
    float grainStep = 0.0f;
    // The weight of lane 1 and its growth per frame of time position.
    float laneMix = 0.0f;
    float savedLaneMix = 0.0f;
    float laneMixStep = 0.0f;
    float savedLaneMixStep = 0.0f;
    int32_t laneTarget = -1;
    int32_t savedLaneTarget = -1;
    int32_t grainAnchor = NoAnchor;
    int32_t savedGrainAnchor = NoAnchor;
    float formantRateBase = 1.0f;
    Hp2Filter dcFilter;
};

// The name the group's source module knows the mode-1 cursor by.
using ToneMachineSource = ToneMachineCursor;
