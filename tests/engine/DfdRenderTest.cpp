// Streamed voices against the same samples held in memory: the rings, the
// head-to-ring switch, loop wraps, hold mode and random block splits must
// not change a single float; a failing read ends the voice with a fade.

#include "tests/engine/EngineFixture.h"
#include "tests/voice/KernelFixture.h"

#include "dsp/src/SimdFlag.h"
#include "engine/core/DfdBinding.h"
#include "samples/core/SampleLoop.h"
#include "gp/src/Paths/Path.h"
#include "samples/core/Sample.h"
#include "samples/core/SampleFiles.h"
#include "voice/DfdRenderer.h"
#include "voice/ResamplingKernel.h"
#include "voice/SincTable.h"
#include "voice/Voice.h"

#include <gtest/gtest.h>

#include <unistd.h>

#include <algorithm>
#include <cmath>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <functional>
#include <random>
#include <string>
#include <vector>

namespace {

constexpr int32_t DfdRenderChannels = 2;
constexpr int32_t DfdRenderDataOffset = 36;
constexpr int32_t DfdRenderGuardBytes = 64;
// Frames either side of a loop point made alike at both ends of the loop,
// so that a ring read across the jump and a memory read across the loop
// end see the same neighbours (a seamless loop, as real loops are made).
constexpr int32_t DfdSeamFrames = 64;

struct DfdLoop {
    uint8_t mode;
    int32_t start, length, count;
    int32_t xfade = 0;
};

struct DfdCase {
    const char* name;
    float pitch;
    bool perFrame;
    bool sinc;
    std::vector<DfdLoop> loops;
    // Block after which the key is released (−1: never).
    int32_t noteOffBlock = -1;
    // Tones (of about 440 Hz and 1.2 kHz at 44.1 kHz) instead of
    // full-scale noise.
    bool tonal = false;
    // Where both voices start.
    int32_t start = 0;
};

// A sample of random frames on a file, a copy held in memory, a streamed
// copy that keeps only its head, and the two voices that play them.
template <typename Format>
class DfdRenderBench {
public:
    static constexpr int32_t Bytes = Format::BytesPerSample;

    DfdRenderBench(Engine& engine, int32_t frames, int32_t head, int32_t ring, uint32_t seed, bool tonal = false)
        : engine_(engine), frames_(frames), head_(head), ring_(ring)
    {
        path_ = std::filesystem::temp_directory_path() /
                ("dfd_render_" + std::to_string(getpid()) + "_" + std::to_string(seed) + ".raw");
        std::mt19937 random(seed);
        std::uniform_int_distribution<int> value(-30000, 30000);
        values_.resize(size_t(frames) * DfdRenderChannels);
        for (int16_t& v : values_)
            v = int16_t(value(random));
        if (tonal)
            for (size_t i = 0; i < values_.size(); ++i) {
                const double f = double(i / DfdRenderChannels) + double(i % DfdRenderChannels) * 17.0;
                values_[i] = int16_t(20000.0 * std::sin(f * 0.0627) + 8000.0 * std::sin(f * 0.1731));
            }
    }
    ~DfdRenderBench()
    {
        streamed_.ownStreamFile.Close();
        std::filesystem::remove(path_);
    }

    // Makes the frames around the loop's ends alike.
    void Seam(const DfdLoop& loop)
    {
        const int32_t end = loop.start + loop.length;
        for (int32_t k = -DfdSeamFrames; k < DfdSeamFrames; ++k)
            for (int32_t c = 0; c < DfdRenderChannels; ++c)
                if (loop.start + k >= 0 && end + k < frames_)
                    values_[size_t(end + k) * DfdRenderChannels + c] = values_[size_t(loop.start + k) * DfdRenderChannels + c];
    }

    // Frames from … to − 1 a sine of the period and amplitude (of full
    // scale), in phase at frame from, on every channel; the others silent.
    void Tone(int32_t from, int32_t to, int32_t period, double amplitude)
    {
        for (int32_t f = 0; f < frames_; ++f) {
            const double v = f >= from && f < to ? amplitude * std::sin(2.0 * M_PI * (f - from) / period) : 0.0;
            for (int32_t c = 0; c < DfdRenderChannels; ++c)
                values_[size_t(f) * DfdRenderChannels + c] = int16_t(std::lround(v * 32767.0));
        }
    }

    // Frames from … to − 1 silent.
    void Silence(int32_t from, int32_t to)
    {
        std::fill(values_.begin() + ptrdiff_t(from) * DfdRenderChannels, values_.begin() + ptrdiff_t(to) * DfdRenderChannels,
                  int16_t(0));
    }

    void Prepare(int32_t keepFrames = -1)
    {
        WriteFile(keepFrames < 0 ? frames_ : keepFrames);
        Fill(memory_, frames_);
        Fill(streamed_, head_, headStart);
        streamed_.streamStart = headStart;
        Path path;
        path.SetFromNativeText(path_.c_str());
        ASSERT_EQ(0, streamed_.ownStreamFile.Open(path, false, false, true, 0));
        streamed_.streamed = 1;
        streamed_.dataOffset = DfdRenderDataOffset;
        for (auto& ring : rings_)
            ring.assign(size_t(ring_) * Bytes + 2 * DfdRenderGuardBytes, uint8_t(0));
    }

    void WriteFile(int32_t keepFrames)
    {
        std::vector<uint8_t> bytes(DfdRenderDataOffset, uint8_t('h'));
        bytes.resize(bytes.size() + size_t(keepFrames) * DfdRenderChannels * Bytes);
        for (int32_t f = 0; f < keepFrames; ++f)
            for (int32_t c = 0; c < DfdRenderChannels; ++c)
                StoreInt16<Format>(bytes.data() + DfdRenderDataOffset + (size_t(f) * DfdRenderChannels + c) * Bytes,
                                 values_[size_t(f) * DfdRenderChannels + c]);
        std::ofstream out(path_, std::ios::binary | std::ios::trunc);
        out.write(reinterpret_cast<const char*>(bytes.data()), std::streamsize(bytes.size()));
    }

    void StartVoices(const DfdCase& test)
    {
        loops_ = {};
        for (SampleLoop& loop : loops_)
            loop.SetDefaults();
        for (size_t i = 0; i < test.loops.size(); ++i) {
            loops_[i].mode = test.loops[i].mode;
            loops_[i].loopStart = test.loops[i].start;
            loops_[i].loopLength = test.loops[i].length;
            loops_[i].loopCount = test.loops[i].count;
            loops_[i].xfadeLength = test.loops[i].xfade;
        }
        for (Voice* voice : {&memoryVoice, &streamedVoice}) {
            voice->Init(0);
            voice->state = VoicePlaying;
            voice->sample = voice == &memoryVoice ? &memory_ : &streamed_;
            voice->loopTable = loops_.data();
            voice->currentLoop = test.loops.empty() ? Voice::NoLoop : 0;
            voice->position = test.start;
            voice->keyHeld = 1;
            voice->ApplyCurrentLoop();
            if (test.sinc) {
                voice->interpolationTables[0] = &PerfectDownTable;
                voice->interpolationTables[1] = &PerfectUpTable;
            }
        }
        DfdStream& d = streamedVoice.dfd;
        for (int32_t c = 0; c < DfdRenderChannels; ++c)
            streamedVoice.streamBuffers[c] = rings_[c].data() + DfdRenderGuardBytes;
        d.Reset();
        d.ringLength = ring_;
        d.ringOffset = ((ring_ - head_ - headStart) % ring_ + ring_) % ring_;
        d.serviceActive.store(1);
    }

