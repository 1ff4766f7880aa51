#pragma once
// The source objects of the playback modes that do not simply resample:
// each owns a voice's time position in its sample and decides which part of
// the sample sounds next. A group builds one for its mode; every voice plays
// its own byte copy of it, so a cursor owns no memory and keeps no pointer
// into itself.
//
// SourceCursor is the common interface; PlayCursor the base of the three
// time-stretching modes: a time position in source frames, a rate made of a
// rate base and an exponent of 4, a table of marks of the sample with its
// searches, loop bounds, and a table of grain quantities for two grain lanes
// with a saved copy, so that every channel of a voice renders from the same
// starting state.

#include "effects/base/DspObject.h"

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <limits>

struct SliceSet;

// A position, period or grain size as whole frames: truncated toward zero,
// held to the int32 range, NaN as 0.
inline int32_t SaturatingFrames(double x)
{
    if (!(x == x))
        return 0;
    if (x >= 2147483647.0)
        return std::numeric_limits<int32_t>::max();
    if (x <= -2147483648.0)
        return std::numeric_limits<int32_t>::min();
    return int32_t(x);
}

// The S-shaped weight of an incoming grain at a fade position: 4c³ up to
// c = 1/2, 1 − 4(1 − c)³ above; 0 below c = 0 and 1 above c = 1.
inline float GrainFadeWeight(float fadePosition)
{
    const float h = 2.0f * fadePosition;
    if (h > 1.0f) {
        const float rest = std::max(2.0f - h, 0.0f);
        return 1.0f - 0.5f * rest * rest * rest;
    }
    const float rise = std::max(h, 0.0f);
    return 0.5f * rise * rise * rise;
}

// The class id of a group's source object: category 3, the playback mode,
// and the DC-filter switch in bit 0.
constexpr int32_t SourceCursorClassId(int32_t mode, bool dcFilter)
{
    return 3 << 16 | mode << 8 | (dcFilter ? 1 : 0);
}

class SourceCursor : public DspObject {
public:
    // Floats per scratch buffer, and the buffers: two per read slot (the
    // outgoing-grain buffer and the next-lane buffer).
    static constexpr int32_t ScratchFloats = 1536;
    static constexpr int32_t ScratchBuffers = 4;

    SourceCursor* CloneInto(void* memory) const override = 0;

    // The playback mode the cursor serves, from its class id.
    int32_t GetMode() const { return (classId >> 8) & 255; }
    // The marks the cursor walks exist: the analysis its mode needs is
    // ready.
    bool HasValidSource() const;

    virtual void SetScratchMemory(void* /*address*/) {}
    virtual void SetRateBase(double value) = 0;
    virtual void SetPosition(double position) = 0;
    // The key was released.
    virtual void Release() {}
    virtual double GetPosition() const = 0;

    // Buffers 2s and 2s + 1 serve read slot s; each ScratchFloats long.
    void SetScratchBuffers(float* area)
    {
        for (int32_t b = 0; b < ScratchBuffers; ++b)
            scratch[b] = area != nullptr ? area + b * ScratchFloats : nullptr;
    }

    // The marks the cursor walks: not owned, null until the voice start
    // binds it.
    const SliceSet* sliceSource = nullptr;
    float* scratch[ScratchBuffers] = {};

protected:
    SourceCursor() = default;
    SourceCursor(const SourceCursor&) = default;
};

// The eight quantities of one grain lane. Grain A is the incoming grain,
// grain B the outgoing one; the unit of the remaining lengths belongs to the
// mode.
struct GrainLane {
    int32_t aPosition = 0;
    float aFraction = 0.0f;
    int32_t bPosition = 0;
    float bFraction = 0.0f;
    float aRemaining = 0.0f;
    float bRemaining = 0.0f;
    float fadePosition = 0.0f;
    float fadeStep = 0.0f;
};

class PlayCursor : public SourceCursor {
public:
    PlayCursor* CloneInto(void* memory) const override = 0;

    void Reset() override;
    void CopySettings(const DspObject& other) override;
    void SetRateBase(double value) override { rateBase = float(value); }
    void SetPosition(double position) override;
    double GetPosition() const override { return timePosition; }
    virtual void SaveState();
    virtual void RestoreState();

    // Time-position frames per output frame: the rate base × 4^exponent.
    double GetRate();
    // The time position moves on by the rate times frames.
    void Advance(int32_t frames) { timePosition += GetRate() * double(frames); }

    // The table of marks: its end value, its entry count and entry i's start
    // (i held to the table; all 0 without data).
    int32_t GetTableEnd() const;
    int32_t GetEntryCount() const;
    int32_t GetEntryStart(int32_t i) const;
    // Entry i's value word as a float (0 without data or when not finite).
    float GetEntryStrength(int32_t i) const;
    // The entry of position p, searched from hint: with containing, the
    // slice that holds p (a boundary belongs to the slice that ends there);
    // otherwise the nearest entry (a tie to the lower, never the last).
    int32_t FindSliceIndex(int32_t p, int32_t hint, bool containing) const;
    // Entry index's start, at most the end position.
    int32_t GetSliceStart(int32_t index) const;
    // The distance to the next entry, stopped at the end position when the
    // slice holds it.
    int32_t GetSliceLength(int32_t index) const;
    bool IsLastSliceIndex(int32_t index) const { return index >= GetEntryCount() - 1; }
    bool HasLoop() const { return loopStart >= 0 && loopEnd >= 0; }

    double timePosition = 0.0;
    double savedTimePosition = 0.0;
    float rateBase = 1.0f;
    // The exponent GetRate applies: the renderer writes the base exponent
    // plus the block's speed modulation into it.
    float speedExponent = 0.0f;
    const float* speedModulation = nullptr;
    // The modulation of the source module adds its contributions here.
    float baseSpeedExponent = 0.0f;
    float cachedExponent = 0.0f;
    float cachedPower = 1.0f;
    int32_t sliceIndex = 0;
    int32_t savedSliceIndex = 0;
    int32_t endPosition = 0;
    int32_t loopEnd = -1;
    int32_t loopStart = -1;
    bool looped = false;
    bool savedLooped = false;
    bool freshStart = false;
    bool savedFreshStart = false;
    bool started = false;
    bool savedStarted = false;
    GrainLane lanes[2];
    GrainLane savedLanes[2];
    bool finished = false;
    bool savedFinished = false;
    // The current incoming grain has rendered a frame.
    bool grainSounded = false;
    bool savedGrainSounded = false;

protected:
    PlayCursor() = default;
    PlayCursor(const PlayCursor&) = default;
};
