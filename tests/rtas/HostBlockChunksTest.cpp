#include "engine/core/Engine.h"
#include "rtas/HostBlockChunks.h"

#include <gtest/gtest.h>

#include <climits>
#include <cstdint>

// The chunk the engine renders a host block in, up to the longest block a
// 32-bit count holds, which no test can render (its buffers alone would
// take gigabytes): within 1,023 frames of 2^31 the rounding must not pass
// INT32_MAX.
TEST(HostBlockChunks, EveryChunkButTheLastTakesTheBlocksShareOfTheFewestChunks)
{
    static_assert(Engine::MaxBlockFrames == 1024);
    struct Case {
        int32_t frames;
        int32_t chunk;
    };
    const Case cases[] = {
        {1, 1},
        {1023, 1023},
        {1024, 1024},
        {1025, 513},
        {2049, 683},
        {3000, 1000},
        // 2^21 chunks, the last of 1023 frames and of one.
        {INT32_MAX, 1024},
        {INT32_MAX - 1022, 1024},
        // 2^21 - 1 whole chunks, then one frame fewer.
        {INT32_MAX - 1023, 1024},
        {INT32_MAX - 1024, 1024},
        // 2^20 + 1 chunks.
        {(1 << 30) + 1, 1024},
    };
    for (const Case& c : cases) {
        const int32_t chunk = HostChunkFrames(c.frames);
        EXPECT_EQ(c.chunk, chunk) << c.frames;
        // The chunks of that size, with what is left in the last, are the
        // fewest the block can take.
        const int64_t count = (int64_t(c.frames) + chunk - 1) / chunk;
        EXPECT_EQ((int64_t(c.frames) + Engine::MaxBlockFrames - 1) / Engine::MaxBlockFrames, count) << c.frames;
    }
}