    // Fills what the rings' halves cannot be read for (a half asked anew,
    // but for the frames its request keeps) with all bits set, NaN as
    // floats: frames a service busy with the half could be writing.
    void PoisonUnreadableFrames()
    {
        const DfdStream& d = streamedVoice.dfd;
        const int32_t half = ring_ / 2;
        for (int32_t k = 0; k < 2; ++k) {
            const int32_t length = k == 0 ? half : ring_ - half;
            const bool loaded = d.ReadableFrames(k, length) == length &&
                                d.loaded[k].Load(std::memory_order_relaxed).SameAs(
                                    d.requested[k].Load(std::memory_order_relaxed));
            const int32_t from = loaded ? 0 : d.keepFrom[k].load(), to = loaded ? length : d.keepTo[k].load();
            const int32_t keptFrom = to > from ? from : 0, keptTo = to > from ? to : 0;
            for (auto& ring : rings_) {
                uint8_t* frames = ring.data() + DfdRenderGuardBytes + int64_t(k * half) * Bytes;
                std::memset(frames, 0xFF, size_t(keptFrom) * Bytes);
                std::memset(frames + int64_t(keptTo) * Bytes, 0xFF, size_t(length - keptTo) * Bytes);
            }
        }
    }

    // One block of both voices; the streamed one is served after it when
    // `serve` is set.
    void RenderBlock(const DfdCase& test, int32_t frames, const float* factors, bool serve = true)
    {
        for (int32_t c = 0; c < DfdRenderChannels; ++c) {
            memoryOut_[c].assign(size_t(frames), -7.0f);
            streamedOut_[c].assign(size_t(frames), -7.0f);
        }
        float* memoryOutputs[DfdRenderChannels] = {memoryOut_[0].data(), memoryOut_[1].data()};
        float* streamedOutputs[DfdRenderChannels] = {streamedOut_[0].data(), streamedOut_[1].data()};
        ResampleVoice<Format>({0, &memoryVoice, Segments(memory_), memoryOutputs, factors, frames, test.perFrame,
                               test.pitch, nullptr, nullptr, sincRing_.data()});
        RenderVoiceDfd<Format>({0, &streamedVoice, Segments(streamed_), streamedOutputs, factors, frames,
                                test.perFrame, test.pitch, sincRing_.data(), &requested,
                                &underrun});
        if (serve && requested.exchange(false))
            engine_.LoadVoiceSegments(streamedVoice);
    }

    static ChannelSegment<Format>* Segments(Sample& sample) { return sample.BufferSetOf(Format{}).GetElement(0); }

    // The first frame of the streamed copy's head (set before Prepare).
    int32_t headStart = 0;
    Voice memoryVoice;
    Voice streamedVoice;
    std::atomic<bool> requested{false};
    std::atomic<bool> underrun{false};
    std::vector<float> memoryOut_[DfdRenderChannels];
    std::vector<float> streamedOut_[DfdRenderChannels];

    // Checks the last block of the streamed voice against memory play:
    // frame for frame equal, or, in the block whose data came late, memory
    // play under the underrun fade up to the silence after it.
    void ExpectMemoryPlayOrItsFade(int32_t frames, int32_t block, bool late) const
    {
        for (int32_t c = 0; c < DfdRenderChannels; ++c) {
            float g = 1.0f;
            for (int32_t i = 0; i < frames; ++i, g -= 1.0f / float(frames)) {
                const float want = memoryOut_[c][size_t(i)];
                const float got = streamedOut_[c][size_t(i)];
                ASSERT_FALSE(std::isnan(got)) << "block " << block << ", channel " << c << ", frame " << i;
                if (!late) {
                    ASSERT_EQ(want, got) << "block " << block << ", channel " << c << ", frame " << i;
                } else if (got != 0.0f) {
                    ASSERT_EQ(want * g, got) << "block " << block << ", channel " << c << ", frame " << i;
                }
            }
        }
    }

private:
    // Frames first … first + frames − 1 of the file.
    void Fill(Sample& sample, int32_t frames, int32_t first = 0)
    {
        sample.format = FormatCode<Format>();
        sample.channelCount = DfdRenderChannels;
        sample.frameCount = frames_;
        auto& set = sample.BufferSetOf(Format{});
        ASSERT_EQ(0, set.Create(DfdRenderChannels));
        for (int32_t c = 0; c < DfdRenderChannels; ++c) {
            ChannelSegment<Format>& segment = *set.GetElement(uint32_t(c));
            ASSERT_EQ(0, segment.AllocateFrames(frames));
            for (int32_t f = 0; f < frames; ++f)
                StoreInt16<Format>(segment.GetFramePointer() + size_t(f) * Bytes,
                                   values_[size_t(first + f) * DfdRenderChannels + c]);
        }
    }

