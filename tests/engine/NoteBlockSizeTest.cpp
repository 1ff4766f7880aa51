// The same MIDI rendered in blocks of any size sounds the same: bit for bit
// at unity pitch with the generic kernels, and within 1e-4 with resampled
// voices and the vector paths.
#include "dsp/src/SimdFlag.h"
#include "tests/engine/NoteMusic.h"

#include <cmath>
#include <random>

namespace {

std::vector<int32_t> RandomBlocks(uint32_t seed)
{
    std::mt19937 random(seed);
    std::vector<int32_t> blocks;
    for (int32_t i = 0; i < 200; ++i)
        blocks.push_back(int32_t(random() % 1024) + 1);
    return blocks;
}

TEST(NoteBlockSize, EveryBlockingRendersTheSame)
{
    const std::vector<std::vector<int32_t>> blockings = {{64}, {1}, RandomBlocks(7), RandomBlocks(11)};
    for (bool unity : {true, false}) {
        bool saved = SseAvailable;
        SseAvailable = !unity;
        StereoOut reference = PlayMusic(unity, {1024}, false);
        for (const auto& blocks : blockings) {
            StereoOut out = PlayMusic(unity, blocks, false);
            SCOPED_TRACE(testing::Message() << (unity ? "unity pitch" : "resampled") << ", first block "
                                            << blocks[0]);
            ASSERT_EQ(reference.left.size(), out.left.size());
            for (size_t i = 0; i < out.left.size(); ++i) {
                if (unity) {
                    ASSERT_EQ(reference.left[i], out.left[i]) << i;
                    ASSERT_EQ(reference.right[i], out.right[i]) << i;
                } else {
                    ASSERT_NEAR(reference.left[i], out.left[i], 1e-4f) << i;
                    ASSERT_NEAR(reference.right[i], out.right[i], 1e-4f) << i;
                }
            }
        }
        SseAvailable = saved;
        EXPECT_GT(*std::max_element(reference.left.begin(), reference.left.end()), 0.1f);
    }
}

} // namespace
