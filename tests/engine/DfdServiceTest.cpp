#include "tests/engine/EngineFixture.h"

#include "engine/core/DfdBinding.h"
#include "gp/src/Paths/Path.h"
#include "samples/core/Sample.h"
#include "samples/core/SampleFiles.h"
#include "samples/core/SampleLoadResult.h"

#include <gtest/gtest.h>

#include <dlfcn.h>
#include <unistd.h>

#include <algorithm>
#include <cmath>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

namespace {

constexpr int32_t ServiceRing = 64;
constexpr int32_t ServiceHalf = ServiceRing / 2;
constexpr int32_t ServiceFrames = 500;
constexpr int32_t ServiceDataOffset = 44;
constexpr int16_t ServiceUntouched = 0x5555;

// Channel c of frame f of the test file, unless overridden.
int16_t ServiceValue(int32_t f, int32_t c) { return int16_t(f * 7 - 300 + c * 3000); }

// A streamed 16-bit stereo sample on a file of its own and a voice with
// rings of 64 frames, served by an engine bound to the streaming library.
class DfdService : public ::testing::Test {
protected:
    void SetUp() override
    {
        ASSERT_TRUE(DfdBinding::Get().LoadFrom(VANTREL_DFD_LIBRARY_FOLDER));
        engine = std::make_unique<Engine>();
        ASSERT_GE(engine->dfdClient, 0);
        path = std::filesystem::temp_directory_path() / ("dfd_service_" + std::to_string(getpid()) + ".raw");
        WriteFile({});
        Path samplePath;
        samplePath.SetFromNativeText(path.c_str());
        ASSERT_EQ(0, sample.ownStreamFile.Open(samplePath, false, false, true, 0));
        sample.streamed = 1;
        sample.format = SampleFormatInt16;
        sample.channelCount = 2;
        sample.frameCount = ServiceFrames;
        sample.dataOffset = ServiceDataOffset;
        for (auto& ring : rings)
            ring.assign(ServiceRing, ServiceUntouched);
        voice.sample = &sample;
        voice.streamBuffers[0] = rings[0].data();
        voice.streamBuffers[1] = rings[1].data();
        voice.dfd.Reset();
        voice.dfd.ringLength = ServiceRing;
    }

    void TearDown() override
    {
        sample.ownStreamFile.Close();
        voice.sample = nullptr;
        engine.reset();
        std::filesystem::remove(path);
    }

    // The file: a header's worth of bytes, then the frames (channel 0 of
    // the frames in `overrides` replaced), cut after `keep` frames.
    void WriteFile(const std::vector<std::pair<int32_t, int16_t>>& overrides, int32_t keep = ServiceFrames)
    {
        std::vector<int16_t> data;
        for (int32_t f = 0; f < keep; ++f) {
            data.push_back(ServiceValue(f, 0));
            data.push_back(ServiceValue(f, 1));
        }
        for (auto [frame, value] : overrides)
            data[size_t(frame) * 2] = value;
        std::ofstream out(path, std::ios::binary | std::ios::trunc);
        out.write(std::string(ServiceDataOffset, 'h').data(), ServiceDataOffset);
        out.write(reinterpret_cast<const char*>(data.data()), std::streamsize(data.size() * 2));
    }

    void Request(int32_t half, SegmentDescriptor d)
    {
        voice.dfd.requested[half].Store(d, std::memory_order_relaxed);
    }

    // Ring frames from..from+count-1 of both channels hold file frames
    // first...
    void ExpectRing(int32_t from, int32_t count, int32_t first)
    {
        for (int32_t c = 0; c < 2; ++c)
            for (int32_t i = 0; i < count; ++i)
                ASSERT_EQ(ServiceValue(first + i, c), rings[c][size_t(from + i)]) << "channel " << c << ", ring " << from + i;
    }

