// Modulator, source, effect, send and property writes by id from an editing
// thread, over the selected groups and on the instrument's chains, while a
// stand-in audio thread renders the engine and writes the same ids between
// its blocks: a start-criterion write made on the audio thread is carried
// out by the parameter-job worker, a write that finds another thread
// rebuilding waits for the audio thread's next render call, and the stores
// and rebuilds of all threads meet under the engine's locks.
#include "effects/base/ModuleClassId.h"
#include "effects/modules/SurroundPannerDsp.h"
#include "engine/core/ParameterJobs.h"
#include "engine/modules/EffectSlot.h"
#include "engine/model/Group.h"
#include "engine/model/GroupSubRecords.h"
#include "engine/model/Instrument.h"
#include "engine/modules/ModulatorRecords.h"
#include "tests/engine/ModulatorRecordBuilders.h"
#include "tests/engine/ParameterJobRig.h"
#include "tests/engine/PlugInRenderCall.h"
#include "tests/engine/SoundingEngine.h"
#include "tests/support/ReturnsWithin.h"
#include "tests/support/HangCeiling.h"
#include "tests/support/WaitUntil.h"

#include <atomic>
#include <bit>
#include <chrono>
#include <cmath>
#include <memory>
#include <thread>

namespace casesthreads {

// A render call as the plug-in makes it; every twentieth block starts a
// note.
void RenderBlock(Engine& engine, float** outputs, int32_t block)
{
    OV::GP::ScopedLock<OV::GP::CriticalSection> guard(engine.lock);
    if (block % 20 == 0)
        engine.ReceiveMidiEvent(0x90, uint8_t(48 + block % 24), 100, 0, 0);
    RenderCallAsThePlugInMakesIt(engine, outputs, 256);
}

// The host's later render calls, until the audio thread keeps no write: a
// heavy one waits for the worker, which may be slow to run on a loaded
// machine. False once the ceiling has passed.
bool RenderUntilDrained(Engine& engine, float** outputs, int32_t block)
{
    const auto end = std::chrono::steady_clock::now() + HangCeiling;
    for (; !engine.deferredWrites.Empty(); ++block) {
        if (std::chrono::steady_clock::now() > end)
            return false;
        RenderBlock(engine, outputs, block);
        std::this_thread::sleep_for(std::chrono::milliseconds(1));
    }
    return true;
}

TEST(ParameterCasesThreads, AudioThreadWritesMeetEditorWrites)
{
    SoundingEngine rig;
    Engine& engine = *rig.engine;
    Instrument& instrument = *rig.instrument;
    Sample* tone = rig.LoadSample(2, 4410, [](int32_t f, int32_t) { return 0.25f * std::sin(0.05f * float(f)); });
    SoundingEngine::SetLoop(*rig.AddZone(tone, 0, 127, 60), 0, 0, 4410);
    instrument.AddGroup(-1);
    instrument.AddGroup(-1);
    auto addFilter = [](EffectSlot*& slot) {
        ProvideEffectSlot(slot)->effectType = EffectFilter;
        slot->filter.type = 8;
    };
    for (int32_t g = 0; g < 3; ++g) {
        Group& group = *instrument.GetGroup(g);
        ModulatorRecordBuilders::AddIntMod(group, 0, IntModLfo, 0, {{6, -1, 0.1f}});
        ModulatorRecordBuilders::AddIntMod(group, 1 + g, IntModEnvelope, 0, {{2, -1}});
        ModulatorRecordBuilders::AddExtMod(group, 2, ExtModSourceVelocity, {{3, -1}});
        ProvideEffectSlot(group.insertFx[0])->effectType = EffectDistortion;
        addFilter(group.insertFx[1]);
        group.RebuildDspObjects(true);
    }
    ProvideEffectSlot(instrument.insertEffects[0])->effectType = EffectDistortion;
    addFilter(instrument.insertEffects[1]);
    ProvideEffectSlot(instrument.insertEffects[2])->effectType = EffectSendLevels;
    ProvideEffectSlot(instrument.sendEffects[0])->effectType = EffectReverb;
    ProvideEffectSlot(instrument.sendEffects[1])->effectType = EffectDelay;
    instrument.RebuildInsertEffects(false);
    instrument.RebuildSendEffects(false);
    // The effect, send and property writes of the editor: id, sub-index,
    // group (-1: the instrument's chains). The filter type switches between
    // two classes, so that its rebuilds replace running objects.
    struct EffectWrite {
        int32_t id, subIndex, group;
    };
    const EffectWrite effectWrites[] = {{43, 0, -1},  {15, 1, -1},  {79, 2, -1},  {116, 0, -1}, {123, 1, -1},
                                        {248, 0, -1}, {276, 1, -1}, {247, 1, -1}, {12, 0, 2},   {43, 0, 2},
                                        {15, 1, 2},   {248, 0, 2},  {247, 1, 2}};
    auto propertyWord = [](int32_t id, int32_t round) {
        return std::bit_cast<float>(id == 247 ? (round % 2 == 0 ? 6 : 8) : round % 2);
    };
    std::atomic<bool> done{false};
    std::atomic<int32_t> blocks{0};
    float lastSize = 0.0f;
    bool drained = false;
    // The audio thread's first hand-on finds the worker's event held, as a
    // worker preempted on its way to sleep holds it on a loaded machine: the
    // wake-up is owed, and only a later render call gives it.
    FailNextParameterJobWakeUps(1);
    std::thread audio([&] {
        std::vector<float> left(256), right(256);
        float* outputs[Engine::HostOutputCount] = {left.data(), right.data()};
        int32_t block = 0;
        for (; !done.load() || block < 40; ++block) {
            RenderBlock(engine, outputs, block);
            // Automation and a script between two blocks.
            const float x = block % 2 == 0 ? 0.3f : 0.7f;
            engine.SetParameter(0, 182, ValueForm::Normalized, x, 0, 0, 0, true, false);
            engine.SetParameter(0, 152, ValueForm::Normalized, x, 1, 0, 0, true, false);
            engine.SetParameter(0, 187, ValueForm::Normalized, x, 2, 1, 0, true, false);
            engine.SetParameter(0, 43, ValueForm::Normalized, x, 0, -1, 0, true, false);
            engine.SetParameter(0, 117, ValueForm::Normalized, x, 0, -1, 0, true, false);
            engine.SetParameter(0, 15, ValueForm::Normalized, x, 1, 0, 0, true, false);
            engine.SetParameter(0, 233, ValueForm::Normalized, std::bit_cast<float>(3), 0, 0, 0, true, false);
            lastSize = x;
            blocks.fetch_add(1);
            std::this_thread::sleep_for(std::chrono::microseconds(100));
        }
        // What is still kept is made by the next render calls.
        drained = RenderUntilDrained(engine, outputs, block);
    });
    for (int32_t round = 0; round < 40; ++round) {
        const float x = 0.2f + 0.015f * float(round);
        for (int32_t id : {182, 183, 181, 187, 295, 298, 2, 138, 202, 234})
            engine.SetParameter(0, id, ValueForm::Normalized, id > 192 ? std::bit_cast<float>(round % 3) : x,
                                id == 187 ? 2 : 0, 2, 0, false, false);
        for (int32_t id : {182, 187, 233, 298})
            engine.GetParameter(0, id, ValueForm::Display, 0, 1, 0);
        for (const EffectWrite& w : effectWrites) {
            engine.SetParameter(0, w.id, ValueForm::Normalized, w.id > 192 ? propertyWord(w.id, round) : x,
                                w.subIndex, w.group, 0, false, false);
            engine.GetParameter(0, w.id, ValueForm::Display, w.subIndex, w.group, 0);
        }
    }
    WaitUntil([&] { return blocks.load() >= 40; }, "the audio thread stopped rendering");
    done = true;
    audio.join();
    // The audio thread's last writes were all made, the reverb's size (an
    // id only the audio thread writes) among them: by its render calls, the
    // ones behind a write handed on to the worker once the worker had made
    // it.
    EXPECT_TRUE(drained);
    EXPECT_TRUE(PollUntil([&] { return engine.handedOnWrites.load() == 0; }));
    EXPECT_FLOAT_EQ(instrument.sendEffects[0]->reverb.roomsize,
                    float(ConvertParameterValue(117, ValueForm::Normalized, ValueForm::Native, lastSize, nullptr)));
    // The audio thread's criterion writes reach the group through the
    // worker.
    EXPECT_TRUE(PollUntil([&] {
        OV::GP::ScopedLock<OV::GP::CriticalSection> guard(engine.lock);
        return instrument.GetGroup(0)->startCriteria[0].mode == 3;
    }));
}

// On the audio thread, a write that suspends, reloads or recompiles is
// posted to the worker, which carries it out once the audio thread lets the
// engine go; a plain store, made while no other thread rebuilds, is made at
// once. (Once the worker runs a posted write, it holds the rebuilds while it
// waits for the engine lock, and a plain store waits for the next render
// call.)
TEST(ParameterCasesThreads, HeavyWritesOnTheAudioThreadArePosted)
{
    SoundingEngine rig;
    Engine& engine = *rig.engine;
    Group& group = *rig.group;
    bool heldBack = false;
    int32_t voiceGroup = 0;
    bool made = false;
    std::thread audio([&] {
        std::vector<float> left(256), right(256);
        float* outputs[Engine::HostOutputCount] = {left.data(), right.data()};
        {
            OV::GP::ScopedLock<OV::GP::CriticalSection> guard(engine.lock);
            engine.ProcessBlock(outputs, 0, 256);
            engine.SetParameter(0, 202, ValueForm::Normalized, std::bit_cast<float>(2), 0, 0, 0, true, false);
            for (int32_t id : {223, 229, 204, 206, 228, 233, 243})
                engine.SetParameter(0, id, ValueForm::Normalized, std::bit_cast<float>(2), 0, 0, 0, true, false);
            // The worker stores under the engine lock, which this thread holds.
            heldBack = group.playbackMode.type == PlaybackSampler && group.startCriteria[0].mode == 0 &&
                       group.releaseTrigger == 0 && group.playbackMode.analysisGrainSize != 2;
            voiceGroup = group.voiceGroup;
        }
        // The host's later calls: the audio thread only tries the job table,
        // so a write the worker's table was busy for is handed on by a later
        // call, and the wake-up a post owed is given there.
        made = PollUntil([&] {
            OV::GP::ScopedLock<OV::GP::CriticalSection> guard(engine.lock);
            engine.MakeDeferredWrites();
            RetryParameterJobWakeUp();
            return group.playbackMode.type == PlaybackTimeMachine && group.startCriteria[0].mode == 2 &&
                   group.releaseTrigger == 2 && group.releaseTriggerNoteMonophonic == 2 &&
                   group.playbackMode.analysisGrainSize == 2 && group.playbackMode.sliceAutoPlay == 0 &&
                   group.startCriteria[0].nextCriteria == 2;
        });
    });
    audio.join();
    EXPECT_TRUE(heldBack);
    EXPECT_EQ(voiceGroup, 2);
    EXPECT_TRUE(made);
    // The editor's thread runs the same writes at once.
    engine.SetParameter(0, 233, ValueForm::Normalized, std::bit_cast<float>(3), 0, 0, 0, true, false);
    EXPECT_EQ(group.startCriteria[0].mode, 3);
}

// A host may stop rendering at any moment, also right after its audio
// thread answered a suspension's handshake. Here a criterion write made on
// the audio thread reaches the worker, whose recompile suspends the slot of
// a sounding note; the audio thread answers the handshake with one block,
// shorter than the release fade, and renders no more. The worker's
// suspension must still end, and with it the engine's teardown, which waits
// for the worker's job.
TEST(ParameterCasesThreads, APostedSuspensionEndsWhenTheHostStopsAfterItsHandshake)
{
    auto rig = std::make_unique<SoundingEngine>();
    Engine& engine = *rig->engine;
    Sample* tone = rig->LoadSample(2, 4410, [](int32_t f, int32_t) { return 0.25f * std::sin(0.05f * float(f)); });
    SoundingEngine::SetLoop(*rig->AddZone(tone, 0, 127, 60), 0, 0, 4410);
    constexpr int32_t Frames = 128;
    static_assert(Frames < int32_t(Engine::SuspendFadeMs * 44100.0f / 1000.0f));
    bool asked = false;
    std::thread audio([&] {
        float left[Frames], right[Frames];
        float* outputs[Engine::HostOutputCount] = {left, right};
        auto render = [&] {
            OV::GP::ScopedLock<OV::GP::CriticalSection> guard(engine.lock);
            engine.DispatchDueInputEvents(Frames);
            engine.ProcessEvents(Frames);
            engine.ProcessBlock(outputs, 0, Frames);
        };
        {
            OV::GP::ScopedLock<OV::GP::CriticalSection> guard(engine.lock);
            engine.ReceiveMidiEvent(0x90, 60, 100, 0, 0);
        }
        for (int32_t block = 0; block < 4; ++block)
            render();
        {
            OV::GP::ScopedLock<OV::GP::CriticalSection> guard(engine.lock);
            engine.SetParameter(0, 233, ValueForm::Normalized, std::bit_cast<float>(3), 0, 0, 0, true, false);
        }
        // No block until the worker's suspension asks; then the last one.
        const auto end = std::chrono::steady_clock::now() + HangCeiling;
        while (engine.acknowledgementSlot.load() == nullptr && std::chrono::steady_clock::now() < end)
            std::this_thread::sleep_for(std::chrono::microseconds(100));
        asked = engine.acknowledgementSlot.load() != nullptr;
        render();
    });
    audio.join();
    EXPECT_TRUE(asked) << "the worker's suspension never asked for the audio thread";
    EXPECT_TRUE(PollUntil([&] {
        OV::GP::ScopedLock<OV::GP::CriticalSection> guard(engine.lock);
        return rig->group->startCriteria[0].mode == 3 && engine.voicePool.GetHead() == nullptr;
    }));
    ReturnsWithin([&] { rig.reset(); });
}

// The group edits an editor makes beside parameter writes: channel counts
// of groups without zones (which set their panners' source counts and
// rebuild them), and a duplicate of a group with an insert chain removed
// again. Meanwhile a second editor thread writes the panners' counts and the
// filters over the selected groups and on the instrument's chain, and a
// stand-in audio thread renders and writes the same ids between its blocks.
TEST(ParameterCasesThreads, GroupEditsMeetParameterWrites)
{
    SoundingEngine rig;
    Engine& engine = *rig.engine;
    Instrument& instrument = *rig.instrument;
    Sample* tone = rig.LoadSample(2, 4410, [](int32_t f, int32_t) { return 0.25f * std::sin(0.05f * float(f)); });
    SoundingEngine::SetLoop(*rig.AddZone(tone, 0, 127, 60), 0, 0, 4410);
    instrument.AddGroup(-1);
    instrument.AddGroup(-1);
    auto addPanner = [](EffectSlot*& slot, int32_t sources) {
        ProvideEffectSlot(slot)->effectType = EffectSurroundPanner;
        SetDefaultSpeakerLayout(slot->surroundPanner);
        slot->surroundPanner.numSrc = sources;
    };
    for (int32_t g = 0; g < 3; ++g) {
        Group& group = *instrument.GetGroup(g);
        addPanner(group.insertFx[0], group.channelCount);
        ProvideEffectSlot(group.insertFx[1])->effectType = EffectFilter;
        group.insertFx[1]->filter.type = 8;
        group.RebuildDspObjects(true);
    }
    addPanner(instrument.insertEffects[0], 2);
    instrument.RebuildInsertEffects(false);
    auto word = [](int32_t n) { return std::bit_cast<float>(n); };

    std::atomic<bool> done{false};
    std::atomic<int32_t> blocks{0};
    bool drained = false;
    std::thread audio([&] {
        std::vector<float> left(256), right(256);
        float* outputs[Engine::HostOutputCount] = {left.data(), right.data()};
        int32_t block = 0;
        for (; !done.load() || block < 40; ++block) {
            RenderBlock(engine, outputs, block);
            const float x = block % 2 == 0 ? 0.3f : 0.7f;
            engine.SetParameter(0, 15, ValueForm::Normalized, x, 1, 0, 0, false, false);
            engine.SetParameter(0, 272, ValueForm::Normalized, word(1 + block % 2), 0, 1, 0, false, false);
            engine.SetParameter(0, 268, ValueForm::Normalized, word(2 + block % 4), 0, -1, 0, false, false);
            blocks.fetch_add(1);
            std::this_thread::sleep_for(std::chrono::microseconds(100));
        }
        // The writes still waiting are made by the next render calls, before
        // the records are looked at.
        drained = RenderUntilDrained(engine, outputs, block);
    });
    std::thread writer([&] {
        for (int32_t round = 0; !done.load(); ++round) {
            const float x = 0.2f + 0.01f * float(round % 50);
            for (int32_t g : {-1, 0, 2}) {
                engine.SetParameter(0, 272, ValueForm::Normalized, word(1 + round % 3), 0, g, 0, false, false);
                engine.SetParameter(0, 268, ValueForm::Normalized, word(4 + round % 3), 0, g, 0, false, false);
                engine.SetParameter(0, 15, ValueForm::Normalized, x, 1, g, 0, false, false);
                engine.GetParameter(0, 272, ValueForm::Display, 0, g, 0);
            }
        }
    });
    for (int32_t round = 0; round < 24; ++round) {
        EXPECT_EQ(engine.SetGroupChannelCount(0, 1 + round % 2, 1 + round % 3, true, false), 0);
        const int32_t copy = engine.AddGroup(0, 1);
        ASSERT_EQ(copy, 3);
        EXPECT_EQ(engine.RemoveGroup(0, copy), 0);
    }
    WaitUntil([&] { return blocks.load() >= 40; }, "the audio thread stopped rendering");
    done = true;
    writer.join();
    audio.join();
    ASSERT_TRUE(drained);
    EXPECT_EQ(instrument.GetGroupCount(), 3);
    // Once the writes are over, a channel count brings every group panner's
    // source count, and its running object, to the group's channels.
    engine.SetGroupChannelCount(0, 1, 2, true, false);
    for (int32_t g = 0; g < 3; ++g) {
        Group& group = *instrument.GetGroup(g);
        EXPECT_EQ(group.insertFx[0]->surroundPanner.numSrc, group.channelCount) << g;
        auto* panner = static_cast<SurroundPannerDsp*>(group.insertObjects[0].object);
        ASSERT_NE(panner, nullptr) << g;
        EXPECT_EQ(panner->sources.count, group.channelCount) << g;
    }
}

} // namespace casesthreads
