// The end of a voice that plays through its source object: the block in
// which the cursor runs out is silent after the cursor's last frame in
// every channel (through the tone machine's DC filter too) and leaves the
// voice playing; the next block finds the cursor finished, is silent in
// every channel and finishes the voice.

#include "engine/model/GroupSettings.h"
#include "tests/voice/SliceTestSupport.h"
#include "voice/TimeMachine2Cursor.h"
#include "voice/TimeMachineSource.h"
#include "voice/ToneMachineCursor.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace {

constexpr int32_t EndBlock = 256;

// A voice of a source-object mode over a sample of frames frames whose
// channel c holds (c + 1) × 4000 + frame, with the scratch buffers its
// cursor reads.
template <typename Cursor>
struct EndingVoice : SourceVoice<Int16Samples, Cursor> {
    EndingVoice(int32_t mode, int32_t channels, int32_t frames)
        : SourceVoice<Int16Samples, Cursor>(channels, frames)
    {
        for (int32_t c = 0; c < channels; ++c)
            for (int32_t f = 0; f < frames; ++f)
                this->data.SetInt16(c, f, int16_t((c + 1) * 4000 + f));
        for (int32_t b = 0; b < SourceCursor::ScratchBuffers; ++b) {
            scratch[b].assign(SourceCursor::ScratchFloats, 0.0f);
            this->cursor.scratch[b] = scratch[b].data();
        }
        this->cursor.classId = SourceCursorClassId(mode, false);
        this->cursor.SetSampleRate(44100.0f);
        this->cursor.sliceSource = &this->slices;
        SetBoundaries(this->slices, {0, frames / 3, 2 * frames / 3, frames}, frames);
    }

    void Start(double speed)
    {
        this->cursor.SetRateBase(speed);
        this->cursor.SetPosition(0.0);
        this->Begin();
        this->voice.key = 69;
    }

    // Renders blocks until one ends with the cursor finished; answers every
    // channel of that block.
    std::vector<std::vector<float>> RenderToTheEnd()
    {
        for (int32_t b = 0; b < 400; ++b) {
            std::vector<std::vector<float>> out = this->Render(EndBlock, EndBlock);
            if (this->cursor.finished)
                return out;
            EXPECT_EQ(VoicePlaying, this->voice.state) << "block " << b;
        }
        ADD_FAILURE() << "the cursor never ran out";
        return {};
    }

    std::vector<float> scratch[SourceCursor::ScratchBuffers];
};

// The cursor's end inside a block and the block after it, for a voice
// started at the speed.
template <typename Cursor>
void ExpectEndInTheNextBlock(EndingVoice<Cursor>& v, double speed)
{
    v.Start(speed);
    const std::vector<std::vector<float>> last = v.RenderToTheEnd();
    ASSERT_EQ(size_t(v.channelCount), last.size());
    EXPECT_EQ(VoicePlaying, v.voice.state) << "the block in which the cursor ran out leaves the voice playing";
    for (const std::vector<float>& channel : last) {
        EXPECT_EQ(0.0f, channel.back()) << "frames after the cursor's end are silent";
        EXPECT_NE(0.0f, channel.front()) << "the cursor ran out inside the block";
    }
    const std::vector<std::vector<float>> next = v.Render(EndBlock, EndBlock);
    EXPECT_EQ(VoiceFinished, v.voice.state);
    for (const std::vector<float>& channel : next)
        EXPECT_EQ(std::vector<float>(size_t(EndBlock), 0.0f), channel);
}

TEST(SourceModeEnd, AVoiceEndsInTheBlockAfterTheOneInWhichItsCursorRanOut)
{
    for (int32_t channels : {1, 2}) {
        SCOPED_TRACE(channels);
        {
            SCOPED_TRACE("slice machine");
            EndingVoice<SliceCursor> v(PlaybackSliceMachine, channels, 3000);
            v.cursor.fadeOutLength = 100;
            ExpectEndInTheNextBlock(v, 1.3);
        }
        {
            SCOPED_TRACE("time machine");
            EndingVoice<TimeMachineSource> v(PlaybackTimeMachine, channels, 3000);
            v.cursor.SetGrainSize(2.0f);
            ExpectEndInTheNextBlock(v, 1.3);
        }
        {
            SCOPED_TRACE("time machine 2");
            EndingVoice<TimeMachine2Cursor> v(PlaybackTimeMachine2, channels, 3000);
            ExpectEndInTheNextBlock(v, 1.3);
        }
        {
            SCOPED_TRACE("tone machine");
            EndingVoice<ToneMachineCursor> v(PlaybackToneMachine, channels, 3000);
            v.cursor.smoothing = 1.0f;
            ExpectEndInTheNextBlock(v, 1.3);
        }
    }
}

TEST(SourceModeEnd, TheToneMachinesDcFilterLeavesTheFramesAfterTheEndSilent)
{
    const auto lastBlock = [](bool filtered) {
        EndingVoice<ToneMachineCursor> v(PlaybackToneMachine, 2, 3000);
        v.cursor.smoothing = 1.0f;
        v.cursor.dcFilterOn = filtered;
        v.Start(1.3);
        return v.RenderToTheEnd();
    };
    const std::vector<std::vector<float>> plain = lastBlock(false);
    const std::vector<std::vector<float>> filtered = lastBlock(true);
    ASSERT_EQ(2u, filtered.size());
    for (size_t c = 0; c < 2; ++c) {
        // The frames the cursor left unrendered: the unfiltered block's
        // silent tail.
        size_t end = plain[c].size();
        while (end > 0 && plain[c][end - 1] == 0.0f)
            --end;
        ASSERT_LT(end, plain[c].size());
        ASSERT_GT(end, 0u);
        EXPECT_NE(plain[c][end - 1], filtered[c][end - 1]) << "the rendered frames are filtered";
        for (size_t f = end; f < filtered[c].size(); ++f)
            ASSERT_EQ(0.0f, filtered[c][f]) << "channel " << c << " frame " << f;
    }
}

} // namespace