    Engine& engine_;
    int32_t frames_, head_, ring_;
    std::filesystem::path path_;
    std::vector<int16_t> values_;
    Sample memory_;
    Sample streamed_;
    std::vector<uint8_t> rings_[DfdRenderChannels];
    std::array<SampleLoop, Voice::NoLoop + 1> loops_{};
    std::vector<float> sincRing_ = std::vector<float>(SincRingSize);
};

constexpr int32_t DfdFrames = 24000;
constexpr int32_t DfdHead = 1500;
constexpr int32_t DfdRing = 2048;
// A loop that ends where a ring half ends: ring index 0 holds frame
// DfdHead, so frame DfdHead + 4 × half starts a half.
constexpr int32_t DfdHalfEnd = DfdHead + 4 * (DfdRing / 2);

const DfdCase DfdCases[] = {
    {"copy, no loop", 1.0f, false, false, {}},
    {"4-point, no loop", 1.37f, false, false, {}},
    {"sinc, no loop", 0.71f, false, true, {}},
    {"per-frame 4-point, endless long loop", 1.0f, true, false, {{SampleLoopUntilEnd, 3000, 4500, 0}}},
    {"copy, endless loop shorter than a half", 1.0f, false, false, {{SampleLoopUntilEnd, 4000, 300, 0}}},
    {"4-point, loop ending on a half's end, twice", 1.21f, false, false,
     {{SampleLoopUntilEnd, DfdHalfEnd - 2500, 2500, 2}}},
    {"sinc, two passes of a long loop, then a short one", 1.63f, false, true,
     {{SampleLoopUntilEnd, 2500, 3000, 2}, {SampleLoopUntilEnd, 9000, 700, 0}}},
    {"per-frame sinc, endless loop longer than a half", 1.0f, true, true, {{SampleLoopUntilEnd, 5000, 1500, 0}}},
    {"4-point, one pass", 0.9f, false, false, {{SampleLoopUntilEnd, 2000, 3000, 1}}},
    {"copy, until release", 1.0f, false, false, {{SampleLoopUntilRelease, 3000, 3300, 0}}, 200},
    {"4-point, until release of a loop held in the rings", 1.1f, false, false,
     {{SampleLoopUntilRelease, 2600, 200, 0}}, 150},
    // Loop jumps in the head move the ring offset: the head's last frames
    // must reach the rings where it puts them when the voice switches.
    {"4-point, two passes of a loop in the head, then on into the rings", 1.3f, false, false,
     {{SampleLoopUntilEnd, 400, 600, 2}}},
    {"sinc, three passes of a loop in the head, then on into the rings", 1.63f, false, true,
     {{SampleLoopUntilEnd, 300, 500, 3}}},
    {"per-frame sinc, two passes of a loop in the head, then on into the rings", 1.0f, true, true,
     {{SampleLoopUntilEnd, 300, 700, 2}}},
};

class DfdRender : public ::testing::Test {
protected:
    void SetUp() override
    {
        ASSERT_TRUE(DfdBinding::Get().LoadFrom(VANTREL_DFD_LIBRARY_FOLDER));
        engine = std::make_unique<Engine>();
        ASSERT_GE(engine->dfdClient, 0);
        BuildSincTables();
    }
    void TearDown() override { engine.reset(); }

    // Every case in random blocks, with and without the four-lane paths;
    // within the tolerance (0: bit-identical).
    template <typename Format, size_t N>
    void ExpectStreamedEqualsMemory(const DfdCase (&cases)[N], float tolerance = 0.0f)
    {
        const bool sse = SseAvailable;
        uint32_t seed = 7;
        for (bool lanes : {true, false}) {
            SseAvailable = lanes;
            for (const DfdCase& test : cases) {
                SCOPED_TRACE(std::string(test.name) + (lanes ? ", four lanes" : ", scalar"));
                DfdRenderBench<Format> bench(*engine, DfdFrames, DfdHead, DfdRing, ++seed, test.tonal);
                for (const DfdLoop& loop : test.loops)
                    bench.Seam(loop);
                bench.Prepare();
                bench.StartVoices(test);
                std::mt19937 random(seed);
                std::uniform_int_distribution<int32_t> blockFrames(1, 96);
                std::uniform_real_distribution<float> factor(0.6f, 1.8f);
                std::vector<float> factors(EngineBase::BlockFrames);
                for (int32_t block = 0; block < 900; ++block) {
                    const int32_t frames = blockFrames(random);
                    for (int32_t i = 0; i < frames; ++i)
                        factors[size_t(i)] = test.perFrame ? factor(random) : 1.0f;
                    if (block == test.noteOffBlock) {
                        bench.memoryVoice.NoteOff();
                        bench.streamedVoice.NoteOff();
                    }
                    bench.RenderBlock(test, frames, factors.data());
                    for (int32_t c = 0; c < DfdRenderChannels; ++c)
                        for (int32_t i = 0; i < frames; ++i) {
                            const float want = bench.memoryOut_[c][size_t(i)];
                            const float got = bench.streamedOut_[c][size_t(i)];
                            if (tolerance == 0.0f)
                                ASSERT_EQ(want, got) << "block " << block << ", channel " << c << ", frame " << i
                                                     << ", position " << bench.memoryVoice.position;
                            else
                                ASSERT_NEAR(want, got, tolerance) << "block " << block << ", channel " << c
                                                                  << ", frame " << i << ", position "
                                                                  << bench.memoryVoice.position;
                        }
                    ASSERT_EQ(bench.memoryVoice.position, bench.streamedVoice.position) << "block " << block;
                    ASSERT_EQ(bench.memoryVoice.state, bench.streamedVoice.state) << "block " << block;
                    ASSERT_FALSE(bench.underrun.load()) << "block " << block;
                    if (bench.memoryVoice.state == VoiceFinished)
                        break;
                }
            }
        }
        SseAvailable = sse;
    }

