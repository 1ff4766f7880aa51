/*
 * Sets up overlapping grains whose size comes from a base in milliseconds and a modulation offset.
 * NextGrain sizes the grain, passes the incoming lane's place to the outgoing one, wraps the loop,
 * then picks a start on a fixed grid or at a slice point. The last offset is remembered so that
 * the logarithmic mapping runs again only after a change of at least 0.001.
 */
#include "voice/TimeMachineSource.h"

#include <algorithm>
#include <cmath>

namespace {

// The grain-size range, logarithmic from 0.3 to 100 ms.
const double LogShortestGrain = std::log(double(0.3f));
const double LogGrainRange = std::log(double(333.333313f));

double MapGrainSize(double ms, double offset)
{
    // The offset moves the size along the logarithmic range: 0.3 ms with an offset of 0.5 becomes
    // about 5.48 ms. The clamp holds the result to the range's ends.
    const double position = std::clamp((std::log(ms) - LogShortestGrain) / LogGrainRange + offset, 0.0, 1.0);
    return std::exp(LogShortestGrain + position * LogGrainRange);
}

} // namespace

void TimeMachineSource::Reset()
{
    PlayCursor::Reset();
    grainSizeOffset = 0.0f;
}

void TimeMachineSource::CopySettings(const DspObject& other)
{
    PlayCursor::CopySettings(other);
    const auto* source = dynamic_cast<const TimeMachineSource*>(&other);
    if (source == nullptr)
        return;
    grainLengthFactor = source->grainLengthFactor;
    // This comparison must precede the assignment of baseGrainSize. When the base is unchanged,
    // the modulated size in use survives the copy.
    if (source->baseGrainSize != baseGrainSize) {
        lastGrainSizeOffset = 0.0f;
        grainSize = source->baseGrainSize;
    }
    baseGrainSize = source->baseGrainSize;
    sliceGrains = source->sliceGrains;
}

void TimeMachineSource::SetGrainSize(float ms)
{
    // NaN is replaced first because clamp would pass it on. At 44100 Hz the shortest 0.3 ms is
    // about 13 frames, which MinimumGrain raises to 16.
    const double held = std::clamp(double(ms == ms ? ms : 0.3f), 0.3, 100.0);
    baseGrainSize = grainSize = std::max(MinimumGrain, SaturatingFrames(held * 0.001 * double(sampleRate)));
    lastGrainSizeOffset = 0.0f;
}

bool TimeMachineSource::NextGrain(float offset)
{
    // 1. The grain size for the offset (a NaN offset keeps the last size).
    if (std::fabs(offset - lastGrainSizeOffset) >= 0.001f) {
        const double rate = sampleRate > 0.0f ? double(sampleRate) : 44100.0;
        const double ms = MapGrainSize(double(baseGrainSize) * 1000.0 / rate, double(offset));
        grainSize = std::max(MinimumGrain, SaturatingFrames(ms * 0.001 * rate));
        lastGrainSizeOffset = offset;
    }
    const int32_t size = std::max(grainSize, MinimumGrain);
    GrainLane& lane = lanes[0];
    // 2. The outgoing grain goes on where the incoming one stopped.
    lane.bPosition = lane.aPosition;
    lane.bFraction = lane.aFraction;
    // 3. The loop.
    if (HasLoop() && SaturatingFrames(timePosition) >= loopEnd) {
        timePosition = loopStart;
        looped = true;
    }
    int32_t start = 0;
    int64_t length = size;
    // At size 256 a time position of 1000 starts at 768, and later grains repeat that start until
    // the position reaches 1024.
    if (!sliceGrains) {
        // 4. The grain grid.
        start = SaturatingFrames(std::trunc(timePosition / size) * size);
        if (start >= endPosition)
            return false;
    } else {
        // 5. The slice points, moved on by a rate-dependent share of the
        // current slice.
        const double r = GetRate();
        // The share is 0 at rate 1, 1.5 at rate 0.5 and -0.5 at rate 2, so slow play looks ahead
        // and fast play looks back. A slice of 1000 frames with strength 0.8 at rate 0.5 shifts by
        // 1200.
        const double share = r >= 1.0 ? 0.5 - r / 2.0 : r >= 0.25 ? 0.5 / (r * r) - 0.5 : 8.0;
        const double shift = share * double(GetSliceLength(sliceIndex)) * double(GetEntryStrength(sliceIndex));
        const int32_t p = std::max(0, SaturatingFrames(shift + timePosition));
        sliceIndex = FindSliceIndex(p, sliceIndex, true);
        start = GetSliceStart(sliceIndex);
        if (!(endPosition > timePosition) || IsLastSliceIndex(sliceIndex))
            return false;
        int32_t next = FindSliceIndex(SaturatingFrames(double(p) + size), sliceIndex, true);
        // The grain spans at least one whole slice, even when the size is shorter than the slice.
        if (next <= sliceIndex)
            next = sliceIndex + 1;
        length = int64_t(GetEntryStart(next)) - start;
    }
    // 6. Both lengths, the grains ending at the sample's end.
    double sourceLength = double(length);
    double outputLength = double(length);
    // The lanes read from different places, so each is cut separately: with 10000 frames and a
    // length of 256, a start at 9900 leaves 100, while an outgoing grain at 5000 keeps all 256.
    if (int64_t(start) + length > sampleFrames)
        sourceLength = double(int64_t(sampleFrames) - start);
    if (int64_t(lane.bPosition) + length > sampleFrames)
        outputLength = double(int64_t(sampleFrames) - lane.bPosition);
    // 7. The fade.
    outputLength *= double(grainLengthFactor);
    // The negated test also catches NaN, which keeps the fade step finite.
    if (!(outputLength >= 1.0))
        outputLength = 1.0;
    lane.aPosition = start;
    lane.aRemaining = float(std::max(sourceLength, 0.0));
    lane.bRemaining = float(outputLength);
    lane.fadePosition = 0.0f;
    lane.fadeStep = float(1.0 / outputLength);
    return true;
}
