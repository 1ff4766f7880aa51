// A voice's Send Levels copy feeds a send effect whose delay-compensation
// ring a chain rebuild resizes on another thread: the voice looks at the
// ring's shape only under the ring's lock, and once the resizing ends its
// blocks reach the ring whole.
#include "effects/modules/GainerDsp.h"
#include "effects/base/ModuleClassId.h"
#include "effects/modules/SendLevelsDsp.h"
#include "engine/kernels/ModelAllocation.h"
#include "tests/engine/PlacedModule.h"
#include "tests/engine/SoundingEngine.h"

#include <atomic>
#include <thread>

namespace {

TEST(GroupSendLevelsThreads, AVoiceFeedsASendWhoseRingIsResizedMeanwhile)
{
    SoundingEngine s;
    s.AddZone(s.LoadSample(1, 44100, [](int32_t, int32_t) { return 0.5f; }), 0, 127, 60);
    SendLevelsDsp& sends = PlaceModule<SendLevelsDsp>(*s.engine, s.group->insertObjects[0], EffectSendLevels);
    sends.levels[1] = sends.gainStates[1] = 0.5f;
    GainerDsp& effect = PlaceModule<GainerDsp>(*s.engine, s.instrument->sendModules[1], EffectGainer);
    effect.isSendEffect = true;
    effect.SetUpWorkBuffer(0, 2);
    effect.CreateLock();
    effect.ResizeSendRing(256);
    s.group->fxIdxAmpSplitPoint = 8;
    s.group->UpdateDspMemorySize(true);
    Voice& voice = s.StartVoiceOf(s.NewNote());
    ASSERT_NE(nullptr, voice.insertModules[0]);

    auto voiceBlock = [&] {
        effect.rowBuffer[0]->SetLength(0);
        std::fill_n(s.engine->GetChannelBuffer(0, 0), 64, 0.5f);
        s.engine->ProcessGroupInsertEffects(0, 0, voice, 64, 1, true);
    };
    std::atomic<bool> done{false};
    std::thread rebuild([&] {
        const int32_t sizes[] = {100, 3000, 256, 1, 5000};
        for (int32_t k = 0; k < 400; ++k)
            effect.ResizeSendRing(sizes[k % 5]);
        done = true;
    });
    for (int32_t k = 0; !done || k < 2000; ++k)
        voiceBlock();
    rebuild.join();

    // The ring at rest takes the voice's block: 0.5 at level 0.5.
    ASSERT_TRUE(effect.HasSendRing());
    effect.ReadFromSendRing(1024);
    voiceBlock();
    effect.ReadFromSendRing(64);
    EXPECT_EQ(0.25f, effect.input[0][0]);
    EXPECT_EQ(0.25f, effect.input[1][63]);
}

} // namespace
