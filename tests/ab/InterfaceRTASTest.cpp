#include "ab/src/AudioBlock.h"
#include "ab/src/InterfaceRTAS.h"
#include "platform/os/Counter.h"
#include "platform/rtas/MidiNode.h"
#include "tests/support/WaitUntil.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <chrono>
#include <cmath>
#include <functional>
#include <future>
#include <thread>
#include <vector>

using namespace OV::AB;

namespace {

class RecordingProcessor final : public Processor {
public:
    void ProcessAudio(float* const*, float* const* outputs, int32_t inputCount, int32_t outputCount,
                      int32_t frames) override
    {
        ++calls;
        lastInputs = inputCount;
        lastOutputs = outputCount;
        lastFrames = frames;
        passed.assign(outputs, outputs + outputCount);
        if (hostInterface != nullptr)
            hostInterface->GetTimeInfo(info);
        for (int32_t i = 0; i < outputCount; ++i)
            for (int32_t f = 0; f < frames; ++f)
                outputs[i][f] = 0.5f;
        if (busy.count() > 0)
            std::this_thread::sleep_for(busy);
        // Working, not sleeping, for that many counter ticks.
        for (int64_t start = os::CounterNow(); os::CounterNow() - start < busyTicks;) {}
    }
    void OnConnectedOutputsChanged() override { ++connectionChanges; }
    void KeepSilencedMidi() override { ++silencedMidiKept; }
    void SetSampleRate(float) override
    {
        if (onRate)
            onRate();
    }

    int calls = 0;
    int32_t lastInputs = -1;
    int32_t lastOutputs = -1;
    int32_t lastFrames = -1;
    int connectionChanges = 0;
    // Render calls left silent that handed the processor their MIDI to keep.
    int silencedMidiKept = 0;
    std::vector<float*> passed;
    std::chrono::milliseconds busy{0};
    int64_t busyTicks = 0;
    // The time information of the last block, as the block saw it, when the
    // processor knows its host interface.
    TimeInfo info;
    std::function<void()> onRate;
};

class TestHostProcess final : public HostProcess {
public:
    int32_t GetInputChannelCount() const override { return 2; }
    int32_t GetHostInterfaceLevel() const override { return level; }
    void FillTimeInfo(TimeInfo& info) override
    {
        ++fills;
        info.tempo = 99.0;
    }
    int32_t level = 3;
    int fills = 0;
};

struct Interface : ::testing::Test {
    Interface()
    {
        host.SetProcessor(&processor);
        host.SetOutputCount(16);
        host.SetHostProcess(&process);
        host.SetMidiSource(&node);
    }

    void Queue(std::initializer_list<KitMidiEvent> events)
    {
        std::vector<KitMidiEvent> list(events);
        node.Queue(list.data(), int32_t(list.size()));
    }

    // One render call of frames: the node delivers what falls into it.
    void Render(int32_t frames, int32_t outputCount = 2)
    {
        node.SetTimeWindow(position, frames);
        position += frames;
        std::vector<float*> outputs(static_cast<size_t>(outputCount));
        for (int32_t i = 0; i < outputCount; ++i) {
            buffers[size_t(i)].assign(size_t(frames), NAN);
            outputs[size_t(i)] = buffers[size_t(i)].data();
        }
        host.Process(nullptr, outputs.data(), 0, outputCount, frames);
    }