    std::unique_ptr<Engine> engine;
};

// Endless loops between a half and a ring long: once both halves jump, the
// rings hold a whole pass, and reads past either jump must still find the
// frames memory play finds there, at every step and read.
const DfdCase DfdLoopsAcrossBothHalvesCases[] = {
    {"copy, 1,525-frame loop", 1.0f, false, false, {{SampleLoopUntilEnd, 4000, 1525, 0}}},
    {"4-point, 1,525-frame loop", 1.3f, false, false, {{SampleLoopUntilEnd, 4000, 1525, 0}}},
    {"sinc, 1,525-frame loop", 1.63f, false, true, {{SampleLoopUntilEnd, 4000, 1525, 0}}},
    {"sinc above 2, 1,525-frame loop", 2.4f, false, true, {{SampleLoopUntilEnd, 4000, 1525, 0}}},
    {"copy, 1,100-frame loop", 1.0f, false, false, {{SampleLoopUntilEnd, 3100, 1100, 0}}},
    {"4-point, 1,900-frame loop", 1.3f, false, false, {{SampleLoopUntilEnd, 3700, 1900, 0}}},
    {"4-point above 2, 1,100-frame loop", 2.2f, false, false, {{SampleLoopUntilEnd, 3100, 1100, 0}}},
    {"sinc, 1,100-frame loop", 1.63f, false, true, {{SampleLoopUntilEnd, 3100, 1100, 0}}},
    {"sinc, 1,900-frame loop", 1.63f, false, true, {{SampleLoopUntilEnd, 3700, 1900, 0}}},
    {"sinc above 2, 2,000-frame loop", 2.4f, false, true, {{SampleLoopUntilEnd, 2900, 2000, 0}}},
    {"per-frame sinc, 1,525-frame loop", 1.0f, true, true, {{SampleLoopUntilEnd, 4000, 1525, 0}}},
};

TEST_F(DfdRender, StreamedInt16VoicesPlayExactlyAsFromMemory) { ExpectStreamedEqualsMemory<Int16Samples>(DfdCases); }
TEST_F(DfdRender, StreamedInt24VoicesPlayExactlyAsFromMemory) { ExpectStreamedEqualsMemory<Int24Samples>(DfdCases); }
TEST_F(DfdRender, StreamedFloatVoicesPlayExactlyAsFromMemory) { ExpectStreamedEqualsMemory<FloatSamples>(DfdCases); }

// A head that begins inside the file (a zone that starts there): the sinc
// filter's wing, wider than the guard frames at a high step, takes no frame
// before the head's first, so that a voice starting there hears silence
// before it, as a sample held in memory whose frames before the start are
// silent does.
TEST_F(DfdRender, SincReadsInAHeadThatBeginsInsideTheFileStayInTheHead)
{
    const DfdCase test{"sinc at 8, head from frame 3,000", 8.0f, false, true, {}, -1, false, 3000};
    DfdRenderBench<FloatSamples> bench(*engine, DfdFrames, DfdHead, DfdRing, 11);
    bench.Silence(0, 3000);
    bench.headStart = 3000;
    bench.Prepare();
    bench.StartVoices(test);
    std::vector<float> factors(EngineBase::BlockFrames, 1.0f);
    for (int32_t block = 0; block < 4; ++block) {
        bench.RenderBlock(test, 64, factors.data());
        bench.ExpectMemoryPlayOrItsFade(64, block, false);
    }
}

TEST_F(DfdRender, APreviewPlaysAtTheSamplesOwnRate)
{
    // A sample at twice the engine's rate: the preview steps two frames per
    // output frame whatever the pitch factors, streamed as from memory.
    const DfdCase test{"preview", 0.71f, false, false, {}};
    DfdRenderBench<Int16Samples> bench(*engine, DfdFrames, DfdHead, DfdRing, 5);
    bench.Prepare();
    bench.StartVoices(test);
    for (Voice* voice : {&bench.memoryVoice, &bench.streamedVoice}) {
        voice->preview = 1;
        voice->sample->playbackRatio = 2.0;
    }
    for (int32_t block = 0; block < 20; ++block) {
        bench.RenderBlock(test, 64, nullptr);
        bench.ExpectMemoryPlayOrItsFade(64, block, false);
    }
    EXPECT_EQ(bench.streamedVoice.effectiveStep, 2.0f);
    EXPECT_EQ(bench.streamedVoice.position, 20 * 64 * 2);
    EXPECT_FALSE(bench.underrun.load());
}

TEST_F(DfdRender, LoopsAcrossBothHalvesPlayExactlyAsFromMemory)
{
    ExpectStreamedEqualsMemory<Int16Samples>(DfdLoopsAcrossBothHalvesCases);
    ExpectStreamedEqualsMemory<FloatSamples>(DfdLoopsAcrossBothHalvesCases);
}

// A sine whose loop holds whole periods, silent outside the loop, plays as
// one unbroken sine once the voice is a period into the loop, whether the
// head holds the loop or the rings do: the reads round every wrap take the
// loop's own frames, the streamed voice's as memory play's. The steps are
// exact in binary, so the voice's position is k × step less whole loops,
// which the sine does not see; the errors allowed are the 4-point read's
// bound for this sine (with the 16-bit rounding) and the sinc table's.
TEST_F(DfdRender, WholePeriodLoopsPlayAnUnbrokenSineFromTheHeadAndTheRings)
{
    constexpr int32_t Period = 32;
    constexpr double Amplitude = 0.75;
    struct Case {
        DfdCase test;
        double error;
    } cases[] = {
        {{"4-point, loop in the head", 1.4375f, false, false, {{SampleLoopUntilEnd, 320, 20 * Period, 0}}}, 1e-4},
        {{"sinc, loop in the head", 1.4375f, false, true, {{SampleLoopUntilEnd, 320, 20 * Period, 0}}}, 2e-3},
        {{"4-point, loop in the rings", 2.5625f, false, false, {{SampleLoopUntilEnd, 4000, 50 * Period, 0}}}, 1e-4},
        {{"sinc, loop in the rings", 2.5625f, false, true, {{SampleLoopUntilEnd, 4000, 50 * Period, 0}}}, 2e-3},
    };
    std::vector<float> factors(EngineBase::BlockFrames, 1.0f);
    for (const Case& c : cases) {
        SCOPED_TRACE(c.test.name);
        const DfdLoop& loop = c.test.loops[0];
        DfdRenderBench<Int16Samples> bench(*engine, DfdFrames, DfdHead, DfdRing, 13);
        bench.Tone(loop.start, loop.start + loop.length, Period, Amplitude);
        bench.Prepare();
        bench.StartVoices(c.test);
        int64_t k = 0;
        double worst = 0.0;
        for (int32_t block = 0; block < 600; ++block) {
            bench.RenderBlock(c.test, 61, factors.data());
            bench.ExpectMemoryPlayOrItsFade(61, block, false);
            for (int32_t i = 0; i < 61; ++i, ++k) {
                const double x = double(k) * double(c.test.pitch);
                if (x >= loop.start + Period)
                    worst = std::max(worst, std::fabs(bench.streamedOut_[0][size_t(i)] -
                                                      Amplitude * std::sin(2.0 * M_PI * (x - loop.start) / Period)));
            }
        }
        EXPECT_LE(worst, c.error);
        EXPECT_FALSE(bench.underrun.load());
    }
}

// A voice leaves the head for the rings at the first block that starts at
// or past the head's end less the frames its reads reach ahead: none at a
// copy step, 8 for the 4-point read, the sinc filter's wing (widened by
// the step above 1).
TEST_F(DfdRender, VoicesSwitchToTheRingsWhereTheirReadsWouldLeaveTheHead)
{
    const int32_t upWing = (PerfectUpTable.zeroCrossings - 1) >> 1;
    const int32_t downWing = (PerfectDownTable.zeroCrossings - 1) >> 1;
    struct Case {
        DfdCase test;
        int32_t margin;
    } cases[] = {
        {{"copy", 1.0f, false, false, {}}, 0},
        {{"4-point", 1.37f, false, false, {}}, 8},
        {{"sinc below unity", 0.71f, false, true, {}}, upWing},
        {{"sinc above unity", 1.63f, false, true, {}}, int32_t(float(downWing) * 1.63f + 1.0f)},
    };
    std::vector<float> factors(EngineBase::BlockFrames, 1.0f);
    for (const Case& c : cases) {
        SCOPED_TRACE(c.test.name);
        DfdRenderBench<Int16Samples> bench(*engine, DfdFrames, DfdHead, DfdRing, 5);
        bench.Prepare();
        bench.StartVoices(c.test);
        int32_t switchedAt = -1, before = -1;
        for (int32_t block = 0; block < 4000 && switchedAt < 0; ++block) {
            const int32_t start = bench.streamedVoice.position;
            bench.RenderBlock(c.test, 1, factors.data());
            if (bench.streamedVoice.dfd.streamingActive)
                switchedAt = start;
            else
                before = start;
        }
        const int32_t headEnd = DfdHead - c.margin;
        EXPECT_GE(switchedAt, headEnd);
        EXPECT_LT(before, headEnd);
        EXPECT_EQ(bench.memoryOut_[0][0], bench.streamedOut_[0][0]);
        EXPECT_FALSE(bench.underrun.load());
    }
}

// The streamed voice (a preview or not) against the voice of the sample
// held in memory (no preview) over 40 blocks, both samples at a playback
// ratio; the step the streamed voice took.
void ExpectStreamedStepAsFromMemory(Engine& engine, bool preview, float pitch, double ratio, float step)
{
    std::vector<float> factors(EngineBase::BlockFrames, 1.0f);
    const DfdCase test{"step", pitch, false, false, {}};
    DfdRenderBench<FloatSamples> bench(engine, DfdFrames, DfdHead, DfdRing, 31);
    bench.Prepare();
    bench.StartVoices(test);
    bench.streamedVoice.preview = preview;
    bench.streamedVoice.sample->playbackRatio = ratio;
    bench.memoryVoice.sample->playbackRatio = ratio;
    for (int32_t block = 0; block < 40; ++block) {
        bench.RenderBlock(test, 64, factors.data());
        ASSERT_NO_FATAL_FAILURE(bench.ExpectMemoryPlayOrItsFade(64, block, false));
        ASSERT_EQ(bench.memoryVoice.position, bench.streamedVoice.position) << "block " << block;
    }
    EXPECT_EQ(bench.streamedVoice.effectiveStep, step);
    EXPECT_EQ(bench.streamedVoice.playFraction, 0.0f);
}

// A streamed sample keeps its file's rate: the preview voice plays it at the
// sample's playback ratio, as a voice of the sample held in memory (at the
// engine's rate) plays at its step.
TEST_F(DfdRender, APreviewPlaysAtTheFilesRate)
{
    for (double ratio : {1.5, 1.0, 0.75}) {
        SCOPED_TRACE(ratio);
        ExpectStreamedStepAsFromMemory(*engine, true, 1.0f, ratio, float(ratio));
    }
}

// A rate that is not a number copies, as from memory.
TEST_F(DfdRender, AnUndefinedRateCopies)
{
    ExpectStreamedStepAsFromMemory(*engine, false, std::nanf(""), 1.0, 1.0f);
}

// The service comes a block late, and from some block on not at all; the
// frames it would be writing are NaN until it does: a read reaching into
// them (a four-lane group, a sinc wing's slack lanes weighed 0) shows as
// NaN. Behind the position and ahead of it, every read stays within the
// frames delivered: the voice plays as from memory until its data run out,
// then fades over that block (the fade's steps in float, as the renderer's).
TEST_F(DfdRender, ReadsStayWithinTheFramesDeliveredWhileTheServiceFillsAHalf)
{
    const DfdCase cases[] = {
        {"copy", 1.0f, false, false, {}},
        {"4-point", 1.37f, false, false, {}},
        {"sinc below unity", 0.71f, false, true, {}},
        {"sinc above unity", 1.63f, false, true, {}},
        {"per-frame sinc", 1.0f, true, true, {}},
        {"sinc, loop shorter than a half", 0.83f, false, true, {{SampleLoopUntilEnd, 4000, 300, 0}}},
        {"sinc, loop longer than a half", 1.27f, false, true, {{SampleLoopUntilEnd, 3000, 1700, 0}}},
    };
    const bool sse = SseAvailable;
    int32_t runsOut = 0;
    for (bool lanes : {true, false}) {
        SseAvailable = lanes;
        for (const DfdCase& test : cases)
            for (int32_t lastService : {151, 240, 333, 1000000}) {
                SCOPED_TRACE(std::string(test.name) + (lanes ? ", four lanes" : ", scalar") + ", served up to block " +
                             std::to_string(lastService));
                DfdRenderBench<FloatSamples> bench(*engine, DfdFrames, DfdHead, DfdRing, 41);
                for (const DfdLoop& loop : test.loops)
                    bench.Seam(loop);
                bench.Prepare();
                bench.StartVoices(test);
                std::mt19937 random(uint32_t(41 + lastService));
                std::uniform_int_distribution<int32_t> blockFrames(1, 48);
                std::uniform_real_distribution<float> factor(0.6f, 1.8f);
                std::vector<float> factors(EngineBase::BlockFrames);
                for (int32_t block = 0; block < 1500 && bench.memoryVoice.state != VoiceFinished; ++block) {
                    const int32_t frames = blockFrames(random);
                    for (int32_t i = 0; i < frames; ++i)
                        factors[size_t(i)] = test.perFrame ? factor(random) : 1.0f;
                    bench.PoisonUnreadableFrames();
                    bench.RenderBlock(test, frames, factors.data(), block % 2 == 1 && block <= lastService);
                    const bool late = bench.underrun.load();
                    ASSERT_NO_FATAL_FAILURE(bench.ExpectMemoryPlayOrItsFade(frames, block, late));
                    if (late) {
                        ASSERT_GT(block, lastService);
                        ++runsOut;
                        break;
                    }
                }
            }
    }
    SseAvailable = sse;
    // The runs the service leaves run out, in most cases within a block.
    EXPECT_GT(runsOut, 30);
}

// The service fades a loop's end into the frames one loop earlier while it
// fills a half, frame by frame in the stored format; memory play fades
// what it renders. At a copy step the two differ by the stored format's
// rounding alone, whatever the signal. An interpolating read mixes frames
// faded by different weights, which differs from fading the interpolated
// value by the weight's step (1 / fade length) times the difference of
// neighbouring frames: small on real material (tones here), up to a few
// 1e-4 on full-scale noise.
const DfdCase DfdFadeCases[] = {
    {"copy, endless loop longer than a half, fading", 1.0f, false, false, {{SampleLoopUntilEnd, 3000, 4500, 0, 700}}},
    {"copy, endless loop shorter than a half, fading", 1.0f, false, false, {{SampleLoopUntilEnd, 4000, 300, 0, 120}}},
    {"4-point, two passes fading, then a loop without", 1.3f, false, false,
     {{SampleLoopUntilEnd, 2500, 3000, 2, 1000}, {SampleLoopUntilEnd, 9000, 700, 0}}, -1, true},
    {"per-frame 4-point, endless long loop, fading", 1.0f, true, false, {{SampleLoopUntilEnd, 3000, 4500, 0, 1000}},
     -1, true},
    {"sinc, loop ending on a half's end, fading", 0.8f, false, true,
     {{SampleLoopUntilEnd, DfdHalfEnd - 2500, 2500, 0, 400}}, -1, true},
};

TEST_F(DfdRender, StreamedLoopCrossFadesSoundAsFromMemory)
{
    ExpectStreamedEqualsMemory<Int16Samples>(DfdFadeCases, 1e-4f);
    ExpectStreamedEqualsMemory<Int24Samples>(DfdFadeCases, 1e-4f);
    ExpectStreamedEqualsMemory<FloatSamples>(DfdFadeCases, 1e-4f);
}

// A fade in the resident head (whose frames are the file's, not the
// service's) is mixed as memory play mixes it: from its start when the
// voice plays into it, from where the voice is when it starts inside it,
// rising to 1 at the loop end either way. The head holds frames 0 … 1,499.
const DfdCase DfdHeadFadeCases[] = {
    {"copy, loop in the head, fading", 1.0f, false, false, {{SampleLoopUntilEnd, 600, 500, 0, 200}}},
    {"copy, starting inside a fade in the head", 1.0f, false, false, {{SampleLoopUntilEnd, 600, 500, 0, 200}}, -1,
     false, 1030},
    {"4-point, starting inside a fade in the head", 1.3f, false, false, {{SampleLoopUntilEnd, 500, 700, 0, 300}},
     -1, true, 1000},
    {"copy, two passes fading in the head, then on into the rings", 1.0f, false, false,
     {{SampleLoopUntilEnd, 400, 600, 2, 250}}},
    {"per-frame 4-point, endless loop fading in the head", 1.0f, true, false, {{SampleLoopUntilEnd, 400, 600, 0, 250}},
     -1, true},
    {"sinc, starting inside a fade in the head", 0.8f, false, true, {{SampleLoopUntilEnd, 500, 600, 0, 300}}, -1,
     true, 950},
};

TEST_F(DfdRender, LoopCrossFadesInTheHeadSoundAsFromMemory)
{
    ExpectStreamedEqualsMemory<Int16Samples>(DfdHeadFadeCases);
    ExpectStreamedEqualsMemory<Int24Samples>(DfdHeadFadeCases);
    ExpectStreamedEqualsMemory<FloatSamples>(DfdHeadFadeCases);
}

} // namespace

