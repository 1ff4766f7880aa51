#pragma once
// The resampling kernel of the sampler playback path: renders one block of
// one voice whose sample is held in memory, for every channel of the
// sample, into one float buffer per channel, at the voice's step, through
// its loops, up to the end of its playable range. It writes the raw sample
// values; gain and mixing are the root renderer's.
//
// One template serves the three stored formats. The block runs in segments
// that end at the loop end, the end of the playable range or the end of the
// block; for every channel of a segment a variant word picks, from a table
// built at compile time, the body that renders the channel's frames of the
// segment: one instance of ResamplingKernel per combination of policies.
// Between segments the frame moves the voice and crosses the boundary: it
// wraps or turns the loop, counts its passes and moves on to the next loop,
// or finishes the voice and silences the rest of the block.
//
// Every body keeps its position as an index and a phase in [1, 2) and hands
// the fraction back exactly, so the frames rendered never depend on how a
// stretch of playback is cut into blocks. With SseAvailable the bodies
// render four frames at a time; the lanes step one after another exactly as
// the frame loop does and the arithmetic is the same, so both paths give the
// same floats. No call allocates or locks.

#include "dsp/src/SimdFlag.h"
#include "samples/core/ChannelSegment.h"
#include "voice/KernelPolicies.h"
#include "voice/SegmentReads.h"
#include "voice/SincReads.h"

#include <emmintrin.h>

#include <algorithm>
#include <array>
#include <cstdint>
#include <utility>

class EngineBase;
struct Voice;

// What a body reads and where it writes, for one channel of one segment.
struct RunInputs {
    // Frame 1 of the segment: the frame at the voice's position.
    const uint8_t* readPointer;
    float* output;
    // Per output frame of the segment (per-frame steps only).
    const float* pitchFactors;
    // The segment's step, held, for constant steps; the factor of the
    // per-frame factors for per-frame steps.
    StepParts step;
    float stepFactor;
    // The first index not rendered: the segment's boundary.
    int32_t limit;
    // Cross-fading bodies: the partner read lies partnerDistance frames
    // before the read, and the weight of index i and phase is
    // (i + fadeBase + phase − 1) / fadeLength held to 0 … 1: the exact
    // position's distance from where the fade began over the frames from
    // there to the loop end, so that the weights never depend on where
    // blocks or segments begin.
    int32_t partnerDistance;
    int32_t fadeBase;
    float fadeLength;
    // Sinc bodies: the voice's tables and the data frames of the read, and
    // the scratch of the ring form (null: the point reads serve instead).
    SincSource sinc = {};
    float* sincRing = nullptr;
};

// The weight of the partner read at an index and phase.
inline float FadeWeight(const RunInputs& in, int32_t index, float phase)
{
    float x = float(index + in.fadeBase) + (phase - 1.0f);
    return _mm_cvtss_f32(
        _mm_min_ss(_mm_max_ss(_mm_set_ss(x / in.fadeLength), _mm_setzero_ps()), _mm_set_ss(1.0f)));
}

inline __m128 FadeWeight(const RunInputs& in, __m128i index, __m128 phase)
{
    __m128i i = _mm_add_epi32(index, _mm_set1_epi32(in.fadeBase));
    __m128 x = _mm_add_ps(_mm_cvtepi32_ps(i), _mm_sub_ps(phase, _mm_set1_ps(1.0f)));
    return _mm_min_ps(_mm_max_ps(_mm_div_ps(x, _mm_set1_ps(in.fadeLength)), _mm_setzero_ps()), _mm_set1_ps(1.0f));
}

inline __m128 FadeWeight(const RunInputs& in, const int32_t* index, __m128 phase)
{
    return FadeWeight(in, _mm_loadu_si128(reinterpret_cast<const __m128i*>(index)), phase);
}

