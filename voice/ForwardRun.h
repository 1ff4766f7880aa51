#pragma once
// Forward reads of one channel segment from a read point kept as a whole
// frame and a fraction, for the kernels of the modes that play through a
// source object: the point's read slot set-up, the step of an output frame,
// and unit-gain runs through the resampling kernel's bodies. Unity steps
// copy frames; constant and per-frame steps interpolate them with the
// 4-point reads. Frame by frame and run reads share one position
// arithmetic, so where a run is cut never changes what it renders.

#include "samples/core/ChannelSegment.h"
#include "voice/KernelPolicies.h"
#include "voice/ResamplingKernel.h"
#include "voice/SegmentReads.h"

#include <emmintrin.h>

#include <algorithm>
#include <cstddef>
#include <cstdint>

// One channel's reads and output for one kernel call.
template <typename Format>
struct ChannelRunCall {
    int32_t pass;
    ChannelSegment<Format>* segment;
    // Frame 0 of the call's output; one step factor per output frame from
    // the same frame (per-frame steps only).
    float* output;
    const float* factors;
    // The step (constant steps) or the factors' scale (per-frame steps).
    float step;
};

template <typename Format, Step S>
struct ForwardRun {
    static constexpr Interp I = S == Step::Unity ? Interp::Copy : Interp::Cubic;
    using Read = FrameRead<Format, Dir::Fwd, I>;
    using Plain = ResamplingKernel<Format, S, Dir::Fwd, I, Xfade::None, LoopMod::None>;

    // A read in progress: index 1 is the frame at the read point.
    struct ReadPoint {
        const uint8_t* pointer;
        int32_t index;
        __m128 phase;

        float Value() const { return Read::One(pointer, index, _mm_cvtss_f32(phase)); }
    };

    // Points the call's read slot at frame p. The 4-point read at the
    // point reaches one frame before it, so points below −15 are read as
    // −15: no read leaves the guard samples. Every caller limits its reads
    // to the view's frames, so a point past them, which reads nothing, is
    // pointed at the view's end.
    static ReadPoint Begin(const ChannelRunCall<Format>& call, int32_t p, float fraction)
    {
        ChannelSegment<Format>& segment = *call.segment;
        const int32_t first = 1 - ChannelSegment<Format>::GuardSamples;
        const int32_t offset = std::clamp(p, first, std::max(segment.frameCount[call.pass], first));
        segment.position[call.pass] = offset;
        segment.readPointer[call.pass] =
            segment.dataBase[call.pass] +
            std::ptrdiff_t(offset + ChannelSegment<Format>::GuardSamples) * Format::BytesPerSample;
        return {segment.readPointer[call.pass], 1, _mm_set_ss(1.0f + fraction)};
    }

    // The read point the read has reached.
    static void End(const ReadPoint& r, int32_t& p, float& fraction)
    {
        p += r.index - 1;
        fraction = _mm_cvtss_f32(r.phase) - 1.0f;
    }

    // The held step after output frame j.
    static __m128 FrameStep(const ChannelRunCall<Format>& call, int32_t j)
    {
        if constexpr (S == Step::PerFrame)
            return HoldStep(_mm_mul_ss(_mm_set_ss(call.step), _mm_load_ss(call.factors + j)));
        else if constexpr (S == Step::Const)
            return HoldStep(_mm_set_ss(call.step));
        else
            return _mm_set_ss(1.0f);
    }

    static void Move(ReadPoint& r, __m128 step)
    {
        if constexpr (S == Step::Unity)
            ++r.index;
        else
            AdvancePosition(r.index, r.phase, SplitStep(step));
    }

    // Unit-gain frames into output[0 …] while n > 0 and the read's whole
    // frame lies below p + m, stepping by the factors of output frames
    // j …; the read point moves on.
    static void Run(const ChannelRunCall<Format>& call, float* output, int32_t j, int32_t& p, float& fraction,
                    int64_t m, int32_t& n)
    {
        if (n <= 0)
            return;
        ReadPoint r = Begin(call, p, fraction);
        RunInputs in{};
        in.readPointer = r.pointer;
        in.output = output;
        in.pitchFactors = S == Step::PerFrame ? call.factors + j : nullptr;
        in.step = SplitStep(FrameStep(call, j));
        in.stepFactor = call.step;
        in.limit = int32_t(std::clamp<int64_t>(m, 0, INT32_MAX - 1) + 1);
        RunState run{n, r.index, _mm_cvtss_f32(r.phase)};
        Plain::Render(in, run);
        r.index = run.index;
        r.phase = _mm_set_ss(run.phase);
        n = run.framesLeft;
        End(r, p, fraction);
    }
};