namespace {

// The file loses its end after the sample was loaded: the half that needs
// the lost frames fails, and the voice ends with a fade over the block in
// which it runs out, then stays silent; the engine's flag says so.
template <typename Format>
void ExpectLateDataFadesTheVoiceOut(Engine& engine)
{
    DfdRenderBench<Format> bench(engine, DfdFrames, DfdHead, DfdRing, 99);
    bench.Prepare(DfdHead + 300);
    const DfdCase test{"late", 1.0f, false, false, {}};
    bench.StartVoices(test);
    std::vector<float> factors(EngineBase::BlockFrames, 1.0f);
    constexpr int32_t blockFrames = 64;
    bool ended = false;
    for (int32_t block = 0; block < 60; ++block) {
        bench.RenderBlock(test, blockFrames, factors.data());
        if (ended) {
            for (int32_t c = 0; c < DfdRenderChannels; ++c)
                for (float v : bench.streamedOut_[c])
                    ASSERT_EQ(0.0f, v) << "block " << block;
            continue;
        }
        if (!bench.underrun.load()) {
            ASSERT_EQ(VoicePlaying, bench.streamedVoice.state);
            continue;
        }
        ended = true;
        EXPECT_EQ(VoiceFinished, bench.streamedVoice.state);
        // The head runs out in this block: its frames up to there fall
        // linearly from full level, the rest is silence.
        const int32_t heard = DfdHead - (block * blockFrames);
        ASSERT_GT(heard, 0);
        ASSERT_LT(heard, blockFrames);
        for (int32_t c = 0; c < DfdRenderChannels; ++c)
            for (int32_t i = 0; i < blockFrames; ++i) {
                const float expected =
                    i < heard ? bench.memoryOut_[c][size_t(i)] * (1.0f - float(i) / float(blockFrames)) : 0.0f;
                ASSERT_NEAR(expected, bench.streamedOut_[c][size_t(i)], 1e-6f) << "frame " << i;
            }
    }
    EXPECT_TRUE(ended);
}

TEST_F(DfdRender, LateDataEndsTheVoiceWithAFadeAndSilence)
{
    ExpectLateDataFadesTheVoiceOut<Int16Samples>(*engine);
    ExpectLateDataFadesTheVoiceOut<Int24Samples>(*engine);
    ExpectLateDataFadesTheVoiceOut<FloatSamples>(*engine);
}

} // namespace

