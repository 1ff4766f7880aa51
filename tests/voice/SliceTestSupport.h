#pragma once
// Slice lists and cursors for the source-cursor tests, and a voice of a
// source-object mode over a sample held in exactly sized buffers.

#include "samples/core/SliceSet.h"
#include "voice/SliceCursor.h"

#include "tests/voice/KernelFixture.h"
#include "voice/SourceModePaths.h"

#include <gtest/gtest.h>

#include <vector>

// A slice set with the boundaries, over the frame count.
inline void SetBoundaries(SliceSet& set, const std::vector<int32_t>& boundaries, int32_t frameCount)
{
    set.SetDefaults();
    set.markers.Reset(int32_t(boundaries.size()), frameCount);
    for (size_t k = 0; k < boundaries.size(); ++k)
        set.markers.SetSlicePosition(int32_t(k), boundaries[k]);
}

inline void SetSliceLoop(SliceSet& set, int32_t i, uint8_t mode, int32_t start, int32_t length, int32_t count)
{
    set.loops[i].mode = mode;
    set.loops[i].loopStart = start;
    set.loops[i].loopLength = length;
    set.loops[i].loopCount = count;
}

// A beat-machine cursor on the set at a speed, placed at position.
inline void PlaceSliceCursor(SliceCursor& cursor, const SliceSet& set, double speed, double position = 0.0)
{
    cursor.classId = SourceCursorClassId(4, false);
    cursor.sliceSource = &set;
    cursor.SetRateBase(speed);
    cursor.SetPosition(position);
}

// A voice of a source-object mode over a sample of the format: set the
// cursor up, then Begin, then Render.
template <typename Format, typename Cursor>
struct SourceVoice {
    SourceVoice(int32_t channels, int32_t frames) : data(channels, frames), channelCount(channels)
    {
        data.sample.playbackRatio = 1.0;
    }

    void Begin()
    {
        voice.Init(0);
        voice.state = VoicePlaying;
        voice.sample = &data.sample;
        voice.channelCount = int16_t(channelCount);
        voice.loopTable = loops.loops;
        voice.playCursor = &cursor;
    }

    // Renders total frames in blocks; factors: one step factor per output
    // frame (per-frame steps) or none.
    std::vector<std::vector<float>> Render(int32_t total, int32_t block, float pitchFactor = 1.0f,
                                           const std::vector<float>* factors = nullptr)
    {
        std::vector<std::vector<float>> out(size_t(channelCount), std::vector<float>(size_t(total), -9.0f));
        for (int32_t done = 0; done < total; done += block) {
            const int32_t n = std::min(block, total - done);
            float* outputs[Sample::MaxChannels] = {};
            for (int32_t c = 0; c < channelCount; ++c)
                outputs[c] = out[size_t(c)].data() + done;
            const SourceModeCall<Format> call{0,
                                              &voice,
                                              data.Segments(),
                                              channelCount,
                                              outputs,
                                              factors != nullptr ? factors->data() + done : nullptr,
                                              n,
                                              factors != nullptr,
                                              pitchFactor};
            EXPECT_TRUE(RenderSourceModePath<Format>(call));
        }
        return out;
    }

    KernelSample<Format> data;
    int32_t channelCount;
    SliceSet slices;
    LoopTable loops;
    Cursor cursor;
    Voice voice;
};