    RecordingProcessor processor;
    TestHostProcess process;
    CEffectMIDIOtherBufferedNode node{nullptr, "test"};
    InterfaceRTAS host;
    std::vector<float> buffers[16];
    int64_t position = 0;
};

// Suites whose names end in "Threads" also run under ThreadSanitizer.
using InterfaceThreads = Interface;

KitMidiEvent Event(int64_t at, uint8_t status, uint8_t data1 = 0, uint8_t data2 = 0)
{
    return KitMidiEvent{at, {status, data1, data2, 0}};
}

TEST_F(Interface, InactiveOutputsAreClearedAndNotPassedOn)
{
    host.SetChannelInactive(DirectionOutput, 1, true);
    Render(64, 3);
    EXPECT_EQ(processor.lastOutputs, 2);
    EXPECT_EQ(processor.passed[0], buffers[0].data());
    EXPECT_EQ(processor.passed[1], buffers[2].data());
    for (float value : buffers[1])
        EXPECT_EQ(value, 0.0f);
    EXPECT_EQ(buffers[2][0], 0.5f);
}

TEST_F(Interface, AnOutputThatLosesItsBufferIsSkippedAndReported)
{
    Render(64, 2);
    int changes = processor.connectionChanges;
    float* outputs[2] = {buffers[0].data(), nullptr};
    host.Process(nullptr, outputs, 0, 2, 64);
    EXPECT_EQ(processor.connectionChanges, changes + 1);
    EXPECT_EQ(processor.lastOutputs, 1);
    EXPECT_FALSE(host.IsChannelConnected(DirectionOutput, 1));
    EXPECT_TRUE(host.IsChannelConnected(DirectionOutput, 0));
}

TEST_F(Interface, MidiTransport)
{
    // Song position 16 is one 4/4 bar of clocks.
    Queue({Event(0, 0xF2, 16, 0)});
    Render(512);
    EXPECT_EQ(host.GetClockCount(), 96);

    // Start at frame 100 of a 512-frame call.
    Queue({Event(position + 100, 0xFA)});
    Render(512);
    EXPECT_EQ(host.GetSamplePosition(), 412.0);
    EXPECT_EQ(host.GetTransportState(), TransportStarted);

    // A steady clock of 918.75 frames: the first clock only starts the
    // transport; every 24th later one gives 120 beats per minute.
    const int64_t start = position;
    TimeInfo info;
    int tempoChecks = 0;
    for (int i = 0; i < 49; ++i) {
        int64_t at = start + int64_t(std::floor(i * 918.75)) + 1;
        Queue({Event(at, 0xF8)});
        while (position <= at)
            Render(256);
        // The first clock only starts the transport.
        EXPECT_EQ(host.GetClockCount(), 96 + i)
            << "clock " << i;
        host.GetTimeInfo(info);
        if (i > 0 && host.GetClockCount() % 24 == 0) {
            EXPECT_NEAR(info.tempo, 120.0, 0.011) << "clock " << i;
            ++tempoChecks;
        }
    }
    EXPECT_EQ(tempoChecks, 2);
    EXPECT_EQ(host.GetTransportState(), TransportRunning);
    EXPECT_NE(info.flags & TimeInfoPlaying, 0u);

    Queue({Event(position, 0xFC)});
    Render(64);
    EXPECT_EQ(host.GetTransportState(), TransportStopped);
    Render(64);
    host.GetTimeInfo(info);
    EXPECT_EQ(host.GetTransportState(), TransportIdle);
    EXPECT_EQ(info.flags & TimeInfoPlaying, 0u);
}

// The position a block reports is where the block starts, counted from the
// last clock before it: a block whose first clock comes at frame q started
// one clock length less q after the clock before. At 44,100 Hz and 120
// beats per minute a clock lasts 918.75 frames until clocks are measured.
TEST_F(Interface, TheBlocksPositionIsCountedFromTheClockBeforeItsStart)
{
    struct Block {
        const char* what;
        int32_t frames;
        std::vector<int32_t> clocks;
        int32_t clockCount;
        double ppq;
        int32_t framesToNextClock;
        double samplePosition;
    };
    const Block blocks[] = {
        {"start at its first frame", 512, {}, 0, 0.0, 918, 0.0},
        {"the first clock, at frame 100, starts the transport", 512, {100}, 0, (818.0 / 918.75 - 1.0) / 24.0, 100,
         512.0},
        {"no clock: 412 frames after it", 256, {}, 0, 412.0 / 918.75 / 24.0, 506, 1024.0},
        {"a clock at frame 250 measures 918 frames", 512, {250}, 1, (668.0 / 918.0 + 0.0) / 24.0, 250, 1280.0},
        {"no clock: 262 frames after it", 656, {}, 1, (262.0 / 918.0 + 1.0) / 24.0, 656, 1792.0},
        {"a clock at the first frame", 512, {0}, 2, 2.0 / 24.0, 918, 2448.0},
        {"two clocks: the first decides", 2048, {406, 1324}, 4, (512.0 / 918.0 + 2.0) / 24.0, 406, 2960.0},
    };
    // The processor asks for the time information as the instance does.
    processor.hostInterface = &host;
    for (const Block& block : blocks) {
        std::vector<KitMidiEvent> events;
        if (&block == &blocks[0])
            events.push_back(Event(position, 0xFA));
        for (int32_t q : block.clocks)
            events.push_back(Event(position + q, 0xF8));
        node.Queue(events.data(), int32_t(events.size()));
        Render(block.frames);
        SCOPED_TRACE(block.what);
        EXPECT_EQ(host.GetClockCount(), block.clockCount);
        EXPECT_DOUBLE_EQ(processor.info.ppqPosition, block.ppq);
        EXPECT_EQ(processor.info.framesToNextClock, block.framesToNextClock);
        EXPECT_EQ(processor.info.samplePosition, block.samplePosition);
    }
    EXPECT_EQ(host.GetTransportState(), TransportRunning);
}

// A render call that comes while the host changes the rate stays silent,
// but its transport messages count and so do its frames, and the processor
// keeps what its MIDI ends; the transport measures clocks at the new rate
// from that call on.
TEST_F(InterfaceThreads, ARenderCallDuringARateChangeKeepsItsTransport)
{
    std::promise<void> entered;
    std::promise<void> release;
    std::shared_future<void> released = release.get_future().share();
    processor.onRate = [&] {
        entered.set_value();
        released.wait();
    };
    std::thread change([&] { host.SetHostSampleRate(48000); });
    WaitReady(entered.get_future(), "the rate change never reached the processor");
    Queue({Event(position + 100, 0xFA)});
    Render(512);
    release.set_value();
    change.join();

    EXPECT_EQ(processor.calls, 0);
    EXPECT_EQ(processor.silencedMidiKept, 1);
    EXPECT_EQ(buffers[0][0], 0.0f);
    EXPECT_EQ(host.GetTransportState(), TransportStarted);
    EXPECT_EQ(host.GetSamplePosition(), 412.0);
    TimeInfo info;
    host.GetTimeInfo(info);
    EXPECT_EQ(info.sampleRate, 48000.0);
    // 48,000 × 2.5 / 120 frames per clock.
    EXPECT_EQ(info.framesToNextClock, 1000);
}

TEST_F(Interface, HostTransportSkipsTheOwnClock)
{
    process.level = 4;
    host.SetHostProcess(&process);
    Queue({Event(0, 0xF2, 16, 0)});
    Render(64);
    EXPECT_EQ(host.GetClockCount(), 0);
    TimeInfo info;
    host.GetTimeInfo(info);
    EXPECT_EQ(process.fills, 1);
    EXPECT_EQ(info.tempo, 99.0);
    EXPECT_NE(info.flags & TimeInfoTimeSignatureValid, 0u);
}

TEST_F(Interface, MidiEventsAreReadByPosition)
{
    Queue({Event(0, 0x90, 60, 100), Event(5, 0x90, 62, 100), Event(5, 0x80, 60, 0)});
    node.SetTimeWindow(0, 64);
    host.BeginMidiRead();
    MidiEvent event;
    int32_t next = 0;
    EXPECT_TRUE(host.GetMidiEvent(0, event, 0, next));
    EXPECT_EQ(event.data1, 60);
    EXPECT_FALSE(host.GetMidiEvent(0, event, 0, next));
    EXPECT_EQ(next, 5);
    EXPECT_TRUE(host.GetMidiEvent(5, event, 1, next));
    EXPECT_TRUE(host.GetMidiEvent(5, event, 0, next));
    EXPECT_EQ(event.status, 0x80);
    EXPECT_FALSE(host.GetMidiEvent(5, event, 0, next));
    EXPECT_EQ(next, -1);
    EXPECT_FALSE(host.GetMidiEvent(0, event, 2, next));
}

TEST_F(Interface, BypassIsCountedAndSilences)
{
    host.SetBypass(true);
    host.SetBypass(true);
    host.SetBypass(false);
    EXPECT_FALSE(host.IsReady());
    Render(32);
    EXPECT_EQ(processor.calls, 0);
    EXPECT_EQ(buffers[0][0], 0.0f);
    host.SetBypass(false);
    host.SetBypass(false);
    EXPECT_TRUE(host.IsReady());
    Render(32);
    EXPECT_EQ(processor.calls, 1);
}

TEST_F(Interface, OverloadMutesFromTheSecondBlockThatFindsTheAverageHigh)
{
    // Every block takes far longer than its real time.
    processor.busy = std::chrono::milliseconds(8);
    host.SetOverloadProtection(true, 95);
    Render(64);
    EXPECT_EQ(processor.calls, 1);
    EXPECT_GE(host.GetAverageLoad(), 95.0f);
    Render(64);
    EXPECT_EQ(processor.calls, 2);
    Render(64);
    EXPECT_EQ(processor.calls, 2);
    EXPECT_EQ(buffers[0][0], 0.0f);
    // The mute lasts one second of host frames: the block that uses up the
    // hold-off renders again.
    processor.busy = std::chrono::milliseconds(0);
    int blocks = 0;
    while (processor.calls == 2 && blocks < 2000) {
        Render(64);
        ++blocks;
    }
    EXPECT_EQ(blocks, (44100 - 64 + 63) / 64);
}

TEST_F(Interface, TheLoadIsTheBlocksTimeAgainstItsRealTime)
{
    // 2 ms of work in a block of 512 frames at 44,100 Hz (11.61 ms): 100
    // percent reads as 110, so 18.95. The timer brackets the work; a
    // preempted block only reads higher, so the least of a few counts.
    os::CalibrateFastCounter();
    processor.busyTicks = os::CounterFrequency / 500;
    double expected = 2.0 / (512.0 / 44100.0 * 1000.0) * 110.0;
    float least = 100.0f;
    for (int i = 0; i < 5; ++i) {
        Render(512);
        least = std::min(least, host.GetInstantaneousLoad());
    }
    EXPECT_GE(least, expected * 0.999);
    EXPECT_LT(least, expected * 1.25);
    EXPECT_LE(host.GetAverageLoad(), 100.0f);
}

TEST(AudioBlock, OwnsZeroedBuffersUntilReleased)
{
    AudioBlock block;
    ASSERT_TRUE(block.Allocate(3, 16384));
    EXPECT_EQ(block.GetChannelCount(), 3u);
    EXPECT_TRUE(block.OwnsBuffers());
    block.SetFrames(20000);
    EXPECT_EQ(block.GetFrames(), 16384u);
    block.GetChannel(2)[16383] = 1.0f;
    block.Clear();
    EXPECT_EQ(block.GetChannel(2)[16383], 0.0f);
    EXPECT_EQ(block.GetChannel(3), nullptr);
    block.Release();
    EXPECT_EQ(block.GetChannelCount(), 0u);
    EXPECT_FALSE(block.OwnsBuffers());
}

} // namespace
