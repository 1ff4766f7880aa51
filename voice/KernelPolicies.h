#pragma once
// The choices that make one body of the resampling kernel out of another,
// and the variant word that selects a body for one channel of one segment.
// Each policy is a template argument of the kernel, so that a body's frame
// loop tests none of them.

#include <emmintrin.h>

#include <cstdint>

// How the read position moves per output frame: one frame, a step fixed for
// the segment, or that step times a factor per frame.
enum class Step { Unity, Const, PerFrame };
// Forward reads run towards higher addresses, backward ones towards lower.
enum class Dir { Fwd, Bwd };
// The value at the read position: the frame under it (unity steps), the
// 4-point Lagrange interpolation of the frames around it, or the
// band-limited interpolation through the voice's sinc tables.
enum class Interp { Copy, Cubic, Sinc };
// No second read is mixed in, or the loop cross-fade: the read one loop
// length earlier is mixed in with a weight rising from 0 to 1 over the last
// frames before the loop end.
enum class Xfade { None, Mix };
// How the loop window follows the loop modulation: not at all, by its
// start (the length kept), by its end (the start kept), or by both ends.
enum class LoopMod { None, Start, Length, Window };

// Loop modulation moves the window once per this many output frames.
constexpr int32_t LoopModPeriod = 32;

// The bits of the variant word, formed anew for every channel of every
// segment. Bits 4 and 5 are never set.
enum KernelVariant : uint32_t {
    VariantResample = 0x001,
    VariantPitchModulated = 0x002,
    VariantBackward = 0x004,
    VariantCrossfading = 0x008,
    VariantLoopStartModulated = 0x040,
    VariantLoopLengthModulated = 0x080,
    VariantHighQuality = 0x100,
};
// The name of the word the bits make.
using VariantWord = KernelVariant;

// Words 0 … 463 (0x1CF, every bit that can be set) have an entry.
constexpr uint32_t VariantTableSize = 464;

// A step differs from 1.0 when it lies farther from it than the float
// nearest 1e-6.
constexpr float UnityTolerance = 9.999999974752427e-07f;

// Steps are held to 0 … MaxStep frames per output frame (NaN as 0): the read
// position never moves backwards, and its whole frames stay exact.
constexpr float MaxStep = 256.0f;

inline __m128 HoldStep(__m128 step)
{
    // NaN passes min, which answers its second operand when either is NaN,
    // and max then answers its second, 0.
    return _mm_max_ss(_mm_min_ss(_mm_set_ss(MaxStep), step), _mm_setzero_ps());
}

inline float HoldStep(float step) { return _mm_cvtss_f32(HoldStep(_mm_set_ss(step))); }

// HoldStep on four steps at once, lane by lane the same choices.
inline __m128 HoldFourSteps(__m128 steps)
{
    return _mm_max_ps(_mm_min_ps(_mm_set1_ps(MaxStep), steps), _mm_setzero_ps());
}

// The step a voice plays at for its rate: held, and 1.0 for a rate that is
// not a number, which lies no step away from 1 (its frames are copied).
inline float StepOfRate(float rate) { return rate == rate ? HoldStep(rate) : 1.0f; }

// A held step split into its whole frames and its fraction (exactly).
struct StepParts {
    int32_t whole;
    __m128 fraction;
};

inline StepParts SplitStep(__m128 step)
{
    int32_t whole = _mm_cvttss_si32(step);
    return {whole, _mm_sub_ss(step, _mm_cvtsi32_ss(step, whole))};
}

// SplitStep on four held steps at once, lane by lane the same values: lane
// j's whole frames and, in the low lane of fraction[j], its fraction (the
// other lanes are not read).
struct FourStepParts {
    int32_t whole[4];
    __m128 fraction[4];
};

inline FourStepParts SplitFourSteps(__m128 steps)
{
    const __m128i whole = _mm_cvttps_epi32(steps);
    const __m128 fraction = _mm_sub_ps(steps, _mm_cvtepi32_ps(whole));
    return {{_mm_cvtsi128_si32(whole), _mm_cvtsi128_si32(_mm_shuffle_epi32(whole, 0x55)),
             _mm_cvtsi128_si32(_mm_shuffle_epi32(whole, 0xAA)), _mm_cvtsi128_si32(_mm_shuffle_epi32(whole, 0xFF))},
            {fraction, _mm_shuffle_ps(fraction, fraction, 0x55), _mm_movehl_ps(fraction, fraction),
             _mm_shuffle_ps(fraction, fraction, 0xFF)}};
}

