/*
 * Repeats grains at a set period from two neighbouring marks at once, so that the sound can glide
 * from one mark to the next. Lane 0 reads at the time position's mark and lane 1 at the mark
 * FindNextMark predicts, with laneMix as the blend between them. StartNextGrains uses grainAnchor
 * to continue the outgoing grains at the same distance from their new marks, so LatchGrainAnchor
 * has to supply an anchor after SetPosition has cleared it. ApplyDcFilter then works on the
 * finished output of all channels together.
 */
#include "voice/ToneMachineCursor.h"

#include "effects/filters/FilterDesign.h"

#include <algorithm>
#include <cmath>

namespace {

// a + b in 32-bit two's complement: offsets between far-apart marks wrap
// instead of overflowing.
int32_t WrappingAdd(int32_t a, int32_t b) { return int32_t(uint32_t(a) + uint32_t(b)); }

} // namespace

void ToneMachineCursor::SetSampleRate(float rate)
{
    PlayCursor::SetSampleRate(rate);
    dcFilter.SetSampleRate(rate);
    dcFilter.DesignFromHertz(DcCornerHz);
    // The filter's own glide never redesigns it.
    dcFilter.currentCutoff = dcFilter.targetCutoff;
}

void ToneMachineCursor::CopySettings(const DspObject& other)
{
    PlayCursor::CopySettings(other);
    // A cursor of another kind passes on only the settings of the shared base.
    const auto* cursor = dynamic_cast<const ToneMachineCursor*>(&other);
    if (cursor == nullptr)
        return;
    smoothing = cursor->smoothing;
    dcFilterOn = cursor->dcFilterOn;
    dcFilter.CopySettings(cursor->dcFilter);
    formantRateBase = cursor->formantRateBase;
    grainPeriod = cursor->grainPeriod;
}

void ToneMachineCursor::Reset()
{
    PlayCursor::Reset();
    grainRateExponent = 0.0f;
    formantExponent = 0.0f;
}

void ToneMachineCursor::SetScratchMemory(void* address) { dcFilter.SetScratchMemory(static_cast<float*>(address)); }

void ToneMachineCursor::SetPosition(double position)
{
    PlayCursor::SetPosition(position);
    // No mark has index -1, so the next StartNextGrains is sure to restart the lane mix, and the
    // cleared anchor lets LatchGrainAnchor set a new one.
    laneTarget = -1;
    grainAnchor = NoAnchor;
    for (GrainLane& lane : lanes) {
        lane.aPosition = lane.bPosition = 0;
        lane.aRemaining = lane.bRemaining = 0.0f;
    }
}

void ToneMachineCursor::SaveState()
{
    PlayCursor::SaveState();
    // Everything StartNextGrains changes beyond the base state belongs here and in RestoreState; a
    // field left out would make later channels of a block differ from the first.
    savedLanes[1] = lanes[1];
    savedLaneMix = laneMix;
    savedLaneMixStep = laneMixStep;
    savedLaneTarget = laneTarget;
    savedGrainAnchor = grainAnchor;
}

void ToneMachineCursor::RestoreState()
{
    PlayCursor::RestoreState();
    lanes[1] = savedLanes[1];
    laneMix = savedLaneMix;
    laneMixStep = savedLaneMixStep;
    laneTarget = savedLaneTarget;
    grainAnchor = savedGrainAnchor;
}

void ToneMachineCursor::LatchGrainAnchor()
{
    // An anchor one period back makes the first offset equal to the period: lane 0 at 5000 with a
    // period of 100 gives 4900. An anchor already in place is kept.
    if (grainAnchor == NoAnchor)
        grainAnchor = WrappingAdd(lanes[0].aPosition, -grainPeriod);
}