    std::unique_ptr<Engine> engine;
    std::filesystem::path path;
    Sample sample;
    Voice voice;
    std::vector<int16_t> rings[2];
};

TEST_F(DfdService, ChangedHalvesAreFilledInPlayOrderAndMarkedLoaded)
{
    Request(0, {100, 0, -1});
    Request(1, {200, 10, 50});
    engine->LoadVoiceSegments(voice);
    ExpectRing(0, ServiceHalf, 100);
    ExpectRing(ServiceHalf, 10, 200);
    ExpectRing(ServiceHalf + 10, ServiceHalf - 10, 50);
    EXPECT_TRUE(voice.dfd.IsSegmentUnchanged(0));
    EXPECT_TRUE(voice.dfd.IsSegmentUnchanged(1));
    EXPECT_TRUE(engine->streamingTraffic.load());

    // A half whose request is unchanged is not read again.
    rings[0].assign(ServiceRing, ServiceUntouched);
    Request(1, {300, 0, -1});
    engine->LoadVoiceSegments(voice);
    EXPECT_EQ(ServiceUntouched, rings[0][0]);
    EXPECT_EQ(ServiceValue(300, 0), rings[0][ServiceHalf]);

    // The end of the sample cuts a part short; the rest of the part is
    // silence, as after a sample held in memory.
    rings[0].assign(ServiceRing, ServiceUntouched);
    rings[1].assign(ServiceRing, ServiceUntouched);
    Request(0, {ServiceFrames - 5, 0, -1});
    Request(1, {ServiceFrames - 3, 2, 0});
    engine->LoadVoiceSegments(voice);
    ExpectRing(0, 5, ServiceFrames - 5);
    for (int32_t c = 0; c < 2; ++c)
        for (int32_t i = 5; i < ServiceHalf; ++i)
            ASSERT_EQ(0, rings[c][size_t(i)]) << c << " " << i;
    ExpectRing(ServiceHalf, 2, ServiceFrames - 3);
    ExpectRing(ServiceHalf + 2, ServiceHalf - 2, 0);
    EXPECT_TRUE(voice.dfd.IsSegmentUnchanged(0));
    EXPECT_TRUE(voice.dfd.IsSegmentUnchanged(1));
}

TEST_F(DfdService, AFailedReadLeavesTheHalfUnloadedAndIsNotRetried)
{
    Request(0, {0, 0, -1});
    engine->LoadVoiceSegments(voice);
    ASSERT_TRUE(voice.dfd.IsSegmentUnchanged(0));
    // The file loses its end after the sample was loaded.
    WriteFile({}, 300);
    Request(1, {290, 0, -1});
    engine->LoadVoiceSegments(voice);
    EXPECT_FALSE(voice.dfd.IsSegmentUnchanged(1));
    SegmentDescriptor request;
    EXPECT_FALSE(voice.dfd.NeedsService(1, request));
    EXPECT_EQ(ServiceUntouched, rings[0][ServiceHalf]);
    // A new request for the half is read again.
    Request(1, {200, 0, -1});
    engine->LoadVoiceSegments(voice);
    EXPECT_TRUE(voice.dfd.IsSegmentUnchanged(1));
    ExpectRing(ServiceHalf, ServiceHalf, 200);
}

TEST_F(DfdService, TheLoopCrossFadeMixesTheFramesOneLoopEarlier)
{
    // Loop end 40, length 20, fade 4: ring frames 28..31 (file frames
    // 36..39) mix with frames 16..19 at weights 0, 1/4, 1/2, 3/4; at 1/2,
    // -3 and -2 give -2.5, stored floored as -3.
    WriteFile({{38, -3}, {18, -2}});
    voice.dfd.serviceFadeLength.store(4);
    voice.dfd.serviceFadeLoopLength.store(20);
    voice.dfd.serviceFadeLoopEnd.store(40);
    Request(0, {8, 0, -1});
    engine->LoadVoiceSegments(voice);
    EXPECT_EQ(-3, rings[0][30]);
    for (int32_t c = 0; c < 2; ++c) {
        for (int32_t i = 0; i < 4; ++i) {
            auto value = [&](int32_t f) { return f == 38 && c == 0 ? -3 : f == 18 && c == 0 ? -2 : ServiceValue(f, c); };
            float g = float(i) * 0.25f;
            float mixed = float(value(36 + i)) * (1.0f - g) + float(value(16 + i)) * g;
            EXPECT_EQ(int16_t(int32_t(mixed + 32768.0f) - 32768), rings[c][size_t(28 + i)]) << c << " " << i;
        }
    }
    // Before the zone the frames are as stored (frame 18 is overridden).
    ExpectRing(0, 10, 8);
    ExpectRing(11, 17, 19);

    // A part that starts inside the zone starts at its weight there.
    rings[0].assign(ServiceRing, ServiceUntouched);
    rings[1].assign(ServiceRing, ServiceUntouched);
    Request(1, {38, 2, 20});
    engine->LoadVoiceSegments(voice);
    for (int32_t i = 0; i < 2; ++i) {
        float g = 0.5f + float(i) * 0.25f;
        float mixed = float(ServiceValue(38 + i, 1)) * (1.0f - g) + float(ServiceValue(18 + i, 1)) * g;
        EXPECT_EQ(int16_t(int32_t(mixed + 32768.0f) - 32768), rings[1][size_t(ServiceHalf + i)]) << i;
    }
    // The loop's frames after the jump, up to its fade zone again.
    ExpectRing(ServiceHalf + 2, 16, 20);
}

// A part cut at a loop jump without a target: only the frames up to the
// jump are read, the rest of the half keeps what it held.
TEST_F(DfdService, ASplitWithoutAContinuationReadsOnlyTheSplitFrames)
{
    Request(1, {200, 10, -1});
    engine->LoadVoiceSegments(voice);
    ExpectRing(ServiceHalf, 10, 200);
    for (int32_t c = 0; c < 2; ++c)
        for (int32_t i = ServiceHalf + 10; i < ServiceRing; ++i)
            ASSERT_EQ(ServiceUntouched, rings[c][size_t(i)]) << c << " " << i;
    EXPECT_TRUE(voice.dfd.IsSegmentUnchanged(1));
    EXPECT_EQ(ServiceUntouched, rings[0][0]) << "the unchanged half is not read";
}

// The service reaches voices through the pool's records, newest start
// first whatever their place in the pool; start serials count on across
// their wrap.
TEST_F(DfdService, TheNewestVoicesAreServedFirst)
{
    const uint32_t serials[] = {0xFFFFFFFEu, 5, 1, 3, 0xFFFFFFFFu};
    constexpr int32_t count = 5;
    std::vector<int16_t> voiceRings[count][2];
    for (int32_t i = 0; i < count; ++i) {
        Voice& pooled = *engine->voicePool.ElementAt(i);
        pooled.sample = &sample;
        pooled.dfd.Reset();
        pooled.dfd.ringLength = ServiceRing;
        pooled.dfd.startSerial.store(serials[i]);
        for (int32_t c = 0; c < 2; ++c) {
            voiceRings[i][c].assign(ServiceRing, ServiceUntouched);
            pooled.streamBuffers[c] = voiceRings[i][c].data();
        }
        pooled.dfd.requested[0].Store({10 * i, 0, -1}, std::memory_order_relaxed);
        pooled.dfd.serviceActive.store(1);
    }
    engine->ServeStreamRequests();
    // Newest to oldest: records 1 (5), 3 (3), 2 (1), 4 (0xFFFFFFFF), 0.
    const int32_t order[] = {1, 3, 2, 4, 0};
    double previous = -1.0;
    for (int32_t k = 0; k < count; ++k) {
        Voice& pooled = *engine->voicePool.ElementAt(order[k]);
        EXPECT_TRUE(pooled.dfd.IsSegmentUnchanged(0)) << order[k];
        EXPECT_EQ(ServiceValue(10 * order[k], 1), voiceRings[order[k]][1][0]);
        const double served = pooled.dfd.servedTime.load();
        EXPECT_GT(served, previous) << "record " << order[k];
        previous = served;
    }
    for (int32_t i = 0; i < count; ++i) {
        Voice& pooled = *engine->voicePool.ElementAt(i);
        pooled.dfd.serviceActive.store(0);
        pooled.sample = nullptr;
        pooled.streamBuffers[0] = pooled.streamBuffers[1] = nullptr;
    }
}

TEST_F(DfdService, TheLoadIsTheLargestShareOfTheDeliveryTimeSpentWaiting)
{
    EXPECT_EQ(0.0f, engine->GetStreamingLoad());
    struct Times {
        double served, previous, requested;
    } voices[] = {{10.0, 6.0, 9.0}, {20.0, 10.0, 15.0}, {-1.0, 10.0, 15.0}};
    for (int32_t i = 0; i < 3; ++i) {
        DfdStream& stream = engine->voicePool.ElementAt(i)->dfd;
        stream.servedTime.store(voices[i].served);
        stream.previousServedTime.store(voices[i].previous);
        stream.requestTime.store(voices[i].requested);
        stream.serviceActive.store(1);
    }
    EXPECT_EQ(0.5f, engine->GetStreamingLoad());
    engine->voicePool.ElementAt(1)->dfd.serviceActive.store(0);
    EXPECT_EQ(0.25f, engine->GetStreamingLoad());
    engine->voicePool.ElementAt(0)->dfd.serviceActive.store(0);
}

// One mono 24-bit sample streamed from a file of its own, frame f holding
// the value the test gives, and a voice with a ring of 64 frames.
class DfdService24 : public ::testing::Test {
protected:
    void SetUp() override
    {
        ASSERT_TRUE(DfdBinding::Get().LoadFrom(VANTREL_DFD_LIBRARY_FOLDER));
        engine = std::make_unique<Engine>();
        path = std::filesystem::temp_directory_path() / ("dfd_service24_" + std::to_string(getpid()) + ".raw");
    }
    void TearDown() override
    {
        sample.ownStreamFile.Close();
        voice.sample = nullptr;
        engine.reset();
        std::filesystem::remove(path);
    }
    void Stream(int32_t (*value)(int32_t))
    {
        std::string bytes(ServiceDataOffset, 'h');
        for (int32_t f = 0; f < ServiceFrames; ++f) {
            const auto v = uint32_t(value(f));
            bytes += char(v & 0xFF);
            bytes += char(v >> 8 & 0xFF);
            bytes += char(v >> 16 & 0xFF);
        }
        std::ofstream(path, std::ios::binary | std::ios::trunc).write(bytes.data(), std::streamsize(bytes.size()));
        Path samplePath;
        samplePath.SetFromNativeText(path.c_str());
        ASSERT_EQ(0, sample.ownStreamFile.Open(samplePath, false, false, true, 0));
        sample.streamed = 1;
        sample.format = SampleFormatInt24;
        sample.channelCount = 1;
        sample.frameCount = ServiceFrames;
        sample.dataOffset = ServiceDataOffset;
        ring.assign(size_t(ServiceRing) * 3, 0x55);
        voice.sample = &sample;
        voice.streamBuffers[0] = ring.data();
        voice.dfd.Reset();
        voice.dfd.ringLength = ServiceRing;
    }
    int32_t RingValue(int32_t i) const
    {
        const uint8_t* p = ring.data() + size_t(i) * 3;
        return int32_t(uint32_t(p[0]) << 8 | uint32_t(p[1]) << 16 | uint32_t(p[2]) << 24) >> 8;
    }