// The read a moved weight w of the way to its partner: constants stay put.
inline float FadeMix(float a, float b, float w) { return a + w * (b - a); }
inline __m128 FadeMix(__m128 a, __m128 b, __m128 w) { return _mm_add_ps(a, _mm_mul_ps(w, _mm_sub_ps(b, a))); }

template <typename Format, Step S, Dir D, Interp I, Xfade X, LoopMod L>
struct ResamplingKernel {
    static_assert((S == Step::Unity) == (I == Interp::Copy), "unity steps copy, other steps interpolate");

    // Renders output frames while frames are left and the index lies below
    // the limit: the read at the index and phase, then the step.
    static void Render(const RunInputs& in, RunState& run)
    {
        if constexpr (I == Interp::Sinc)
            RenderSinc(in, run);
        else
            RenderPolynomial(in, run);
    }

private:
    using Read = FrameRead<Format, D, I>;
    using Sinc = SincRead<Format, D>;

    // The read position of a run of frames: its phase, and the step after
    // output frame k; Lanes gives the indices and phases of the next four
    // output frames from index i and moves position and i past them.
    // Positions on the phase grid move in integer units, and those on the
    // even grid (PhaseLine) by one addition per frame or per four; all give
    // the same floats.
    template <typename Position>
    static __m128 LanesOneByOne(Position& position, const RunInputs& in, int32_t k, int32_t& i, int32_t* index)
    {
        float phase[4];
        for (int32_t lane = 0; lane < 4; ++lane) {
            index[lane] = i;
            phase[lane] = position.Phase();
            position.Move(in, k + lane, i);
        }
        return _mm_setr_ps(phase[0], phase[1], phase[2], phase[3]);
    }
    struct StepPosition {
        __m128 phase;
        float Phase() const { return _mm_cvtss_f32(phase); }
        void Move(const RunInputs& in, int32_t k, int32_t& index) { Advance(in, k, index, phase); }
        __m128 Lanes(const RunInputs& in, int32_t k, int32_t& i, int32_t* index)
        {
            if constexpr (S == Step::PerFrame) {
                // The four frames' steps do not depend on the position: they
                // are made at once, with Advance's operations lane by lane,
                // and only the phase's carries go from lane to lane.
                const FourStepParts steps = SplitFourSteps(
                    HoldFourSteps(_mm_mul_ps(_mm_set1_ps(in.stepFactor), _mm_loadu_ps(in.pitchFactors + k))));
                float lanePhase[4];
                for (int32_t lane = 0; lane < 4; ++lane) {
                    index[lane] = i;
                    lanePhase[lane] = Phase();
                    AdvancePosition(i, phase, {steps.whole[lane], steps.fraction[lane]});
                }
                return _mm_setr_ps(lanePhase[0], lanePhase[1], lanePhase[2], lanePhase[3]);
            } else {
                return LanesOneByOne(*this, in, k, i, index);
            }
        }
    };
    struct GridPosition {
        int32_t p;
        int32_t whole;
        int32_t units;
        float Phase() const { return PhaseGrid::Phase(p); }
        void Move(const RunInputs&, int32_t, int32_t& index) { PhaseGrid::Advance(index, p, whole, units); }
        __m128 Lanes(const RunInputs& in, int32_t k, int32_t& i, int32_t* index)
        {
            return LanesOneByOne(*this, in, k, i, index);
        }
    };
    struct LinePosition {
        int32_t r;
        int32_t whole;
        int32_t units;
        float Phase() const { return PhaseLine::Phase(r); }
        void Move(const RunInputs&, int32_t, int32_t& index) { PhaseLine::Advance(index, r, whole, units); }
        __m128 Lanes(const RunInputs&, int32_t, int32_t& i, int32_t* index)
        {
            // Lane j lies j steps on: r + j × units, whose bits from 24 up
            // count the frames its fraction has carried.
            const int32_t r1 = r + units, r2 = r1 + units, r3 = r2 + units, r4 = r3 + units;
            index[0] = i;
            index[1] = i + whole + (r1 >> 24);
            index[2] = i + 2 * whole + (r2 >> 24);
            index[3] = i + 3 * whole + (r3 >> 24);
            i += 4 * whole + (r4 >> 24);
            const __m128 phase = PhaseLine::Phases(_mm_setr_epi32(r, r1, r2, r3));
            r = r4 & PhaseLine::Mask;
            return phase;
        }
    };

