#include "gp/src/Paths/Path.h"
#include "samples/core/Sample.h"
#include "samples/core/SampleLoadResult.h"
#include "samples/core/SharedStreamFile.h"
#include "tests/gp/Common/ScratchFolder.h"

#include <gtest/gtest.h>

#include <cstring>
#include <filesystem>
#include <fstream>
#include <memory>
#include <string>
#include <vector>

namespace {

TEST(Sample, StartsEmpty)
{
    Sample sample;
    EXPECT_EQ(sample.format, SampleFormatNone);
    EXPECT_EQ(sample.frameCount, 0);
    EXPECT_EQ(sample.channelCount, 0);
    EXPECT_EQ(sample.poolIndex, -1);
    EXPECT_EQ(sample.sharedFileIndex, -1);
    EXPECT_EQ(sample.playbackRatio, 1.0);
    EXPECT_EQ(sample.fileFramesPerStoredFrame, 1.0);
    EXPECT_EQ(sample.fileLoops[8].loopTuning, 1.0f);
    EXPECT_EQ(sample.fileLoops[8].version, 0x60);
    EXPECT_EQ(sample.slices.startSlice, -1);
    EXPECT_FALSE(sample.HasData());
    EXPECT_TRUE(sample.filePath.IsEmpty());
}

TEST(Sample, DataSizeCountsTheFilesBytes)
{
    Sample sample;
    sample.bitsPerSample = 16;
    sample.channelCount = 2;
    sample.frameCount = 1'000'000;
    sample.preloadBytes = 61440;
    EXPECT_EQ(sample.GetDataSize(false, false), 4'000'000);
    EXPECT_EQ(sample.GetDataSize(false, true), 122'880);
    sample.headerOnly = 1;
    EXPECT_EQ(sample.GetDataSize(true, false), 0);
    EXPECT_EQ(sample.GetDataSize(false, false), 4'000'000);

    // An 8-bit file counts one byte per sample although it is stored as
    // 16 bits; sizes beyond 32 bits are not cut.
    sample.bitsPerSample = 8;
    sample.preloadBytes = 0;
    EXPECT_EQ(sample.GetDataSize(true, true), 0);
    sample.headerOnly = 0;
    EXPECT_EQ(sample.GetDataSize(true, true), 2'000'000);
    sample.bitsPerSample = 24;
    sample.channelCount = 16;
    sample.frameCount = 200'000'000;
    EXPECT_EQ(sample.GetDataSize(true, false), 9'600'000'000);
}

TEST(Sample, DataIsRefusedBeyondSixteenChannels)
{
    Sample sample;
    EXPECT_EQ(sample.AllocateData(SampleFormatInt16, 17, 100), SampleLoadWrongChannelCount);
    EXPECT_FALSE(sample.HasData());
    EXPECT_EQ(sample.channelCount, 0);
    EXPECT_EQ(sample.AllocateData(SampleFormatInt16, 0, 100), SampleLoadWrongChannelCount);
    EXPECT_EQ(sample.AllocateData(4, 2, 100), SampleLoadUnsupportedFormat);
    EXPECT_EQ(sample.format, SampleFormatNone);

    ASSERT_EQ(sample.AllocateData(SampleFormatInt24, 16, 100), SampleLoadOk);
    EXPECT_TRUE(sample.HasData());
    EXPECT_EQ(sample.buffers24.GetCount(), 16u);
    EXPECT_EQ(sample.buffers24.GetElement(15)->FrameCount(), 100);
    EXPECT_EQ(sample.buffers16.GetCount(), 0u);

    // The format code alone does not make data: the set must hold it.
    sample.format = SampleFormatFloat;
    EXPECT_FALSE(sample.HasData());
    sample.format = SampleFormatInt24;

    sample.playbackRatio = 2.0;
    sample.isVolatile = 1;
    sample.FreeBuffers();
    EXPECT_FALSE(sample.HasData());
    EXPECT_EQ(sample.format, SampleFormatNone);
    EXPECT_EQ(sample.channelCount, 0);
    EXPECT_EQ(sample.frameCount, 0);
    EXPECT_EQ(sample.playbackRatio, 1.0);
    EXPECT_EQ(sample.isVolatile, 0);
    EXPECT_FALSE(sample.buffers24.IsAllocated());
}

// A 16-bit mono sample whose channel 0 holds the given values.
std::unique_ptr<Sample> Int16Sample(const std::vector<float>& values)
{
    auto sample = std::make_unique<Sample>();
    EXPECT_EQ(sample->AllocateData(SampleFormatInt16, 1, int32_t(values.size())), SampleLoadOk);
    uint8_t* p = sample->buffers16.GetElement(0)->GetFramePointer();
    for (size_t i = 0; i < values.size(); ++i) {
        auto v = uint16_t(int16_t(values[i] * 32768.0f));
        p[2 * i] = uint8_t(v & 0xFF);
        p[2 * i + 1] = uint8_t(v >> 8);
    }
    return sample;
}

TEST(Sample, FindCrossingWalksToTheNextZeroCrossing)
{
    std::vector<float> step(40);
    for (int i = 0; i < 40; ++i)
        step[i] = i <= 10 ? -0.1f : 0.1f;
    auto sample = Int16Sample(step);
    EXPECT_EQ(sample->FindCrossing(5, 1, true, -1), 11);
    EXPECT_EQ(sample->FindCrossing(20, -1, false, -1), 10);
    // The frame that arms the walk is never where it stops.
    EXPECT_EQ(sample->FindCrossing(11, 1, true, -1), -1);
    EXPECT_EQ(sample->FindCrossing(5, 0, true, -1), 5);
    EXPECT_EQ(sample->FindCrossing(500, 0, true, -1), 39);
    EXPECT_EQ(sample->FindCrossing(500, -1, false, -1), 10);
    EXPECT_EQ(sample->FindCrossing(-7, 1, true, -1), 11);

    // A value exactly at the level both arms the walk and stops it.
    auto touching = Int16Sample({0.1f, 0.0f, 0.1f, -0.1f, 0.0f, 0.2f});
    const struct {
        int32_t start, direction, frame;
    } walks[] = {{0, 1, 2}, {3, 1, 4}, {5, -1, 4}, {2, -1, 1}};
    for (const auto& walk : walks)
        EXPECT_EQ(touching->FindCrossing(walk.start, walk.direction, walk.direction > 0, -1), walk.frame)
            << walk.start << " " << walk.direction;
}

TEST(Sample, FindCrossingMeetsTheReferenceValueInTheReferenceSlope)
{
    // A sawtooth of period 40 from −0.5 to 0.475, stored as floats.
    Sample sample;
    ASSERT_EQ(sample.AllocateData(SampleFormatFloat, 1, 120), SampleLoadOk);
    uint8_t* p = sample.buffersFloat.GetElement(0)->GetFramePointer();
    for (int32_t i = 0; i < 120; ++i) {
        float v = float(i % 40) / 40.0f - 0.5f;
        std::memcpy(p + 4 * i, &v, 4);
    }
    // Frame 30 (0.25) lies on a rising slope: forwards the walk arms below
    // it at the next fall and stops on reaching 0.25 again.
    EXPECT_EQ(sample.FindCrossing(32, 1, false, 30), 70);
    // Backwards the slope seen is falling: armed at or above 0.25, stopped
    // at or below it.
    EXPECT_EQ(sample.FindCrossing(60, -1, true, 30), 30);
    // A reference outside the sample gives the clamped start.
    EXPECT_EQ(sample.FindCrossing(200, 1, true, 120), 119);
}

TEST(Sample, ValuesBeyondTheFramesHeldInMemoryReadAsSilence)
{
    // A streamed sample keeps only its first frames in memory while its
    // frame count is that of the file.
    std::vector<float> head(100, -0.25f);
    auto sample = Int16Sample(head);
    sample->frameCount = 100000;
    EXPECT_EQ(sample->GetChannel0Value(50), -0.25f);
    EXPECT_EQ(sample->GetChannel0Value(100 + 15), 0.0f);
    EXPECT_EQ(sample->GetChannel0Value(5000), 0.0f);
    EXPECT_EQ(sample->FindCrossing(10, 1, true, -1), 100);
}

// Each test in a folder of its own: ctest runs tests side by side.
class SharedStreamFiles : public ::testing::Test {
protected:
    Path MakeFile(const std::string& name)
    {
        std::string native = folder_ / name;
        std::ofstream(native) << "RIFF";
        Path path;
        path.SetFromNativeText(native.c_str());
        return path;
    }

    ScratchFolder folder_;
};

TEST_F(SharedStreamFiles, SamplesOfOneFileShareAnEntry)
{
    Path path = MakeFile("a.wav");
    Sample first, second;
    ASSERT_EQ(first.OpenStreamFile(path), 0);
    ASSERT_EQ(second.OpenStreamFile(path), 0);
    ASSERT_GE(first.sharedFileIndex, 0);
    EXPECT_EQ(second.sharedFileIndex, first.sharedFileIndex);
    SharedStreamFile& entry = GetSharedStreamFile(first.sharedFileIndex);
    EXPECT_EQ(entry.useCount, 2);
    EXPECT_TRUE(entry.file.IsOpen());

    first.CloseStreamFile();
    EXPECT_EQ(first.sharedFileIndex, -1);
    EXPECT_EQ(entry.useCount, 1);
    EXPECT_TRUE(entry.file.IsOpen());
    second.CloseStreamFile();
    EXPECT_EQ(entry.useCount, 0);
    EXPECT_TRUE(entry.path.IsEmpty());
    EXPECT_FALSE(entry.file.IsOpen());
}

TEST_F(SharedStreamFiles, WithTheTableFullASampleOpensItsOwnFile)
{
    std::vector<std::unique_ptr<Sample>> holders;
    for (int32_t i = 0; i < SharedStreamFile::TableSize; ++i) {
        holders.push_back(std::make_unique<Sample>());
        ASSERT_EQ(holders.back()->OpenStreamFile(MakeFile("f" + std::to_string(i) + ".wav")), 0);
    }
    Sample extra;
    ASSERT_EQ(extra.OpenStreamFile(MakeFile("extra.wav")), 0);
    EXPECT_EQ(extra.sharedFileIndex, -1);
    EXPECT_TRUE(extra.ownStreamFile.IsOpen());
    extra.CloseStreamFile();
    EXPECT_FALSE(extra.ownStreamFile.IsOpen());

    // A failed open leaves no entry taken.
    holders.clear();
    Sample missing;
    Path nowhere = MakeFile("gone.wav");
    std::filesystem::remove(folder_ / "gone.wav");
    EXPECT_NE(missing.OpenStreamFile(nowhere), 0);
    EXPECT_EQ(missing.sharedFileIndex, -1);
    for (int32_t i = 0; i < SharedStreamFile::TableSize; ++i)
        ASSERT_TRUE(GetSharedStreamFile(i).path.IsEmpty()) << i;
}

} // namespace
