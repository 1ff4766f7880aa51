#include "rtas/HostBlockChunks.h"

#include "engine/core/Engine.h"

namespace {

// The quotient rounded up, for a non-negative dividend and a positive
// divisor, with no sum that could pass INT32_MAX.
int32_t DivideRoundingUp(int32_t dividend, int32_t divisor)
{
    return dividend / divisor + (dividend % divisor != 0 ? 1 : 0);
}

} // namespace

int32_t HostChunkFrames(int32_t frames)
{
    // At most Engine::MaxBlockFrames, as the count is at least the frames
    // over it.
    return DivideRoundingUp(frames, DivideRoundingUp(frames, Engine::MaxBlockFrames));
}
