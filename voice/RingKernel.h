#pragma once
// The reads of a streamed voice's channel through a read slot that views
// either the sample's resident head, a linear buffer with guard frames, or
// the voice's ring, whose frames wrap round at its frame count. Away from a
// ring's ends the run goes to the resampling kernel's own bodies; within the
// margin of either end every frame is computed from wrapped fetches with the
// same reads and the same position arithmetic, so a ring renders exactly
// what the same frames stored in a line render. A per-frame step with sinc
// tables reads a ring frame by frame throughout. No call allocates or locks.

#include "samples/core/ChannelSegment.h"
#include "voice/ForwardRun.h"
#include "voice/ResamplingKernel.h"
#include "voice/SincReads.h"

#include <emmintrin.h>

#include <climits>
#include <cstdint>

// Frame j of a read whose frame 0 is slot frame first of a ring of count
// frames: slot frame first + j taken modulo count.
template <typename Format>
struct RingFrames {
    const uint8_t* frame0;
    int32_t first;
    int32_t count;

    float At(int32_t j) const
    {
        int32_t k = (first + j) % count;
        if (k < 0)
            k += count;
        return Format::Decode(frame0 + int64_t(k) * Format::BytesPerSample);
    }
    __m128 Four(int32_t j) const { return _mm_setr_ps(At(j), At(j + 1), At(j + 2), At(j + 3)); }
};

// One channel's ring read: the run's output, steps and slot, the index
// limit, the sinc source of the read (data frames relative to the read
// position) and the frames within which a ring's ends are computed here.
template <typename Format>
struct RingCall {
    ChannelRunCall<Format> run;
    int32_t limit;
    SincSource sinc;
    float* sincRing;
    int32_t margin;
};

template <typename Format, Step S, Interp I>
struct RingKernel {
    using Reads = ForwardRun<Format, S>;
    using Body = ResamplingKernel<Format, S, Dir::Fwd, I, Xfade::None, LoopMod::None>;
    using Read = FrameRead<Format, Dir::Fwd, I>;
    using Sinc = SincRead<Format, Dir::Fwd>;

    // Renders while frames are left and the index lies below the limit,
    // from the slot's wrapped read offset; the slot's linear-read flag says
    // whether it views a line or a ring.
    static void Render(const RingCall<Format>& call, RunState& run)
    {
        ChannelSegment<Format>& slot = *call.run.segment;
        const int32_t pass = call.run.pass;
        const int32_t count = slot.frameCount[pass];
        const int32_t w = slot.wrappedPosition[pass];
        const bool linear = slot.startFlag[pass] != 0;
        const RingFrames<Format> ring{slot.dataBase[pass] + ChannelSegment<Format>::GuardSamples * Format::BytesPerSample,
                                      w, count};
        constexpr bool everyFrame = S == Step::PerFrame && I == Interp::Sinc;
        const int32_t margin = S == Step::Unity ? 0 : call.margin;
        int32_t k = 0;
        if (!linear)
            Wrapped(call, ring, run, k, [&](int32_t i) { return everyFrame || w + i < margin; });
        if (!everyFrame || linear) {
            const int32_t end = linear ? count : count - margin;
            if (end - (w + run.index) >= 0) {
                slot.position[pass] = w;
                slot.readPointer[pass] =
                    slot.dataBase[pass] + int64_t(w + ChannelSegment<Format>::GuardSamples) * Format::BytesPerSample;
                RunInputs in{};
                in.readPointer = slot.readPointer[pass];
                in.output = call.run.output + k;
                in.pitchFactors = S == Step::PerFrame ? call.run.factors + k : nullptr;
                in.step = SplitStep(_mm_set_ss(call.run.step));
                in.stepFactor = call.run.step;
                in.limit = call.limit <= end - w ? call.limit : end - w + 1;
                in.sinc = call.sinc;
                in.sincRing = call.sincRing;
                const int32_t before = run.framesLeft;
                Body::Render(in, run);
                k += before - run.framesLeft;
                slot.position[pass] = 0;
                slot.readPointer[pass] =
                    slot.dataBase[pass] + ChannelSegment<Format>::GuardSamples * Format::BytesPerSample;
            }
        }
        if (!linear)
            Wrapped(call, ring, run, k, [](int32_t) { return true; });
    }

private:
    // Frames computed from wrapped fetches while keep(index) holds.
    template <typename Keep>
    static void Wrapped(const RingCall<Format>& call, const RingFrames<Format>& ring, RunState& run, int32_t& k,
                        Keep keep)
    {
        typename Reads::ReadPoint r{nullptr, run.index, _mm_set_ss(run.phase)};
        for (; run.framesLeft > 0 && r.index < call.limit && keep(r.index); ++k, --run.framesLeft) {
            const __m128 step = Reads::FrameStep(call.run, k);
            const float phase = _mm_cvtss_f32(r.phase);
            if constexpr (I == Interp::Sinc)
                call.run.output[k] = SseAvailable
                                         ? Sinc::GroupedFrom(ring, call.sinc, r.index, phase, _mm_cvtss_f32(step))
                                         : Sinc::OneFrom(ring, call.sinc, r.index, phase, _mm_cvtss_f32(step));
            else
                call.run.output[k] = Read::From(ring, r.index, phase);
            Reads::Move(r, step);
        }
        run.index = r.index;
        run.phase = _mm_cvtss_f32(r.phase);
    }
};

// The kernel of a run: copies at unity steps, 4-point or sinc reads at
// constant or per-frame steps.
template <typename Format>
using RingBody = void (*)(const RingCall<Format>&, RunState&);

template <typename Format>
RingBody<Format> RingBodyOf(bool resample, bool perFrame, bool sinc)
{
    if (!resample)
        return &RingKernel<Format, Step::Unity, Interp::Copy>::Render;
    if (perFrame)
        return sinc ? &RingKernel<Format, Step::PerFrame, Interp::Sinc>::Render
                    : &RingKernel<Format, Step::PerFrame, Interp::Cubic>::Render;
    return sinc ? &RingKernel<Format, Step::Const, Interp::Sinc>::Render
                : &RingKernel<Format, Step::Const, Interp::Cubic>::Render;
}

// The named members: the copy and the two interpolating reads.
template <typename Format>
inline void RingCopy(const RingCall<Format>& call, RunState& run)
{
    RingKernel<Format, Step::Unity, Interp::Copy>::Render(call, run);
}
template <typename Format>
inline void RingInterpolate(const RingCall<Format>& call, RunState& run, bool sinc)
{
    RingBodyOf<Format>(true, true, sinc)(call, run);
}
template <typename Format>
inline void RingInterpolateConstant(const RingCall<Format>& call, RunState& run, bool sinc)
{
    RingBodyOf<Format>(true, false, sinc)(call, run);
}