    static void RenderPolynomial(const RunInputs& in, RunState& run)
    {
        if constexpr (S == Step::Const) {
            int32_t units = 0;
            int32_t p = 0;
            if (PhaseLine::Fits(in.step, run.phase, units, p)) {
                RenderFrames(in, run, LinePosition{p, in.step.whole, units});
                return;
            }
            if (PhaseGrid::Fits(in.step, units) && PhaseGrid::From(run.phase, p)) {
                RenderFrames(in, run, GridPosition{p, in.step.whole, units});
                return;
            }
        }
        RenderFrames(in, run, StepPosition{_mm_set_ss(run.phase)});
    }

    // Output frames while frames are left and the index lies below the
    // limit: with SseAvailable in groups of four while four are left and all
    // four lie below the limit, then one by one.
    // The inputs and the state are copied in, so that the compiler may keep
    // them in registers across the stores to the output.
    template <typename Position>
    [[gnu::noinline]] static void RenderFrames(const RunInputs& inputs, RunState& state, Position position)
    {
        // The loop keeps what it reads and counts in locals: the output's
        // stores could otherwise be taken to change them.
        const RunInputs local = inputs;
        int32_t framesLeft = state.framesLeft;
        int32_t index = state.index;
        int32_t k = 0;
        while (SseAvailable && framesLeft >= 4) {
            int32_t lanes[4];
            int32_t i = index;
            Position p = position;
            const __m128 lanePhase = p.Lanes(local, k, i, lanes);
            // Indices never fall, so the last lane is the one to test.
            if (lanes[3] >= local.limit)
                break;
            _mm_storeu_ps(local.output + k, Four(local, lanes, lanePhase));
            index = i;
            position = p;
            k += 4;
            framesLeft -= 4;
        }
        if constexpr (S == Step::Unity && X == Xfade::Mix) {
            const int32_t n = UnityFades(local, index, framesLeft, k);
            index += n;
            framesLeft -= n;
        }
        for (; framesLeft > 0 && index < local.limit; ++k, --framesLeft) {
            local.output[k] = One(local, index, position.Phase());
            position.Move(local, k, index);
        }
        state.framesLeft = framesLeft;
        state.index = index;
        state.phase = position.Phase();
    }

    // Sinc bodies render frame by frame. Cross-fades mix two point reads;
    // forward runs take the grouped form with SseAvailable, and at constant
    // steps the ring form otherwise; the rest take the point read. Every
    // frame's filter follows its own step.
    static void RenderSinc(const RunInputs& in, RunState& run)
    {
        const uint8_t* p = in.readPointer;
        if constexpr (X == Xfade::Mix) {
            SincFrames(in, run, [&](int32_t index, float phase, float r) {
                float a = Sinc::One(p, in.sinc, index, phase, r);
                float b = Sinc::One(p, in.sinc, index - in.partnerDistance, phase, r);
                return FadeMix(a, b, FadeWeight(in, index, phase));
            });
            return;
        } else {
            if constexpr (D == Dir::Fwd) {
                if (SseAvailable) {
                    SincFrames(in, run, [&](int32_t index, float phase, float r) {
                        return Sinc::Grouped(p, in.sinc, index, phase, r);
                    });
                    return;
                }
                if constexpr (S == Step::Const) {
                    if (in.sincRing != nullptr) {
                        RingFrames(in, run);
                        return;
                    }
                }
            }
            SincFrames(in, run,
                       [&](int32_t index, float phase, float r) { return Sinc::One(p, in.sinc, index, phase, r); });
        }
    }

