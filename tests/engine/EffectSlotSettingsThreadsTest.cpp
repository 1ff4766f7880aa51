// A surround panner replaced by its record while a stand-in audio thread
// renders it under the engine lock.
#include "effects/base/ModuleClassId.h"
#include "effects/modules/SurroundPannerDsp.h"
#include "engine/modules/DspSlot.h"
#include "engine/modules/EffectSlot.h"
#include "tests/engine/SoundingEngine.h"
#include "tests/support/WaitUntil.h"

#include <gtest/gtest.h>

#include <atomic>
#include <thread>
#include <vector>

namespace {

// The main thread applies a changed record twenty times while a second thread sets up and
// processes the panner in the same slot. Both sides meet only at the slot and its lock: the audio
// thread holds the lock for a whole block, and ApplySettings is handed the same lock.
TEST(EffectSlotSettingsThreads, APannerReplacedWhileTheAudioThreadRendersIt)
{
    SoundingEngine s;
    OV::GP::CriticalSection lock;
    lock.Create();
    DspSlot slot;
    CreateDspObject<SurroundPannerDsp>(slot);
    ASSERT_NE(nullptr, slot.object);
    slot.object->classId = EffectClassId(EffectSurroundPanner);
    auto& panner = static_cast<SurroundPannerDsp&>(*slot.object);
    panner.SetScratchMemory(s.engine->GetModuleScratch());
    panner.SetSampleRate(s.engine->GetSampleRate());
    panner.ClearState();
    EffectSlot record;
    record.SetDefaults();
    record.effectType = EffectSurroundPanner;
    record.surroundPanner.numSrc = 2;
    // No lock is passed here because the audio thread has not started yet.
    record.ApplySettings(s.engine.get(), &slot, nullptr, false);
    slot.inUse = true;
    const int32_t size = slot.size;

    std::vector<float> in(256, 0.25f);
    std::vector<std::vector<float>> out(16, std::vector<float>(256));
    std::atomic<bool> stop{false};
    std::atomic<int> blocks{0};
    std::thread audio([&] {
        // The panner is looked up again under the lock for each block, since a reference kept from
        // the block before could point to a replaced object.
        while (!stop.load()) {
            lock.Enter();
            if (slot.inUse && slot.object != nullptr) {
                auto& p = static_cast<SurroundPannerDsp&>(*slot.object);
                p.SetInputChannelCount(2);
                p.SetOutputChannelCount(p.speakers.count);
                for (int32_t c = 0; c < 16; ++c) {
                    p.SetInput(in.data(), c);
                    p.SetOutput(out[size_t(c)].data(), c);
                }
                p.SetBlockLength(256);
                p.Process(0, true);
            }
            lock.Leave();
            blocks.fetch_add(1);
        }
    });
    // Round 19 picks index 19 % 5 = 4, the entry 3, whose three speakers the last check expects.
    // Changing the order or the number of rounds changes that result.
    const int32_t layouts[] = {16, 29, 35, 41, 3};
    for (int round = 0; round < 20; ++round) {
        GetSpeakerLayout(record.surroundPanner.speakers, record.surroundPanner.numSpk, layouts[round % 5]);
        record.surroundPanner.useDopplerEffect = round % 3 == 0;
        record.surroundPanner.useSpeakerDelays = round % 2 == 0;
        record.ApplySettings(s.engine.get(), &slot, &lock, false);
        ASSERT_NE(nullptr, slot.object);
        EXPECT_EQ(size, slot.size);
        EXPECT_TRUE(slot.inUse);
    }
    // Without this wait the rounds could finish before the thread had made a single pass.
    WaitUntil([&] { return blocks.load() >= 5; }, "the audio thread stopped rendering");
    stop = true;
    // The join comes before the lock is destroyed and before the slot is read without it.
    audio.join();
    lock.Destroy();
    EXPECT_EQ(3, static_cast<SurroundPannerDsp&>(*slot.object).speakers.count) << "the last record's \"2.1\"";
}

}
