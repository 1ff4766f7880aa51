// Engine parameters written by id on an editing thread, in both contexts
// and at output addresses, while a stand-in audio thread renders the engine
// under its lock and applies host automation between its blocks: every
// block sees the mix fields whole and the same from its start to its end,
// and each holds a value one of the writers wrote.
#include "effects/base/ModuleClassId.h"
#include "engine/model/AutObj.h"
#include "engine/modules/EffectSlot.h"
#include "engine/model/EngineOutputChannel.h"
#include "engine/model/GroupSubRecords.h"
#include "tests/engine/SoundingEngine.h"
#include "tests/support/ReturnsWithin.h"
#include "tests/support/HangCeiling.h"
#include "tests/support/WaitUntil.h"

#include <algorithm>
#include <bit>
#include <atomic>
#include <chrono>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <initializer_list>
#include <set>
#include <string>
#include <thread>
#include <utility>
#include <vector>

namespace {

constexpr float EditorPositions[] = {0.2f, 0.4f, 0.6f, 0.8f};
constexpr float HostPositions[] = {0.1f, 0.9f};

TEST(EngineParameterThreads, EditorWritesAndHostAutomationMeetWholeBlocks)
{
    SoundingEngine rig;
    Engine& engine = *rig.engine;
    Instrument& instrument = *rig.instrument;
    Sample* tone = rig.LoadSample(2, 4410, [](int32_t f, int32_t) { return 0.25f * std::sin(0.05f * float(f)); });
    SoundingEngine::SetLoop(*rig.AddZone(tone, 0, 127, 60), 0, 0, 4410);
    ProvideEffectSlot(instrument.insertEffects[0])->effectType = EffectGainer;
    ProvideEffectSlot(rig.group->insertFx[0])->effectType = EffectGainer;
    engine.rack.outputs[0].effects[1].effectType = EffectGainer;
    instrument.RebuildInsertEffects(false);
    rig.group->RebuildDspObjects(true);
    engine.rack.SyncOutputs(false, false);
    engine.AddAutomationObject(0, -1, -1, false, 138, AutObjAddressHostParameter, 0);
    engine.AddAutomationObject(0, -1, 0, false, 12, AutObjAddressHostParameter, 1);
    engine.AddAutomationObject(0, -1, -1, false, 143, AutObjAddressHostParameter, 2);

    // The fields the audio thread reads, as a block sees them.
    auto fields = [&] {
        std::vector<float> v = {instrument.volume, instrument.pan, instrument.tune,
                                instrument.insertEffects[0]->outLevel, engine.rack.outputs[0].effects[1].outLevel};
        InstrumentSlot& slot = *engine.rack.GetSlot(0);
        v.insert(v.end(), {slot.volume, slot.pan});
        v.insert(v.end(), engine.rack.auxSendLevel[0], engine.rack.auxSendLevel[0] + 4);
        return v;
    };
    const int32_t ids[] = {12, 138, 139, 140, 142, 143, 144, 145, 146, 147};
    // The values each field of fields() may hold: its start, and what each
    // writer's positions convert to.
    std::vector<std::set<float>> allowed;
    {
        std::vector<float> start = fields();
        const int32_t fieldIds[] = {138, 139, 140, 12, 12, 142, 143, 144, 145, 146, 147};
        for (size_t i = 0; i < start.size(); ++i) {
            std::set<float> values = {start[i]};
            for (float x : EditorPositions)
                values.insert(float(ConvertParameterValue(fieldIds[i], ValueForm::Normalized, ValueForm::Native, x,
                                                          nullptr)));
            for (float x : HostPositions)
                values.insert(float(ConvertParameterValue(fieldIds[i], ValueForm::Normalized, ValueForm::Native, x,
                                                          nullptr)));
            allowed.push_back(values);
        }
    }

    std::atomic<bool> done{false};
    std::atomic<int32_t> blocks{0};
    int32_t changedWithinBlock = 0;
    int32_t strayValues = 0;
    std::thread audio([&] {
        std::vector<float> left(256), right(256);
        float* outputs[Engine::HostOutputCount] = {left.data(), right.data()};
        for (int32_t block = 0; !done.load(); ++block) {
            if (block > 0)
                std::this_thread::sleep_for(std::chrono::microseconds(100));
            {
                OV::GP::ScopedLock<OV::GP::CriticalSection> guard(engine.lock);
                if (block % 40 == 0)
                    engine.ReceiveMidiEvent(0x90, uint8_t(48 + block % 24), 100, 0, 0);
                std::vector<float> before = fields();
                engine.DispatchDueInputEvents(256);
                engine.ProcessEvents(256);
                engine.ProcessBlock(outputs, 0, 256);
                std::vector<float> after = fields();
                changedWithinBlock += before != after;
                for (size_t i = 0; i < after.size(); ++i)
                    strayValues += allowed[i].count(after[i]) == 0;
            }
            // The host's automation between two blocks, as the plug-in gets
            // it.
            engine.SetParameter(block % 3, HostPositions[block % 2], 0);
            blocks.fetch_add(1);
        }
    });

    for (int32_t round = 0; round < 60; ++round) {
        float x = EditorPositions[round % 4];
        for (int32_t id : ids) {
            engine.SetParameter(0, id, ValueForm::Normalized, x, 0, -1, 0, false, false);
            engine.SetParameter(0, id, ValueForm::Normalized, x, 0, 0, 0, round % 2 == 0, false);
            engine.SetParameter(8192, id, ValueForm::Normalized, x, 1, -1, 0, false, false);
            engine.GetParameter(0, id, ValueForm::Display, 0, -1, 0);
        }
    }
    WaitUntil([&] { return blocks.load() >= 50; }, "the audio thread stopped rendering");
    done = true;
    audio.join();
    EXPECT_EQ(changedWithinBlock, 0);
    EXPECT_EQ(strayValues, 0);
    // The editor's last values stand where the host automates nothing.
    EXPECT_FLOAT_EQ(instrument.tune, float(ConvertParameterValue(140, ValueForm::Normalized, ValueForm::Native,
                                                                 EditorPositions[59 % 4], nullptr)));
}

// Waits until the step is reached; a step that never comes ends the test
// program, as a call that never returns would.
void AwaitStep(const std::atomic<int32_t>& step, int32_t wanted)
{
    const auto end = std::chrono::steady_clock::now() + HangCeiling;
    while (step.load() < wanted) {
        if (std::chrono::steady_clock::now() > end) {
            std::fprintf(stderr, "FAILED: step %d did not come within %d s\n", int(wanted), int(HangCeiling.count()));
            std::abort();
        }
        std::this_thread::sleep_for(std::chrono::microseconds(100));
    }
}

// The audio thread holds the engine lock for which a rebuild on another
// thread may wait: a write there, to an instrument, a group or the output
// section, never waits for that rebuild. Nor does it store beside it, since
// the rebuild reads the records outside the engine lock: it keeps the write,
// and its next render call after the rebuild makes it whole, the store and
// the rebuild or the outputs' synchronisation.
TEST(EngineParameterThreads, TheAudioThreadNeverWaitsForAnotherThreadsRebuild)
{
    SoundingEngine rig;
    Engine& engine = *rig.engine;
    Instrument& instrument = *rig.instrument;
    Group& group = *rig.group;
    ProvideEffectSlot(instrument.insertEffects[0])->effectType = EffectGainer;
    ProvideEffectSlot(group.insertFx[0])->effectType = EffectDistortion;
    EngineOutputChannel& output = engine.rack.outputs[0];
    output.effects[1].effectType = EffectGainer;
    const float half = float(ConvertParameterValue(12, ValueForm::Normalized, ValueForm::Native, 0.5f, nullptr));
    auto levels = [&] {
        return std::vector<float>{instrument.insertEffects[0]->outLevel, group.insertFx[0]->outLevel,
                                  output.effects[1].outLevel};
    };
    const std::vector<float> start = levels();
    ASSERT_EQ(std::count(start.begin(), start.end(), half), 0);
    auto built = [&] {
        return std::vector<bool>{instrument.insertModules[0].HoldsObject(), group.insertObjects[0].HoldsObject(),
                                 output.modules[1].HoldsObject()};
    };
    std::atomic<int32_t> step{0};
    std::unique_lock<std::recursive_mutex> editorRebuild(engine.rebuildMutex);
    std::thread audio([&] {
        std::vector<float> left(256), right(256);
        float* outputs[Engine::HostOutputCount] = {left.data(), right.data()};
        {
            OV::GP::ScopedLock<OV::GP::CriticalSection> guard(engine.lock);
            engine.ProcessBlock(outputs, 0, 256);
            // The kept writes wait in the order made; a target's last write
            // comes last.
            engine.SetParameter(0, 12, ValueForm::Normalized, 0.9f, 0, -1, 0, false, false);
            engine.SetParameter(0, 12, ValueForm::Normalized, 0.5f, 0, 0, 0, true, false);
            engine.SetParameter(8192, 12, ValueForm::Normalized, 0.5f, 1, -1, 0, false, false);
            engine.SetParameter(0, 12, ValueForm::Normalized, 0.5f, 0, -1, 0, false, false);
        }
        step = 1;
        AwaitStep(step, 2);
        {
            OV::GP::ScopedLock<OV::GP::CriticalSection> guard(engine.lock);
            engine.MakeDeferredWrites();
            engine.ProcessBlock(outputs, 0, 256);
        }
        step = 3;
    });
    AwaitStep(step, 1);
    EXPECT_EQ(levels(), start) << "nothing is stored beside the rebuild";
    EXPECT_EQ(built(), (std::vector<bool>{false, false, false}));
    editorRebuild.unlock();
    step = 2;
    AwaitStep(step, 3);
    audio.join();
    EXPECT_EQ(levels(), (std::vector<float>{half, half, half}));
    EXPECT_EQ(built(), (std::vector<bool>{true, true, true})) << "each write rebuilt what it changed";
}

// The mean level of the last half of a render.
double LaterHalfLevel(const StereoOut& out)
{
    double sum = 0.0;
    const std::size_t from = out.left.size() / 2;
    for (std::size_t i = from; i < out.left.size(); ++i)
        sum += std::fabs(out.left[i]);
    return sum / double(out.left.size() - from);
}

// An instrument whose standard volume script follows controller 7 (and,
// where asked, a controller bound to its volume), holding a note that this
// thread played first, so that the engine takes it for its audio thread.
struct ControllerVolumeRig {
    explicit ControllerVolumeRig(int32_t boundController = -1)
    {
        Sample* level = rig.LoadSample(2, 4410, [](int32_t, int32_t) { return 0.25f; });
        SoundingEngine::SetLoop(*rig.AddZone(level, 0, 127, 60), 0, 0, 4410);
        rig.instrument->useStdCC_7_10 = 1;
        rig.engine->RecompileInstrumentScripts(0, false);
        if (boundController >= 0)
            rig.engine->AddAutomationObject(0, -1, -1, false, 138, AutObjAddressMidiController, boundController);
        before = LaterHalfLevel(rig.Play({NoteOn(0, 60)}, 1024));
    }
    // The controllers, in their order, as an event processing on another
    // thread receives them.
    void ProcessOnAnotherThread(std::initializer_list<std::pair<int32_t, int32_t>> controllers)
    {
        Engine& engine = *rig.engine;
        ReturnsWithin([&] {
            OV::GP::ScopedLock<OV::GP::CriticalSection> guard(engine.lock);
            int32_t frame = 0;
            for (const auto& [controller, value] : controllers)
                engine.ReceiveMidiEvent(0xB0, uint8_t(controller), uint8_t(value), 0, frame++);
            engine.FlushControllerChanges();
            engine.DispatchDueInputEvents(256);
            engine.ProcessEvents(256);
        });
    }
    SoundingEngine rig;
    double before = 0.0;
};

// A host may render on another thread than the one the engine took for its
// audio thread. That thread's event processing holds the engine lock and
// the script lock, for which a rebuild may be waiting: a script's write
// there must not wait for the rebuild, and reaches the sound through the
// audio thread as if the audio thread had made it.
TEST(EngineParameterThreads, EventsOnAnotherRenderThreadNeverWaitForARebuild)
{
    constexpr int32_t Frames = 16384;
    ControllerVolumeRig own;
    const StereoOut reference = own.rig.Play({{0, 0xB0, 7, 64}}, Frames);

    ControllerVolumeRig other;
    Engine& engine = *other.rig.engine;
    const float volume = other.rig.instrument->volume;
    {
        std::unique_lock<std::recursive_mutex> editorRebuild(engine.rebuildMutex);
        other.ProcessOnAnotherThread({{7, 64}});
        EXPECT_EQ(volume, other.rig.instrument->volume) << "nothing is stored beside the rebuild";
    }
    const StereoOut later = other.rig.Play({}, Frames);
    EXPECT_LT(LaterHalfLevel(reference), 0.5 * own.before) << "controller 7 at 64 turns the instrument down";
    EXPECT_NEAR(LaterHalfLevel(reference), LaterHalfLevel(later), 1e-4 * own.before);
}

// The same host's script writes, with no rebuild running, are made at once
// as they always were: the instrument turns down in the event processing
// that heard controller 7, before its audio thread renders again. A write
// that had to wait for a rebuild keeps every later one of that processing
// behind it, so that the later value is the one that stays.
TEST(EngineParameterThreads, EventsOnAnotherRenderThreadWriteAtOnceAndInTheirOrder)
{
    ControllerVolumeRig other;
    SoundingEngine& rig = other.rig;
    Engine& engine = *rig.engine;
    const auto processOnAnotherThread = [&](int32_t value) { other.ProcessOnAnotherThread({{7, value}}); };
    const float full = rig.instrument->volume;
    processOnAnotherThread(64);
    const float atOnce = rig.instrument->volume;
    EXPECT_NE(full, atOnce) << "the write is made in the event processing itself";

    {
        std::unique_lock<std::recursive_mutex> editorRebuild(engine.rebuildMutex);
        processOnAnotherThread(100);
    }
    EXPECT_EQ(atOnce, rig.instrument->volume) << "nothing is stored beside the rebuild";
    processOnAnotherThread(20);
    EXPECT_EQ(atOnce, rig.instrument->volume) << "a later write waits behind the one that waits";
    rig.Play({}, 256);
    const float last = rig.instrument->volume;
    EXPECT_NE(atOnce, last);
    processOnAnotherThread(20);
    EXPECT_EQ(last, rig.instrument->volume) << "the later value stays, and writes are made at once again";
    processOnAnotherThread(100);
    EXPECT_NE(last, rig.instrument->volume) << "writes are made at once again";
}

// A write of the host's events that waits for the audio thread keeps every
// later write of its events behind it, whichever thread the host renders
// them on, so that the later controller's volume is the one that stays, as
// when the audio thread renders them all: a binding's write, made at once
// as the script's after it, or one the audio thread kept while an editor
// rebuilt, which the other thread's write after it waits behind.
TEST(EngineParameterThreads, EventsOnAnotherRenderThreadWaitBehindAnEarlierWaitingWrite)
{
    constexpr int32_t Bound = 20;
    struct Rig : ControllerVolumeRig {
        Rig() : ControllerVolumeRig(Bound) {}
    };
    Rig bound;
    bound.rig.Play({{0, 0xB0, uint8_t(Bound), 100}}, 256);
    Rig own;
    own.rig.Play({{0, 0xB0, uint8_t(Bound), 100}, {1, 0xB0, 7, 20}}, 256);
    const float low = own.rig.instrument->volume;
    ASSERT_NE(bound.rig.instrument->volume, low) << "the two controllers set different volumes";
    Rig high;
    high.rig.Play({{0, 0xB0, 7, 100}}, 256);
    ASSERT_NE(high.rig.instrument->volume, low);

    {
        SCOPED_TRACE("a binding's write, then the script's, in one event processing");
        Rig other;
        other.ProcessOnAnotherThread({{Bound, 100}, {7, 20}});
        EXPECT_EQ(low, other.rig.instrument->volume) << "both are made at once";
        other.rig.Play({}, 256);
        EXPECT_EQ(low, other.rig.instrument->volume);
    }
    {
        SCOPED_TRACE("the audio thread's write beside an editor's rebuild, then another thread's");
        Rig other;
        const float full = other.rig.instrument->volume;
        std::atomic<int32_t> step{0};
        std::thread editor([&] {
            std::unique_lock<std::recursive_mutex> editorRebuild(other.rig.engine->rebuildMutex);
            step = 1;
            AwaitStep(step, 2);
        });
        AwaitStep(step, 1);
        other.rig.Play({{0, 0xB0, 7, 100}}, 256);
        EXPECT_EQ(full, other.rig.instrument->volume) << "nothing is stored beside the rebuild";
        step = 2;
        editor.join();
        other.ProcessOnAnotherThread({{7, 20}});
        EXPECT_EQ(full, other.rig.instrument->volume) << "the write waits behind the audio thread's";
        other.rig.Play({}, 256);
        EXPECT_EQ(low, other.rig.instrument->volume);
    }
}

// One render call as the plug-in makes it, on the calling thread: the
// controllers come as the host's MIDI of its first frames.
void RenderCall(Engine& engine, std::initializer_list<std::pair<int32_t, int32_t>> controllers = {})
{
    std::vector<float> left(256), right(256);
    float* outputs[Engine::HostOutputCount] = {left.data(), right.data()};
    OV::GP::ScopedLock<OV::GP::CriticalSection> guard(engine.lock);
    ASSERT_TRUE(engine.BeginRenderCall());
    int32_t frame = 0;
    for (const auto& [controller, value] : controllers)
        engine.ReceiveMidiEvent(0xB0, uint8_t(controller), uint8_t(value), 0, frame++);
    engine.FlushControllerChanges();
    engine.MakeDeferredWrites();
    engine.DispatchDueInputEvents(256);
    engine.ProcessEvents(256);
    engine.MakeDeferredWrites();
    engine.ProcessBlock(outputs, 0, 256);
    engine.EndRenderCall();
}

// A host may move its rendering to another thread (a thread pool, a
// restarted device): block 1 renders on the test's thread, every later
// render call on a second one. The thread inside the call is the audio
// thread, so that host automation, a script write that had to wait for an
// editor's rebuild, and a binding write after it reach the instrument just
// as when one thread renders every call.
TEST(EngineParameterThreads, ARenderThreadTheHostMovesToMakesTheWritesKeptForTheAudioThread)
{
    static constexpr int32_t Bound = 20;
    static constexpr int32_t HostParameter = 5;
    struct Rig : ControllerVolumeRig {
        Rig() : ControllerVolumeRig(Bound)
        {
            rig.engine->AddAutomationObject(0, -1, -1, false, 138, AutObjAddressHostParameter, HostParameter);
            RenderCall(*rig.engine);
        }
    };
    // The volume after each later render call.
    const auto laterCalls = [](Rig& r) {
        Engine& engine = *r.rig.engine;
        std::vector<float> volumes;
        engine.SetParameter(HostParameter, 0.25f, 0);
        RenderCall(engine);
        volumes.push_back(r.rig.instrument->volume);
        std::atomic<int32_t> step{0};
        std::thread editor([&] {
            std::unique_lock<std::recursive_mutex> editorRebuild(engine.rebuildMutex);
            step = 1;
            AwaitStep(step, 2);
        });
        AwaitStep(step, 1);
        RenderCall(engine, {{7, 20}});
        volumes.push_back(r.rig.instrument->volume);
        step = 2;
        editor.join();
        RenderCall(engine);
        volumes.push_back(r.rig.instrument->volume);
        RenderCall(engine, {{Bound, 100}});
        volumes.push_back(r.rig.instrument->volume);
        engine.SetParameter(HostParameter, 0.75f, 0);
        RenderCall(engine);
        volumes.push_back(r.rig.instrument->volume);
        return volumes;
    };

    Rig one;
    const float full = one.rig.instrument->volume;
    const std::vector<float> reference = laterCalls(one);
    ASSERT_EQ(5u, reference.size());
    ASSERT_NE(full, reference[0]) << "the host's value turns the instrument down";
    ASSERT_EQ(reference[0], reference[1]) << "controller 7 waits for the rebuild";
    ASSERT_NE(reference[1], reference[2]) << "and is made once the rebuild ends";
    ASSERT_NE(reference[2], reference[3]) << "the binding sets another volume";
    ASSERT_NE(reference[3], reference[4]) << "the host's second value";

    Rig moved;
    std::vector<float> volumes;
    std::thread later([&] { volumes = laterCalls(moved); });
    later.join();
    const char* steps[] = {"host automation", "beside the rebuild", "after the rebuild", "the binding",
                           "host automation again"};
    for (size_t i = 0; i < reference.size(); ++i)
        EXPECT_EQ(reference[i], volumes[i]) << steps[i];
}

// The display texts of a three-stage filter come from its running module,
// which a change of the slot's filter type replaces: a reader on another
// thread takes the module under the engine lock, and only while it is in
// use, while an editor switches an instrument's, a group's and an output
// channel's slot between that filter and a four-pole one. Each read shows
// the stage's shift, or the integer 0 where the slot holds the other type.
TEST(EngineParameterThreads, DisplayReadsMeetTheFilterBeingReplaced)
{
    SoundingEngine rig;
    Engine& engine = *rig.engine;
    Instrument& instrument = *rig.instrument;
    Group& group = *rig.group;
    EffectSlot& groupInsert = *ProvideEffectSlot(group.insertFx[0]);
    for (EffectSlot* slot :
         {ProvideEffectSlot(instrument.insertEffects[0]), &groupInsert, &engine.rack.outputs[0].effects[0]}) {
        slot->effectType = EffectFilter;
        slot->filter.type = 19;
        slot->filter.shiftB = 0.5f;
    }
    instrument.RebuildInsertEffects(false);
    group.RebuildDspObjects(true);
    engine.rack.SyncOutputs(false, false);
    ASSERT_TRUE(group.insertObjects[0].IsActive());

    std::atomic<bool> done{false};
    std::atomic<int32_t> rounds{0};
    int32_t shifts = 0, zeros = 0, strays = 0;
    std::thread reader([&] {
        const int32_t places[][2] = {{0, -1}, {0, 0}, {8192, -1}};
        while (!done.load() || rounds.load() < 50) {
            for (const auto& place : places) {
                ParameterValue v = engine.GetParameter(place[0], 18, ValueForm::Display, 0, place[1], 0);
                if (std::string(v.AsText()) == " 40.0")
                    ++shifts;
                else if (v.AsText()[0] == '\0' && v.AsInteger() == 0)
                    ++zeros;
                else
                    ++strays;
            }
            rounds.fetch_add(1);
        }
    });
    for (int32_t round = 0; round < 200; ++round) {
        const int32_t type = round % 2 == 0 ? 8 : 19;
        const float word = std::bit_cast<float>(type);
        engine.SetParameter(0, 247, ValueForm::Normalized, word, 0, -1, 0, false, false);
        engine.SetParameter(8192, 247, ValueForm::Normalized, word, 0, -1, 0, false, false);
        {
            // The group's slot as a group write changes it: the store beside
            // no rebuild, then the group's own.
            std::lock_guard<std::recursive_mutex> rebuilding(engine.rebuildMutex);
            {
                OV::GP::ScopedLock<OV::GP::CriticalSection> guard(engine.lock);
                groupInsert.filter.type = type;
            }
            group.RebuildDspObjects(true);
        }
        // A loaded machine can run every switch before the reader starts:
        // each type stays in place until a whole round has read it.
        const int32_t seen = rounds.load();
        WaitUntil([&] { return rounds.load() >= seen + 2; }, "the reader stopped reading");
    }
    done = true;
    reader.join();
    EXPECT_EQ(strays, 0);
    EXPECT_GT(shifts, 0);
    EXPECT_GT(zeros, 0);
}

} // namespace
