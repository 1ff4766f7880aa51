// Rates given to the engine on a thread of their own while the audio thread
// renders: each is in force whole for every block, from one block to the
// next, and the one given last is the one in force once any load has ended.
#include "engine/core/ParameterJobs.h"
#include "tests/engine/EngineFixture.h"
#include "tests/engine/StandInAudioThread.h"
#include "tests/rtas/HeldOnThread.h"
#include "tests/support/ReturnsWithin.h"
#include "tests/support/WaitUntil.h"

#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <cstdint>
#include <memory>
#include <optional>
#include <thread>

namespace {

// Whether every copy of the rate the engine keeps agrees with its rate;
// read under the engine lock.
bool EveryCopyOfTheRateAgrees(const Engine& engine)
{
    const float rate = engine.sampleRate;
    return rate > 0.0f && engine.rateInForce.load() == rate && engine.msPerSample == 1000.0 / double(rate) &&
           engine.streamingRate == int32_t(rate) && engine.samplePool.engineSampleRate == int32_t(rate);
}

float LockedSampleRate(Engine& engine)
{
    OV::GP::ScopedLock<OV::GP::CriticalSection> guard(engine.lock);
    return engine.sampleRate;
}

// Once no rate handed on waits for the worker.
void AwaitHandedOnRatesApplied(Engine& engine)
{
    WaitUntil([&] { return engine.handedOnRate.load() == 0; }, "the worker never applied the rate handed on",
              std::chrono::milliseconds(1));
}

} // namespace

// Another thread gives rates while blocks render, some of them during a load
// (handed on to the worker, which applies them after it): every block sees
// one rate whole, before and after it, and after each call (or each load)
// the rate given last is in force.
TEST(SampleRateThreads, RatesGivenOnAnotherThreadAreInForceWholeForEveryBlock)
{
    auto engine = MakeEngine();
    engine->SetSampleRate(44100);
    ASSERT_NE(nullptr, AddInstrument(*engine, 0));
    std::atomic<int> torn{0};
    std::optional<float> before;
    StandInAudioThread audio(*engine, {40, 60, 5, 0, false}, [&] {
        // Called before the block and after it, both under the engine lock.
        if (!EveryCopyOfTheRateAgrees(*engine))
            torn.fetch_add(1);
        if (before) {
            torn.fetch_add(int(*before != engine->sampleRate));
            before.reset();
        } else {
            before = engine->sampleRate;
        }
    });
    constexpr int32_t Rates[] = {48000, 96000, 22050, 44100, 88200, 32000};
    for (int round = 0; round < 96; ++round) {
        SCOPED_TRACE(round);
        const int32_t rate = Rates[round % std::size(Rates)];
        if (round % 3 == 2) {
            // Two rates during one load: the later one stays.
            {
                HeldWorker load(*engine);
                // Neither call may wait for the load.
                ReturnsWithin([&] {
                    engine->SetSampleRate(Rates[(round + 1) % std::size(Rates)]);
                    engine->SetSampleRate(rate);
                });
                audio.WaitForBlocks(2);
            }
            AwaitHandedOnRatesApplied(*engine);
        } else {
            engine->SetSampleRate(rate);
        }
        EXPECT_EQ(float(rate), LockedSampleRate(*engine));
        audio.WaitForBlocks(2);
    }
    audio.Stop();
    EXPECT_EQ(0, torn.load()) << "a block saw a rate changing or not whole";
}

// Another thread gives a rate while the audio thread hands on the rate its
// first block brings, between its look at what is handed on and its store
// (the other thread's call returns there: it hands on during a load and
// changes the rate at once outside one). Neither waits for the other, the
// blocks, asking again as the plug-in's do, wait no longer than the load,
// and the audio thread's rate, given after the other returned, is in force
// whole. So too when the job table is full and the audio thread's post
// fails.
TEST(SampleRateThreads, ARateGivenWhileTheAudioThreadHandsOnItsOwnLeavesTheLaterInForce)
{
    enum class Load { Free, Held, HeldWithTheTableFull };
    for (const Load load : {Load::Free, Load::Held, Load::HeldWithTheTableFull}) {
        SCOPED_TRACE(load == Load::Free ? "no load" : load == Load::Held ? "a load" : "a load, the table full");
        auto engine = MakeEngine();
        engine->SetSampleRate(44100);
        ASSERT_NE(nullptr, AddInstrument(*engine, 0));
        std::unique_ptr<HeldWorker> held;
        if (load != Load::Free)
            held = std::make_unique<HeldWorker>(*engine);
        if (load == Load::HeldWithTheTableFull)
            while (PostParameterJob(engine.get(), JobResetVoices, -1, Path(), InstrumentRack::SlotCount, 0, 0, 0.0f)) {
            }
        bool given = false;
        engine->SetRateHandOnHook([&] {
            if (given)
                return;
            given = true;
            std::thread other([&] { engine->SetSampleRate(96000); });
            other.join();
        });
        // The other thread's call, joined inside the hand-on, may wait
        // neither for the hand-on nor for the load.
        bool waits = false;
        ReturnsWithin([&] { waits = engine->HandOnSampleRate(48000); });
        EXPECT_TRUE(waits) << "the first block waits for its rate";
        EXPECT_TRUE(given);
        held.reset();
        EXPECT_TRUE(ComesBeforeHang([&] { return !engine->HandOnSampleRate(48000); }, std::chrono::milliseconds(1)))
            << "the blocks wait for good";
        engine->SetRateHandOnHook({});
        AwaitHandedOnRatesApplied(*engine);
        OV::GP::ScopedLock<OV::GP::CriticalSection> guard(engine->lock);
        EXPECT_EQ(48000.0f, engine->sampleRate);
        EXPECT_TRUE(EveryCopyOfTheRateAgrees(*engine));
    }
}
