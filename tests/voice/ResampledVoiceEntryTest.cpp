// The resampling kernel as the root renderers call it, on an engine's
// buffers and a sample's own data, and without allocating.

#include "samples/SampleLoadResult.h"
#include "tests/engine/TestEngine.h"
#include "tests/support/CountingAllocator.h"
#include "tests/voice/KernelFixture.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <random>

namespace {

TEST(ResampledVoice, TheEngineEntryRendersASampleOfEveryFormatIntoItsPassBuffers)
{
    TestEngine engine;
    ASSERT_TRUE(engine.HasWorkBuffers());
    for (int32_t format : {SampleFormatInt16, SampleFormatInt24, SampleFormatFloat}) {
        Sample sample;
        ASSERT_EQ(sample.AllocateData(format, 2, 100), SampleLoadOk);
        for (int32_t f = 0; f < 100; ++f) {
            sample.SetSampleValue(f, 0, float(f) / 128.0f);
            sample.SetSampleValue(f, 1, -float(f) / 128.0f);
        }
        LoopTable table;
        Voice voice;
        StartVoice(voice, sample, table, Voice::NoLoop, 90);
        for (int32_t pass = 0; pass < 2; ++pass) {
            float* pitch = engine.GetControlBuffer(pass, 0);
            std::fill(pitch, pitch + 16, 1.0f);
            voice.position = 90;
            RenderResampledVoice(engine, pass, voice, 16, pass == 1, 1.0f);
            for (int32_t k = 0; k < 16; ++k) {
                float expected = k < 10 ? sample.GetSampleFloat(90 + k, 0, false) : 0.0f;
                EXPECT_EQ(engine.GetChannelBuffer(pass, 0)[k], expected) << format << " " << pass << " " << k;
                EXPECT_EQ(engine.GetChannelBuffer(pass, 1)[k], -expected) << format << " " << pass << " " << k;
            }
            EXPECT_EQ(voice.state, VoiceFinished);
        }
    }
}

TEST(ResampledVoice, KernelCallsAllocateNothing)
{
    std::minstd_rand random(5);
    KernelSample<Int24Samples> data(2, 5000);
    for (int32_t f = 0; f < 5000; ++f)
        data.SetInt16(0, f, int16_t(random()));
    LoopTable table;
    table[0].mode = SampleLoopUntilRelease;
    table[0].loopStart = 1000;
    table[0].loopLength = 300;
    table[0].loopCount = 2;
    table[0].alternatingLoop = true;
    table[1].mode = SampleLoopUntilEnd;
    table[1].loopStart = 2000;
    table[1].loopLength = 50;
    std::vector<float> factors(20 * 512, 1.7f);
    BuildSincTables();
    for (int32_t quality : {QualityStandard, QualityHigh, QualityPerfect}) {
        for (int32_t direction : {1, -1}) {
            for (float step : {1.0f, 0.71f, 2.5f}) {
                for (bool perFrame : {false, true}) {
                    Voice voice;
                    StartVoice(voice, data.sample, table, 0, 900, direction);
                    voice.interpolationTables[0] = SincTablesForQuality(quality).down;
                    voice.interpolationTables[1] = SincTablesForQuality(quality).up;
                    KernelOutputs out(2, 20 * 512);
                    long before = AllocationCount();
                    for (int32_t block = 0; block < 20; ++block)
                        out.Render(data, voice, 512, step, perFrame ? factors.data() : nullptr);
                    EXPECT_EQ(AllocationCount(), before)
                        << quality << " " << direction << " " << step << " " << perFrame;
                }
            }
        }
    }
    // The counter counts.
    long before = AllocationCount();
    std::vector<float> allocated(size_t(1 + random() % 10));
    EXPECT_EQ(AllocationCount(), before + 1);
}

} // namespace
