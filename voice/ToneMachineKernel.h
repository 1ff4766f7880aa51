#pragma once
// The tone machine's kernel: renders one channel of one block of a voice
// from its ToneMachineCursor. Each lane reads its incoming grain A at the
// formant rate into its target (the output for lane 0, the next-lane buffer
// for lane 1) and its outgoing grain B into the outgoing-grain buffer, faded
// out under grain A by the S-curve; the lane mix then moves the output from
// lane 0 to lane 1. Grain lengths count output frames, so a grain repeats
// every grain period / grain-rate ratio frames whatever the formant rate.
//
// A template over the sample format and the step of the reads (unity,
// constant, per-frame formant factors), reading through the resampling
// kernel's bodies like the other grain kernels. No call allocates or locks.

#include "effects/filters/FilterDesign.h"
#include "voice/ForwardRun.h"
#include "voice/ToneMachineCursor.h"

#include <algorithm>
#include <cmath>
#include <cstdint>

template <typename Format, Step S>
struct ToneMachineKernel {
    using Reads = ForwardRun<Format, S>;

    // Renders while frames > 0; on return frames holds the frames left
    // unrendered (above 0 only once the cursor has finished).
    static void Render(ToneMachineCursor& cursor, const ChannelRunCall<Format>& call, int32_t& frames)
    {
        const int32_t slot = call.pass & 1;
        float* outgoing = cursor.scratch[2 * slot];
        float* nextLane = cursor.scratch[2 * slot + 1];
        if (outgoing == nullptr || nextLane == nullptr)
            return;
        cursor.LatchGrainAnchor();
        const FastExp constants;
        const int32_t total = frames;
        // Grains read no frame past the sample's end.
        const int64_t sampleFrames = std::max(call.segment->frameCount[call.pass], 0);
        // A time position at which a pass rendered nothing: a second empty
        // pass there ends the cursor.
        double idlePosition = std::nan("");
        while (!cursor.finished) {
            const int32_t j = total - frames;
            // Every pass starts at the head of the scratch buffers, which
            // bound its length.
            const int32_t wanted = std::min(frames, SourceCursor::ScratchFloats);
            cursor.speedExponent =
                cursor.baseSpeedExponent + (cursor.speedModulation != nullptr ? cursor.speedModulation[j] : 0.0f);
            cursor.grainRateRatio = FilterDesign::ExpSeries6(constants.ln2 * cursor.grainRateExponent) *
                                    (cursor.pitchFactors != nullptr ? cursor.pitchFactors[j] : 1.0f);
            // Lane 0's frames written, and the pass's length: lane 1's
            // incoming frames.
            int32_t reach0 = 0;
            int32_t n = 0;
            for (int32_t i = 0; i < 2; ++i) {
                float* target = i == 0 ? call.output + j : nextLane;
                GrainLane& lane = cursor.lanes[i];
                int32_t aLeft = std::clamp(SaturatingFrames(lane.aRemaining), 0, wanted);
                const int32_t nA0 = aLeft;
                Reads::Run(call, target, j, lane.aPosition, lane.aFraction, sampleFrames - lane.aPosition, aLeft);
                const int32_t nA = nA0 - aLeft;
                int32_t reach = nA;
                if (lane.bRemaining >= 1.0f) {
                    int32_t bLeft = std::clamp(SaturatingFrames(lane.bRemaining), 0, wanted);
                    const int32_t nB0 = bLeft;
                    Reads::Run(call, outgoing, j, lane.bPosition, lane.bFraction, sampleFrames - lane.bPosition,
                               bLeft);
                    const int32_t nB = nB0 - bLeft;
                    lane.bRemaining -= float(nB);
                    // Frames the incoming grain did not reach fade the
                    // outgoing one out over silence.
                    if (nB > nA)
                        std::fill(target + nA, target + nB, 0.0f);
                    reach = std::max(reach, nB);
                    const float gain = i == 0 && cursor.freshStart ? 0.0f : 1.0f;
                    for (int32_t k = 0; k < nB; ++k) {
                        const float w = GrainFadeWeight(lane.fadePosition);
                        target[k] = w * target[k] + (1.0f - w) * outgoing[k] * gain;
                        lane.fadePosition += lane.fadeStep;
                    }
                }
                lane.aRemaining -= float(nA);
                if (i == 0)
                    reach0 = reach;
                else
                    n = nA;
            }
            // Output frames lane 0 did not reach are silence, not what the
            // buffer held.
            float* output = call.output + j;
            if (reach0 < n)
                std::fill(output + reach0, output + n, 0.0f);
            const float increment = float(cursor.GetRate() * double(cursor.laneMixStep));
            float mix = cursor.laneMix;
            for (int32_t k = 0; k < n; ++k) {
                output[k] = (1.0f - mix) * output[k] + mix * nextLane[k];
                mix = std::min(mix + increment, 1.0f);
            }
            cursor.laneMix = mix;
            cursor.Advance(n);
            frames -= n;
            if (n > 0)
                cursor.grainSounded = true;
            if (frames <= 0)
                return;
            if (n > 0) {
                idlePosition = std::nan("");
                // A pass the buffers cut short goes on with the same grains.
                if (n == wanted && wanted < frames + n)
                    continue;
            } else {
                if (cursor.timePosition == idlePosition) {
                    cursor.finished = true;
                    return;
                }
                idlePosition = cursor.timePosition;
            }
            // Grains that sounded let the next ones fade over them, also
            // when a block ended with them: where blocks end never changes
            // what sounds.
            if (cursor.grainSounded)
                cursor.freshStart = false;
            cursor.grainSounded = false;
            if (!cursor.StartNextGrains())
                cursor.finished = true;
        }
    }
};

// The names of the 16-bit members: without resampling, at a constant
// formant rate, at per-frame formant factors.
inline constexpr auto RenderToneMachineInt16 = &ToneMachineKernel<Int16Samples, Step::Unity>::Render;
inline constexpr auto ResampleToneMachineInt16 = &ToneMachineKernel<Int16Samples, Step::Const>::Render;
inline constexpr auto ResampleToneMachineModInt16 = &ToneMachineKernel<Int16Samples, Step::PerFrame>::Render;
