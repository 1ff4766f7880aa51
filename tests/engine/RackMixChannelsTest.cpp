/*
 * Checks the rack's mix channel buffers: their layout in both banks, the zero fill of outputs that
 * get no input, and host channels read with latency compensation. The fixture builds a fake engine
 * and gives its rack the default outputs. The tests write known ramps into bank 0, run a rack call
 * and compare the samples that come back. GoogleTest builds a new fixture for each test, so signal
 * flags and delay lines do not carry over from one test to the next.
 */
#include "engine/model/Instrument.h"
#include "engine/model/InstrumentRack.h"
#include "tests/engine/FakeEngine.h"

#include <gtest/gtest.h>

#include <vector>

namespace {

class RackMixChannelsTest : public ::testing::Test {
protected:
    // The engine member is built before this body runs, although it is declared last, so rack() is
    // valid here.
    RackMixChannelsTest() { rack().SetDefaultOutputs(); }
    InstrumentRack& rack() { return engine.rack; }

    // Fills mix channel c of bank 0 with value + n at frame n.
    void Fill(int c, float value, int frames)
    {
        float* data = rack().mixChannels[0][c].GetChannel(0);
        for (int n = 0; n < frames; ++n)
            data[n] = value + float(n);
    }

    FakeEngine engine;
};

TEST_F(RackMixChannelsTest, BuffersAreMonoBlocksOfBothPasses)
{
    InstrumentRack& r = rack();
    for (int pass = 0; pass < 2; ++pass)
        for (const AudioBuffer& channel : r.mixChannels[pass]) {
            EXPECT_EQ(1, channel.GetChannelCount());
            EXPECT_EQ(1024, channel.GetCapacity());
        }
    for (const RingBuffer& line : r.latencyLines)
        EXPECT_EQ(1, line.GetChannelCount());
    for (const PeakMeter& meter : r.meters)
        EXPECT_TRUE(meter.IsIdle());

    float* channels[64];
    // Outputs 0 and 1 take channels 0 to 3, so the six channels of output 2 are 4 to 9, here those
    // of bank 1.
    EXPECT_EQ(6, r.GetOutputChannelBuffers(1, 2, channels));
    for (int i = 0; i < 6; ++i)
        EXPECT_EQ(r.mixChannels[1][4 + i].GetChannel(0), channels[i]);
    EXPECT_EQ(0, r.GetOutputChannelBuffers(2, 0, channels));
    EXPECT_EQ(0, r.GetOutputChannelBuffers(0, 7, channels));
    EXPECT_EQ(0, r.GetOutputChannelBuffers(0, 64, channels));

    EXPECT_FALSE(r.IsOutputFilled(1, 3));
    r.SetOutputFilled(1, 3, 256);
    EXPECT_TRUE(r.IsOutputFilled(1, 3));
    EXPECT_FALSE(r.IsOutputFilled(0, 3));
    EXPECT_EQ(1, r.outputSignal[3]);
    // Outputs 0 to 2 take 2 + 2 + 6 = 10 channels, so channel 11 lies in output 3 and gets its
    // length from the fill.
    EXPECT_EQ(256, r.mixChannels[1][11].GetLength());

    Instrument* i = nullptr;
    r.CreateInstrument(0, false);
    i = r.GetInstrument(0);
    for (const AudioBuffer& buffer : i->mixBuffers)
        EXPECT_EQ(1024, buffer.GetCapacity());
}

TEST_F(RackMixChannelsTest, OutputsWithoutInputAreZeroFilledWhileTheyRing)
{
    InstrumentRack& r = rack();
    Fill(0, 5.0f, 64);
    Fill(1, 5.0f, 64);
    r.ProcessOutputInserts(0, 64);
    EXPECT_EQ(5.0f, r.mixChannels[0][0].GetChannel(0)[0]) << "no signal: the chain is not run";

    // The output is flagged as sounding but not marked as filled, so the call must silence the
    // stale 5.0 ramp and lower the flag.
    r.outputSignal[0] = 1;
    r.ProcessOutputInserts(0, 64);
    EXPECT_EQ(0, r.outputSignal[0]);
    for (int c = 0; c < 2; ++c)
        for (int n = 0; n < 64; ++n)
            ASSERT_EQ(0.0f, r.mixChannels[0][c].GetChannel(0)[n]);

    Fill(2, 7.0f, 64);
    r.SetOutputFilled(0, 1, 64);
    r.ProcessOutputInserts(1, 64);
    EXPECT_EQ(7.0f, r.mixChannels[0][2].GetChannel(0)[0]) << "a written output keeps its signal";
    // Indices outside the outputs must simply return.
    r.ProcessOutputInserts(-1, 64);
    r.ProcessOutputInserts(64, 64);
}

TEST_F(RackMixChannelsTest, HostChannelsLeaveWithTheCommonLatency)
{
    InstrumentRack& r = rack();
    const int frames = 128;
    std::vector<float> out(frames, 0.0f);

    Fill(0, 1.0f, frames);
    r.ReadHostChannel(0, out.data(), frames, true);
    EXPECT_EQ(1.0f, out[0]) << "without latency nothing is delayed";
    // With false the channel is added to what the buffer holds: 1 + 1 at frame 0 and 128 + 128 at
    // frame 127.
    r.ReadHostChannel(0, out.data(), frames, false);
    EXPECT_EQ(2.0f, out[0]);
    EXPECT_EQ(2.0f * 128.0f, out[127]);

    r.outputs[1].latency = 256;
    r.AlignOutputLatencies();
    EXPECT_EQ(256, r.compensationLatency);
    EXPECT_FALSE(r.resizing);

    std::vector<float> delayed;
    // The blocks form one ramp from 1 to 512. Output 0 has no latency of its own, so it waits the
    // full 256 frames, two blocks, and frame 256 holds 1.
    for (int block = 0; block < 4; ++block) {
        Fill(0, float(block * frames) + 1.0f, frames);
        r.ReadHostChannel(0, out.data(), frames, true);
        delayed.insert(delayed.end(), out.begin(), out.end());
    }
    for (int n = 0; n < 256; ++n)
        ASSERT_EQ(0.0f, delayed[std::size_t(n)]) << n;
    for (int n = 256; n < 512; ++n)
        ASSERT_EQ(float(n - 256) + 1.0f, delayed[std::size_t(n)]) << n;

    Fill(2, 3.0f, frames);
    r.ReadHostChannel(2, out.data(), frames, true);
    EXPECT_EQ(3.0f, out[0]) << "the output with the largest latency is not delayed";

    r.resizing = true;
    Fill(0, 9.0f, frames);
    r.ReadHostChannel(0, out.data(), frames, true);
    EXPECT_EQ(9.0f, out[0]) << "undelayed while the lines are resized";
    r.resizing = false;

    std::vector<float> untouched(frames, -1.0f);
    r.ReadHostChannel(18, untouched.data(), frames, true);
    r.ReadHostChannel(-1, untouched.data(), frames, true);
    r.ReadHostChannel(64, untouched.data(), frames, true);
    EXPECT_EQ(-1.0f, untouched[0]) << "no output covers the channel";
}

} // namespace
