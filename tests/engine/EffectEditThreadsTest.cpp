// The editor adds, removes and moves effects and modulators of two groups
// and the instrument while a fake audio thread plays notes on those groups
// and a host parameter bound to a group filter's cutoff is automated inside
// the render calls: records change and go back to the heap only where voice
// starts and blocks cannot read them half-changed (the sanitizers see the
// races and uses after free), and no voice reads outside its sample.
#include "tests/engine/SoundingEngine.h"
#include "tests/engine/StandInAudioThread.h"

#include "effects/ModuleClassId.h"
#include "engine/AutObj.h"
#include "engine/EffectSlot.h"

#include <gtest/gtest.h>

#include <atomic>
#include <cmath>
#include <thread>

TEST(EffectEditThreads, EffectsAndModulatorsEditedWhileVoicesPlayWithAutomation)
{
    SoundingEngine s;
    Engine& engine = *s.engine;
    Sample* sine = s.LoadSample(2, 60000, [](int32_t f, int32_t c) { return float(0.3 * std::sin(f * 0.03 + c)); });
    s.AddZone(sine, 0, 63, 40);
    const int32_t second = s.instrument->AddGroup(-1);
    Group& other = *s.instrument->GetGroup(second);
    other.volume = 1.0f;
    other.channelCount = 2;
    other.ResetOutputRouting();
    s.AddZone(sine, 64, 127, 80, second);
    for (Group* g : s.instrument->groups)
        g->selectedForEdit = 1;
    // Host parameter 2 moves the cutoff of the filter in slot 0 of group 0,
    // wherever the moves take it.
    engine.AddGroupInsertEffect(0, 0, 0, EffectFilter, 6);
    engine.AddAutomationObject(0, 0, 0, false, 15, AutObjAddressHostParameter, 2);

    std::atomic<bool> editing{true};
    {
        StandInAudioThread audio(engine, {30, 100, 7, 12, false});
        std::thread automation([&] {
            for (int32_t n = 0; editing; ++n)
                audio.RunInRenderCall([&engine, n] { engine.SetParameter(2, float(n % 100) * 0.01f, 0); });
        });
        for (int32_t round = 0; round < 12; ++round) {
            const int32_t slot = 1 + round % 6;
            engine.AddGroupInsertEffect(0, 0, slot, round % 2 == 0 ? EffectDistortion : EffectFilter, 8);
            engine.AddInternalModulator(0, 0, IntModLfo, round % 6, 6, -1);
            engine.AddInternalModulator(0, 0, IntModLfo, 0, 23, slot);
            engine.AddExternalModulator(0, 0, ExtModSourceMidiCC, 1, 23, 0);
            // Note sources are applied by the voice starts from the records.
            engine.AddExternalModulator(0, 0, ExtModSourceVelocity, 0, 23, 0);
            engine.AddExternalModulator(0, 0, ExtModSourceKeyPos, 0, 16, 0);
            engine.AddInternalModulatorTarget(0, 0, 0, 7, -1);
            engine.MoveGroupInsertEffect(0, 0, 0, 8);
            engine.MoveGroupInsertEffect(0, 0, 7, 0);
            engine.SetInstrumentInsertEffect(0, round % 8, EffectChorus, 0);
            engine.SetSendEffect(0, round % 8, EffectReverb);
            engine.MoveInstrumentInsertEffect(0, round % 8, 8);
            audio.WaitForBlocks(2);
            engine.RemoveInternalModulatorTarget(0, 0, 0, round % 2 == 0 ? 0 : -1);
            engine.RemoveInternalModulatorTarget(0, 0, 1, -1);
            for (int32_t m = 2; m >= 0; --m)
                engine.RemoveExternalModulator(0, 0, m, -1);
            engine.RemoveGroupInsertEffect(0, 0, slot);
            engine.RemoveInstrumentInsertEffect(0, 7);
            engine.RemoveSendEffect(0, round % 8);
            audio.WaitForBlocks(2);
        }
        editing = false;
        automation.join();
        audio.Stop();
        EXPECT_EQ(0, audio.outside());
        EXPECT_TRUE(audio.heard());
    }
    // The filter came back to slot 0 with every round trip, and its
    // automation with it.
    ASSERT_NE(nullptr, s.group->insertFx[0]);
    EXPECT_EQ(EffectFilter, s.group->insertFx[0]->effectType);
    ASSERT_EQ(1u, s.group->automation.GetCount());
    EXPECT_EQ(0, s.group->automation.GetElement(0)->objIdx);
}