namespace {

using DfdReleaseBench = DfdRenderBench<Int16Samples>;
constexpr int32_t DfdReleaseBlock = 37;

// Plays an until-release loop in blocks of 37 frames, released at block
// `releases[k]` for each k when `counts` accepts the streamed voice there,
// against memory play: every frame alike and no late data. Answers the
// releases that counted.
int32_t ExpectReleasesPlayAsFromMemory(Engine& engine, const std::vector<DfdLoop>& loops, int32_t step,
                                       const std::function<bool(const DfdReleaseBench&, const DfdLoop&)>& counts)
{
    std::vector<float> factors(EngineBase::BlockFrames, 1.0f);
    int32_t released = 0;
    for (float pitch : {1.0f, 1.1f})
        for (const DfdLoop& loop : loops)
            for (int32_t release = 40; release < 200; release += step) {
                const DfdCase test{"release", pitch, false, false, {loop}, release};
                DfdReleaseBench bench(engine, DfdFrames, DfdHead, DfdRing, 3);
                bench.Seam(loop);
                bench.Prepare();
                bench.StartVoices(test);
                for (int32_t block = 0; block < 600; ++block) {
                    if (block == release) {
                        if (!counts(bench, loop))
                            break;
                        ++released;
                        bench.memoryVoice.NoteOff();
                        bench.streamedVoice.NoteOff();
                    }
                    bench.RenderBlock(test, DfdReleaseBlock, factors.data());
                    for (int32_t i = 0; i < DfdReleaseBlock; ++i) {
                        EXPECT_EQ(bench.memoryOut_[0][size_t(i)], bench.streamedOut_[0][size_t(i)])
                            << "pitch " << pitch << ", loop at " << loop.start << ", release " << release << ", block "
                            << block;
                        if (bench.memoryOut_[0][size_t(i)] != bench.streamedOut_[0][size_t(i)])
                            return released;
                    }
                    EXPECT_FALSE(bench.underrun.load()) << "release " << release << ", block " << block;
                    if (bench.underrun.load() || bench.memoryVoice.state == VoiceFinished)
                        break;
                }
            }
    return released;
}

// A release in hold mode while the voice reads the first part of a half
// whose second part holds the loop from its start and frames after its
// end: the voice goes on past the loop end from those frames, as memory
// play does, without waiting for a read.
TEST_F(DfdRender, AReleaseInHoldModeReadsOnFromTheLoopsCopyInTheRing)
{
    const auto inFirstPartOfAHalfHoldingTheLoop = [](const DfdReleaseBench& bench, const DfdLoop& loop) {
        const DfdStream& d = bench.streamedVoice.dfd;
        const int32_t half = DfdRing / 2;
        const int32_t index = int32_t((bench.streamedVoice.position + d.ringOffset) % DfdRing);
        const SegmentDescriptor held = d.requested[index / half].Load(std::memory_order_relaxed);
        return d.holdRequests && held.secondStart == loop.start && index % half < held.firstLength &&
               held.firstLength + loop.length < half;
    };
    EXPECT_GT(ExpectReleasesPlayAsFromMemory(
                  *engine, {{SampleLoopUntilRelease, 2600, 500, 0}, {SampleLoopUntilRelease, 3300, 200, 0}}, 2,
                  inFirstPartOfAHalfHoldingTheLoop),
              10);
}

// A release short of the loop end, in or out of hold mode: the half that
// jumps back at the loop end is asked again only for its part after the
// jump, so its first part stays readable, and the voice reads on into it.
TEST_F(DfdRender, ReleasedLoopsGoOnPastTheirEndFromTheRings)
{
    // Two blocks or more before the loop end: time for the part after the
    // jump to be read anew.
    const auto awayFromTheLoopEnd = [](const DfdReleaseBench& bench, const DfdLoop& loop) {
        return loop.start + loop.length - bench.streamedVoice.position >= 2 * DfdReleaseBlock * 1.1f;
    };
    EXPECT_GT(ExpectReleasesPlayAsFromMemory(*engine,
                                             {{SampleLoopUntilRelease, 2600, 200, 0},
                                              {SampleLoopUntilRelease, 3000, 500, 0},
                                              {SampleLoopUntilRelease, 2600, 900, 0}},
                                             3, awayFromTheLoopEnd),
              100);
}

// A release whose loop end falls within the same block, while the half
// there still jumps back to the loop start: the frames after the loop end
// cannot be read in time, so the voice plays one more pass from the rings
// and leaves the loop at the end after it, as memory play released during
// that pass does. Every other release leaves at the first loop end, as
// memory play does. Never late data.
TEST_F(DfdRender, AReleaseTooCloseToTheLoopEndPlaysOneMorePassFromTheRings)
{
    std::vector<float> factors(EngineBase::BlockFrames, 1.0f);
    int32_t now = 0, later = 0;
    const DfdLoop loops[] = {{SampleLoopUntilRelease, 3000, 500, 0},
                             {SampleLoopUntilRelease, 2600, 900, 0},
                             {SampleLoopUntilRelease, 4000, 1100, 0}};
    for (float pitch : {1.0f, 1.37f})
        for (const DfdLoop& loop : loops)
            for (int32_t release = 60; release < 200; release += 2) {
                SCOPED_TRACE("pitch " + std::to_string(pitch) + ", loop at " + std::to_string(loop.start) +
                             ", release " + std::to_string(release));
                const DfdCase test{"release", pitch, false, false, {loop}, release};
                // Memory play released with the streamed voice (0), and
                // released once it has jumped back after that (1).
                bool same[2] = {true, true};
                bool endInReleaseBlock = false;
                for (int32_t memoryLater = 0; memoryLater < 1 + int32_t(endInReleaseBlock); ++memoryLater) {
                    DfdReleaseBench bench(*engine, DfdFrames, DfdHead, DfdRing, 3);
                    bench.Seam(loop);
                    bench.Prepare();
                    bench.StartVoices(test);
                    bool memoryToRelease = false;
                    for (int32_t block = 0; block < release + 45; ++block) {
                        if (block == release) {
                            bench.streamedVoice.NoteOff();
                            if (memoryLater == 0)
                                bench.memoryVoice.NoteOff();
                            memoryToRelease = memoryLater == 1;
                        }
                        const int32_t from = bench.memoryVoice.position;
                        bench.RenderBlock(test, DfdReleaseBlock, factors.data());
                        if (memoryToRelease && bench.memoryVoice.position < from) {
                            bench.memoryVoice.NoteOff();
                            memoryToRelease = false;
                        }
                        // The block's reads reach the position it ends at,
                        // and at 4-point reads the look-ahead margin of 8
                        // frames past the frame there.
                        if (block == release && memoryLater == 0)
                            endInReleaseBlock = bench.memoryVoice.position + (pitch == 1.0f ? 0 : 8 + 1) >=
                                                loop.start + loop.length;
                        for (int32_t c = 0; c < DfdRenderChannels; ++c)
                            for (int32_t i = 0; i < DfdReleaseBlock; ++i)
                                same[memoryLater] = same[memoryLater] && bench.memoryOut_[c][size_t(i)] ==
                                                                            bench.streamedOut_[c][size_t(i)];
                        ASSERT_FALSE(bench.underrun.load()) << "block " << block;
                        if (bench.memoryVoice.state == VoiceFinished)
                            break;
                    }
                }
                if (!endInReleaseBlock)
                    EXPECT_TRUE(same[0]);
                else
                    EXPECT_TRUE(same[0] || same[1]);
                now += same[0];
                later += !same[0] && same[1];
            }
    // Both kinds of release were met.
    EXPECT_GT(now, 350);
    EXPECT_GT(later, 8);
}

// A loop that lies behind the voice (at its start, or moved there while it
// plays) is crossed at once, every jump back taken, as memory play does.
// Where the frames after the jump are in the head, or still in the rings,
// the voice plays as from memory; where the rings were never asked for
// them (after the jump, or at a loop end that moved after its half was
// read), they are late: the block fades and the voice ends, never playing
// other frames.
TEST_F(DfdRender, ALoopBehindTheVoiceIsCrossedAtOnceAndNeverPlaysOtherFrames)
{
    struct Case {
        int32_t start, length;
        int32_t block;     // the block at which the voice finds the loop behind it
        int32_t position;  // its position then (at block 0), or how far behind it the loop ends
        int32_t lateBlock;  // the block whose data are late (−1: none)
    } cases[] = {
        {200, 300, 0, 1400, -1},   // at the start, jumps back within the head
        {1000, 400, 0, 2600, -1},  // from past the head back into it
        {500, 700, 0, 6000, -1},   // many passes at once
        {2500, 600, 0, 3400, 0},   // back to frames never read
        {0, 0, 60, 1900, 60},      // while playing, back past what the rings keep
    };
    std::vector<float> factors(EngineBase::BlockFrames, 1.0f);
    for (float pitch : {1.0f, 1.3f})
        for (const Case& c : cases) {
            SCOPED_TRACE("pitch " + std::to_string(pitch) + ", block " + std::to_string(c.block) + ", position " +
                         std::to_string(c.position) + ", loop " + std::to_string(c.start));
            // Played from the start: the loop, or a loop far ahead whose
            // bounds a shift moves behind the voice at c.block.
            const DfdLoop loop = c.block == 0 ? DfdLoop{SampleLoopUntilEnd, c.start, c.length, 0}
                                              : DfdLoop{SampleLoopUntilEnd, 20000, 600, 0};
            const DfdCase test{"loop behind", pitch, false, false, {loop}};
            DfdRenderBench<Int16Samples> bench(*engine, DfdFrames, DfdHead, DfdRing, 17);
            bench.Seam(loop);
            bench.Prepare();
            bench.StartVoices(test);
            bool late = false;
            int32_t lateBlock = -1;
            for (int32_t block = 0; block < 200 && !late; ++block) {
                if (block == c.block)
                    for (Voice* voice : {&bench.memoryVoice, &bench.streamedVoice}) {
                        if (c.block == 0) {
                            voice->position = c.position;
                            continue;
                        }
                        // The loop, now 200 frames long, ends c.position
                        // frames behind the voice.
                        voice->loopLength = 200;
                        voice->loopStart = bench.memoryVoice.position - c.position - 200;
                    }
                bench.RenderBlock(test, DfdReleaseBlock, factors.data());
                late = bench.underrun.load();
                ASSERT_NO_FATAL_FAILURE(bench.ExpectMemoryPlayOrItsFade(DfdReleaseBlock, block, late));
                if (late) {
                    EXPECT_EQ(VoiceFinished, bench.streamedVoice.state);
                    lateBlock = block;
                }
            }
            EXPECT_EQ(c.lateBlock, lateBlock);
        }
}

// A loop moved while a streamed voice plays, by setting its bounds (as
// loop modulation does) or by editing its record: the rings follow it as
// memory play does wherever the frames after the new loop end can arrive
// before the voice reaches it (forward, backward, shorter, longer, ending
// on a block's or a half's end, behind the voice into frames the rings
// hold, shorter than a half and then held in the rings, moved again there).
// Where they cannot (the new end within the block itself, its start in
// frames the rings do not hold), the block fades and the voice ends.
TEST_F(DfdRender, AMovedLoopIsFollowedFromTheRingsAsFromMemory)
{
    struct Move {
        int32_t at;  // the loop moves at the first block whose position is at or past it
        int32_t minBlock;  // and not before this block
        int32_t start, length;  // the loop after the move
        // When 0 or more: the loop starts that far past the voice (its frames
        // around the new ends are then not made alike: copy steps only).
        int32_t ahead = -1;
    };
    struct Case {
        const char* name;
        DfdLoop from;
        std::vector<Move> moves;
        bool edit;  // the loop record is edited (else the voice's bounds are set)
        bool late;  // the frames after the new loop end cannot arrive in time
        bool held = false;  // the rings hold the loop when it moves (hold mode)
    };
    // Until the first jump, a ring half ends at every DfdHead + k × half.
    constexpr int32_t half = DfdRing / 2;
    const DfdLoop longLoop{SampleLoopUntilEnd, 3000, 3000, 0};
    // Short enough for the rings to hold it after a pass (hold mode).
    const DfdLoop heldLoop{SampleLoopUntilEnd, 4000, 600, 0};
    const Case cases[] = {
        {"shortened", longLoop, {{4000, 0, 3000, 1500}}, false, false},
        {"lengthened", longLoop, {{4000, 0, 3000, 4500}}, true, false},
        {"moved backward", longLoop, {{4000, 0, 2200, 2400}}, false, false},
        {"moved forward", longLoop, {{4000, 0, 4400, 1300}}, true, false},
        {"ending on the end of the half it is read in", longLoop, {{4000, 0, 3000, DfdHead + 3 * half - 3000}}, false,
         false},
        {"ending on the end of the next half", longLoop, {{4000, 0, 3000, DfdHead + 4 * half - 3000}}, true, false},
        {"ending on a block's end at a copy step", longLoop, {{4000, 0, 3900, 37 * 125 - 3900}}, false, false},
        {"shorter than a half, then held in the rings", longLoop, {{4000, 0, 4300, 300}}, true, false},
        {"behind the voice, into frames the rings hold", longLoop, {{4000, 0, 3600, 300}}, false, false},
        {"held in the rings, moved within them", heldLoop, {{0, 150, 4150, 300}}, false, false, true},
        {"held in the rings, lengthened past them", heldLoop, {{0, 150, 4000, 2600}}, true, false, true},
        {"moved twice", longLoop, {{4000, 0, 3000, 1800}, {4500, 0, 3200, 2700}}, false, false},
        {"ending within the block, its start never read", longLoop, {{4000, 0, 2000, -12}}, false, true},
        {"ahead of a wrapped voice, into frames the rings hold", longLoop, {{0, 170, 0, 700, 300}}, false, false},
        {"ahead of a wrapped voice, past what the rings hold", longLoop, {{0, 170, 15000, 700}}, true, true},
    };
    const struct {
        float pitch;
        bool sinc;
    } kinds[] = {{1.0f, false}, {1.3f, false}, {1.63f, true}};
    std::vector<float> factors(EngineBase::BlockFrames, 1.0f);
    int32_t moves = 0;
    for (const auto& kind : kinds)
        for (const Case& c : cases) {
            if (c.moves[0].ahead >= 0 && kind.pitch != 1.0f)
                continue;
            SCOPED_TRACE(std::string(c.name) + ", pitch " + std::to_string(kind.pitch));
            const DfdCase test{"moved loop", kind.pitch, false, kind.sinc, {c.from}};
            DfdRenderBench<FloatSamples> bench(*engine, DfdFrames, DfdHead, DfdRing, 23);
            bench.Seam(c.from);
            for (const Move& move : c.moves)
                if (move.length > 0)
                    bench.Seam({SampleLoopUntilEnd, move.start, move.length, 0});
            bench.Prepare();
            bench.StartVoices(test);
            size_t next = 0;
            int32_t lateBlock = -1, movedAt = -1;
            for (int32_t block = 0; block < 400 && lateBlock < 0; ++block) {
                SampleLoop& record = bench.memoryVoice.loopTable[0];
                if (next < c.moves.size() && block >= c.moves[next].minBlock &&
                    bench.memoryVoice.position >= c.moves[next].at) {
                    Move move = c.moves[next++];
                    ASSERT_EQ(c.held, bench.streamedVoice.dfd.holdRequests != 0);
                    if (move.ahead >= 0)
                        move.start = bench.memoryVoice.position + move.ahead;
                    ASSERT_TRUE(move.minBlock == 0 || bench.memoryVoice.loopWrapped);
                    // A negative length: the loop ends that far past the
                    // voice, its start where it was asked.
                    const int32_t length = move.length > 0 ? move.length
                                                           : bench.memoryVoice.position - move.length - move.start;
                    if (c.edit) {
                        record.loopStart = move.start;
                        record.loopLength = length;
                        record.changed = 1;
                    } else {
                        for (Voice* voice : {&bench.memoryVoice, &bench.streamedVoice}) {
                            voice->loopStart = move.start;
                            voice->loopLength = length;
                        }
                    }
                    movedAt = block;
                    ++moves;
                }
                // Served every other block: the voice reads only what has
                // arrived and what its requests keep.
                bench.PoisonUnreadableFrames();
                bench.RenderBlock(test, DfdReleaseBlock, factors.data(), block % 2 == 1);
                record.changed = 0;
                const bool late = bench.underrun.load();
                ASSERT_NO_FATAL_FAILURE(bench.ExpectMemoryPlayOrItsFade(DfdReleaseBlock, block, late));
                if (late) {
                    EXPECT_EQ(VoiceFinished, bench.streamedVoice.state);
                    lateBlock = block;
                } else {
                    ASSERT_EQ(bench.memoryVoice.position, bench.streamedVoice.position) << "block " << block;
                }
            }
            EXPECT_EQ(c.moves.size(), next);
            EXPECT_EQ(c.late ? movedAt : -1, lateBlock);
        }
    EXPECT_EQ(int32_t(std::size(kinds) * 16 - 2), moves);
}

} // namespace
