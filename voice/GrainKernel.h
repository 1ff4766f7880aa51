#pragma once
// The grain kernels of the time machines: render one channel of one block
// of a voice from its grain cursor. Grain A is read at the voice's step into
// the output; grain B, the outgoing grain, into the cursor's fade buffer of
// the read slot, and faded out under grain A by the mode's curve. The time
// position moves at the stretch speed by the frames written; when grain A
// runs out, the cursor sets up the next grain pair.
//
// One template over the sample format, the step (unity, constant,
// per-frame) and the cursor, reading through the resampling kernel's
// bodies. No call allocates or locks.

#include "voice/ForwardRun.h"
#include "voice/TimeMachine2Cursor.h"
#include "voice/TimeMachineSource.h"

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <type_traits>

template <typename Format, Step S, typename Cursor>
struct GrainKernel {
    using Reads = ForwardRun<Format, S>;

    // Renders while frames > 0; on return frames holds the frames left
    // unrendered (above 0 only once the cursor has finished).
    static void Render(Cursor& cursor, const ChannelRunCall<Format>& call, int32_t& frames)
    {
        const int32_t total = frames;
        GrainLane& lane = cursor.lanes[0];
        // Grains read no frame past the sample's end.
        const int64_t sampleFrames = std::max(call.segment->frameCount[call.pass], 0);
        const auto reach = [&](float remaining, int32_t position) {
            return std::min<int64_t>(SaturatingFrames(remaining), sampleFrames - position);
        };
        // Each pass starts at the head of the read slot's fade buffer.
        float* fade = cursor.scratch[2 * (call.pass & 1)];
        // A time position at which a grain yielded no frame: a second such
        // grain there ends the cursor.
        double idlePosition = std::nan("");
        while (!cursor.finished) {
            const int32_t j = total - frames;
            cursor.speedExponent =
                cursor.baseSpeedExponent + (cursor.speedModulation != nullptr ? cursor.speedModulation[j] : 0.0f);
            // Grain A into the output.
            int32_t aPosition = lane.aPosition;
            int32_t left = frames;
            Reads::Run(call, call.output + j, j, aPosition, lane.aFraction, reach(lane.aRemaining, aPosition), left);
            const int32_t nA = frames - left;
            // Grain B into the fade buffer, faded out under grain A.
            if (lane.bRemaining >= 1.0f && fade != nullptr) {
                int32_t bLeft = std::min(frames, SourceCursor::ScratchFloats);
                const int32_t wanted = bLeft;
                const int32_t bPosition = lane.bPosition;
                Reads::Run(call, fade, j, lane.bPosition, lane.bFraction, reach(lane.bRemaining, lane.bPosition),
                           bLeft);
                lane.bRemaining -= float(lane.bPosition - bPosition);
                const int32_t nB = std::min(wanted - bLeft, nA);
                if (cursor.started) {
                    const float g = cursor.OutgoingGain();
                    for (int32_t k = 0; k < nB; ++k) {
                        const float w = Cursor::IncomingWeight(lane.fadePosition);
                        float& out = call.output[j + k];
                        out = w * out + (1.0f - w) * fade[k] * g;
                        const float m =
                            cursor.FadeFollowsSource() ? _mm_cvtss_f32(Reads::FrameStep(call, j + k)) : 1.0f;
                        lane.fadePosition += lane.fadeStep * m;
                    }
                }
            }
            lane.aRemaining -= float(aPosition - lane.aPosition);
            lane.aPosition = aPosition;
            cursor.Advance(nA);
            frames -= nA;
            if (nA > 0)
                cursor.grainSounded = true;
            if (frames <= 0)
                return;
            // A grain that sounded lets the next one fade over it, also
            // when a block ended with it: where blocks end never changes
            // what sounds.
            if (cursor.grainSounded) {
                cursor.freshStart = false;
                cursor.started = true;
            }
            if (nA == 0) {
                if (cursor.timePosition == idlePosition) {
                    cursor.finished = true;
                    return;
                }
                idlePosition = cursor.timePosition;
            }
            float offset = 0.0f;
            if constexpr (std::is_same_v<Cursor, TimeMachineSource>)
                offset = cursor.grainSizeOffset +
                         (cursor.grainSizeModulation != nullptr ? cursor.grainSizeModulation[total - frames] : 0.0f);
            cursor.grainSounded = false;
            if (!cursor.NextGrain(offset))
                cursor.finished = true;
        }
    }
};

template <typename Format, Step S>
using TimeMachineKernel = GrainKernel<Format, S, TimeMachineSource>;
template <typename Format, Step S>
using TimeMachine2Kernel = GrainKernel<Format, S, TimeMachine2Cursor>;

// The names of the 16-bit members: without resampling, at a constant step,
// at per-frame steps.
inline constexpr auto RenderTimeMachineInt16 = &TimeMachineKernel<Int16Samples, Step::Unity>::Render;
inline constexpr auto ResampleTimeMachineInt16 = &TimeMachineKernel<Int16Samples, Step::Const>::Render;
inline constexpr auto ResampleTimeMachineModInt16 = &TimeMachineKernel<Int16Samples, Step::PerFrame>::Render;
inline constexpr auto RenderTimeMachine2Int16 = &TimeMachine2Kernel<Int16Samples, Step::Unity>::Render;
inline constexpr auto ResampleTimeMachine2Int16 = &TimeMachine2Kernel<Int16Samples, Step::Const>::Render;
inline constexpr auto ResampleTimeMachine2ModInt16 = &TimeMachine2Kernel<Int16Samples, Step::PerFrame>::Render;
