/*
 * Keeps the time position of a time-stretching voice and finds where it falls in the table of
 * marks. SetPosition looks up the nearest entry and aims grain A of lane 0 at its start; GetRate
 * then supplies the speed at which Advance moves the time on. Entry reads clamp their index, so a
 * caller may ask for index + 1 at the table's end.
 */
#include "voice/SourceCursor.h"

#include "samples/core/SliceSet.h"

#include <algorithm>
#include <cmath>
#include <cstring>

bool SourceCursor::HasValidSource() const { return sliceSource != nullptr && sliceSource->markers.Exists(); }

void PlayCursor::Reset()
{
    DspObject::Reset();
    baseSpeedExponent = 0.0f;
}

void PlayCursor::CopySettings(const DspObject& other)
{
    DspObject::CopySettings(other);
    // Through the virtual setter, so that a derived class's limits apply.
    if (const auto* cursor = dynamic_cast<const PlayCursor*>(&other))
        SetRateBase(cursor->rateBase);
}

int32_t PlayCursor::GetTableEnd() const
{
    return sliceSource != nullptr ? sliceSource->markers.GetFrameCount() : 0;
}

int32_t PlayCursor::GetEntryCount() const
{
    return sliceSource != nullptr ? sliceSource->markers.GetCount() : 0;
}

int32_t PlayCursor::GetEntryStart(int32_t i) const
{
    int32_t n = GetEntryCount();
    if (n <= 0)
        return 0;
    return sliceSource->markers.GetPosition(std::clamp(i, 0, n - 1));
}

float PlayCursor::GetEntryStrength(int32_t i) const
{
    const int32_t n = GetEntryCount();
    if (n <= 0)
        return 0.0f;
    // The word holds the bits of a float; memcpy reads them without breaking the aliasing rules.
    const uint32_t word = sliceSource->markers.GetValue(std::clamp(i, 0, n - 1));
    float value;
    std::memcpy(&value, &word, sizeof value);
    return std::isfinite(value) ? value : 0.0f;
}

int32_t PlayCursor::FindSliceIndex(int32_t p, int32_t hint, bool containing) const
{
    const int32_t n = GetEntryCount();
    if (p >= GetTableEnd())
        return std::max(n - 1, 0);
    int32_t i = std::clamp(hint, 0, std::max(n - 1, 0));
    // Backs up to an entry that starts before p, so a hint beyond p still works. Both walks rely
    // on ascending entries.
    while (i > 0 && GetEntryStart(i) >= p)
        --i;
    for (; i < n - 1; ++i) {
        const int32_t a = GetEntryStart(i);
        const int32_t b = GetEntryStart(i + 1);
        if (b < p)
            continue;
        // With entries 0, 100, 200 and 300, p = 160 gives 2 and the tie at 150 gives 1; p = 260 is
        // nearer to 300 but stays at 2. With containing, p = 200 gives 1.
        if (containing || int64_t(p) - a <= int64_t(b) - p)
            return i;
        return i + 1 < n - 1 ? i + 1 : i;
    }
    return 0;
}

int32_t PlayCursor::GetSliceStart(int32_t index) const { return std::min(GetEntryStart(index), endPosition); }

int32_t PlayCursor::GetSliceLength(int32_t index) const
{
    // At the last entry, index + 1 is held to the same entry and the length is 0. A slice from
    // 1000 to 1500 with the end position at 1200 has length 200.
    const int32_t a = GetEntryStart(index);
    int32_t b = GetEntryStart(index + 1);
    if (a <= endPosition && endPosition < b)
        b = endPosition;
    return b - a;
}

void PlayCursor::SetPosition(double x)
{
    loopEnd = loopStart = -1;
    looped = false;
    // Must be set before GetSliceStart below, which caps the grain's start at it.
    endPosition = GetTableEnd();
    finished = false;
    started = false;
    timePosition = x;
    const int32_t p = SaturatingFrames(x);
    sliceIndex = FindSliceIndex(p, 0, false);
    GrainLane& lane = lanes[0];
    lane.aPosition = GetSliceStart(sliceIndex);
    lane.aFraction = float(x - double(p));
    lane.bPosition = 0;
    lane.bFraction = 0.0f;
    lane.aRemaining = 0.0f;
    lane.bRemaining = 0.0f;
    speedExponent = 0.0f;
    // Exponent and power are reset as a pair (4^0 = 1); otherwise GetRate would take a stale power
    // for current.
    cachedExponent = 0.0f;
    cachedPower = 1.0f;
    freshStart = true;
    grainSounded = false;
}

double PlayCursor::GetRate()
{
    // A NaN exponent compares equal here and leaves the cache alone.
    if (speedExponent < cachedExponent || speedExponent > cachedExponent) {
        cachedExponent = speedExponent;
        const double power = std::pow(4.0, double(speedExponent));
        cachedPower = float(power);
        return power * double(rateBase);
    }
    // The rate base stays outside the cache, so a new one counts at once. An exponent of 0.5
    // doubles the base and −0.5 halves it.
    return double(cachedPower) * double(rateBase);
}

void PlayCursor::SaveState()
{
    // Cleared in the live state too, so the first channel starts with the same value that
    // RestoreState gives the later ones.
    looped = false;
    savedTimePosition = timePosition;
    savedSliceIndex = sliceIndex;
    // Only lane 0 is saved; after RestoreState lanes[1] still holds what the last rendering left
    // there.
    savedLanes[0] = lanes[0];
    savedLooped = false;
    savedFinished = finished;
    savedFreshStart = freshStart;
    savedStarted = started;
    savedGrainSounded = grainSounded;
}

void PlayCursor::RestoreState()
{
    timePosition = savedTimePosition;
    sliceIndex = savedSliceIndex;
    lanes[0] = savedLanes[0];
    looped = savedLooped;
    finished = savedFinished;
    freshStart = savedFreshStart;
    started = savedStarted;
    grainSounded = savedGrainSounded;
}
