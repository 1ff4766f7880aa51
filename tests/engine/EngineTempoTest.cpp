// What a tempo change rebuilds: the tempo-synchronised groups of the
// instruments, no others, and the slice loops of a group that plays its
// zones' slices; on the audio thread the chains' rebuild is the worker's.
#include "ab/src/TimeInfo.h"
#include "effects/modules/DelayDsp.h"
#include "engine/core/ParameterJobs.h"
#include "engine/core/SharedValues.h"
#include "engine/model/GroupSettings.h"
#include "engine/model/GroupSubRecords.h"
#include "modulation/LfoModulator.h"
#include "tests/engine/ChainRig.h"
#include "tests/engine/ParameterJobRig.h"
#include "tests/engine/StandInAudioThread.h"
#include "tests/support/CountingAllocator.h"
#include "tests/support/LockCounter.h"
#include "tests/voice/SliceTestSupport.h"

#include <gtest/gtest.h>

#include <atomic>
#include <cmath>
#include <mutex>

namespace {

// A sine LFO on the volume in internal slot 0 of the group, at 2 Hz or, in
// step with the tempo, once a beat; its running object built.
IntMod& PutLfo(Group& group, bool synchronised)
{
    IntMod& lfo = *ProvideIntMod(group.intMods[0]);
    lfo.kind = IntModLfo;
    lfo.lfo.type = 0;
    lfo.frequency = synchronised ? 1.0f : 2.0f;
    lfo.noteValue_frequency.enabled = synchronised ? 1 : 0;
    lfo.noteValue_frequency.noteValue = 1.0f;
    lfo.targets[0] = {2, -1, 0.5f};
    lfo.targetCount = 1;
    group.RebuildDspObjects(true);
    return lfo;
}

float RunningFrequency(const Group& group)
{
    return static_cast<const LfoModulator*>(group.modulatorObjects[0].object)->frequency;
}

TEST(EngineTempo, AChangeRebuildsOnlyTheTempoSynchronisedGroups)
{
    SoundingEngine s;
    Group& synchronised = *s.group;
    Group& plain = *s.instrument->GetGroup(s.instrument->AddGroup(-1));
    PutLfo(synchronised, true);
    IntMod& plainRecord = PutLfo(plain, false);
    ASSERT_TRUE(synchronised.IsTempoSynchronised());
    ASSERT_FALSE(plain.IsTempoSynchronised());
    const float beatAt120 = RunningFrequency(synchronised);
    ASSERT_FLOAT_EQ(2.0f, RunningFrequency(plain));

    // A record changed without a rebuild: only a rebuild would apply it.
    plainRecord.frequency = 5.0f;
    ASSERT_TRUE(s.engine->SetTempo(60.0f));
    EXPECT_NEAR(beatAt120 / 2.0f, RunningFrequency(synchronised), 1e-3f * beatAt120);
    EXPECT_FLOAT_EQ(2.0f, RunningFrequency(plain)) << "a group that follows no tempo is left alone";

    // A tempo-synchronised insert effect of a group counts as well.
    EffectSlot& delay = *ProvideEffectSlot(plain.insertFx[0]);
    delay.effectType = EffectDelay;
    delay.delay.noteValue_time.enabled = 1;
    EXPECT_TRUE(plain.IsTempoSynchronised());
}

TEST(EngineTempo, AGroupOfZoneSlicesSnapsItsLoopsAgain)
{
    SoundingEngine s;
    Sample* sample = s.LoadSample(1, 4000, [](int32_t, int32_t) { return 0.5f; });
    Zone& zone = *s.AddZone(sample, 0, 127, 60);
    SetBoundaries(zone.slices, {0, 1000, 2000, 3000, 4000}, 4000);
    PlaybackMode& mode = s.group->playbackMode;
    mode.type = PlaybackSliceMachine;
    mode.noteValue_speed.enabled = 1;
    mode.noteValue_speed.noteValue = 1.0f;
    s.RebuildModulators();
    SoundingEngine::SetLoop(zone, 0, 1100, 1800);
    ASSERT_TRUE(s.engine->SetTempo(90.0f));
    EXPECT_EQ(1000, zone.loops[0].loopStart);
    EXPECT_EQ(2000, zone.loops[0].loopLength);
}

// The groups follow a tempo change in the render call that brings it, on
// the audio thread: their running modulators are set again and a slice
// group's loops snapped again in place, nothing allocated.
TEST(EngineTempo, TheSynchronisedGroupsFollowAChangeWithoutAllocating)
{
    SoundingEngine s;
    Sample* sample = s.LoadSample(1, 4000, [](int32_t, int32_t) { return 0.5f; });
    Zone& zone = *s.AddZone(sample, 0, 127, 60);
    SetBoundaries(zone.slices, {0, 1000, 2000, 3000, 4000}, 4000);
    PlaybackMode& mode = s.group->playbackMode;
    mode.type = PlaybackSliceMachine;
    mode.noteValue_speed.enabled = 1;
    mode.noteValue_speed.noteValue = 1.0f;
    PutLfo(*s.group, true);
    s.RebuildModulators();
    ASSERT_TRUE(s.engine->SetTempo(90.0f));
    const float beatAt90 = RunningFrequency(*s.group);
    SoundingEngine::SetLoop(zone, 0, 1100, 1800);
    const long allocations = ThreadAllocationCount();
    ASSERT_TRUE(s.engine->SetTempo(45.0f));
    EXPECT_EQ(0, ThreadAllocationCount() - allocations);
    EXPECT_NEAR(beatAt90 / 2.0f, RunningFrequency(*s.group), 1e-3f * beatAt90);
    EXPECT_EQ(1000, zone.loops[0].loopStart);
    EXPECT_EQ(2000, zone.loops[0].loopLength);
}

// A tempo-synchronised delay of one beat in instrument A's inserts, its
// chain running, and the host's tempo updates as the plug-in makes them.
class SyncedDelayRig : public ChainRig {
public:
    SyncedDelayRig()
    {
        EffectSlot& delay = ChainRig::Put(instrument->insertEffects[0], EffectDelay);
        delay.delay.noteValue_time.enabled = 1;
        delay.delay.noteValue_time.noteValue = 1.0f;
        delay.delay.time = 1.0f;
        engine->hostSync = true;
        RebuildAll();
    }
    static int32_t BeatFrames(double bpm) { return int32_t(std::lround(60.0 / bpm * 44100.0)); }
    // The frames the running delay is set to, under the engine lock, where
    // a rebuild swaps its settings.
    int32_t DelayFrames()
    {
        OV::GP::ScopedLock<OV::GP::CriticalSection> guard(engine->lock);
        const auto* delay = dynamic_cast<const DelayDsp*>(instrument->insertModules[0].object);
        return delay == nullptr ? -1 : (delay->line.writePosition - delay->line.readPosition) & delay->line.mask;
    }
    struct Cost {
        long allocations = 0;
        long locks = 0;
    };
    // One render call's tempo update to bpm, under the engine lock; what it
    // allocated and the locks it took beside the engine lock.
    Cost UpdateTempo(double bpm)
    {
        OV::AB::TimeInfo info;
        info.flags = OV::AB::TimeInfoTempoValid;
        info.tempo = bpm;
        OV::GP::ScopedLock<OV::GP::CriticalSection> guard(engine->lock);
        const long allocations = ThreadAllocationCount();
        const long locks = LockCount();
        CountLocks(true);
        engine->UpdateTempo(&info);
        CountLocks(false);
        return {ThreadAllocationCount() - allocations, LockCount() - locks};
    }
};

// The worker takes this lock before any job: held, it keeps the jobs
// posted meanwhile waiting.
using HeldWorker = std::lock_guard<std::recursive_mutex>;

// A convolution shares the delay's chain: a rebuild hands its settings to
// the convolution library under a lock of its own.
TEST(EngineTempo, ATempoChangeOnTheAudioThreadLeavesTheChainRebuildToTheWorker)
{
    SyncedDelayRig rig;
    rig.PutConvolution(rig.instrument->insertEffects[1], 64);
    rig.RebuildAll();
    rig.Render({}, 256, {256});
    ASSERT_EQ(SyncedDelayRig::BeatFrames(120.0), rig.DelayFrames());
    {
        HeldWorker heldWorker(rig.engine->loadMutex);
        const SyncedDelayRig::Cost cost = rig.UpdateTempo(60.0);
        EXPECT_EQ(0, cost.allocations);
        EXPECT_EQ(0, cost.locks);
        EXPECT_EQ(60.0f, rig.engine->GetTempo()) << "every reader sees the new tempo at once";
        // Until the worker rebuilds, the chain plays the old tempo's
        // settings, and the blocks take nothing.
        rig.Render({NoteOn(10, 60)}, 2048, {256});
        EXPECT_EQ(0, rig.allocationsInEngine);
        EXPECT_EQ(SyncedDelayRig::BeatFrames(120.0), rig.DelayFrames());
    }
    EXPECT_TRUE(PollUntil([&] { return rig.engine->tempoRebuild.load() == Engine::TempoRebuildNone; }));
    EXPECT_EQ(SyncedDelayRig::BeatFrames(60.0), rig.DelayFrames());
}

// Changes that come while a rebuild waits leave the one rebuild waiting,
// which reads the tempo when it runs: the chain ends at the last one.
TEST(EngineTempo, AFlurryOfTempoChangesEndsWithTheLastOnesRebuild)
{
    SyncedDelayRig rig;
    rig.Render({}, 256, {256});
    {
        HeldWorker heldWorker(rig.engine->loadMutex);
        for (double bpm : {60.0, 90.0, 150.0, 75.0}) {
            const SyncedDelayRig::Cost cost = rig.UpdateTempo(bpm);
            EXPECT_EQ(0, cost.allocations) << bpm;
            EXPECT_EQ(0, cost.locks) << bpm;
            EXPECT_EQ(float(bpm), rig.engine->GetTempo());
            EXPECT_EQ(Engine::TempoRebuildHandedOn, rig.engine->tempoRebuild.load());
            rig.Render({}, 512, {256});
            EXPECT_EQ(SyncedDelayRig::BeatFrames(120.0), rig.DelayFrames()) << bpm;
        }
    }
    EXPECT_TRUE(PollUntil([&] { return rig.engine->tempoRebuild.load() == Engine::TempoRebuildNone; }));
    EXPECT_EQ(SyncedDelayRig::BeatFrames(75.0), rig.DelayFrames());
}

// A job table that cannot take the rebuild leaves it owed: a later render
// call hands it on, without a new tempo.
TEST(EngineTempo, ARebuildTheJobTableCannotTakeIsHandedOnByALaterCall)
{
    SyncedDelayRig rig;
    rig.Render({}, 256, {256});
    {
        HeldWorker heldWorker(rig.engine->loadMutex);
        // Voice resets of no slot, which do nothing, until the table is full.
        int32_t posted = 0;
        while (PostParameterJob(rig.engine.get(), JobResetVoices, -1, Path(), InstrumentRack::SlotCount, 0, 0, 0.0f))
            ++posted;
        ASSERT_GT(posted, 0);
        const SyncedDelayRig::Cost cost = rig.UpdateTempo(60.0);
        EXPECT_EQ(0, cost.allocations);
        EXPECT_EQ(0, cost.locks);
        EXPECT_EQ(60.0f, rig.engine->GetTempo());
        EXPECT_EQ(Engine::TempoRebuildOwed, rig.engine->tempoRebuild.load());
    }
    EXPECT_TRUE(PollUntil([&] {
        rig.UpdateTempo(60.0);
        return rig.engine->tempoRebuild.load() == Engine::TempoRebuildNone;
    }));
    EXPECT_EQ(SyncedDelayRig::BeatFrames(60.0), rig.DelayFrames());
}

// A bounce's chains follow the tempo at once, as they always did, so that
// it sounds the same every time.
TEST(EngineTempo, AnOfflineRenderRebuildsTheChainsAtOnce)
{
    SyncedDelayRig rig;
    rig.engine->offlineRequest = true;
    rig.Render({}, 256, {256});
    rig.UpdateTempo(60.0);
    EXPECT_EQ(Engine::TempoRebuildNone, rig.engine->tempoRebuild.load());
    EXPECT_EQ(SyncedDelayRig::BeatFrames(60.0), rig.DelayFrames());
}

// The mode a render call's tempo change follows is the one its blocks
// take: a host that bounces from its first call (as vhost does), or that
// played live before, rebuilds at once in the bounce's first call, and a
// host back from a bounce hands the rebuild on in its first live call.
TEST(EngineTempo, ATempoChangeFollowsTheModeTheCallsBlocksTake)
{
    struct Case {
        const char* name;
        bool renderedBefore;
        bool offlineBefore;
        bool offlineNow;
    };
    const Case cases[] = {
        {"bouncing from the first call", false, false, true},
        {"bouncing after live blocks", true, false, true},
        {"live after a bounce", true, true, false},
    };
    for (const Case& c : cases) {
        SyncedDelayRig rig;
        rig.engine->CaptureAudioThread();
        rig.engine->offlineRequest = c.offlineBefore;
        if (c.renderedBefore)
            rig.Render({}, 256, {256});
        rig.engine->offlineRequest = c.offlineNow;
        HeldWorker heldWorker(rig.engine->loadMutex);
        const SyncedDelayRig::Cost cost = rig.UpdateTempo(60.0);
        if (c.offlineNow) {
            EXPECT_EQ(Engine::TempoRebuildNone, rig.engine->tempoRebuild.load()) << c.name;
            EXPECT_EQ(SyncedDelayRig::BeatFrames(60.0), rig.DelayFrames()) << c.name;
        } else {
            EXPECT_EQ(0, cost.locks) << c.name;
            EXPECT_EQ(Engine::TempoRebuildHandedOn, rig.engine->tempoRebuild.load()) << c.name;
            EXPECT_EQ(SyncedDelayRig::BeatFrames(120.0), rig.DelayFrames()) << c.name;
        }
    }
}

// A bounce that starts while a live change's rebuild still waits for the
// worker makes it in its first call, before its first block, and the job
// that runs later leaves the bounce's chain alone. The bounce's own change
// settles it as well, when its call found the rebuilds busy at its start
// and took them only for the change (or the host switched to the bounce
// in between): a rebuild for the tempo in force leaves the job nothing to
// do.
TEST(EngineTempo, ABounceMakesTheRebuildALiveChangeLeftWaiting)
{
    struct Case {
        const char* name;
        bool ownChange;
    };
    const Case cases[] = {
        {"at the bounce's first call", false},
        {"by the bounce's own change", true},
    };
    for (const Case& c : cases) {
        SyncedDelayRig rig;
        rig.Render({}, 256, {256});
        const double bounceTempo = c.ownChange ? 90.0 : 60.0;
        {
            HeldWorker heldWorker(rig.engine->loadMutex);
            rig.UpdateTempo(60.0);
            ASSERT_EQ(Engine::TempoRebuildHandedOn, rig.engine->tempoRebuild.load()) << c.name;
            ASSERT_EQ(SyncedDelayRig::BeatFrames(120.0), rig.DelayFrames()) << c.name;
            rig.engine->offlineRequest = true;
            if (c.ownChange) {
                OV::GP::ScopedLock<OV::GP::CriticalSection> guard(rig.engine->lock);
                ASSERT_TRUE(rig.engine->SetTempo(float(bounceTempo))) << c.name;
            } else {
                rig.UpdateTempo(bounceTempo);
            }
            EXPECT_EQ(Engine::TempoRebuildNone, rig.engine->tempoRebuild.load()) << c.name;
            EXPECT_EQ(SyncedDelayRig::BeatFrames(bounceTempo), rig.DelayFrames()) << c.name;
            // A record changed without a rebuild: only the job's rebuild
            // would apply it.
            rig.instrument->insertEffects[0]->delay.noteValue_time.noteValue = 2.0f;
            ASSERT_GE(ParameterJobsInUse(), 1) << c.name << ": the rebuild's job waits";
        }
        // The rebuild's job has run once the table holds no job. The end of
        // a job posted after it would not tell: jobs run in table order, and
        // a later post can take an entry ahead of the worker's sweep while
        // the rebuild's lies behind it. The table's lock, taken for the
        // look, orders what the job did before the look at the chain.
        EXPECT_TRUE(PollUntil([] {
            std::lock_guard<std::mutex> table(ParameterJobTableLock());
            return ParameterJobsInUse() == 0;
        })) << c.name;
        EXPECT_EQ(SyncedDelayRig::BeatFrames(bounceTempo), rig.DelayFrames()) << c.name;
    }
}

// A stand-in audio thread changes the tempo every few blocks while an
// editor changes A's synchronised delay and rebuilds A's chains and group:
// no tempo update on the audio thread allocates or takes a lock beside the
// engine lock, and once the changes stop the chain holds the last tempo's
// delay and the last record written.
TEST(EngineTempoThreads, TempoChangesOverlappingTheOtherRebuildsEndWithTheLastTempo)
{
    SyncedDelayRig rig;
    Engine& engine = *rig.engine;
    Instrument& a = *rig.instrument;
    EffectSlot& synced = *a.insertEffects[0];
    EffectSlot& other = ChainRig::Put(a.insertEffects[1], EffectGainer);
    const double tempos[] = {60.0, 90.0, 150.0, 75.0, 133.0};
    std::atomic<double> wanted{120.0};
    std::atomic<int32_t> changes{0};
    std::atomic<int32_t> costly{0};
    int32_t call = 0;
    // Before each block, from the second on, when the first block has made
    // the thread the audio thread.
    StandInAudioThread audio(engine, {}, [&] {
        if (call++ % 2 != 0 || call < 3)
            return;
        OV::AB::TimeInfo info;
        info.flags = OV::AB::TimeInfoTempoValid;
        info.tempo = wanted.load();
        const float before = engine.GetTempo();
        const long allocations = ThreadAllocationCount();
        const long locks = LockCount();
        CountLocks(true);
        engine.UpdateTempo(&info);
        CountLocks(false);
        costly += ThreadAllocationCount() != allocations || LockCount() != locks;
        changes += engine.GetTempo() != before;
    });
    constexpr int32_t Rounds = 200;
    for (int32_t round = 0; round < Rounds; ++round) {
        {
            // As a parameter write: the worker's rebuild reads the records
            // outside the engine lock.
            std::lock_guard<std::recursive_mutex> rebuilding(engine.rebuildMutex);
            OV::GP::ScopedLock<OV::GP::CriticalSection> guard(engine.lock);
            synced.delay.feedback = float(round + 1) / 1024.0f;
            other.effectType = round % 3 == 0 ? EffectLimiter : EffectGainer;
        }
        wanted = tempos[round % 5];
        a.RebuildInsertEffects(false);
        a.RebuildSendEffects(false);
        if (round % 10 == 0)
            a.GetGroup(0)->RebuildDspObjects(true);
        if (round % 4 == 0)
            audio.WaitForBlocks(2);
    }
    wanted = 75.0;
    // The tempo is stored before the change hands its rebuild on: the
    // chain's delay itself tells that the last rebuild has run.
    EXPECT_TRUE(PollUntil([&] {
        return LoadShared(engine.tempo) == 75.0f && engine.tempoRebuild.load() == Engine::TempoRebuildNone &&
               rig.DelayFrames() == SyncedDelayRig::BeatFrames(75.0);
    }));
    audio.Stop();
    EXPECT_EQ(0, costly.load());
    EXPECT_GT(changes.load(), 10) << "the audio thread changed the tempo";
    EXPECT_EQ(SyncedDelayRig::BeatFrames(75.0), rig.DelayFrames());
    OV::GP::ScopedLock<OV::GP::CriticalSection> guard(engine.lock);
    const auto* delay = dynamic_cast<const DelayDsp*>(a.insertModules[0].object);
    ASSERT_NE(nullptr, delay);
    EXPECT_EQ(0.98f * (float(Rounds) / 1024.0f), delay->feedback);
}

} // namespace