    // Output frames while frames are left and the index lies below the
    // limit: value(index, phase, the frame's step), then the step.
    template <typename Value>
    static void SincFrames(const RunInputs& in, RunState& run, Value value)
    {
        __m128 phase = _mm_set_ss(run.phase);
        for (int32_t k = 0; run.framesLeft > 0 && run.index < in.limit; ++k, --run.framesLeft) {
            if constexpr (S == Step::Const) {
                in.output[k] = value(run.index, _mm_cvtss_f32(phase), in.stepFactor);
                AdvancePosition(run.index, phase, in.step);
            } else {
                __m128 step = HoldStep(_mm_mul_ss(_mm_set_ss(in.stepFactor), _mm_load_ss(in.pitchFactors + k)));
                in.output[k] = value(run.index, _mm_cvtss_f32(phase), _mm_cvtss_f32(step));
                AdvancePosition(run.index, phase, SplitStep(step));
            }
        }
        run.phase = _mm_cvtss_f32(phase);
    }

    // The ring form's output frames: two at a time while two are left and
    // the second lies below the limit, then one by one.
    static void RingFrames(const RunInputs& in, RunState& run)
    {
        __m128 phase = _mm_set_ss(run.phase);
        // A phase depends on the phase before it alone: if one comes back
        // to the first within KeptPhases steps, the run's phases are those.
        bool repeat = false;
        __m128 later = phase;
        int32_t whole = 0;
        for (int32_t n = 0; n < Sinc::Ring::KeptPhases && !repeat; ++n) {
            AdvancePosition(whole, later, in.step);
            repeat = _mm_cvtss_f32(later) == run.phase;
        }
        typename Sinc::Ring ring(in.sincRing, SincFilterFor(in.sinc, in.stepFactor), repeat, in.limit);
        const uint8_t* p = in.readPointer;
        int32_t index = run.index;
        int32_t framesLeft = run.framesLeft;
        int32_t k = 0;
        while (framesLeft >= 2) {
            int32_t index2 = index;
            __m128 phase2 = phase;
            AdvancePosition(index2, phase2, in.step);
            if (index2 >= in.limit)
                break;
            ring.Two(p, in.sinc, index, _mm_cvtss_f32(phase), index2, _mm_cvtss_f32(phase2), in.output + k);
            index = index2;
            phase = phase2;
            AdvancePosition(index, phase, in.step);
            k += 2;
            framesLeft -= 2;
        }
        for (; framesLeft > 0 && index < in.limit; ++k, --framesLeft) {
            in.output[k] = ring.One(p, in.sinc, index, _mm_cvtss_f32(phase));
            AdvancePosition(index, phase, in.step);
        }
        run.framesLeft = framesLeft;
        run.index = index;
        run.phase = _mm_cvtss_f32(phase);
    }

    static float One(const RunInputs& in, int32_t index, float phase)
    {
        float v = Read::One(in.readPointer, index, phase);
        if constexpr (X == Xfade::Mix)
            v = FadeMix(v, Read::One(in.readPointer, index - in.partnerDistance, phase), Weight(in, index, phase));
        return v;
    }

    // The frames of a cross-fade at unity steps one by one, from output
    // frame k and index on while frames are left and the index lies below
    // the limit; returns their count. The same floats as One: the weight's
    // position is the index itself (phase 1), held by comparisons as the
    // vector minimum and maximum hold it, with no trip through a vector.
    static int32_t UnityFades(const RunInputs& in, int32_t index, int32_t framesLeft, int32_t k)
    {
        const int32_t n = std::max(std::min(framesLeft, in.limit - index), 0);
        const uint8_t* p = in.readPointer;
        float* out = in.output + k;
        for (int32_t j = 0; j < n; ++j) {
            const int32_t i = index + j;
            const float a = Read::One(p, i, 1.0f);
            const float b = Read::One(p, i - in.partnerDistance, 1.0f);
            float w = float(i + in.fadeBase) / in.fadeLength;
            w = w > 0.0f ? w : 0.0f;
            w = w < 1.0f ? w : 1.0f;
            out[j] = FadeMix(a, b, w);
        }
        return n;
    }

