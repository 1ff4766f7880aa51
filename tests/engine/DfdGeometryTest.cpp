// The easy-mode streaming memory: a budget gives slots of one size, and a
// streamed voice takes one slot per channel as a ring of that many bytes in
// the sample's format, until the slots run out.

#include "tests/engine/EngineFixture.h"

#include "VantrelUI/base/Preferences.h"
#include "engine/core/DfdBinding.h"
#include "samples/core/Sample.h"
#include "voice/Voice.h"

#include <gtest/gtest.h>

#include <memory>
#include <set>
#include <vector>

TEST(DfdGeometry, TheEasyModeBudgetShapesEveryStreamedVoicesRings)
{
    ASSERT_TRUE(DfdBinding::Get().LoadFrom(VANTREL_DFD_LIBRARY_FOLDER));
    Preferences& preferences = GetPreferences();
    const bool easy = preferences.dfdEasyMode;
    const int32_t budget = preferences.dfdEasyModeMem;
    preferences.dfdEasyMode = true;
    // 12 MB: 256 slots of 49,152 bytes.
    preferences.dfdEasyModeMem = 12582912;
    {
        auto engine = MakeEngine();
        engine->AllocateDfdMemory(false);
        ASSERT_FALSE(engine->dfdMemoryMissing);
        ASSERT_EQ(256, engine->dfdSlotCount);
        ASSERT_EQ(49152, engine->dfdSlotSize);
        ASSERT_EQ(256, engine->streamBuffers.capacity);

        struct Case {
            int32_t format, ringFrames;
        } cases[] = {{SampleFormatInt16, 24576}, {SampleFormatInt24, 16384}, {SampleFormatFloat, 12288}};
        for (const Case& c : cases) {
            Sample sample;
            sample.streamed = 1;
            sample.format = c.format;
            sample.channelCount = 2;
            sample.frameCount = 1000000;
            sample.streamStart = 100;
            // 128 stereo voices take every slot; the next one gets none and
            // takes nothing.
            std::vector<std::unique_ptr<Voice>> voices;
            std::set<int64_t> slots;
            for (int32_t v = 0; v < 128; ++v) {
                voices.push_back(std::make_unique<Voice>());
                Voice& voice = *voices.back();
                voice.sample = &sample;
                ASSERT_TRUE(engine->AllocateStreamBuffers(voice)) << c.format << " " << v;
                EXPECT_EQ(c.ringFrames, voice.dfd.ringLength);
                // Ring index 0 holds the frame after the head (here none).
                EXPECT_EQ(c.ringFrames - 100, voice.dfd.ringOffset);
                // Each channel its own slot of the streaming memory.
                for (int32_t ch = 0; ch < 2; ++ch) {
                    const int64_t offset = static_cast<uint8_t*>(voice.streamBuffers[ch]) - engine->streamBuffers.base - 64;
                    ASSERT_EQ(0, offset % (49152 + 128));
                    const int64_t slot = offset / (49152 + 128);
                    ASSERT_TRUE(slot >= 0 && slot < 256);
                    EXPECT_TRUE(slots.insert(slot).second) << slot;
                }
            }
            EXPECT_EQ(256u, slots.size());
            Voice late;
            late.sample = &sample;
            EXPECT_FALSE(engine->AllocateStreamBuffers(late));
            EXPECT_TRUE(engine->streamBuffers.overflow);
            for (auto& voice : voices) {
                engine->ReleaseStreamBuffers(*voice, 2);
                voice->sample = nullptr;
            }
            late.sample = nullptr;
            engine->streamBuffers.overflow = false;
        }
    }
    preferences.dfdEasyMode = easy;
    preferences.dfdEasyModeMem = budget;
    DfdBinding::Get().Release();
}
