// Suspend and resume against a stand-in audio thread that runs the engine's
// render calls the way the plug-in instance does: under the engine lock,
// the chunk's event processing and then the block.
#include "tests/engine/EngineFixture.h"
#include "tests/engine/StandInAudioThread.h"

#include "effects/base/DspModule.h"
#include "engine/kernels/ModelAllocation.h"
#include "tests/support/ReturnsWithin.h"
#include "tests/support/WaitUntil.h"
#include "tests/support/WaitingWorker.h"

#include <gtest/gtest.h>

#include <linux/audit.h>
#include <linux/filter.h>
#include <linux/seccomp.h>
#include <sys/prctl.h>
#include <sys/syscall.h>
#include <unistd.h>

#include <array>
#include <barrier>
#include <atomic>
#include <chrono>
#include <csignal>
#include <cstddef>
#include <memory>
#include <functional>
#include <thread>
#include <vector>

namespace {

using Clock = std::chrono::steady_clock;
constexpr int32_t Frames = 256;

// The audio thread plays a note on key 60 in every block and releases none.
const StandInNotes HeldNote{60, 60, 0, 0, false, 1, false};

// Starts a voice of the address under the engine lock.
Voice* StartLockedVoice(Engine& engine, int32_t address)
{
    OV::GP::ScopedLock<OV::GP::CriticalSection> guard(engine.lock);
    return StartTestVoice(engine, address);
}

// One render call as the plug-in makes it, on the calling thread: under the
// engine lock and the render gate, the chunk's events, an action, the
// block; false, with nothing rendered, while the gate is taken.
bool RenderCall(Engine& engine, const std::function<void()>& inside = {})
{
    float left[Frames];
    float right[Frames];
    float* outputs[Engine::HostOutputCount] = {left, right};
    OV::GP::ScopedLock<OV::GP::CriticalSection> guard(engine.lock);
    if (!engine.BeginRenderCall())
        return false;
    engine.DispatchDueInputEvents(Frames);
    engine.ProcessEvents(Frames);
    if (inside)
        inside();
    engine.ProcessBlock(outputs, 0, Frames);
    engine.EndRenderCall();
    return true;
}

// Every module of an effect chain is a DspModule.
class CountingEffect : public ModuleClass<CountingEffect> {
public:
    void Process(int32_t, bool) override {}
    void Reset() override
    {
        DspModule::Reset();
        ++resets;
    }
    int resets = 0;
};

TEST(SuspendThreads, ALiveAudioThreadAnswersTheHandshakeAndFadesTheVoicesOut)
{
    auto engine = MakeEngine();
    Instrument* instrument = AddInstrument(*engine, 0);
    auto* effect = NewModelObject<CountingEffect>();
    instrument->sendModules[2].object = effect;
    instrument->sendModules[2].inUse = true;
    RecordingHandler handler;
    engine->SetEventHandler(&handler);
    StandInAudioThread audio(*engine, HeldNote);
    // The audio thread is there once it has rendered a block.
    audio.RunInRenderCall([] {});
    StartLockedVoice(*engine, 0);
    StartLockedVoice(*engine, 0);

    engine->Suspend();
    // The audio thread answered: its own blocks faded the voices out.
    EXPECT_EQ(0, engine->GetSubstituteStartCount());
    EXPECT_EQ(2, engine->GetSuspendState());
    EXPECT_EQ(1, effect->resets);
    size_t executed;
    {
        OV::GP::ScopedLock<OV::GP::CriticalSection> guard(engine->lock);
        EXPECT_TRUE(engine->voicePool.IsEmpty());
        EXPECT_EQ(0, engine->playedVoices);
        executed = handler.executed.size();
    }
    // Incoming MIDI is dropped while suspended.
    audio.RunInRenderCall([] {});
    audio.RunInRenderCall([&] {
        EXPECT_EQ(executed, handler.executed.size());
        EXPECT_TRUE(engine->midiEventPool.IsEmpty());
    });

    // Nested: the engine plays again only after the last resume.
    engine->Suspend();
    engine->Resume();
    EXPECT_EQ(2, engine->GetSuspendState());
    EXPECT_TRUE(engine->IsSuspended());
    engine->Resume();
    EXPECT_EQ(0, engine->GetSuspendState());
    engine->Resume();
    EXPECT_FALSE(engine->IsSuspended());
    EXPECT_EQ(0, engine->suspendCount) << "a resume without a suspension leaves the count at 0";
    audio.RunInRenderCall([] {});
    audio.RunInRenderCall([&] { EXPECT_LT(executed, handler.executed.size()); });
    audio.Stop();
}

TEST(SuspendThreads, TheSubstituteThreadTakesOverAfterTheHandshakeWhenTheAudioThreadStopped)
{
    // No sample rate was ever set: the substitute's blocks must cope.
    auto engine = std::make_unique<Engine>();
    AddInstrument(*engine, 128);
    {
        StandInAudioThread audio(*engine, HeldNote);
        audio.RunInRenderCall([] {});
        audio.Stop();
    }
    StartLockedVoice(*engine, 128);
    auto start = Clock::now();
    engine->Suspend();
    EXPECT_GE(Clock::now() - start, std::chrono::milliseconds(Engine::HandshakeMs));
    EXPECT_EQ(1, engine->GetSubstituteStartCount());
    EXPECT_TRUE(engine->voicePool.IsEmpty());
    EXPECT_EQ(0, engine->rack.GetSlot(1)->voiceCount);
    EXPECT_EQ(2, engine->GetSuspendState());
    engine->Resume();

    // A second suspension goes the same way with no voice at all.
    engine->Suspend();
    EXPECT_EQ(2, engine->GetSuspendState());
    engine->Resume();
}

TEST(SuspendThreads, BeforeTheFirstBlockASuspensionWaitsForNoHandshake)
{
    // An instance that loads before any block (an offline host renders on
    // the thread that loads): no audio thread exists to answer, the
    // substitute fades the voices out at once.
    auto engine = std::make_unique<Engine>();
    AddInstrument(*engine, 128);
    StartLockedVoice(*engine, 128);
    for (int round = 0; round < 2; ++round) {
        engine->Suspend();
        EXPECT_EQ(0, engine->GetHandshakeWaitCount()) << round;
        EXPECT_EQ(round + 1, engine->GetSubstituteStartCount());
        EXPECT_TRUE(engine->voicePool.IsEmpty());
        EXPECT_EQ(2, engine->GetSuspendState());
        engine->Resume();
    }
}

TEST(SuspendThreads, TheAudioThreadSuspendsASlotWithoutDeadlock)
{
    auto engine = MakeEngine();
    AddInstrument(*engine, 0);
    AddInstrument(*engine, 128);
    RecordingHandler handler;
    engine->SetEventHandler(&handler);
    StandInAudioThread audio(*engine, HeldNote);
    StartLockedVoice(*engine, 0);
    Voice* other = StartLockedVoice(*engine, 128);
    size_t executed = 0;
    audio.RunInRenderCall([&] {
        engine->SuspendSlot(0, false);
        EXPECT_EQ(0, engine->rack.GetSlot(0)->voiceCount);
        EXPECT_EQ(other, engine->voicePool.GetHead());
        EXPECT_EQ(VoicePlaying, other->state);
        executed = handler.executed.size();
    });
    EXPECT_EQ(1, engine->rack.GetSlot(0)->suspendCount);
    // Slot 0 takes no notes while suspended; slot 1 listens on channel 1,
    // not on the audio thread's channel 0.
    audio.RunInRenderCall([&] { EXPECT_EQ(executed, handler.executed.size()); });
    engine->ResumeSlot(0, false);
    audio.RunInRenderCall([] {});
    audio.RunInRenderCall([&] { EXPECT_LT(executed, handler.executed.size()); });
    audio.Stop();
}

TEST(SuspendThreads, TheAudioThreadSuspendsASlotFromInsideABlock)
{
    auto engine = MakeEngine();
    AddInstrument(*engine, 0);
    StandInAudioThread audio(*engine, HeldNote);
    StartLockedVoice(*engine, 0);
    ReturnsWithin([&] {
        audio.RunInRenderCall([&] {
            // Held as a block holds it while it renders.
            engine->renderGate.Enter();
            engine->SuspendSlot(0, false);
            engine->renderGate.Leave();
            EXPECT_EQ(0, engine->rack.GetSlot(0)->voiceCount);
        });
    });
    EXPECT_EQ(1, engine->GetSubstituteStartCount());
    engine->ResumeSlot(0, false);
    audio.Stop();
}

// The substitute renders the fades for the audio thread that waits inside
// its block, but never takes its place: back in its call, the audio thread
// still makes the host values and writes kept for it.
TEST(SuspendThreads, TheAudioThreadStaysTheAudioThreadAfterTheSubstituteRenderedForIt)
{
    auto engine = MakeEngine();
    AddInstrument(*engine, 0);
    StandInAudioThread audio(*engine, HeldNote);
    StartLockedVoice(*engine, 0);
    const auto kept = [&] { return (engine->keptHostParameters[0].load() & (1u << 7)) != 0; };
    ReturnsWithin([&] {
        audio.RunInRenderCall([&] {
            engine->renderGate.Enter();
            engine->SuspendSlot(0, false);
            engine->renderGate.Leave();
            engine->SetParameter(7, 0.5f, 0);
            ASSERT_TRUE(kept());
            engine->MakeDeferredWrites();
            EXPECT_FALSE(kept()) << "the audio thread's deferred-write step applies the host's value";
        });
    });
    EXPECT_EQ(1, engine->GetSubstituteStartCount());
    engine->ResumeSlot(0, false);
    audio.Stop();
}

// An offline host renders and edits on one thread: a suspension between
// its render calls has no other thread to answer a handshake and waits for
// none, and the host's next call renders again.
TEST(SuspendThreads, ASuspensionBetweenTheRenderCallsOfItsThreadWaitsForNoHandshake)
{
    for (const bool wholeEngine : {true, false}) {
        SCOPED_TRACE(wholeEngine ? "engine" : "slot");
        auto engine = MakeEngine();
        AddInstrument(*engine, 0);
        ReturnsWithin([&] {
            ASSERT_TRUE(RenderCall(*engine));
            StartLockedVoice(*engine, 0);
            const int32_t waits = engine->GetHandshakeWaitCount();
            if (wholeEngine)
                engine->Suspend();
            else
                engine->SuspendSlot(0, false);
            EXPECT_EQ(waits, engine->GetHandshakeWaitCount());
            EXPECT_EQ(1, engine->GetSubstituteStartCount());
            EXPECT_EQ(0, engine->rack.GetSlot(0)->voiceCount);
            if (wholeEngine)
                engine->Resume();
            else
                engine->ResumeSlot(0, false);
            EXPECT_TRUE(RenderCall(*engine)) << "the gate was let go";
        });
    }
}

// Thread A renders a call and then, between its calls, suspends slot 0;
// once A has released its voices, thread B makes render calls and suspends
// slot 1 inside its first one. The substitute renders A's fades with the
// gate A holds for its suspension and B's with the gate of B's call: no call
// of B runs while A's suspension waits for its blocks, nothing renders
// beside B's call, and neither thread waits for the other for good.
TEST(SuspendThreads, ARenderThreadBetweenItsCallsAndAnotherInsideItsCallSuspendSideBySide)
{
    for (int round = 0; round < 10; ++round) {
        SCOPED_TRACE(round);
        auto engine = MakeEngine();
        AddInstrument(*engine, 0);
        AddInstrument(*engine, 128);
        InstrumentSlot& first = *engine->rack.GetSlot(0);
        InstrumentSlot& second = *engine->rack.GetSlot(1);
        for (int v = 0; v < 4; ++v) {
            StartLockedVoice(*engine, 0);
            StartLockedVoice(*engine, 128);
        }
        ReturnsWithin([&] {
            std::atomic<bool> aDone{false};
            std::thread a([&] {
                EXPECT_TRUE(RenderCall(*engine));
                engine->SuspendSlot(0, false);
                EXPECT_EQ(0, first.voiceCount);
                aDone = true;
            });
            const auto released = [&] {
                OV::GP::ScopedLock<OV::GP::CriticalSection> guard(engine->lock);
                return first.suspendCount > 0;
            };
            WaitUntil(released, "A's suspension never began");
            bool suspendedInside = false;
            while (!aDone || !suspendedInside) {
                const bool rendered = RenderCall(*engine, [&] {
                    EXPECT_EQ(0, first.voiceCount) << "a call ran while A's suspension waited for its blocks";
                    if (!suspendedInside) {
                        engine->SuspendSlot(1, false);
                        EXPECT_EQ(0, second.voiceCount);
                        suspendedInside = true;
                    }
                    const int32_t clock = engine->GetSampleClock();
                    std::this_thread::sleep_for(std::chrono::milliseconds(1));
                    EXPECT_EQ(clock, engine->GetSampleClock()) << "a block rendered beside B's call";
                });
                if (!rendered)
                    std::this_thread::yield();
            }
            a.join();
        });
        engine->ResumeSlot(0, false);
        engine->ResumeSlot(1, false);
    }
}

// The host stopped calling, an editor's slot suspension missed the
// handshake and its voices are held, so the substitute renders for it; the
// host then renders again and a call suspends another slot inside it. The
// call's suspension returns only once the block the substitute rendered
// with the call's gate has ended: nothing renders beside the rest of the
// call.
TEST(SuspendThreads, ACallsSuspensionEndsAfterTheSubstitutesBlockWhileAnEditorsNeedRemains)
{
    for (int round = 0; round < 5; ++round) {
        SCOPED_TRACE(round);
        auto engine = MakeEngine();
        AddInstrument(*engine, 128);
        AddInstrument(*engine, 2 * 128);
        InstrumentSlot& held = *engine->rack.GetSlot(2);
        ReturnsWithin([&] {
            // This thread stays alive, so that no later thread takes its id.
            ASSERT_TRUE(RenderCall(*engine));
            StartLockedVoice(*engine, 2 * 128);
            for (int v = 0; v < 4; ++v)
                StartLockedVoice(*engine, 128);
            // One more voice on the editor's slot that no block ends.
            const auto holdVoice = [&](bool hold) {
                OV::GP::ScopedLock<OV::GP::CriticalSection> guard(engine->lock);
                engine->renderGate.Enter();
                hold ? held.BeginVoice() : held.EndVoice();
                engine->renderGate.Leave();
            };
            holdVoice(true);
            std::thread editor([&] { engine->SuspendSlot(2, false); });
            WaitUntil([&] { return engine->GetSubstituteStartCount() != 0; }, "the substitute never started");
            std::thread later([&] {
                while (!RenderCall(*engine, [&] {
                    engine->SuspendSlot(1, false);
                    const int32_t clock = engine->GetSampleClock();
                    std::this_thread::sleep_for(std::chrono::milliseconds(1));
                    EXPECT_EQ(clock, engine->GetSampleClock()) << "a block rendered beside the call";
                }))
                    std::this_thread::yield();
            });
            later.join();
            holdVoice(false);
            editor.join();
        });
        engine->ResumeSlot(1, false);
        engine->ResumeSlot(2, false);
    }
}

// Thread A renders a call and then, between its calls, suspends slot 0,
// whose count holds one voice more than its blocks end: the suspension holds
// the render gate, and the substitute renders blocks with it, until End. The
// engine's substitute hook is the holder's.
class HeldSuspensionBetweenCalls {
public:
    explicit HeldSuspensionBetweenCalls(Engine& engine) : engine_(engine), slot_(*engine.rack.GetSlot(0))
    {
        // The held voice ends inside a block, as voices do, once it is the
        // slot's last.
        engine.SetSubstituteBlockHook([this] {
            if (ending_.load() && slot_.voiceCount == 1)
                slot_.EndVoice();
        });
        thread_ = std::thread([this] {
            EXPECT_TRUE(RenderCall(engine_));
            {
                OV::GP::ScopedLock<OV::GP::CriticalSection> guard(engine_.lock);
                engine_.renderGate.Enter();
                slot_.BeginVoice();
                engine_.renderGate.Leave();
            }
            StartLockedVoice(engine_, 0);
            engine_.SuspendSlot(0, false);
        });
        const auto suspended = [this] {
            OV::GP::ScopedLock<OV::GP::CriticalSection> guard(engine_.lock);
            return slot_.suspendCount > 0;
        };
        WaitUntil(suspended, "the suspension between calls never began");
    }
    // Once every suspension that needed the substitute has returned.
    ~HeldSuspensionBetweenCalls() { engine_.SetSubstituteBlockHook({}); }
    // The held voice ends in the substitute's next block, and the
    // suspension returns.
    void End()
    {
        ending_ = true;
        thread_.join();
        engine_.ResumeSlot(0, false);
    }

private:
    Engine& engine_;
    InstrumentSlot& slot_;
    std::atomic<bool> ending_{false};
    std::thread thread_;
};

// An editor's voice release (of a slot or of the whole engine) and a rate
// change wait for the gate that a suspension between the audio thread's
// calls holds for its whole length, without the engine lock: a render call
// on another thread meanwhile takes the lock, finds the gate held and writes
// silence. Each is made once the suspension is over.
TEST(SuspendThreads, WhatWaitsForTheGateOfASuspensionBetweenCallsLeavesTheEngineLockToOthers)
{
    enum class Waiter { SlotSuspension, EngineSuspension, RateChange };
    for (const Waiter kind : {Waiter::SlotSuspension, Waiter::EngineSuspension, Waiter::RateChange}) {
        SCOPED_TRACE(kind == Waiter::SlotSuspension     ? "slot suspension"
                     : kind == Waiter::EngineSuspension ? "engine suspension"
                                                        : "rate change");
        auto engine = MakeEngine();
        AddInstrument(*engine, 0);
        AddInstrument(*engine, 128);
        StartLockedVoice(*engine, 128);
        ReturnsWithin([&] {
            HeldSuspensionBetweenCalls held(*engine);
            const int32_t waits = engine->GetGateWaitCount();
            std::thread waiter([&] {
                if (kind == Waiter::RateChange)
                    engine->SetSampleRate(48000);
                else if (kind == Waiter::EngineSuspension)
                    engine->Suspend();
                else
                    engine->SuspendSlot(1, false);
            });
            WaitUntil([&] { return engine->GetGateWaitCount() != waits; }, "nothing waited for the gate");
            EXPECT_FALSE(RenderCall(*engine)) << "a call rendered while the suspension held the gate";
            held.End();
            waiter.join();
        });
        OV::GP::ScopedLock<OV::GP::CriticalSection> guard(engine->lock);
        if (kind == Waiter::RateChange) {
            EXPECT_EQ(48000.0f, engine->sampleRate);
        } else if (kind == Waiter::EngineSuspension) {
            EXPECT_EQ(1, engine->suspendCount);
            EXPECT_EQ(2, engine->GetSuspendState());
            EXPECT_EQ(0, engine->rack.GetSlot(1)->voiceCount);
            engine->Resume();
        } else {
            EXPECT_EQ(1, engine->rack.GetSlot(1)->suspendCount);
            EXPECT_EQ(0, engine->rack.GetSlot(1)->voiceCount);
        }
    }
}

// While a suspension between the audio thread's calls waits for its fades,
// the editor mutes and unmutes another slot and starts voices there, each
// change under the engine lock: no block renders while the editor holds the
// lock, and the substitute's blocks go on after the changes.
TEST(SuspendThreads, TheSubstitutesBlocksForASuspensionBetweenCallsStayOutOfTheEditorsChanges)
{
    auto engine = MakeEngine();
    AddInstrument(*engine, 0);
    AddInstrument(*engine, 128);
    const auto clock = [&] {
        OV::GP::ScopedLock<OV::GP::CriticalSection> guard(engine->lock);
        return engine->GetSampleClock();
    };
    ReturnsWithin([&] {
        HeldSuspensionBetweenCalls held(*engine);
        const int32_t first = clock();
        WaitUntil([&] { return clock() != first; }, "the substitute rendered no block", std::chrono::milliseconds(1));
        const int32_t before = clock();
        int beside = 0;
        for (int round = 0; round < 20; ++round) {
            {
                OV::GP::ScopedLock<OV::GP::CriticalSection> guard(engine->lock);
                const int32_t locked = engine->GetSampleClock();
                engine->SetSlotMute(1, round % 2 == 0);
                StartTestVoice(*engine, 128);
                std::this_thread::sleep_for(std::chrono::milliseconds(2));
                beside += int(engine->GetSampleClock() != locked);
            }
            std::this_thread::sleep_for(std::chrono::milliseconds(2));
        }
        EXPECT_EQ(0, beside) << "blocks rendered while the editor held the engine lock";
        // The blocks go on once the editor is done.
        WaitUntil([&] { return clock() != before; }, "the substitute's blocks stopped after the editor's changes",
                  std::chrono::milliseconds(1));
        held.End();
    });
}

// A suspension between the audio thread's calls lets its gate go only after
// the block the substitute renders with it has ended: the substitute's last
// block (after which the slot is idle, or which makes the engine silent) is
// held until the suspension waits for its end, and the gate must still be
// taken then.
TEST(SuspendThreads, ASuspensionBetweenCallsKeepsItsGateUntilTheSubstitutesLastBlockHasEnded)
{
    for (const bool wholeEngine : {false, true}) {
        SCOPED_TRACE(wholeEngine ? "engine suspension" : "slot suspension");
        auto engine = MakeEngine();
        AddInstrument(*engine, 0);
        InstrumentSlot& slot = *engine->rack.GetSlot(0);
        const int32_t waits = engine->GetLentBlockWaitCount();
        bool checked = false;
        bool gateFree = false;
        engine->SetSubstituteBlockHook([&] {
            const bool last = wholeEngine ? engine->GetSuspendState() == 2 : slot.voiceCount == 0;
            if (checked || !last)
                return;
            checked = true;
            WaitUntil([&] { return engine->GetLentBlockWaitCount() != waits; },
                      "the suspension never waited for the substitute's block");
            gateFree = engine->renderGate.TryEnter();
            if (gateFree)
                engine->renderGate.Leave();
        });
        ReturnsWithin([&] {
            std::thread audio([&] {
                ASSERT_TRUE(RenderCall(*engine));
                StartLockedVoice(*engine, 0);
                if (wholeEngine)
                    engine->Suspend();
                else
                    engine->SuspendSlot(0, false);
            });
            audio.join();
        });
        engine->SetSubstituteBlockHook({});
        EXPECT_TRUE(checked) << "no block ended the suspension";
        EXPECT_FALSE(gateFree) << "the gate was let go while the substitute's block still rendered with it";
        if (wholeEngine)
            engine->Resume();
        else
            engine->ResumeSlot(0, false);
    }
}

// A thread renders a call and then suspends between its calls; as the
// suspension begins, another thread takes the rendering over (a host's
// thread pool, a restarted device). That thread is the audio thread from
// then on: the suspension waits for its blocks to fade the voices and
// refuses none of its calls, as for any other thread's suspension.
TEST(SuspendThreads, ASuspensionBegunAsAnotherThreadTakesTheRenderingOverWaitsForThatThreadsBlocks)
{
    for (const bool wholeEngine : {true, false}) {
        SCOPED_TRACE(wholeEngine ? "engine" : "slot");
        auto engine = MakeEngine();
        AddInstrument(*engine, 0);
        ReturnsWithin([&] {
            ASSERT_TRUE(RenderCall(*engine));
            for (int v = 0; v < 4; ++v)
                StartLockedVoice(*engine, 0);
            std::atomic<bool> suspended{false};
            std::atomic<int> rendered{0};
            std::atomic<int> refused{0};
            std::thread taker;
            engine->SetSuspensionStartHook([&] {
                taker = std::thread([&] {
                    while (!suspended) {
                        if (RenderCall(*engine))
                            rendered.fetch_add(1);
                        else
                            refused.fetch_add(1);
                        std::this_thread::sleep_for(std::chrono::milliseconds(1));
                    }
                });
                WaitUntil([&] { return rendered.load() != 0; }, "the thread taking the rendering over rendered nothing");
            });
            const int32_t waits = engine->GetHandshakeWaitCount();
            if (wholeEngine)
                engine->Suspend();
            else
                engine->SuspendSlot(0, false);
            suspended = true;
            taker.join();
            engine->SetSuspensionStartHook({});
            EXPECT_GT(engine->GetHandshakeWaitCount(), waits) << "it waited for the new audio thread's blocks";
            EXPECT_EQ(0, refused.load()) << "a call of the new audio thread was refused";
            EXPECT_EQ(0, engine->rack.GetSlot(0)->voiceCount);
            if (wholeEngine)
                engine->Resume();
            else
                engine->ResumeSlot(0, false);
        });
    }
}

// The voice releases and rate changes that meet a suspension between the
// audio thread's calls wait for its gate to come free, and wake as it does.
// The wait never holds the gate itself: a render call that tries the gate
// as it comes free renders its block instead of writing silence.
TEST(SuspendThreads, WhatWaitsForTheGateKeepsNoRenderCallOutOfIt)
{
    auto engine = MakeEngine();
    AddInstrument(*engine, 0);
    std::atomic<bool> done{false};
    std::vector<std::thread> waiters;
    for (int w = 0; w < 3; ++w)
        waiters.emplace_back([&] {
            while (!done)
                engine->renderGate.AwaitFree();
        });
    int silentBlocks = 0;
    for (int call = 0; call < 2000; ++call)
        if (!RenderCall(*engine))
            ++silentBlocks;
    done = true;
    for (std::thread& waiter : waiters)
        waiter.join();
    EXPECT_EQ(0, silentBlocks);
}

// The futex calls that a thread makes on a span of memory once it has
// trapped them: each becomes a SIGSYS, counted here, and is not made.
std::atomic<int> trappedFutexCalls{0};

void CountTrappedFutexCall(int)
{
    trappedFutexCalls.fetch_add(1);
}

// Traps, on the calling thread alone, its futex calls on the span, which
// must not cross a 4 GiB boundary (the filter compares the address's two
// halves apart).
bool TrapFutexCallsOn(const void* begin, size_t size)
{
    const uint64_t from = reinterpret_cast<uintptr_t>(begin);
    const auto high = uint32_t(from >> 32);
    const auto low = uint32_t(from);
    const uint32_t argumentLow = offsetof(seccomp_data, args[0]);
    sock_filter filter[] = {
        BPF_STMT(BPF_LD | BPF_W | BPF_ABS, offsetof(seccomp_data, arch)),
        BPF_JUMP(BPF_JMP | BPF_JEQ | BPF_K, AUDIT_ARCH_X86_64, 0, 8),
        BPF_STMT(BPF_LD | BPF_W | BPF_ABS, offsetof(seccomp_data, nr)),
        BPF_JUMP(BPF_JMP | BPF_JEQ | BPF_K, __NR_futex, 0, 6),
        BPF_STMT(BPF_LD | BPF_W | BPF_ABS, argumentLow + 4),
        BPF_JUMP(BPF_JMP | BPF_JEQ | BPF_K, high, 0, 4),
        BPF_STMT(BPF_LD | BPF_W | BPF_ABS, argumentLow),
        BPF_JUMP(BPF_JMP | BPF_JGE | BPF_K, low, 0, 2),
        BPF_JUMP(BPF_JMP | BPF_JGE | BPF_K, low + uint32_t(size), 1, 0),
        BPF_STMT(BPF_RET | BPF_K, SECCOMP_RET_TRAP),
        BPF_STMT(BPF_RET | BPF_K, SECCOMP_RET_ALLOW),
    };
    sock_fprog program{static_cast<unsigned short>(std::size(filter)), filter};
    return prctl(PR_SET_NO_NEW_PRIVS, 1, 0, 0, 0) == 0
        && syscall(SYS_seccomp, SECCOMP_SET_MODE_FILTER, 0, &program) == 0;
}

// The audio thread leaves the gate at the end of every render call; with no
// one waiting for it, a leave makes no system call, even while every slot of
// the library's shared table of atomic waiters has a sleeper (each engine's
// render helper sleeps on an atomic for good). A thread that does wait for
// the gate is still woken.
TEST(SuspendThreads, ALeaveOfTheGateNoOneWaitsForMakesNoSystemCall)
{
    struct alignas(64) AlignedGate {
        RenderGate gate;
    };
    static_assert(sizeof(AlignedGate) == 64, "the trapped span stays inside one 4 GiB half");
    auto aligned = std::make_unique<AlignedGate>();
    RenderGate& gate = aligned->gate;

    // Sixteen consecutive words fill every slot of the table.
    std::array<std::atomic<uint32_t>, 16> others{};
    std::vector<std::unique_ptr<ThreadTesting::Worker>> sleepers;
    for (std::atomic<uint32_t>& other : others)
        sleepers.push_back(std::make_unique<ThreadTesting::Worker>([&other] { other.wait(0); }));
    for (const auto& sleeper : sleepers)
        sleeper->WaitUntilAsleep();

    struct sigaction counting {};
    counting.sa_handler = CountTrappedFutexCall;
    struct sigaction previous {};
    ASSERT_EQ(0, sigaction(SIGSYS, &counting, &previous));
    trappedFutexCalls = 0;

    bool trapped = false;
    int callsWithNoWaiter = -1;
    int callsWithAWaiter = -1;
    std::atomic<bool> holding{false};
    std::atomic<bool> waiterAsleep{false};
    std::unique_ptr<ThreadTesting::Worker> waiter;
    ReturnsWithin([&] {
        // The leaving thread starts no thread: one would inherit the trap.
        std::thread leaver([&] {
            trapped = TrapFutexCallsOn(aligned.get(), sizeof(AlignedGate));
            if (trapped) {
                for (int call = 0; call < 1000; ++call)
                    if (gate.TryEnter())
                        gate.Leave();
                callsWithNoWaiter = trappedFutexCalls.load();
                gate.Enter();
            }
            holding = true;
            WaitUntil([&] { return waiterAsleep.load(); }, "the gate's waiter never slept");
            if (trapped) {
                gate.Leave();
                callsWithAWaiter = trappedFutexCalls.load() - callsWithNoWaiter;
            }
        });
        WaitUntil([&] { return holding.load(); }, "the leaving thread never held the gate");
        waiter = std::make_unique<ThreadTesting::Worker>([&gate] { gate.AwaitFree(); });
        waiter->WaitUntilAsleep();
        waiterAsleep = true;
        leaver.join();
    });
    sigaction(SIGSYS, &previous, nullptr);
    // The leave the waiter was owed was trapped: a leave here wakes it.
    if (gate.TryEnter())
        gate.Leave();
    waiter->Join();
    for (std::atomic<uint32_t>& other : others) {
        other = 1;
        other.notify_all();
    }
    for (const auto& sleeper : sleepers)
        sleeper->Join();

    ASSERT_TRUE(trapped);
    EXPECT_EQ(0, callsWithNoWaiter);
    EXPECT_EQ(1, callsWithAWaiter);
}

// A thread that holds the engine lock more than once cannot let it go while
// it waits for the gate of a suspension between calls, whose lent blocks
// take the lock: a debug build stops it there rather than let it wait for
// good.
TEST(SuspendThreadsDeathTest, ARecursiveHolderOfTheEngineLockWaitingForTheGateIsStopped)
{
    GTEST_FLAG_SET(death_test_style, "threadsafe");
    EXPECT_DEATH(
        {
            auto engine = MakeEngine();
            AddInstrument(*engine, 0);
            std::atomic<bool> held{false};
            // Holds the gate as a suspension between calls does, until a
            // thread waits for it.
            std::thread between([&] {
                engine->renderGate.Enter();
                held = true;
                WaitUntil([&] { return engine->GetGateWaitCount() != 0; }, "the suspension never waited for the gate");
                engine->renderGate.Leave();
            });
            WaitUntil([&] { return held.load(); }, "the gate was never held");
            {
                OV::GP::ScopedLock<OV::GP::CriticalSection> outer(engine->lock);
                engine->SuspendSlot(0, false);
                engine->ResumeSlot(0, false);
            }
            between.join();
        },
        "engine lock more than once");
}

TEST(SuspendThreads, AnEditorSlotSuspensionDoesNotWaitForAnAbsentHost)
{
    // The host stopped calling the audio callback after some blocks.
    auto engine = MakeEngine();
    AddInstrument(*engine, 2 * 128);
    AddInstrument(*engine, 3 * 128);
    {
        StandInAudioThread audio(*engine, HeldNote);
        audio.RunInRenderCall([] {});
        audio.Stop();
    }
    StartLockedVoice(*engine, 2 * 128);
    Voice* other = StartLockedVoice(*engine, 3 * 128);
    ReturnsWithin([&] { engine->SuspendSlot(2, false); });
    EXPECT_EQ(1, engine->GetSubstituteStartCount());
    EXPECT_EQ(0, engine->rack.GetSlot(2)->voiceCount);
    EXPECT_EQ(other, engine->voicePool.GetHead());
    EXPECT_EQ(nullptr, other->next);
    EXPECT_EQ(VoicePlaying, other->state);
    // A slot without voices needs no blocks and no handshake: with no audio
    // thread, a handshake would have gone unanswered and started the
    // substitute again.
    engine->SuspendSlot(4, false);
    EXPECT_EQ(1, engine->GetSubstituteStartCount());
    engine->ResumeSlot(4, false);
    engine->ResumeSlot(2, false);
}

TEST(SuspendThreads, OverlappingSuspensionsShareTheSubstituteUntilBothAreDone)
{
    // No audio thread at all: a slot suspension and a whole-engine one wait
    // for their voices at the same time.
    auto engine = MakeEngine();
    AddInstrument(*engine, 2 * 128);
    AddInstrument(*engine, 3 * 128);
    StartLockedVoice(*engine, 2 * 128);
    StartLockedVoice(*engine, 3 * 128);
    ReturnsWithin([&] {
        std::thread slot([&] { engine->SuspendSlot(2, false); });
        std::thread whole([&] { engine->Suspend(); });
        slot.join();
        whole.join();
    });
    EXPECT_GE(engine->GetSubstituteStartCount(), 1);
    EXPECT_TRUE(engine->voicePool.IsEmpty());
    EXPECT_EQ(2, engine->GetSuspendState());
    engine->Resume();
    engine->ResumeSlot(2, false);
}

TEST(SuspendThreads, AnotherThreadSuspendsOneSlotWhileTheOthersPlay)
{
    auto engine = MakeEngine();
    AddInstrument(*engine, 2 * 128);
    AddInstrument(*engine, 3 * 128);
    StandInAudioThread audio(*engine, HeldNote);
    StartLockedVoice(*engine, 2 * 128);
    Voice* other = StartLockedVoice(*engine, 3 * 128);
    engine->SuspendSlot(2, false);
    engine->SuspendSlot(2, false);
    {
        OV::GP::ScopedLock<OV::GP::CriticalSection> guard(engine->lock);
        EXPECT_EQ(other, engine->voicePool.GetHead());
        EXPECT_EQ(nullptr, other->next);
        EXPECT_EQ(2, engine->rack.GetSlot(2)->suspendCount);
    }
    engine->ResumeSlot(2, false);
    engine->ResumeSlot(2, false);
    engine->ResumeSlot(2, false);
    EXPECT_EQ(0, engine->rack.GetSlot(2)->suspendCount);

    engine->SuspendSlot(64, false);
    EXPECT_EQ(0, engine->rack.GetSlot(64)->suspendCount);
    engine->SuspendSlot(64, true);
    EXPECT_EQ(1, engine->rack.GetSlot(64)->suspendCount);
    engine->ResumeSlot(64, false);
    EXPECT_EQ(1, engine->rack.GetSlot(64)->suspendCount);
    engine->ResumeSlot(64, true);
    EXPECT_EQ(0, engine->rack.GetSlot(64)->suspendCount);
    audio.Stop();
}

TEST(EngineThreads, EnginesLiveOnTheirOwnThreads)
{
    constexpr int ThreadCount = 4;
    int32_t before = Engine::GetEngineCount();
    // Every engine is built before any is destroyed, so that no lock record
    // of one engine is reused by another while they run.
    std::barrier allBuilt(ThreadCount), allPlayed(ThreadCount);
    std::vector<std::thread> threads;
    for (int t = 0; t < ThreadCount; ++t) {
        threads.emplace_back([t, before, &allBuilt, &allPlayed] {
            auto engine = std::make_unique<Engine>();
            engine->SetHostMidiInputs();
            engine->SetSampleRate(44100 + t);
            AddInstrument(*engine, 0);
            allBuilt.arrive_and_wait();
            EXPECT_EQ(before + ThreadCount, Engine::GetEngineCount());
            float buffer[Frames];
            float* outputs[32] = {buffer};
            for (int block = 0; block < 20; ++block) {
                OV::GP::ScopedLock<OV::GP::CriticalSection> guard(engine->lock);
                engine->ReceiveMidiEvent(0x90, uint8_t(60 + block % 12), 100, 0, 0);
                engine->FlushControllerChanges();
                engine->DispatchDueInputEvents(Frames);
                engine->ProcessEvents(Frames);
                engine->ProcessBlock(outputs, 0, Frames);
            }
            allPlayed.arrive_and_wait();
        });
    }
    for (std::thread& thread : threads)
        thread.join();
    EXPECT_EQ(before, Engine::GetEngineCount());
}

} // namespace