ToneMachineCursor::MarkStop ToneMachineCursor::FindNextMark(int32_t hint)
{
    grainStep = float(grainPeriod) / grainRateRatio;
    const int32_t m0 = FindSliceIndex(SaturatingFrames(timePosition), hint, true);
    const float r = float(GetRate());
    // The distance the time position moves per grain: a period of 100 at ratio 1 and rate 0.5
    // gives 50.
    const double d = double(r) * double(grainStep);
    // A rate that is not finite counts as 0, as does a distance per grain
    // that does not move the position forward (0, negative or not a
    // number: a grain-rate ratio that is infinite or below 0).
    if (!std::isfinite(r) || r < 0.00001f || !(d > 0.0))
        return {m0, timePosition};
    double p = timePosition + d;
    int32_t m = m0;
    for (;;) {
        // Stopping here returns the starting mark, so both lanes then read from the same slice.
        if (double(endPosition) <= p || IsLastSliceIndex(m))
            break;
        m = FindSliceIndex(SaturatingFrames(p), m, true);
        if (m != m0)
            break;
        // Whole grain distances up to the first frame past the next mark
        // at once: a short distance never walks a long slice step by step.
        const double next = std::min(double(endPosition), double(GetEntryStart(m0 + 1)) + 1.0);
        const double k = std::floor((next - p) / d);
        // At least one step is taken so that the loop advances. From 50 towards 1001 with d = 50,
        // k is 19 and p lands on 1000, still a whole number of grains from the start.
        p += (k > 1.0 ? k : 1.0) * d;
    }
    return {m, p};
}

bool ToneMachineCursor::StartNextGrains()
{
    // How far lane 0 has read past its anchor, taken before the lane is moved. If the anchor is
    // 5000 and the lane stands at 5100, a new mark at 8000 puts the outgoing grain at 8100.
    const int32_t offset = WrappingAdd(lanes[0].aPosition, -grainAnchor);
    if (HasLoop() && SaturatingFrames(timePosition) >= loopEnd) {
        timePosition = loopStart;
        looped = true;
    }
    if (!(double(endPosition) > timePosition) || IsLastSliceIndex(sliceIndex))
        return false;
    sliceIndex = FindSliceIndex(SaturatingFrames(timePosition), sliceIndex, true);
    lanes[0].aPosition = GetSliceStart(sliceIndex);
    lanes[0].bPosition = WrappingAdd(lanes[0].aPosition, offset);
    grainAnchor = lanes[0].aPosition;
    const MarkStop next = FindNextMark(sliceIndex);
    lanes[1].aPosition = GetSliceStart(next.mark);
    lanes[1].bPosition = WrappingAdd(lanes[1].aPosition, offset);
    // The mix restarts only for a new target and otherwise carries on across grains. From time
    // 1000 to a predicted 1400 the step is 1/400; a zero distance gets a step of 0 instead of a
    // division by zero.
    if (laneTarget != next.mark) {
        laneMixStep = next.position == timePosition ? 0.0f : float(1.0 / (next.position - timePosition));
        laneMix = 0.0f;
        laneTarget = next.mark;
    }
    const double end = double(GetTableEnd());
    const float length = float(grainPeriod) / grainRateRatio;
    for (GrainLane& lane : lanes) {
        lane.aRemaining = length;
        lane.bRemaining = length;
        if (double(lane.aPosition) + double(lane.aRemaining) > end)
            lane.aRemaining = float(end - double(lane.aPosition));
        if (double(lane.bPosition) + double(lane.bRemaining) > end)
            lane.bRemaining = float(end - double(lane.bPosition));
        // Smoothing scales only the outgoing fade, after the cut at the table's end: 200 frames at
        // 0.25 fade over 50, a step of 0.02.
        lane.bRemaining *= smoothing;
        // A fade of at least one frame keeps its step finite.
        if (!(lane.bRemaining >= 1.0f))
            lane.bRemaining = 1.0f;
        lane.fadePosition = 0.0f;
        lane.fadeStep = 1.0f / lane.bRemaining;
    }
    return true;
}

void ToneMachineCursor::ApplyDcFilter(int32_t slot, int32_t frames, int32_t channels, float* const* buffers)
{
    if (!dcFilterOn || frames <= 0)
        return;
    const int32_t count = std::clamp(channels, 0, DspModule::MaxChannels);
    dcFilter.SetChannelCount(count);
    // The filter runs in place and takes at most MaxBlockFrames at a time, so the pointers are set
    // anew for each piece. Were the maximum 64, 150 frames would go as 64, 64 and 22.
    for (int32_t done = 0; done < frames; done += DspModule::MaxBlockFrames) {
        for (int32_t c = 0; c < count; ++c) {
            dcFilter.SetInput(buffers[c] + done, c);
            dcFilter.SetOutput(buffers[c] + done, c);
        }
        dcFilter.SetBlockLength(std::min(frames - done, DspModule::MaxBlockFrames));
        dcFilter.Process(slot, true);
    }
}

float ToneMachineCursor::GetFormantRate() const
{
    const FastExp e;
    // The exponent counts octaves, so 1 reads at about twice the base rate and 0 at the base rate.
    return formantRateBase * FilterDesign::ExpSeries6(e.ln2 * formantExponent);
}
