#include "tests/engine/EngineFixture.h"
#include "modulation/OctaveTable.h"
#include "tests/modulation/TestModulators.h"

#include <gtest/gtest.h>

#include <cmath>
#include <cstdint>

namespace {

TEST(EngineModulation, SignalAreaHoldsTwoPartitionsOfFortyEightBlocks)
{
    auto engine = MakeEngine();
    float* area = engine->GetModulationSignalArea();
    ASSERT_NE(nullptr, area);
    EXPECT_EQ(0u, reinterpret_cast<uintptr_t>(area) % 16);
    TestModulator m;
    m.SetSignalBuffers(area);
    EXPECT_EQ(area, m.SignalBuffer(0, 0));
    EXPECT_EQ(area + 48 * 1024, m.SignalBuffer(1, 0));
    // The last block ends inside the area.
    m.SignalBuffer(1, 47)[1023] = 1.0f;
}

// The pitch kernel's table is there once an engine exists.
TEST(EngineModulation, AnEngineFindsTheOctaveTableBuilt)
{
    auto engine = MakeEngine();
    EXPECT_EQ(1.0f, OctaveTable[0]);
    EXPECT_EQ(2.0f, OctaveTable[100]);
    EXPECT_EQ(512.0f, OctaveTable[900]);
    EXPECT_EQ(float(std::exp2(9.01)), OctaveTable[901]);
}

// Each block, before any voice renders, the shared block of a free-running
// modulator is rendered once through the first voice holding a copy, at the
// sample clock.
TEST(EngineModulation, BlocksRenderSharedBlocksOncePerStamp)
{
    auto engine = MakeEngine();
    AddInstrument(*engine, 0);
    std::atomic<int32_t> renders{0};
    TestModulator group(SignalLfo, &renders);
    group.mayRunFree = group.freeRunning = true;
    group.SetSignalBuffers(engine->GetModulationSignalArea());
    group.EnableSharedBlock(true);
    group.BindSharedBlock(true);
    alignas(16) unsigned char copies[3][sizeof(TestModulator)];
    Voice* voices[3];
    for (int v = 0; v < 3; ++v) {
        voices[v] = StartTestVoice(*engine, 0);
        voices[v]->modulators[0] = group.CloneInto(copies[v]);
        voices[v]->modulatorCount = 1;
    }
    float* outputs[Engine::HostOutputCount] = {};
    engine->ProcessBlock(outputs, 0, 256);
    EXPECT_EQ(1, renders.load());
    EXPECT_EQ(0, group.sharedBlock->stamp);
    EXPECT_EQ(256, group.sharedBlock->count);
    EXPECT_EQ(256, engine->GetSampleClock());
    engine->ProcessBlock(outputs, 0, 100);
    EXPECT_EQ(2, renders.load());
    EXPECT_EQ(256, group.sharedBlock->stamp);
    EXPECT_EQ(356, group.position);
    for (Voice* voice : voices) {
        voice->modulatorCount = 0;
        voice->modulators[0] = nullptr;
    }
}

} // namespace