    // The fade weights. Unity steps keep the phase at 1 and the lanes'
    // indices one after another, which the compiler cannot see through the
    // lane arrays: given as constants, the weights take fewer operations.
    static float Weight(const RunInputs& in, int32_t index, float phase)
    {
        return FadeWeight(in, index, I == Interp::Copy ? 1.0f : phase);
    }

    [[gnu::always_inline]] static __m128 Weight(const RunInputs& in, const int32_t* index, __m128 phase)
    {
        if constexpr (I == Interp::Copy)
            return FadeWeight(in, _mm_add_epi32(_mm_set1_epi32(index[0]), _mm_setr_epi32(0, 1, 2, 3)),
                              _mm_set1_ps(1.0f));
        else
            return FadeWeight(in, index, phase);
    }

    // Inlined into every loop that reads four frames, however many loops
    // a body has.
    [[gnu::always_inline]] static __m128 Four(const RunInputs& in, const int32_t* index, __m128 phase)
    {
        __m128 v = Read::Four(in.readPointer, index, phase);
        if constexpr (X == Xfade::Mix) {
            const int32_t partner[4] = {index[0] - in.partnerDistance, index[1] - in.partnerDistance,
                                        index[2] - in.partnerDistance, index[3] - in.partnerDistance};
            v = FadeMix(v, Read::Four(in.readPointer, partner, phase), Weight(in, index, phase));
        }
        return v;
    }

    // The step after output frame k of the segment.
    static void Advance(const RunInputs& in, int32_t k, int32_t& index, __m128& phase)
    {
        if constexpr (S == Step::Unity) {
            (void)in;
            (void)k;
            (void)phase;
            ++index;
        } else if constexpr (S == Step::Const) {
            (void)k;
            AdvancePosition(index, phase, in.step);
        } else {
            __m128 step = _mm_mul_ss(_mm_set_ss(in.stepFactor), _mm_load_ss(in.pitchFactors + k));
            AdvancePosition(index, phase, SplitStep(HoldStep(step)));
        }
    }
};

using KernelBody = void (*)(const RunInputs&, RunState&);

// The body of a variant word, or none: such a word renders nothing for the
// channel. A unity step needs no interpolation, so the high-quality bit
// does not change its body; with a stepped word it makes every read a sinc
// read. The loop modulation bits do not change it
// either: a segment renders up to the boundary it began with, and the frame
// moves the window by the segment's refreshes once its channels are
// rendered (the window is the voice's, so every channel would place it
// alike), which is where the window next matters.
template <typename Format, uint32_t Word>
constexpr KernelBody BodyOf()
{
    constexpr uint32_t stepBits = Word & (VariantResample | VariantPitchModulated);
    constexpr bool interpolated = stepBits != 0;
    if constexpr ((Word & 0x30) != 0 || stepBits == VariantPitchModulated) {
        return nullptr;
    } else {
        constexpr Step step = !interpolated ? Step::Unity : stepBits == VariantResample ? Step::Const : Step::PerFrame;
        constexpr Dir dir = (Word & VariantBackward) != 0 ? Dir::Bwd : Dir::Fwd;
        constexpr Interp interp = !interpolated                         ? Interp::Copy
                                  : (Word & VariantHighQuality) != 0 ? Interp::Sinc
                                                                     : Interp::Cubic;
        constexpr Xfade xfade = (Word & VariantCrossfading) != 0 ? Xfade::Mix : Xfade::None;
        return &ResamplingKernel<Format, step, dir, interp, xfade, LoopMod::None>::Render;
    }
}

