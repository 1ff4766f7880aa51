// The editor's timer against a rendering audio thread: it queues notes and
// reads and clears the modulation monitor, the key tables, the activity
// indicators, the changed flags and the meters while blocks are rendered.
#include "effects/base/ModuleClassId.h"
#include "engine/modules/EffectSlot.h"
#include "engine/model/GroupSubRecords.h"
#include "tests/engine/SoundingEngine.h"
#include "tests/engine/StandInAudioThread.h"
#include "tests/support/HangCeiling.h"

#include <chrono>

namespace {

TEST(ViewServicesThreads, TheEditorPollsWhileTheAudioThreadRenders)
{
    SoundingEngine s;
    s.AddZone(s.LoadSample(2, 44100, [](int32_t f, int32_t c) { return float((f * (3 + c)) % 101 - 50) / 64.0f; }), 0,
              127, 60);
    EffectSlot& filter = *ProvideEffectSlot(s.group->insertFx[0]);
    filter.effectType = EffectFilter;
    filter.filter.type = 6;
    filter.filter.cutoff = 0.5f;
    IntMod& lfo = *ProvideIntMod(s.group->intMods[0]);
    lfo.kind = IntModLfo;
    lfo.frequency = 3.0f;
    lfo.targets[0] = {23, 0, 0.3f};
    lfo.targetCount = 1;
    s.RebuildModulators();
    ASSERT_EQ(1, s.instrument->AddGroup(-1));
    s.AddZone(s.instrument->GetZone(0)->sample, 0, 127, 60, 1);
    s.instrument->RebuildGroupZoneIndex();
    Engine& e = *s.engine;
    e.rack.editedAddress = -1;
    e.AddAutomationObject(0, 0, 0, false, 15, AutObjAddressMidiController, 7);

    int32_t monitored = 0, keysSeen = 0, activitySeen = 0;
    {
        StandInAudioThread audio(e, {30, 60, 4, 0, false, 1, true});
        // A few thousand ticks, and on until the audio thread has rendered
        // enough blocks and the views have seen what it played (a loaded
        // machine may start it late); a ceiling only a hang reaches.
        const auto ceiling = std::chrono::steady_clock::now() + HangCeiling;
        const auto seenEnough = [&] {
            return audio.blocks() > 20 && audio.heard() && monitored > 0 && keysSeen > 0 && activitySeen > 0;
        };
        uint8_t keys[128];
        for (int32_t tick = 0; tick < 3000 || (!seenEnough() && std::chrono::steady_clock::now() < ceiling);
             ++tick) {
            e.QueueNoteEvent(0, 70 + tick % 12, tick % 2 == 0 ? 90 : 0, tick % 3 == 0);
            if (tick % 5 == 0)
                e.QueueNoteEvent(0, PendingPitchBend, (tick * 97) % 16384 - 8192, false);
            // Each knob asks its own group: the monitor turns between them.
            monitored += e.GetModulationMonitorValue(0, tick % 7 == 0 ? 1 : 0, 0, 15) >= 0.0f;
            monitored += e.GetModulationMonitorValue(0, 0, 0, 138) >= 0.0f;
            e.GetKeyStates(keys, tick % 2 == 0);
            for (uint8_t k : keys)
                keysSeen += k != 0;
            e.ClearKeyStates(tick % 50 == 0);
            activitySeen += e.TakeSlotMidiActivity(0) != 0;
            e.TestMidiControllerActivity(7);
            e.TestHostParameterActivity(3);
            e.ClearAutomationActivity();
            e.TestFlagBit(0, 15);
            e.ClearChangedParameterFlags();
            e.TakeAutomationChange(0, 0, 0, false, 15, true);
            float modulation = 0.0f, bend = 0.0f;
            e.GetSlotWheelValues(0, modulation, bend);
            e.ReadSlotLevels(0);
            e.GetRenderMode();
            std::this_thread::sleep_for(std::chrono::microseconds(300));
        }
        audio.Stop();
        EXPECT_GT(audio.blocks(), 20);
        EXPECT_TRUE(audio.heard());
    }
    EXPECT_GT(monitored, 0);
    EXPECT_GT(keysSeen, 0);
    EXPECT_GT(activitySeen, 0);
}

} // namespace