    std::unique_ptr<Engine> engine;
    std::filesystem::path path;
    Sample sample;
    Voice voice;
    std::vector<uint8_t> ring;
};

// 24-bit frames are mixed as 16-bit ones are: the weighted sum is stored
// floored, whatever its size. At weight 1/2, -3 and -2 give -2.5, stored as
// -3; a value near full scale keeps its fraction until it is floored.
TEST_F(DfdService24, TheLoopCrossFadeStoresTheFloorOfThe24BitMix)
{
    Stream([](int32_t f) { return f == 38 ? -3 : f == 18 ? -2 : f == 39 ? 8000001 : f == 19 ? 8000002 : f * 1001 - 7; });
    voice.dfd.serviceFadeLength.store(4);
    voice.dfd.serviceFadeLoopLength.store(20);
    voice.dfd.serviceFadeLoopEnd.store(40);
    voice.dfd.requested[0].Store({8, 0, -1}, std::memory_order_relaxed);
    engine->LoadVoiceSegments(voice);
    EXPECT_EQ(-3, RingValue(30));
    // Weight 3/4 on 8000001 and 8000002: 8000001.75, stored as 8000001.
    EXPECT_EQ(8000001, RingValue(31));
    EXPECT_EQ(28 * 1001 - 7, RingValue(20)) << "frames before the fade zone are as stored";
}

// What the service hands the library for each part of a half: the byte
// range of the part, the alignment of the file it reads, and the tail (the
// frames up to the sample's end when the part reaches it, else 0).
TEST(DfdServiceCalls, EachPartIsLoadedAndDeliveredWithItsTailAndTheFilesAlignment)
{
    const std::string fake = std::string(VANTREL_DFD_FAKES) + "/recording/" + DfdBinding::LibraryFileName();
    ASSERT_TRUE(DfdBinding::Get().LoadFrom(std::string(VANTREL_DFD_FAKES) + "/recording"));
    void* handle = dlopen(fake.c_str(), RTLD_NOW | RTLD_NOLOAD);
    ASSERT_NE(nullptr, handle);
    struct Call {
        int32_t kind;
        int64_t position, bytes;
        int32_t alignment, bits, channelCount, destination, frames, tail;
    };
    using TakeCalls = int32_t (*)(Call*, int32_t);
    auto take = reinterpret_cast<TakeCalls>(dlsym(handle, "FakeTakeSegmentCalls"));
    ASSERT_NE(nullptr, take);
    auto engine = std::make_unique<Engine>();
    const std::filesystem::path file =
        std::filesystem::temp_directory_path() / ("dfd_calls_" + std::to_string(getpid()) + ".raw");
    std::ofstream(file, std::ios::binary).write(std::string(4096, 'x').data(), 4096);
    Path samplePath;
    samplePath.SetFromNativeText(file.c_str());
    Sample sample;
    sample.streamed = 1;
    sample.format = SampleFormatInt16;
    sample.channelCount = 2;
    sample.frameCount = ServiceFrames;
    sample.dataOffset = ServiceDataOffset;
    std::vector<int16_t> rings[2] = {std::vector<int16_t>(ServiceRing), std::vector<int16_t>(ServiceRing)};
    Voice voice;
    voice.sample = &sample;
    voice.streamBuffers[0] = rings[0].data();
    voice.streamBuffers[1] = rings[1].data();

    constexpr int32_t frameBytes = 4;
    for (bool uncached : {false, true}) {
        SCOPED_TRACE(uncached ? "read past the cache" : "cached");
        File::SetDiskCacheDisabled(uncached);
        ASSERT_EQ(0, sample.ownStreamFile.Open(samplePath, false, false, true, 0));
        const int32_t alignment = uncached ? sample.ownStreamFile.GetSectorSize() : 1;
        voice.dfd.Reset();
        voice.dfd.ringLength = ServiceRing;
        take(nullptr, 0);
        voice.dfd.requested[0].Store({100, 0, -1}, std::memory_order_relaxed);
        voice.dfd.requested[1].Store({ServiceFrames - 10, 10, 200}, std::memory_order_relaxed);
        engine->LoadVoiceSegments(voice);
        const struct {
            int32_t start, destination, frames, tail;
        } parts[] = {{100, 0, ServiceHalf, 0},
                     {ServiceFrames - 10, ServiceHalf, 10, 10},
                     {200, ServiceHalf + 10, ServiceHalf - 10, 0}};
        Call calls[8];
        ASSERT_EQ(6, take(calls, 8));
        for (int32_t p = 0; p < 3; ++p) {
            SCOPED_TRACE(p);
            const int64_t position = ServiceDataOffset + int64_t(parts[p].start) * frameBytes;
            const Call& load = calls[2 * p];
            const Call& delivery = calls[2 * p + 1];
            EXPECT_EQ(0, load.kind);
            EXPECT_EQ(position, load.position);
            EXPECT_EQ(int64_t(parts[p].frames) * frameBytes, load.bytes);
            EXPECT_EQ(alignment, load.alignment);
            EXPECT_EQ(1, delivery.kind);
            EXPECT_EQ(position, delivery.position);
            EXPECT_EQ(16, delivery.bits);
            EXPECT_EQ(2, delivery.channelCount);
            EXPECT_EQ(parts[p].destination, delivery.destination);
            EXPECT_EQ(parts[p].frames, delivery.frames);
            EXPECT_EQ(parts[p].tail, delivery.tail);
        }
        sample.ownStreamFile.Close();
    }
    File::SetDiskCacheDisabled(false);
    voice.sample = nullptr;
    engine.reset();
    dlclose(handle);
    std::filesystem::remove(file);
}

// A stereo 16-bit WAV file of the service's frame values.
Path WriteServiceWav(const std::filesystem::path& file, int32_t frames)
{
    std::vector<int16_t> values;
    for (int32_t f = 0; f < frames; ++f) {
        values.push_back(ServiceValue(f, 0));
        values.push_back(ServiceValue(f, 1));
    }
    WriteTestWav(file, 44100, 2, values);
    Path path;
    path.SetFromNativeText(file.c_str());
    return path;
}

// A sample streams only when its data is larger than the preload: one
// frame under and at the preload it is held whole.
TEST(DfdPreload, OnlySamplesLargerThanThePreloadStream)
{
    ASSERT_TRUE(DfdBinding::Get().LoadFrom(VANTREL_DFD_LIBRARY_FOLDER));
    SampleStreamingAvailable = true;
    // 1024 bytes per channel: 512 16-bit frames.
    constexpr int32_t preloadFrames = 512;
    for (int32_t frames : {preloadFrames - 1, preloadFrames, preloadFrames + 1}) {
        const std::filesystem::path file = std::filesystem::temp_directory_path() /
                                           ("dfd_threshold_" + std::to_string(getpid()) + ".wav");
        const Path path = WriteServiceWav(file, frames);
        Sample sample;
        sample.preloadBytes = 1024;
        ASSERT_EQ(SampleLoadOk, sample.Load(path, 0, false, 0));
        EXPECT_EQ(frames > preloadFrames ? 1 : 0, sample.streamed) << frames;
        EXPECT_EQ(frames, sample.frameCount);
        const ChannelSegment16& held = *sample.buffers16.GetElement(1);
        EXPECT_EQ(std::min(frames, preloadFrames), held.FrameCount()) << frames;
        for (int32_t i = 0; i < held.FrameCount(); ++i) {
            ASSERT_EQ(float(ServiceValue(i, 1)) / 32768.0f, held.GetValue(i)) << frames << " " << i;
        }
        sample.ownStreamFile.Close();
        std::filesystem::remove(file);
    }
    SampleStreamingAvailable = false;
    DfdBinding::Get().Release();
}

TEST(DfdPreload, TheResidentHeadIsReadThroughTheLibraryFromItsFirstFrame)
{
    const std::filesystem::path file =
        std::filesystem::temp_directory_path() / ("dfd_preload_" + std::to_string(getpid()) + ".wav");
    constexpr int32_t first = 300;
    const Path path = WriteServiceWav(file, 2000);
    SampleStreamingAvailable = true;
    for (bool bound : {false, true}) {
        if (bound) {
            ASSERT_TRUE(DfdBinding::Get().LoadFrom(VANTREL_DFD_LIBRARY_FOLDER));
        }
        Sample sample;
        sample.preloadBytes = 1024;
        ASSERT_EQ(SampleLoadOk, sample.Load(path, 0, false, first));
        ASSERT_EQ(1, sample.streamed);
        for (int32_t c = 0; c < 2; ++c) {
            const ChannelSegment16& head = *sample.buffers16.GetElement(uint32_t(c));
            ASSERT_EQ(512, head.FrameCount());
            // The preload and 8 frames more, into the guard samples.
            for (int32_t i = 0; i < 520; ++i) {
                float want = bound ? float(ServiceValue(first + i, c)) / 32768.0f : 0.0f;
                ASSERT_EQ(want, head.GetValue(i)) << bound << " " << c << " " << i;
            }
        }
    }
    SampleStreamingAvailable = false;
    DfdBinding::Get().Release();
    std::filesystem::remove(file);
}

} // namespace