// Moves a read position kept as an index and a phase in [1, 2) on by a
// step: the step's whole frames go to the index, its fraction to the phase,
// which carries a frame into the index when it reaches 2. The fraction is
// rounded only where it is kept, in [1, 2), whatever the size of the step.
// The phase stays in the low lane of a register while a body runs, and the
// next phase waits on one add and one subtract only: the carry is chosen,
// not computed.
inline void AdvancePosition(int32_t& index, __m128& phase, const StepParts& step)
{
    __m128 next = _mm_add_ss(phase, step.fraction);
    __m128 carried = _mm_sub_ss(next, _mm_set_ss(1.0f));
    // The comparison of all lanes (only the low one is read): the one-lane
    // form would merge its result back into next, one more step between a
    // phase and the next.
    __m128 carry = _mm_cmpge_ps(next, _mm_set1_ps(2.0f));
    phase = _mm_or_ps(_mm_and_ps(carry, carried), _mm_andnot_ps(carry, next));
    index += step.whole + (_mm_movemask_ps(carry) & 1);
}

// AdvancePosition in whole units of 2^-23 for a constant step whose fraction
// is a whole number of them (every step of 1 or more, and steps below 1 on
// that grid): the phase kept as the count p in [2^23, 2^24). A sum below 2 is
// exact; from 2 on floats lie 2 units apart, so an odd sum rounds to the
// neighbour that is a multiple of 4 (ties to even), and the carry takes 1
// (2^23 units) off. The same positions and floats as AdvancePosition, with
// integer operations only between one frame and the next.
struct PhaseGrid {
    static constexpr float Unit = 1.0f / 8388608.0f;
    static constexpr int32_t One = 1 << 23;

    // The fraction's units, or false when it is not on the grid.
    static bool Fits(const StepParts& step, int32_t& units)
    {
        float scaled = _mm_cvtss_f32(step.fraction) * 8388608.0f;
        if (!(scaled >= 0.0f && scaled < 8388608.0f))
            return false;
        units = int32_t(scaled);
        return float(units) == scaled;
    }
    // A phase in [1, 2) as its units, or false outside that range.
    static bool From(float phase, int32_t& p)
    {
        if (!(phase >= 1.0f && phase < 2.0f))
            return false;
        p = int32_t(phase * 8388608.0f);
        return true;
    }
    static float Phase(int32_t p) { return float(p) * Unit; }
    static void Advance(int32_t& index, int32_t& p, int32_t whole, int32_t units)
    {
        // t < 2^25: its bit 24 is the carry. No branch: carries follow the
        // fraction's pattern, which a predictor need not guess.
        int32_t t = p + units;
        int32_t carry = t >> 24;
        int32_t rounding = ((t & 2) - 1) & -(t & 1);
        p = t + ((rounding - One) & -carry);
        index += whole + carry;
    }
};

// The constant steps whose positions need no rounding at all: counted in
// units of 2^-24, a phase on the 2^-22 grid (r a multiple of 4 in
// [0, 2^24)) moved by a fraction of f units lands on the 2^-22 grid again
// when f is a multiple of 4 (an exact sum), and when f is odd (a step below
// 1 on the 2^-24 grid) the sum rounds to the neighbour that is a multiple of
// 4, r + (f + 1 with its low two bits cleared), in [1, 2) as a tie to the
// even float and in [2, 3) as the nearest. Either way each step adds the
// same count: the positions lie on a line, and four of them are found at
// once.
struct PhaseLine {
    static constexpr int32_t Mask = (1 << 24) - 1;

    // The phase's and the step's counts, or false off the line.
    static bool Fits(const StepParts& step, float phase, int32_t& units, int32_t& r)
    {
        float scaled = _mm_cvtss_f32(step.fraction) * 16777216.0f;
        if (!(scaled >= 0.0f && scaled < 16777216.0f) || !(phase >= 1.0f && phase < 2.0f))
            return false;
        int32_t f = int32_t(scaled);
        r = int32_t((phase - 1.0f) * 16777216.0f);
        if (float(f) != scaled || (f & 3) == 2 || (r & 3) != 0)
            return false;
        units = (f + 1) & ~3;
        return true;
    }
    static float Phase(int32_t r) { return float(r | (1 << 24)) * (1.0f / 16777216.0f); }
    // The phases of four counts, each taken below 2^24.
    static __m128 Phases(__m128i r)
    {
        __m128i kept = _mm_or_si128(_mm_and_si128(r, _mm_set1_epi32(Mask)), _mm_set1_epi32(1 << 24));
        return _mm_mul_ps(_mm_cvtepi32_ps(kept), _mm_set1_ps(1.0f / 16777216.0f));
    }
    static void Advance(int32_t& index, int32_t& r, int32_t whole, int32_t units)
    {
        r += units;
        index += whole + (r >> 24);
        r &= Mask;
    }
};

// The state a body hands on from frame to frame and back to the kernel: the
// frames of the block still to render, the read index (1 at the segment's
// start: the frame under the read pointer) and the fraction of the read
// position as 1 + fraction in [1, 2). Index and phase stay apart, so that
// the fraction keeps full precision however far a segment runs.
struct RunState {
    int32_t framesLeft;
    int32_t index;
    float phase;
};
