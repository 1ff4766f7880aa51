// The editor adds, removes and moves effects and modulators of two groups
// and the instrument while a fake audio thread plays notes on those groups
// and a host parameter bound to a group filter's cutoff is automated inside
// the render calls: records change and go back to the heap only where voice
// starts and blocks cannot read them half-changed (the sanitizers see the
// races and uses after free), and no voice reads outside its sample. Checked
// gainers in the chains carry settings written from one counter: every
// block sees each of their running objects, and each voice's copy, whole.
#include "tests/engine/SoundingEngine.h"
#include "tests/engine/StandInAudioThread.h"

#include "effects/modules/GainerDsp.h"
#include "effects/base/ModuleClassId.h"
#include "engine/model/AutObj.h"
#include "engine/modules/EffectSlot.h"

#include <gtest/gtest.h>

#include <atomic>
#include <cmath>
#include <mutex>
#include <thread>

namespace {

// Two groups, both selected for edit, playing a sine: group 0 on keys
// 0..63, group 1 on keys 64..127.
void AddSecondGroup(SoundingEngine& s)
{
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
}

} // namespace

TEST(EffectEditThreads, EffectsAndModulatorsEditedWhileVoicesPlayWithAutomation)
{
    SoundingEngine s;
    Engine& engine = *s.engine;
    AddSecondGroup(s);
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

namespace {

// Counter k in 1..1000 gives values exact in single precision.
void WriteCheckedGainer(EffectSlot& gainer, int32_t k)
{
    gainer.outLevel = float(k) / 1024.0f;
    gainer.gainer.gain = float(k) / 512.0f;
    gainer.outLevelDry = float(k) / 256.0f;
}

// A running gainer whose settings agree with one counter; 0 for a module
// of another kind, 1 for a whole gainer, -1 for a half-applied one.
int32_t CheckGainer(const DspObject* module)
{
    const auto* gainer = dynamic_cast<const GainerDsp*>(module);
    if (gainer == nullptr)
        return 0;
    const float k = gainer->outLevel * 1024.0f;
    return gainer->gainTarget == k / 512.0f && gainer->outLevelDry == k / 256.0f ? 1 : -1;
}

// The slot of the chain holding the record, -1 when none does.
int32_t SlotOf(EffectSlot* const* chain, const EffectSlot* record)
{
    for (int32_t i = 0; i < Instrument::EffectSlotCount; ++i)
        if (chain[i] == record)
            return i;
    return -1;
}

// The first slot of the chain holding an effect of the type, -1 for none.
int32_t SlotHolding(EffectSlot* const* chain, int32_t type)
{
    for (int32_t i = 0; i < Instrument::EffectSlotCount; ++i)
        if (chain[i] != nullptr && chain[i]->effectType == type)
            return i;
    return -1;
}

} // namespace

TEST(EffectEditThreads, EditsWhileVoicesPlayNeverShowAnEffectsSettingsHalfApplied)
{
    SoundingEngine s;
    Engine& engine = *s.engine;
    AddSecondGroup(s);
    Instrument& instrument = *s.instrument;
    Group& first = *instrument.GetGroup(0);
    Group& second = *instrument.GetGroup(1);
    // Checked gainers in insert slot 3 of both groups and slot 2 of the
    // instrument; the edits move them along their chains but never take
    // them out.
    engine.AddGroupInsertEffect(0, 0, 3, EffectGainer, 0);
    engine.SetInstrumentInsertEffect(0, 2, EffectGainer, 0);
    EffectSlot* checked[] = {first.insertFx[3], second.insertFx[3], instrument.insertEffects[2]};
    auto write = [&](int32_t k) {
        std::lock_guard<std::recursive_mutex> rebuilding(engine.rebuildMutex);
        OV::GP::ScopedLock<OV::GP::CriticalSection> guard(engine.lock);
        for (EffectSlot* record : checked)
            WriteCheckedGainer(*record, k);
    };
    write(1);
    first.RebuildDspObjects(true);
    second.RebuildDspObjects(true);
    instrument.RebuildInsertEffects(false);

    int32_t seen = 0;
    int32_t halfApplied = 0;
    auto look = [&](const DspObject* module) {
        const int32_t check = CheckGainer(module);
        seen += check != 0;
        halfApplied += check < 0;
    };
    {
        StandInAudioThread audio(engine, {30, 100, 7, 12, false}, [&] {
            for (int32_t i = 0; i < Instrument::EffectSlotCount; ++i) {
                look(instrument.insertModules[i].IsActive() ? instrument.insertModules[i].object : nullptr);
                for (const Group* g : {&first, &second})
                    look(g->insertObjects[i].IsActive() ? g->insertObjects[i].object : nullptr);
            }
            for (const Voice* voice = engine.voicePool.GetHead(); voice != nullptr; voice = voice->next)
                for (const DspModule* module : voice->insertModules)
                    look(module);
        });
        for (int32_t round = 0; round < 40; ++round) {
            write(round + 2);
            const int32_t slot = round % 8;
            engine.AddGroupInsertEffect(0, 0, slot, round % 2 == 0 ? EffectDistortion : EffectLoFi, 0);
            engine.AddInternalModulator(0, 0, IntModLfo, round % 6, 6, -1);
            engine.MoveGroupInsertEffect(0, 0, SlotOf(first.insertFx, checked[0]), (round * 3) % 9);
            const int32_t own = SlotOf(instrument.insertEffects, checked[2]);
            engine.SetInstrumentInsertEffect(0, (own + 1 + round % 7) % 8, EffectChorus, 0);
            engine.MoveInstrumentInsertEffect(0, own, (round * 5) % 9);
            audio.WaitForBlocks(1);
            engine.RemoveInternalModulatorTarget(0, 0, 0, -1);
            for (int32_t type : {EffectDistortion, EffectLoFi})
                if (const int32_t at = SlotHolding(first.insertFx, type); at >= 0)
                    engine.RemoveGroupInsertEffect(0, 0, at);
            if (const int32_t at = SlotHolding(instrument.insertEffects, EffectChorus); at >= 0)
                engine.RemoveInstrumentInsertEffect(0, at);
            audio.WaitForBlocks(1);
        }
        audio.Stop();
        EXPECT_EQ(0, audio.outside());
        EXPECT_TRUE(audio.heard());
    }
    EXPECT_GT(seen, 0);
    EXPECT_EQ(0, halfApplied);
    // The gainers are still there, and the last values reach them.
    for (EffectSlot* record : checked)
        EXPECT_EQ(EffectGainer, record->effectType);
    first.RebuildDspObjects(true);
    instrument.RebuildInsertEffects(false);
    const int32_t at = SlotOf(instrument.insertEffects, checked[2]);
    ASSERT_GE(at, 0);
    const auto* gainer = dynamic_cast<const GainerDsp*>(instrument.insertModules[at].object);
    ASSERT_NE(nullptr, gainer);
    EXPECT_EQ(float(41) / 1024.0f, gainer->outLevel);
}
