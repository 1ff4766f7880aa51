// With the render helper a block's voices and slots render in two passes on
// two threads; the sound is that of one pass up to the order of additions.
#include "tests/engine/NoteMusic.h"

namespace {

TEST(RenderPassesThreads, TwoPassesSoundLikeOne)
{
    for (bool unity : {true, false}) {
        StereoOut single = PlayMusic(unity, {1024, 512, 200}, false);
        StereoOut split = PlayMusic(unity, {1024, 512, 200}, true);
        ASSERT_EQ(single.left.size(), split.left.size());
        for (size_t i = 0; i < single.left.size(); ++i) {
            ASSERT_NEAR(single.left[i], split.left[i], 1e-6f) << i;
            ASSERT_NEAR(single.right[i], split.right[i], 1e-6f) << i;
        }
    }
}

} // namespace
