// Engine parameters written by id on an editing thread, in both contexts
// and at output addresses, while a stand-in audio thread renders the engine
// under its lock and applies host automation between its blocks: every
// block sees the mix fields whole and the same from its start to its end,
// and each holds a value one of the writers wrote.
#include "effects/ModuleClassId.h"
#include "engine/AutObj.h"
#include "engine/EffectSlot.h"
#include "engine/EngineOutputChannel.h"
#include "engine/GroupSubRecords.h"
#include "tests/engine/SoundingEngine.h"
#include "tests/support/ReturnsWithin.h"

#include <atomic>
#include <chrono>
#include <cmath>
#include <set>
#include <thread>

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
    engine.AddAutomation(0, -1, -1, false, 138, AutObjAddressHostParameter, 0);
    engine.AddAutomation(0, -1, 0, false, 12, AutObjAddressHostParameter, 1);
    engine.AddAutomation(0, -1, -1, false, 143, AutObjAddressHostParameter, 2);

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
    while (blocks.load() < 50)
        std::this_thread::yield();
    done = true;
    audio.join();
    EXPECT_EQ(changedWithinBlock, 0);
    EXPECT_EQ(strayValues, 0);
    // The editor's last values stand where the host automates nothing.
    EXPECT_FLOAT_EQ(instrument.tune, float(ConvertParameterValue(140, ValueForm::Normalized, ValueForm::Native,
                                                                 EditorPositions[59 % 4], nullptr)));
}

// The audio thread holds the engine lock for which a rebuild on another
// thread may wait: a write there, to an instrument or to the output section,
// never waits for that rebuild. It stores its value and leaves the chain or
// the outputs to a later write.
TEST(EngineParameterThreads, TheAudioThreadNeverWaitsForAnotherThreadsRebuild)
{
    SoundingEngine rig;
    Engine& engine = *rig.engine;
    Instrument& instrument = *rig.instrument;
    ProvideEffectSlot(instrument.insertEffects[0])->effectType = EffectGainer;
    EngineOutputChannel& output = engine.rack.outputs[0];
    output.effects[1].effectType = EffectGainer;
    const float half = float(ConvertParameterValue(12, ValueForm::Normalized, ValueForm::Native, 0.5f, nullptr));
    {
        std::unique_lock<std::recursive_mutex> editorRebuild(engine.rebuildMutex);
        ReturnsWithin(std::chrono::seconds(20), [&] {
            std::vector<float> left(256), right(256);
            float* outputs[Engine::HostOutputCount] = {left.data(), right.data()};
            OV::GP::ScopedLock<OV::GP::CriticalSection> guard(engine.lock);
            engine.ProcessBlock(outputs, 0, 256);
            engine.SetParameter(0, 12, ValueForm::Normalized, 0.5f, 0, -1, 0, false, false);
            engine.SetParameter(0, 2, ValueForm::Normalized, 0.5f, 0, 0, 0, true, false);
            engine.SetParameter(8192, 12, ValueForm::Normalized, 0.5f, 1, -1, 0, false, false);
        });
    }
    EXPECT_FLOAT_EQ(instrument.insertEffects[0]->outLevel, half);
    EXPECT_FLOAT_EQ(output.effects[1].outLevel, half);
    EXPECT_FALSE(instrument.insertModules[0].HoldsObject());
    EXPECT_FALSE(output.modules[1].HoldsObject());
    engine.SetParameter(0, 12, ValueForm::Normalized, 0.5f, 0, -1, 0, false, false);
    EXPECT_TRUE(instrument.insertModules[0].HoldsObject()) << "another thread rebuilds";
    engine.SetParameter(8192, 12, ValueForm::Normalized, 0.5f, 1, -1, 0, false, false);
    EXPECT_TRUE(output.modules[1].HoldsObject()) << "and synchronises the outputs";
}

} // namespace
