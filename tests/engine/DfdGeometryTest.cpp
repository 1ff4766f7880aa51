// The easy-mode streaming memory: a budget gives slots of one size, and a
// streamed voice takes one slot per channel as a ring of that many bytes in
// the sample's format, until the slots run out. The memory's pages are
// backed only once the engine has loaded a streamed sample.

#include "tests/engine/EngineFixture.h"
#include "tests/engine/SoundingEngine.h"

#include "VantrelUI/base/Preferences.h"
#include "engine/core/DfdBinding.h"
#include "samples/core/Sample.h"
#include "voice/Voice.h"

#include <gtest/gtest.h>

#include <sys/mman.h>
#include <unistd.h>

#include <algorithm>
#include <cmath>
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

namespace {

float Peak(const std::vector<float>& channel)
{
    float peak = 0.0f;
    for (float v : channel)
        peak = std::max(peak, std::fabs(v));
    return peak;
}

struct Residency {
    int64_t pages = 0;
    int64_t resident = 0;
};

// The pages that hold the block and how many of them the system holds in
// memory, as mincore reports them.
Residency ResidencyOf(const MemoryBlock& block)
{
    const uintptr_t page = uintptr_t(sysconf(_SC_PAGESIZE));
    const uintptr_t start = uintptr_t(block.GetData()) / page * page;
    const uintptr_t end = (uintptr_t(block.GetData()) + uintptr_t(block.GetSize()) + page - 1) / page * page;
    std::vector<unsigned char> states((end - start) / page);
    Residency residency;
    if (mincore(reinterpret_cast<void*>(start), end - start, states.data()) != 0)
        return residency;
    residency.pages = int64_t(states.size());
    for (unsigned char state : states)
        residency.resident += state & 1;
    return residency;
}

} // namespace

// Samples held in memory, a change of the streaming options and the notes
// played meanwhile leave the streaming memory of an engine allocated but
// unbacked, and the engine sounding. The first streamed sample it loads
// backs every page before any voice can play that sample; a later change of
// the options allocates the memory again backed.
TEST(DfdGeometry, TheFirstStreamedSampleBacksTheStreamingMemory)
{
    ASSERT_TRUE(DfdBinding::Get().LoadFrom(VANTREL_DFD_LIBRARY_FOLDER));
    Preferences& preferences = GetPreferences();
    const bool easy = preferences.dfdEasyMode;
    const int32_t budget = preferences.dfdEasyModeMem;
    preferences.dfdEasyMode = true;
    preferences.dfdEasyModeMem = 12582912;
    {
        SoundingEngine s;
        Engine& engine = *s.engine;
        // Segments are read as the voices ask, whatever the streaming
        // thread's timing.
        engine.SetDeferredFlag(true);
        const auto unbacked = [&](const char* when) {
            SCOPED_TRACE(when);
            ASSERT_TRUE(engine.dfdSegmentMemory.IsAllocated());
            EXPECT_FALSE(engine.dfdMemoryMissing);
            EXPECT_EQ(256, engine.streamBuffers.capacity);
            const MemoryBlock* blocks[] = {&engine.dfdSegmentMemory, &engine.dfdVoiceBufferMemory};
            for (const MemoryBlock* block : blocks) {
                const Residency residency = ResidencyOf(*block);
                EXPECT_GT(residency.pages, 100);
                EXPECT_EQ(0, residency.resident);
            }
        };
        const auto backed = [&](const char* when) {
            SCOPED_TRACE(when);
            const MemoryBlock* blocks[] = {&engine.dfdSegmentMemory, &engine.dfdVoiceBufferMemory};
            for (const MemoryBlock* block : blocks) {
                const Residency residency = ResidencyOf(*block);
                EXPECT_GT(residency.pages, 100);
                EXPECT_EQ(residency.pages, residency.resident);
            }
        };
        unbacked("constructed");

        const auto value = [](int32_t f, int32_t c) { return int16_t((f * 37 + c * 11) % 2000 - 1000); };
        Sample* inMemory = s.LoadStoredSample(2, 200000, 16, value);
        ASSERT_EQ(0, inMemory->streamed);
        s.AddZone(inMemory, 0, 63, 60);
        DfdBinding::Get().ReallocateClientMemory();
        EXPECT_GT(Peak(s.Play({NoteOn(0, 60), NoteOff(2048, 60)}, 8192).left), 0.01f);
        unbacked("after a sample in memory, an options change and a note");

        const int32_t streaming = s.instrument->AddGroup(-1);
        Group& group = *s.instrument->GetGroup(streaming);
        group.playbackMode.type = PlaybackStreaming;
        group.volume = 1.0f;
        group.channelCount = 2;
        group.ResetOutputRouting();
        const int32_t z = s.instrument->AddZone(streaming);
        ASSERT_EQ(ZoneSampleLoaded, engine.LoadZoneSample(0, z, inMemory->filePath, Path(), false, true, false));
        Zone& zone = *s.instrument->GetZone(z);
        ASSERT_EQ(1, zone.sample->streamed);
        zone.lowKey = 64;
        zone.highKey = 127;
        zone.highVelocity = 127;
        zone.rootKey = 90;
        s.instrument->RebuildKeyMap();
        backed("after the first streamed sample");
        // 12 MB: 256 slots of 49,152 bytes, as before.
        EXPECT_FALSE(engine.dfdMemoryMissing);
        EXPECT_EQ((49152 + 128) * 256 + 128, engine.dfdSegmentMemory.GetSize());
        EXPECT_EQ(49152 * 16, engine.dfdVoiceBufferMemory.GetSize());
        EXPECT_EQ(256, engine.streamBuffers.capacity);

        // Past its resident head (30,720 frames) the voice plays from its
        // rings.
        const StereoOut streamed = s.Play({NoteOn(0, 90)}, 65536);
        EXPECT_FALSE(engine.dfdVoiceFailed);
        EXPECT_GT(Peak(std::vector<float>(streamed.left.begin() + 40000, streamed.left.end())), 0.01f);

        preferences.dfdEasyModeMem = 2 * 12582912;
        const DfdGeometry wider = Engine::ComputeDfdEasyModeGeometry(2 * 12582912);
        DfdBinding::Get().ReallocateClientMemory();
        EXPECT_FALSE(engine.IsSuspended());
        EXPECT_EQ(wider.slotCount, engine.streamBuffers.capacity);
        EXPECT_EQ((wider.slotSize + 128) * wider.slotCount + 128, engine.dfdSegmentMemory.GetSize());
        backed("after an options change");
    }
    preferences.dfdEasyMode = easy;
    preferences.dfdEasyModeMem = budget;
    DfdBinding::Get().Release();
}
