#pragma once
// A rebuild that changes an instrument's latency builds its chain at the
// channel count it read first and reshapes its sends' rings and its dry
// delay line outside the engine lock; whatever gives the instrument's slot a
// new channel count reshapes the same chain, rings and line. The race sets
// up the rig's first instrument with inserts (a limiter, a convolution the
// rebuilds put in and take out, Send Levels feeding every send) and sends
// (gainers and a convolution, the dry line's length), and runs rounds: a
// rebuild thread goes on rebuilding from before an edit begins until after
// it ends, and with both threads quiet every insert, ring and the line must
// have the shape the output's count and the latency ask for, while a
// stand-in audio thread plays through the chain and the sends the whole
// time.

#include "effects/base/ModuleClassId.h"
#include "engine/core/EffectChains.h"
#include "tests/engine/ChainRig.h"
#include "tests/engine/StandInAudioThread.h"
#include "tests/support/HangCeiling.h"
#include "tests/support/HeapReports.h"
#include "tests/support/WaitUntil.h"

#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <functional>
#include <thread>

class ChainRebuildRace {
public:
    static constexpr int32_t Sends = Instrument::EffectSlotCount;

    explicit ChainRebuildRace(ChainRig& rig) : rig_(rig), instrument_(*rig.instrument)
    {
        ChainRig::Put(instrument_.insertEffects[0], EffectLimiter);
        rig.PutConvolution(instrument_.insertEffects[1], 256);
        ChainRig::Put(instrument_.insertEffects[2], EffectSendLevels);
        for (float& level : instrument_.insertEffects[2]->sendLevels.level)
            level = 0.5f;
        for (int32_t k = 0; k < Sends - 1; ++k)
            ChainRig::Put(instrument_.sendEffects[k], EffectGainer);
        rig.PutConvolution(instrument_.sendEffects[Sends - 1], 128);
        instrument_.RebuildInsertEffects(false);
        instrument_.RebuildSendEffects(false);
    }

    // Rounds of the edit (given the round) against the rebuilds; stops at
    // the first failure.
    void Run(int32_t rounds, const std::function<void(int32_t)>& edit)
    {
        ASSERT_EQ(32 + 256, instrument_.insertLatency);
        ASSERT_EQ(128, instrument_.sendLatency);
        Engine& engine = *rig_.engine;
        const auto ceiling = std::chrono::steady_clock::now() + HangCeiling;
        StandInAudioThread audio(engine, {40, 80, 5, 0, false});
        for (int32_t round = 0; round < rounds && !testing::Test::HasFailure(); ++round) {
            ASSERT_LT(std::chrono::steady_clock::now(), ceiling) << "round " << round;
            std::atomic<bool> rebuilding{false};
            std::atomic<bool> edited{false};
            // The latency goes back and forth; the convolution is in at the end.
            std::thread rebuilder([&] {
                for (int32_t n = 0; !edited || n % 2 == 1; ++n) {
                    SetConvolutionInsert(n % 2 == 1);
                    rebuilding = true;
                    std::this_thread::sleep_for(std::chrono::microseconds(50));
                }
            });
            WaitUntil([&] { return rebuilding.load(); }, "the rebuilder never rebuilt");
            edit(round);
            edited = true;
            rebuilder.join();
            ExpectShapes(round);
        }
        audio.WaitForBlocks(3);
        EXPECT_EQ(0, audio.outside());
        EXPECT_TRUE(audio.heard());
        EXPECT_EQ(0, heapReports_.messages.load()) << "the heap saw a block freed twice";
    }

private:
    // Room for frames and a block, as the rings and the delay line take it.
    static int32_t RingCapacity(int32_t frames) { return (frames + Engine::MaxBlockFrames + 3) / 4 * 4; }

    // The second insert given a convolution of 256 frames, or none, and the
    // chain rebuilt, as an editor or the parameter-job worker does it.
    void SetConvolutionInsert(bool convolution)
    {
        auto rebuilding = HoldChainRebuilds(*rig_.engine);
        {
            OV::GP::ScopedLock<OV::GP::CriticalSection> guard(rig_.engine->lock);
            if (convolution)
                rig_.PutConvolution(instrument_.insertEffects[1], 256);
            else
                instrument_.insertEffects[1]->effectType = EffectEmpty;
        }
        instrument_.RebuildInsertEffects(false);
    }

    void ExpectShapes(int32_t round)
    {
        SCOPED_TRACE(testing::Message() << "round " << round);
        Engine& engine = *rig_.engine;
        OV::GP::ScopedLock<OV::GP::CriticalSection> guard(engine.lock);
        const int32_t channels = engine.rack.outputs[0].numChannels;
        const int32_t total = instrument_.insertLatency + instrument_.sendLatency;
        ASSERT_EQ(channels, instrument_.channelCount);
        for (int32_t k = 0; k < 3; ++k) {
            ASSERT_TRUE(instrument_.insertModules[k].IsActive()) << "insert " << k;
            EXPECT_EQ(channels, static_cast<DspModule*>(instrument_.insertModules[k].object)->inputChannels)
                << "insert " << k;
        }
        for (int32_t k = 0; k < Sends; ++k) {
            SCOPED_TRACE(testing::Message() << "send " << k);
            auto* effect = static_cast<DspModule*>(instrument_.sendModules[k].object);
            ASSERT_TRUE(instrument_.sendModules[k].IsActive());
            EXPECT_EQ(channels, effect->inputChannels);
            EXPECT_EQ(channels, effect->sendRing.GetChannelCount());
            EXPECT_EQ(RingCapacity(total - effect->GetLatency()), effect->sendRing.GetCapacity());
            EXPECT_NE(nullptr, effect->sendRing.GetData());
            EXPECT_TRUE(effect->HasSendRing());
        }
        EXPECT_EQ(channels, instrument_.delayLine.GetChannelCount());
        EXPECT_EQ(RingCapacity(instrument_.sendLatency), instrument_.delayLine.GetCapacity());
        EXPECT_NE(nullptr, instrument_.delayLine.GetData());
        EXPECT_TRUE(instrument_.delayLineReady);
    }

    CountingMemorySink heapReports_;
    ChainRig& rig_;
    Instrument& instrument_;
};
