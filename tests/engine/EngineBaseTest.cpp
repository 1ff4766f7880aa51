/*
 * Checks an engine through TestEngine: how its work memory is laid out, the state it starts in,
 * how its node pools grow and shrink, how its meters advance, and the gain envelopes it writes for
 * fading voices. Apart from the start-up checks, the tests set a value first (sample rate, voice
 * limit, voice fields) and then call the method that acts on it. The fade tests share FadingVoice
 * to build a voice whose fade has not begun, and pass it to RenderFadeEnvelope block by block. The
 * voice itself carries the progress from call to call, so the order of those calls matters.
 */
#include "engine/model/EngineBase.h"
#include "tests/engine/TestEngine.h"
#include "voice/Voice.h"

#include <gtest/gtest.h>

#include <cstddef>
#include <cstdint>
#include <vector>

namespace {

TEST(EngineBase, WorkBuffersAreCarvedFromOneAlignedBlock)
{
    TestEngine engine;
    ASSERT_TRUE(engine.HasWorkBuffers());
    // Offsets are measured from the first channel buffer of set 0. They are all multiples of 4096,
    // so aligning this one pointer to 16 bytes aligns every buffer.
    auto* base = reinterpret_cast<std::byte*>(engine.GetChannelBuffer(0, 0));
    ASSERT_EQ(reinterpret_cast<uintptr_t>(base) % 16, 0u);
    auto offset = [&](const float* p) { return reinterpret_cast<const std::byte*>(p) - base; };
    for (int32_t s = 0; s < 2; ++s) {
        // One set takes 16 × 4096 bytes of channel buffers, 4 × 4096 of control, 8 × 4096 of send
        // and 2 × 32768 of large buffers: 65536 + 16384 + 32768 + 65536 = 180224. Changing a count
        // or size moves every later offset in the set.
        std::ptrdiff_t set = s * 180224;
        for (int32_t c = 0; c < 16; ++c)
            EXPECT_EQ(offset(engine.GetChannelBuffer(s, c)), set + c * 4096);
        for (int32_t k = 0; k < 4; ++k)
            EXPECT_EQ(offset(engine.GetControlBuffer(s, k)), set + 65536 + k * 4096);
        for (int32_t k = 0; k < 8; ++k)
            EXPECT_EQ(offset(engine.GetSendBuffer(s, k)), set + 81920 + k * 4096);
        for (int32_t k = 0; k < 2; ++k)
            EXPECT_EQ(offset(engine.GetLargeBuffer(s, k)), set + 114688 + k * 32768);
    }
    // The last large buffer ends at the end of the block: writing every
    // buffer in full stays inside it.
    EXPECT_EQ(offset(engine.GetLargeBuffer(1, 1)) + 32768, 360448);
    // Channel buffers open each set and large buffers close it, so these fills reach both ends of
    // the block. The counts are floats: 1024 make 4096 bytes, 8192 make 32768.
    for (int32_t s = 0; s < 2; ++s) {
        for (int32_t c = 0; c < 16; ++c)
            std::fill_n(engine.GetChannelBuffer(s, c), 1024, 1.0f);
        for (int32_t k = 0; k < 2; ++k)
            std::fill_n(engine.GetLargeBuffer(s, k), 8192, 1.0f);
    }
}

TEST(EngineBase, ModuleScratchIsOneClearedAlignedArea)
{
    TestEngine engine;
    float* scratch = engine.GetModuleScratch();
    ASSERT_NE(nullptr, scratch);
    EXPECT_EQ(reinterpret_cast<uintptr_t>(scratch) % 16, 0u);
    // 241,664 bytes: three rows of 16 × 1024 floats, three of 1024 and two
    // of 4096; writing all of it stays inside.
    for (int32_t i = 0; i < 60416; ++i)
        ASSERT_EQ(0.0f, scratch[i]) << i;
    // Filled only after the loop above, which has to see the memory as the engine left it.
    std::fill_n(scratch, 60416, 1.0f);
}

TEST(EngineBase, StartsWithResetMetersAndEmptyPools)
{
    TestEngine engine;
    EXPECT_EQ(engine.GetPreviewVolume(), 1.0f);
    for (int32_t i = 0; i < 3; ++i) {
        EXPECT_EQ(engine.GetNodePool(i).GetCount(), 0);
        EXPECT_EQ(engine.GetNodePool(i).GetFirstBlock(), nullptr);
    }
    for (int32_t i = 0; i < 16; ++i) {
        EXPECT_TRUE(engine.GetVoiceMeter(i).IsIdle());
        EXPECT_TRUE(engine.GetPannerMeter(i).IsIdle());
        EXPECT_TRUE(engine.GetFurtherMeter(i).IsIdle());
    }
    engine.SetSampleRate(48000.0f);
    EXPECT_FLOAT_EQ(engine.GetMillisecondsPerFrame(), 1000.0f / 48000.0f);
}

// The node counts of a pool's blocks, and every node's index in chain order.
std::vector<int32_t> BlockCounts(const NodePool& pool, std::vector<int32_t>* indexes = nullptr)
{
    std::vector<int32_t> counts;
    for (NodeBlock* block = pool.GetFirstBlock(); block; block = block->GetNext()) {
        counts.push_back(block->GetNodeCount());
        // Indexes are appended to what the vector already holds, so the caller passes an empty
        // one.
        if (indexes)
            for (int32_t i = 0; i < block->GetNodeCount(); ++i)
                indexes->push_back(block->GetNode(i)->index);
    }
    return counts;
}

TEST(EngineBase, NodePoolsFollowTheMaximumVoiceCount)
{
    TestEngine engine;
    engine.SetMaxVoiceCount(64);
    engine.AllocateVoices();
    // Raising the limit adds a block for the missing nodes only: 96 - 64 = 32. The first block
    // stays, and numbering runs on across the chain.
    engine.SetMaxVoiceCount(96);
    engine.AllocateVoices();
    for (int32_t p = 0; p < 3; ++p) {
        const NodePool& pool = engine.GetNodePool(p);
        std::vector<int32_t> indexes;
        EXPECT_EQ(BlockCounts(pool, &indexes), (std::vector<int32_t>{64, 32}));
        EXPECT_EQ(pool.GetCount(), 96);
        for (int32_t i = 0; i < 96; ++i)
            ASSERT_EQ(indexes[i], i);
        // This is node 64, the first of the added block, which must come out as fresh as those of
        // the first allocation.
        VoiceNode* node = pool.GetFirstBlock()->GetNext()->GetNode(0);
        EXPECT_EQ(node->available, 1);
        EXPECT_EQ(node->link, nullptr);
        EXPECT_EQ(node->words[0], 0);
    }

    // Shrinking keeps the block that reaches the count, with all its nodes:
    // a first block that holds the count exactly is the last one kept.
    engine.SetMaxVoiceCount(64);
    engine.AllocateVoices();
    EXPECT_EQ(BlockCounts(engine.GetNodePool(1)), (std::vector<int32_t>{64}));
    engine.SetMaxVoiceCount(96);
    engine.AllocateVoices();
    EXPECT_EQ(BlockCounts(engine.GetNodePool(1)), (std::vector<int32_t>{64, 32}));
    engine.SetMaxVoiceCount(32);
    engine.AllocateVoices();
    for (int32_t p = 0; p < 3; ++p) {
        EXPECT_EQ(BlockCounts(engine.GetNodePool(p)), (std::vector<int32_t>{64}));
        // The count follows the voice limit, not the nodes held: 32 here, while the kept block
        // still has 64.
        EXPECT_EQ(engine.GetNodePool(p).GetCount(), 32);
    }
    // Allocating again with an unchanged limit must leave the chain as it is.
    engine.AllocateVoices();
    EXPECT_EQ(BlockCounts(engine.GetNodePool(0)), (std::vector<int32_t>{64}));

    engine.SetMaxVoiceCount(0);
    engine.AllocateVoices();
    EXPECT_EQ(engine.GetNodePool(2).GetCount(), 0);
}

TEST(EngineBase, MeterHistoriesAdvanceExceptTheFurtherMeters)
{
    TestEngine engine;
    engine.AdvanceMeterHistories();
    engine.AdvanceMeterHistories();
    EXPECT_EQ(engine.GetVoiceMeter(15).GetPosition(), 2);
    EXPECT_EQ(engine.GetSendMeter(7).GetPosition(), 2);
    EXPECT_EQ(engine.GetPannerMeter(0).GetPosition(), 2);
    // The further meters stay at position 0 however often the other histories advance.
    EXPECT_EQ(engine.GetFurtherMeter(0).GetPosition(), 0);
}

Voice FadingVoice(VoiceState state, float gain, float milliseconds, int32_t offset, bool stop)
{
    Voice voice;
    voice.state = state;
    voice.fadeGain = gain;
    voice.fadeTimeMs = milliseconds;
    voice.fadeStartOffset = offset;
    // -1 marks a fade whose length is not worked out yet; rendering replaces it with a frame count
    // once the fade begins.
    voice.fadeSamplesLeft = -1;
    voice.stopAfterFade = stop;
    return voice;
}

// The envelope a fade writes, as a plain reference: offset frames of the
// start gain, then length frames from the start gain in equal steps to the
// target, then the target.
std::vector<float> ReferenceEnvelope(float start, float target, int32_t offset, int32_t length, int32_t frames)
{
    std::vector<float> out;
    for (int32_t i = 0; i < frames; ++i) {
        // k counts frames from the start of the fade. Dividing by length - 1 puts the target on
        // the last fade frame: from 1 to 0 in 5 frames gives 1, 0.75, 0.5, 0.25, 0. A length of 1
        // would divide by zero, so cases need at least 2.
        int32_t k = i - offset;
        if (k < 0)
            out.push_back(start);
        else if (k < length)
            out.push_back(float(start + (double(target) - start) * k / (length - 1)));
        else
            out.push_back(target);
    }
    return out;
}

TEST(EngineBase, FadeEnvelopeRampsToItsTargetAndSettlesTheVoiceState)
{
    TestEngine engine;
    engine.SetSampleRate(1000.0f); // one frame per millisecond
    // The length field is the expected frame count: 4.9 ms is cut to 4 frames, and 0 ms or 1 ms
    // still gives the minimum of 2.
    struct Case {
        VoiceState state;
        float gain, milliseconds;
        int32_t offset;
        bool stop;
        int32_t length;
    } cases[] = {
        {VoiceFadingOut, 1.0f, 5.0f, 0, true, 5},     {VoiceFadingOut, 1.0f, 5.0f, 3, false, 5},
        {VoiceFadingIn, 0.0f, 9.0f, 1, false, 9},     {VoiceFadingIn, 0.25f, 4.9f, 0, false, 4},
        {VoiceFadingOut, 0.5f, 0.0f, 2, true, 2},     {VoiceFadingOut, 1.0f, 100.0f, 30, true, 100},
        {VoiceFadingIn, 0.0f, 1.0f, 0, false, 2},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::Message() << "state " << int(c.state) << " " << c.milliseconds << " ms offset "
                                        << c.offset);
        constexpr int32_t Block = 16;
        Voice voice = FadingVoice(c.state, c.gain, c.milliseconds, c.offset, c.stop);
        float target = c.state == VoiceFadingOut ? 0.0f : 1.0f;
        // Rounds up to whole blocks with at least one frame after the fade: offset 30 and length
        // 100 give 130 / 16 + 1 = 9 blocks, 144 frames. Keep offset + length off multiples of 16
        // in new cases, or the fade ends a block before the one expected to settle the state.
        int32_t total = ((c.offset + c.length) / Block + 1) * Block;
        auto expected = ReferenceEnvelope(c.gain, target, c.offset, c.length, total);
        // -1 lies outside the gain range, so a frame left unwritten stands out.
        std::vector<float> out(total, -1.0f);
        for (int32_t block = 0; block < total / Block; ++block) {
            bool last = block == total / Block - 1;
            // A block that ends before the fade starts is not written.
            if ((block + 1) * Block <= c.offset) {
                ASSERT_FALSE(engine.RenderFadeEnvelope(voice, Block, out.data() + block * Block));
                std::fill_n(expected.begin() + block * Block, Block, -1.0f);
                continue;
            }
            ASSERT_TRUE(engine.RenderFadeEnvelope(voice, Block, out.data() + block * Block));
            ASSERT_EQ(voice.state, last ? (c.stop ? VoiceFinished : VoicePlaying) : c.state) << "block " << block;
        }
        for (int32_t i = 0; i < total; ++i)
            ASSERT_NEAR(out[i], expected[i], 1e-6f) << "frame " << i;
        EXPECT_EQ(out[total - 1], target);
        // For offset 30 and length 100 this is 144 - 130 = 14 frames.
        if (c.stop) {
            EXPECT_EQ(voice.framesAfterFade, total - c.offset - c.length);
        }
        // A settled voice writes nothing more.
        std::vector<float> more(Block, -1.0f);
        EXPECT_FALSE(engine.RenderFadeEnvelope(voice, Block, more.data()));
        EXPECT_EQ(more[0], -1.0f);
    }
}

