#pragma once
// The slice kernels: render one channel of one block of a beat-machine
// voice from its SliceCursor. The read point moves through the sample by
// the read step per output frame; the output position counts output frames
// on the cursor's scaled slice grid. Each slice enters with a linear
// fade-in, plays at unit gain and leaves with a linear fade-out that ends at
// its next boundary; a slice cut at its slot end fades out as the previous
// slice's tail under the next one; a slice read to its end before its slot
// ends leaves silence.
//
// One template over the sample format and the step: unity steps copy the
// frames, constant and per-frame steps interpolate them with the 4-point
// reads of the resampling kernel, whose bodies render the unit-gain middle
// of every slice. The fades and the tail use the same reads and the same
// position arithmetic frame by frame, so a slice renders alike however the
// block cuts it. No call allocates or locks.

#include "voice/ForwardRun.h"
#include "voice/SliceCursor.h"

#include <algorithm>
#include <cstdint>

template <typename Format, Step S>
struct SliceKernel {
    using Reads = ForwardRun<Format, S>;

    // Renders while *frames > 0; on return *frames holds the frames left
    // unrendered (above 0 only once the cursor has finished).
    static void Render(SliceCursor& cursor, const ChannelRunCall<Format>& call, int32_t& frames)
    {
        const int32_t total = frames;
        const int32_t sampleFrames = std::max(call.segment->frameCount[call.pass], 0);
        const auto bound = [&](int32_t x) { return std::clamp(x, 0, sampleFrames); };
        // Passes that consume no frame in a row: a table walk that cannot
        // reach a frame in twice its entries never will.
        int32_t idlePasses = 0;
        do {
            if (cursor.finished)
                return;
            if (cursor.rateRatio == 0.0)
                cursor.rateRatio = cursor.pendingRateRatio;
            const int32_t framesBefore = frames;
            const int32_t outputBefore = cursor.outputPosition;
            const int32_t sliceBefore = cursor.sliceIndex;

            const int64_t segmentEnd = cursor.GetScaledSegmentEnd();
            const int32_t current = bound(cursor.GetSliceStart());
            const int32_t next = std::max(bound(cursor.GetNextSliceStart()), current);
            const int32_t length = next - current;
            const int32_t fadeIn = std::min(cursor.fadeInLength, length);
            const int32_t fadeOut = std::min(cursor.fadeOutLength, length);
            const float ri = fadeIn > 0 ? 1.0f / float(fadeIn) : 0.0f;
            const float ro = fadeOut > 0 ? 1.0f / float(fadeOut) : 0.0f;
            const int32_t first = total - frames;
            const bool past = cursor.IsPastLastSlice();
            int32_t rendered = 0;
            // Frames this pass rendered before the slice's fade-out began.
            int32_t unfaded = 0;

            if (!past) {
                int32_t n = int32_t(std::clamp<int64_t>(segmentEnd - cursor.outputPosition, 0, frames));
                const int32_t budget = n;
                // Fade-in: up to the start of the fade-out.
                if (fadeIn <= 0)
                    cursor.fadeInGain = 1.0f;
                Fade(call, first + budget - n, cursor.readPosition, cursor.readFraction, next - fadeOut, n,
                     cursor.fadeInGain, ri, [](float g) { return g < 1.0f; }, false);
                // Unit gain, through the resampling kernel's bodies.
                int64_t m = int64_t(next) - fadeOut - cursor.readPosition;
                if (cursor.sliceIndex >= cursor.GetLastSliceIndex() - 1)
                    m = std::min<int64_t>(m, SaturatingFrames(double(current - fadeOut) +
                                                              double(length) * cursor.rateRatio -
                                                              double(cursor.readPosition)));
                Reads::Run(call, call.output + (first + budget - n), first + budget - n, cursor.readPosition,
                           cursor.readFraction, m, n);
                unfaded = budget - n;
                // Fade-out: to the next boundary.
                if (fadeOut > 0)
                    Fade(call, first + budget - n, cursor.readPosition, cursor.readFraction, next, n,
                         cursor.fadeOutGain, -ro, [](float g) { return g > 0.0f; }, false);
                if (cursor.IsLastSlice() && !cursor.HasActiveLoop() && (n > 0 || !(cursor.fadeOutGain > 0.0f)))
                    cursor.finished = true;
                rendered = budget - n;
                cursor.outputPosition += rendered;
                frames -= rendered;
            }

            // The previous slice's tail under the frames this pass rendered
            // before the slice's own fade-out began, wherever the block cut
            // the slot (past the last slice: over silence, its frames
            // consumed).
            if (cursor.sliceIndex >= 1 && cursor.previousSliceGain > 0.0f && fadeOut > 0 &&
                (past ? cursor.fadeOutGain == 1.0f : unfaded > 0)) {
                int32_t c = unfaded;
                if (past) {
                    c = frames;
                    std::fill(call.output + first, call.output + first + c, 0.0f);
                }
                const int32_t wanted = c;
                const bool ended = Fade(call, first, cursor.previousReadPosition, cursor.previousReadFraction,
                                        current, c, cursor.previousSliceGain, -ro,
                                        [](float g) { return g >= 0.0f; }, true);
                if (past) {
                    frames -= wanted - c;
                    if (!cursor.HasActiveLoop() && ended)
                        cursor.finished = true;
                }
            }

            // Silence to the slot end.
            while (cursor.outputPosition < segmentEnd && frames > 0) {
                call.output[total - frames] = 0.0f;
                ++cursor.outputPosition;
                --frames;
            }
            if (cursor.outputPosition >= segmentEnd && (!past || cursor.IsLoopEndReached()))
                cursor.Advance();

            const bool moved = frames != framesBefore || cursor.outputPosition != outputBefore ||
                               cursor.sliceIndex != sliceBefore;
            idlePasses = frames != framesBefore ? 0 : idlePasses + 1;
            if (!moved || idlePasses > 2 * cursor.GetEntryCount() + 4)
                cursor.finished = true;
        } while (frames > 0);
    }

private:
    // Frames from output frame j on, gain × read, while n > 0, the read's
    // whole frame lies before limit and keep(gain) holds; the gain moves by
    // rate × the frame's step. With add the frames are added to what the
    // output holds. Answers whether the read reached limit or the gain
    // stopped it.
    template <typename Keep>
    static bool Fade(const ChannelRunCall<Format>& call, int32_t j, int32_t& p, float& fraction, int32_t limit,
                     int32_t& n, float& gain, float rate, Keep keep, bool add)
    {
        auto r = Reads::Begin(call, p, fraction);
        const int64_t last = std::max<int64_t>(int64_t(limit) - p, 0) + 1;
        bool stopped = false;
        for (; n > 0; ++j, --n) {
            if (r.index >= last || !keep(gain)) {
                stopped = true;
                break;
            }
            const float v = gain * r.Value();
            call.output[j] = add ? call.output[j] + v : v;
            const __m128 step = Reads::FrameStep(call, j);
            gain += _mm_cvtss_f32(step) * rate;
            Reads::Move(r, step);
        }
        if (n <= 0 && (r.index >= last || !keep(gain)))
            stopped = true;
        Reads::End(r, p, fraction);
        return stopped;
    }
};

// The names of the 16-bit members: without resampling, at a constant step,
// at per-frame steps.
inline constexpr auto RenderSliceMachineInt16 = &SliceKernel<Int16Samples, Step::Unity>::Render;
inline constexpr auto ResampleSliceMachineInt16 = &SliceKernel<Int16Samples, Step::Const>::Render;
inline constexpr auto ResampleSliceMachineModInt16 = &SliceKernel<Int16Samples, Step::PerFrame>::Render;