template <typename Format, std::size_t... Words>
constexpr std::array<KernelBody, sizeof...(Words)> MakeVariantTable(std::index_sequence<Words...>)
{
    return {BodyOf<Format, uint32_t(Words)>()...};
}

template <typename Format>
inline constexpr std::array<KernelBody, VariantTableSize> VariantTable =
    MakeVariantTable<Format>(std::make_index_sequence<VariantTableSize>{});

// The 16-bit 4-point runs by the names the 16-bit family knows them by:
// forward at per-frame steps, backward at a constant step.
inline constexpr auto CubicRunInt16ForwardModulated =
    &ResamplingKernel<Int16Samples, Step::PerFrame, Dir::Fwd, Interp::Cubic, Xfade::None, LoopMod::None>::Render;
inline constexpr auto CubicRunInt16BackwardFixed =
    &ResamplingKernel<Int16Samples, Step::Const, Dir::Bwd, Interp::Cubic, Xfade::None, LoopMod::None>::Render;

// One call of the kernel.
template <typename Format>
struct ResampleCall {
    // The render pass: which read slot of every segment the call uses.
    int32_t pass;
    Voice* voice;
    // The segments of the voice's sample in its format, one per channel.
    ChannelSegment<Format>* segments;
    // Per channel, where frame 0 of the block goes.
    float* const* outputs;
    // One step factor per output frame of the block, read when
    // pitchModulated is set; null there for factors that are all exactly 1,
    // which the bodies of a constant step render as the per-frame bodies
    // would, frame for frame.
    const float* pitchFactors;
    // Frames to render: the block less the voice's start delay.
    int32_t frames;
    // The step is modulated: the read position is interpolated even where
    // the step lies within UnityTolerance of 1.
    bool pitchModulated;
    // The root renderer's factor of the voice's step for the block.
    float pitchFactor;
    // Loop modulation: one entry per LoopModPeriod output frames of the
    // block (frames / LoopModPeriod rounded up), a signed fraction of the
    // sample length that moves the loop start, or the loop end; null where
    // that end is not modulated.
    const float* loopStartEntries = nullptr;
    const float* loopLengthEntries = nullptr;
    // The ring form's scratch for voices with sinc tables: SincRingSize
    // floats (null: the point reads serve instead).
    float* sincRing = nullptr;
};

// Renders frames 0 … frames − 1 of every channel's output, rendered or
// silent, and moves the voice on; the voice becomes finished when it
// reaches the end of its playable range with no loop in force.
template <typename Format>
void ResampleVoice(const ResampleCall<Format>& call);

extern template void ResampleVoice<Int16Samples>(const ResampleCall<Int16Samples>&);
extern template void ResampleVoice<Int24Samples>(const ResampleCall<Int24Samples>&);
extern template void ResampleVoice<FloatSamples>(const ResampleCall<FloatSamples>&);

// The names the format families go by.
inline constexpr auto RenderResampledInt16 = &ResampleVoice<Int16Samples>;
inline constexpr auto ResampleVoiceInt24 = &ResampleVoice<Int24Samples>;
inline constexpr auto RenderResampledFloat = &ResampleVoice<FloatSamples>;

// The kernel on the engine's buffers of a render pass: the pass's channel
// buffers as outputs, its control buffer 0 as the step factors and buffers
// 1 and 2 as the loop start and loop length entries, its two large
// buffers as the sinc scratch, the
// segments of the buffer set of the sample's format. A voice whose sample
// holds no data for its channels renders nothing.
void RenderResampledVoice(EngineBase& engine, int32_t pass, Voice& voice, int32_t frames, bool pitchModulated,
                          float pitchFactor, bool loopStartModulated = false, bool loopLengthModulated = false);

// The name of the 24-bit family's kernel as the engine's render entry knows
// it.
inline constexpr auto ResamplingKernelInt24 = &ResampleVoice<Int24Samples>;