TEST(EngineBase, FadeStartingAfterTheBlockWritesNothing)
{
    TestEngine engine;
    engine.SetSampleRate(44100.0f);
    Voice voice = FadingVoice(VoiceFadingOut, 1.0f, 10.0f, 32, true);
    std::vector<float> out(32, -1.0f);
    // A block of zero frames uses up none of the offset.
    EXPECT_FALSE(engine.RenderFadeEnvelope(voice, 0, out.data()));
    EXPECT_EQ(voice.fadeStartOffset, 32);
    EXPECT_FALSE(engine.RenderFadeEnvelope(voice, 32, out.data()));
    EXPECT_EQ(out[0], -1.0f);
    // The skipped block consumed its 32 frames of offset, yet the length stays undetermined.
    EXPECT_EQ(voice.fadeStartOffset, 0);
    EXPECT_EQ(voice.fadeSamplesLeft, -1);
    // The next block starts the fade at its first frame: 10 ms are 441
    // frames at 44.1 kHz.
    EXPECT_TRUE(engine.RenderFadeEnvelope(voice, 32, out.data()));
    EXPECT_EQ(out[0], 1.0f);
    EXPECT_NEAR(out[1], 1.0f - 1.0f / 440.0f, 1e-6f);
    EXPECT_EQ(voice.fadeSamplesLeft, 441 - 32);

    Voice steady;
    EXPECT_FALSE(engine.RenderFadeEnvelope(steady, 32, out.data()));
}

TEST(EngineBase, AbsurdFadeTimesDoNotOverflowTheLength)
{
    TestEngine engine;
    engine.SetSampleRate(192000.0f);
    // 1e12 ms at 192 frames per ms is 1.92e14 frames, far beyond int32_t. The length is held at
    // INT32_MAX, from which the 8 rendered frames are then taken.
    Voice voice = FadingVoice(VoiceFadingOut, 1.0f, 1e12f, 0, true);
    std::vector<float> out(8);
    EXPECT_TRUE(engine.RenderFadeEnvelope(voice, 8, out.data()));
    EXPECT_EQ(voice.fadeSamplesLeft, INT32_MAX - 8);
    EXPECT_EQ(voice.state, VoiceFadingOut);
}

} // namespace
