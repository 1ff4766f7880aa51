// The effect chains of instruments and outputs rebuilt on an editing thread
// while a stand-in audio thread renders the engine under its lock and
// changes the tempo: kinds replaced, parameters changed, inserts reordered,
// a surround panner replaced, outputs added and deleted and impulse
// responses reloaded. Three checked effects carry settings written from one
// counter, so that a whole set agrees with itself: every block must see
// each of them whole, and the same from its start to its end.
#include "effects/modules/GainerDsp.h"
#include "effects/modules/PhaserDsp.h"
#include "effects/modules/SpeakerLayout.h"
#include "tests/engine/ChainRig.h"
#include "tests/support/WaitUntil.h"

#include <atomic>
#include <chrono>
#include <mutex>
#include <thread>

namespace {

// Counter k in 1..1000 gives values exact in single precision.
void WriteCheckedGainer(EffectSlot& gainer, int32_t k)
{
    gainer.outLevel = float(k) / 1024.0f;
    gainer.gainer.gain = float(k) / 512.0f;
    gainer.outLevelDry = float(k) / 256.0f;
}

void WriteCheckedPhaser(EffectSlot& phaser, int32_t k)
{
    phaser.phaser.depth = float(k) / 1024.0f;
    phaser.phaser.feedback = float(k) / 1024.0f;
    phaser.phaser.speed = float(k) / 256.0f;
}

// The settings of a checked effect as a block sees them; whole when they
// agree with one counter (or when the slot runs nothing, as while the
// outputs are rebuilt).
struct CheckedSettings {
    float values[4] = {};
    bool whole = false;
    bool operator==(const CheckedSettings&) const = default;
};

CheckedSettings ReadGainer(const DspSlot& slot)
{
    CheckedSettings s;
    const auto* g = slot.IsActive() ? dynamic_cast<const GainerDsp*>(slot.object) : nullptr;
    s.whole = g == nullptr;
    if (g == nullptr)
        return s;
    const float k = g->outLevel * 1024.0f;
    s.values[0] = g->outLevel;
    s.values[1] = g->gainTarget;
    s.values[2] = g->outLevelDry;
    s.whole = g->gainTarget == k / 512.0f && g->outLevelDry == k / 256.0f;
    return s;
}

CheckedSettings ReadPhaser(const DspSlot& slot)
{
    CheckedSettings s;
    const auto* p = slot.IsActive() ? dynamic_cast<const PhaserDsp*>(slot.object) : nullptr;
    s.whole = p == nullptr;
    if (p == nullptr)
        return s;
    const float k = p->depth * 1024.0f;
    s.values[0] = p->depth;
    s.values[1] = p->feedback;
    s.values[2] = p->lfo[0].frequency;
    s.values[3] = p->lfo[1].frequency;
    s.whole = p->feedback == float(0.85 * double(k / 1024.0f)) && p->lfo[0].frequency == k / 256.0f &&
              p->lfo[1].frequency == k / 256.0f;
    return s;
}

TEST(EffectChainThreads, ChainsRebuiltWhileTheAudioThreadRendersNeverShowHalfAppliedSettings)
{
    ChainRig rig;
    Engine& engine = *rig.engine;
    Instrument& a = *rig.instrument;
    InstrumentRack& rack = engine.rack;
    const std::string shortResponse = rig.folder + "/short.wav";
    WriteTestWav(shortResponse, 44100, 1, {16384, 16384});

    // Fixed slots: the checked gainer at insert 7 after a Send Levels module
    // at 6 that feeds the checked phaser send 7 and a convolution send 2;
    // a tempo-synchronised delay send 3; the checked gainer of output
    // "st. 1" at insert 3.
    EffectSlot& checkedInsert = ChainRig::Put(a.insertEffects[7], EffectGainer);
    EffectSlot& levels = ChainRig::Put(a.insertEffects[6], EffectSendLevels);
    for (float& level : levels.sendLevels.level)
        level = 0.5f;
    EffectSlot& checkedSend = ChainRig::Put(a.sendEffects[7], EffectPhaser);
    EffectSlot& reloaded = rig.PutConvolution(a.sendEffects[2], 64);
    EffectSlot& synced = ChainRig::Put(a.sendEffects[3], EffectDelay);
    synced.delay.noteValue_time.enabled = 1;
    synced.delay.noteValue_time.noteValue = 1.0f;
    synced.delay.time = 0.25f;
    EffectSlot& checkedOutput = ChainRig::PutOutput(rack.outputs[0], 3, EffectGainer);
    EffectSlot& panner = ChainRig::Put(a.insertEffects[0], EffectSurroundPanner);
    GetSpeakerLayout(panner.surroundPanner.sources, panner.surroundPanner.numSrc, 1);
    GetSpeakerLayout(panner.surroundPanner.speakers, panner.surroundPanner.numSpk, 2);
    WriteCheckedGainer(checkedInsert, 1);
    WriteCheckedPhaser(checkedSend, 1);
    WriteCheckedGainer(checkedOutput, 1);
    rig.RebuildAll();
    ASSERT_TRUE(a.insertModules[7].IsActive() && a.sendModules[7].IsActive() && rack.outputs[0].modules[3].IsActive());

    std::atomic<bool> done{false};
    std::atomic<int32_t> blocks{0};
    int32_t halfApplied = 0;
    int32_t changedWithinBlock = 0;
    std::thread audio([&] {
        std::vector<float> left(256), right(256);
        float* outputs[Engine::HostOutputCount] = {left.data(), right.data()};
        for (int32_t block = 0; !done.load(); ++block) {
            // A host's audio thread waits for its next period between
            // blocks; without that pause this one could take the engine
            // lock back at once, block after block, and starve the rebuilds.
            if (block > 0)
                std::this_thread::sleep_for(std::chrono::microseconds(100));
            OV::GP::ScopedLock<OV::GP::CriticalSection> guard(engine.lock);
            if (block % 3 == 0)
                engine.ReceiveMidiEvent(0x90, uint8_t(48 + block % 24), 100, 0, 0);
            if (block % 3 == 2)
                engine.ReceiveMidiEvent(0x80, uint8_t(48 + (block - 2) % 24), 64, 0, 0);
            if (block % 7 == 0)
                engine.SetTempo(block % 14 == 0 ? 90.0f : 140.0f);
            const DspSlot* checked[] = {&a.insertModules[7], &a.sendModules[7], &rack.outputs[0].modules[3]};
            CheckedSettings before[3], after[3];
            for (int32_t i = 0; i < 3; ++i)
                before[i] = i == 1 ? ReadPhaser(*checked[i]) : ReadGainer(*checked[i]);
            engine.DispatchDueInputEvents(256);
            engine.ProcessEvents(256);
            engine.ProcessBlock(outputs, 0, 256);
            for (int32_t i = 0; i < 3; ++i) {
                after[i] = i == 1 ? ReadPhaser(*checked[i]) : ReadGainer(*checked[i]);
                halfApplied += !before[i].whole || !after[i].whole;
                changedWithinBlock += !(before[i] == after[i]);
            }
            blocks.fetch_add(1);
        }
    });

    const int32_t kinds[][2] = {{EffectReverb, 0}, {EffectDelay, 0},      {EffectFilter, 8},
                                {EffectFilter, 9}, {EffectCompressor, 0}, {EffectEmpty, 0}};
    const int32_t outputKinds[] = {EffectChorus, EffectDelay, EffectConvolution, EffectEmpty};
    for (int32_t round = 0; round < 120; ++round) {
        {
            // As a parameter write: the worker's rebuild for a tempo change
            // reads the records outside the engine lock.
            std::lock_guard<std::recursive_mutex> rebuilding(engine.rebuildMutex);
            OV::GP::ScopedLock<OV::GP::CriticalSection> guard(engine.lock);
            const int32_t k = round + 2;
            WriteCheckedGainer(checkedInsert, k);
            WriteCheckedPhaser(checkedSend, k);
            WriteCheckedGainer(checkedOutput, k);
            ChainRig::Put(a.insertEffects[1], kinds[round % 6][0], kinds[round % 6][1]);
            for (int32_t i = 2; i < 6; ++i)
                ChainRig::Put(a.insertEffects[i], (round + i) % 2 ? EffectGainer : EffectLimiter).outLevel =
                    float(round % 10) / 10.0f;
            panner.surroundPanner.useDopplerEffect = round % 3 == 0;
            panner.surroundPanner.useSpeakerDelays = round % 2 == 0;
            reloaded.irc.irFile = NativePath(round % 4 < 2 ? rig.unitResponse : shortResponse);
            reloaded.irc.convolutionBlockSize = round % 8 < 4 ? 64 : 128;
            EffectSlot& outputSlot = rack.outputs[0].effects[1];
            outputSlot.effectType = outputKinds[round % 4];
            outputSlot.irc.irFile = NativePath(rig.unitResponse);
            outputSlot.irc.convolutionBlockSize = 256;
            if (round % 10 == 5) {
                const int16_t order[8] = {0, 2, 3, 4, 5, 1, 6, 7};
                std::copy(order, order + 8, a.insertOrder);
                a.reorderRequest = true;
            }
        }
        a.RebuildInsertEffects(false);
        a.RebuildSendEffects(false);
        rack.SyncOutputs(false, false);
        if (round % 20 == 10) {
            // An output added or deleted: the engine suspended around it.
            engine.Suspend();
            {
                OV::GP::ScopedLock<OV::GP::CriticalSection> guard(engine.lock);
                rack.outputs[6].numChannels = int16_t(rack.outputs[6].numChannels > 0 ? 0 : 2);
            }
            rack.SyncOutputs(true, false);
            engine.Resume();
        }
    }
    WaitUntil([&] { return blocks.load() >= 50; }, "the audio thread stopped rendering");
    done = true;
    audio.join();
    EXPECT_EQ(0, halfApplied);
    EXPECT_EQ(0, changedWithinBlock);
    // The last values reached the running objects. The worker may still
    // apply a tempo change's rebuild, which writes them under the engine
    // lock: they are read under it.
    OV::GP::ScopedLock<OV::GP::CriticalSection> guard(engine.lock);
    const CheckedSettings last = ReadGainer(a.insertModules[7]);
    EXPECT_TRUE(last.whole);
    EXPECT_EQ(float(121) / 1024.0f, last.values[0]);
    EXPECT_EQ(float(121) / 1024.0f, ReadPhaser(a.sendModules[7]).values[0]);
    EXPECT_EQ(float(121) / 1024.0f, ReadGainer(rack.outputs[0].modules[3]).values[0]);
}

} // namespace
