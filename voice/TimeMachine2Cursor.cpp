/*
 * Chooses the source ranges for a crossfading pair of grains while a separate time position walks
 * the sample's marks. StartNextGrain hands the incoming grain's place to the outgoing one, wraps
 * the loop, picks the mark for the time position and sizes both grains; a false answer ends the
 * sequence. IsTransient splits the marks into plain slices and attacks, and GetGrainLength gives
 * an attack a longer stretch. The transient flag is saved and restored with the base cursor's
 * state, so that the channels of a block start from the same point.
 */
#include "voice/TimeMachine2Cursor.h"

#include <algorithm>
#include <cmath>

void TimeMachine2Cursor::CopySettings(const DspObject& other)
{
    PlayCursor::CopySettings(other);
    if (const auto* cursor = dynamic_cast<const TimeMachine2Cursor*>(&other)) {
        transientSize = cursor->transientSize;
        transientCopy = cursor->transientCopy;
    }
}

void TimeMachine2Cursor::SetRateBase(double value)
{
    const float rate = float(value);
    // A NaN fails this comparison and so lands on SlowestRate too; testing for a smaller rate
    // instead would let it through.
    rateBase = rate >= SlowestRate ? rate : SlowestRate;
}

void TimeMachine2Cursor::SetPosition(double position)
{
    PlayCursor::SetPosition(position);
    transientGrain = false;
}

void TimeMachine2Cursor::SaveState()
{
    PlayCursor::SaveState();
    savedTransientGrain = transientGrain;
}

void TimeMachine2Cursor::RestoreState()
{
    PlayCursor::RestoreState();
    transientGrain = savedTransientGrain;
}

bool TimeMachine2Cursor::IsTransient(int32_t i) const
{
    return transientCopy && GetEntryStrength(i) >= TransientThreshold;
}

int32_t TimeMachine2Cursor::GetGrainLength(int32_t i) const
{
    if (!IsTransient(i))
        return GetEntryStart(i + 1) - GetEntryStart(i);
    // The sum is taken in 64 bits so that a large transientSize cannot overflow, and the limit
    // never passes the table's end.
    const int64_t limit = std::min<int64_t>(int64_t(GetSliceStart(i)) + transientSize, GetTableEnd());
    const int32_t n = GetEntryCount();
    // The grain ends at the first mark at or past the limit. With marks at 0, 400, 900 and 1500
    // and a size of 1000, the grain at mark 0 is 1500 frames long, or 900 if the mark at 900 is
    // itself a transient.
    int32_t j = std::max(i, 0);
    while (j < n && GetEntryStart(j) < limit)
        ++j;
    // A later transient cuts the grain short.
    for (int32_t k = i + 1; k < j; ++k) {
        if (GetEntryStrength(k) >= TransientThreshold) {
            j = k;
            break;
        }
    }
    return GetEntryStart(j) - GetEntryStart(i);
}

bool TimeMachine2Cursor::StartNextGrain()
{
    GrainLane& lane = lanes[0];
    // This must come before lane A moves: the outgoing grain continues from the place where A
    // stopped.
    lane.bPosition = lane.aPosition;
    lane.bFraction = lane.aFraction;
    if (HasLoop() && SaturatingFrames(timePosition) >= loopEnd) {
        timePosition = loopStart;
        looped = true;
    }
    sliceIndex = FindSliceIndex(SaturatingFrames(timePosition), sliceIndex, false);
    if (!(endPosition > timePosition) || IsLastSliceIndex(sliceIndex))
        return false;
    lane.aPosition = GetSliceStart(sliceIndex);
    lane.aFraction = 0.0f;
    // With a transient two marks ahead, the outgoing grain restarts at this slice's start instead
    // of continuing.
    if (!IsLastSliceIndex(sliceIndex + 2) && IsTransient(sliceIndex + 2)) {
        lane.bPosition = GetSliceStart(sliceIndex);
        lane.bFraction = 0.0f;
    }
    if (IsTransient(sliceIndex)) {
        lane.aRemaining = float(GetGrainLength(sliceIndex));
        // The fade lasts a sixteenth of the slice, 100 frames for a slice of 1600. Under 16 frames
        // it is 0, which the fade step below guards against.
        lane.bRemaining = float(GetSliceLength(sliceIndex) >> 4);
        transientGrain = true;
    } else {
        const int32_t length = GetSliceLength(sliceIndex);
        lane.aRemaining = lane.bRemaining = float(length);
        transientGrain = false;
        if (!IsLastSliceIndex(sliceIndex + 1) && IsTransient(sliceIndex + 1)) {
            // How many plain grains of this slice the stretch would still
            // play before the nearest mark moves on: the first count k at
            // which the time position plus k grains reaches the end or a
            // later mark, found by bisection (the positions only grow). A
            // run-up that does not grow counts once.
            const int32_t i0 = sliceIndex;
            const double e = GetTableEnd();
            const double step = double(length) * GetRate();
            const double p0 = timePosition;
            const auto reached = [&](int64_t k) {
                const double p = p0 + double(k) * step;
                return !(p < e) || FindSliceIndex(SaturatingFrames(p), i0, false) > i0;
            };
            int64_t m = 0;
            if (!reached(0)) {
                if (!(step > 0.0) || !std::isfinite(step)) {
                    m = 1;
                } else {
                    int64_t low = 0;
                    // By this count the position has passed the end: 1000 frames left at 300 per
                    // grain give 5. The cap keeps the conversion to 64 bits in range.
                    int64_t high = int64_t(std::min((e - p0) / step + 1.0, 4.0e18)) + 1;
                    while (high - low > 1) {
                        const int64_t mid = low + (high - low) / 2;
                        (reached(mid) ? high : low) = mid;
                    }
                    m = high;
                }
            }
            // Here b is the start of the coming transient and c the run-up before it. For a slice
            // at 8000 of 1000 frames and m = 3, the grain starts at 6000 and reads straight
            // through 9000 into the transient. Comparing m with a quotient avoids an overflowing
            // product and keeps the start from falling below frame 0.
            const int64_t b = int64_t(lane.aPosition) + length;
            const int64_t reach = std::max<int64_t>(b, 0);
            int64_t c = length <= 0 ? 0 : m > reach / length ? reach : int64_t(length) * m;
            const int32_t k = FindSliceIndex(SaturatingFrames(double(b - c)), sliceIndex, false);
            for (int32_t q = sliceIndex - 1; q >= k && q >= 0; --q) {
                if (transientCopy && GetEntryStrength(q) >= TransientThreshold) {
                    // An earlier transient inside the run-up would be heard again, so the run-up
                    // shrinks to half the distance back to it.
                    c = (int64_t(GetSliceStart(sliceIndex)) - GetSliceStart(q)) >> 1;
                    break;
                }
            }
            lane.aPosition = SaturatingFrames(double(b - c));
            lane.aRemaining = float(double(GetGrainLength(sliceIndex + 1)) + double(c));
        }
    }
    const int32_t e = GetTableEnd();
    if (double(lane.aPosition) + lane.aRemaining > e)
        lane.aRemaining = float(int64_t(e) - lane.aPosition);
    if (double(lane.bPosition) + lane.bRemaining > e)
        lane.bRemaining = float(int64_t(e) - lane.bPosition);
    lane.fadePosition = 0.0f;
    lane.fadeStep = lane.bRemaining > 0.0f ? 1.0f / lane.bRemaining : 0.0f;
    return true;
}
