// The slice path at double tempo: every slice is cut at the end of its slot
// and fades on as the tail under the next slice's fade-in until that
// slice's own fade-out begins; the last slice fades out inside its slot,
// and the voice ends there. What sounds never depends on how the blocks
// cut the slots, and both channels of a stereo voice sound alike.

#include "tests/voice/SliceTestSupport.h"

#include <gtest/gtest.h>

#include <vector>

namespace {

// A beat-machine voice over 4000 frames of 0.5 (in every channel), sliced
// every 1000 frames, at the speed, with the fade lengths.
struct HalfSlices : SourceVoice<Int16Samples, SliceCursor> {
    HalfSlices(int32_t channels, int32_t fadeIn, int32_t fadeOut) : SourceVoice(channels, 4000)
    {
        for (int32_t c = 0; c < channels; ++c)
            for (int32_t f = 0; f < 4000; ++f)
                data.SetInt16(c, f, 16384);
        SetBoundaries(slices, {0, 1000, 2000, 3000, 4000}, 4000);
        PlaceSliceCursor(cursor, slices, 2.0);
        cursor.fadeInLength = fadeIn;
        cursor.fadeOutLength = fadeOut;
        Begin();
    }
};

TEST(SlicePath, AtDoubleTempoSlicesAreCutAtTheirSlotsAndFadeOnAsTails)
{
    // Fades of 32 and 100 frames: a slice's fade-out would begin 900 frames
    // in, after its 500-frame slot, so each slice is cut at full gain.
    HalfSlices v(1, 32, 100);
    const std::vector<float> out = v.Render(2304, 256)[0];
    const auto fadeIn = [](int32_t j) { return j < 32 ? float(j) / 32.0f : 1.0f; };
    const auto tail = [](int32_t j) { return j <= 100 ? 1.0f - float(j) / 100.0f : 0.0f; };
    for (int32_t k = 0; k < 4; ++k) {
        SCOPED_TRACE(k);
        for (int32_t j : {0, 1, 20, 31, 50, 99, 100, 101, 300, 399}) {
            // The first slice has no tail under it.
            const float expected = 0.5f * fadeIn(j) + (k > 0 ? 0.5f * tail(j) : 0.0f);
            EXPECT_NEAR(expected, out[size_t(500 * k + j)], 1e-5f) << j;
        }
    }
    // The last slice is cut at its scaled length, less its fade-out, and
    // fades out inside its slot.
    for (int32_t j : {400, 450, 499})
        EXPECT_NEAR(0.5f * (1.0f - float(j - 400) / 100.0f), out[size_t(1500 + j)], 1e-5f) << j;
    for (size_t f = 2000; f < out.size(); ++f)
        ASSERT_EQ(0.0f, out[f]) << f;
    EXPECT_EQ(VoiceFinished, v.voice.state);
}

TEST(SlicePath, ATailStopsWhereTheNextSliceBeginsToFadeOutWhereverTheBlocksFall)
{
    // A fade-out of 600 frames begins 400 frames into each 500-frame slot:
    // the previous slice, cut 100 frames into its own fade-out, fades on
    // from 1 − 100/600 under the next slice up to that frame, not beyond.
    std::vector<std::vector<float>> renders;
    for (int32_t block : {1024, 450, 64, 7}) {
        HalfSlices v(1, 32, 600);
        renders.push_back(v.Render(2048, block)[0]);
    }
    // Slices 1 and 2 (the last one fades out from its fade-in on).
    const std::vector<float>& out = renders[0];
    for (int32_t k = 1; k < 3; ++k) {
        SCOPED_TRACE(k);
        for (int32_t j : {100, 250, 399}) {
            const float expected = 0.5f + 0.5f * (1.0f - 100.0f / 600.0f - float(j) / 600.0f);
            EXPECT_NEAR(expected, out[size_t(500 * k + j)], 1e-5f) << j;
        }
        for (int32_t j : {400, 450, 499})
            EXPECT_NEAR(0.5f * (1.0f - float(j - 400) / 600.0f), out[size_t(500 * k + j)], 1e-5f) << j;
    }
    for (size_t r = 1; r < renders.size(); ++r)
        EXPECT_EQ(out, renders[r]) << "blocks of " << (r == 1 ? 450 : r == 2 ? 64 : 7);
}

TEST(SlicePath, BothChannelsOfAStereoVoiceSoundAlike)
{
    HalfSlices v(2, 32, 600);
    const std::vector<std::vector<float>> out = v.Render(2304, 100);
    EXPECT_EQ(out[0], out[1]);
    EXPECT_NE(0.0f, out[1][700]);
}

} // namespace
