#pragma once
// The choices that make one body of the resampling kernel out of another,
// and the variant word that selects a body for one channel of one segment.
// Each policy is a template argument of the kernel, so that a body's frame
// loop tests none of them.

#include <cstdint>

// How the read position moves per output frame: one frame, a step fixed for
// the segment, or that step times a factor per frame.
enum class Step { Unity, Const, PerFrame };
// Forward reads run towards higher addresses, backward ones towards lower.
enum class Dir { Fwd, Bwd };
// The value at the read position: the frame under it (unity steps), or the
// 4-point Lagrange interpolation of the frames around it.
enum class Interp { Copy, Cubic };
// No second read is mixed in.
enum class Xfade { None };
// The loop window stays as the segment found it.
enum class LoopMod { None };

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

// Words 0 … 459 (0x1CB, every bit that can be set) have an entry.
constexpr uint32_t VariantTableSize = 460;

// A step differs from 1.0 when it lies farther from it than the float
// nearest 1e-6.
constexpr float UnityTolerance = 9.999999974752427e-07f;

// Steps are held to 0 … MaxStep frames per output frame (NaN as 0): the read
// position never moves backwards, and the fraction of a position stays a
// float in [1, 2) with room to spare.
constexpr float MaxStep = 256.0f;

inline float HoldStep(float step)
{
    if (!(step > 0.0f))
        return 0.0f;
    return step < MaxStep ? step : MaxStep;
}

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
