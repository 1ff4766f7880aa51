// A voice runs its own copy of its group's surround panner: the copy's delay
// lines come from the voice memory, move with it when the voice memory is
// resized and go back when the copy is discarded. The copy pans a voice's signal as the group's panner alone
// would pan it.
#include "effects/modules/SurroundPannerDsp.h"
#include "engine/modules/EffectSlot.h"
#include "engine/model/GroupSubRecords.h"
#include "gp/src/Memory/MemoryHeap.h"
#include "tests/engine/SoundingEngine.h"

#include <cmath>

namespace {

class GroupPannerCopies : public ::testing::Test {
protected:
    GroupPannerCopies()
    {
        s.AddZone(s.LoadSample(1, 44100, [](int32_t, int32_t) { return 0.5f; }), 0, 127, 60);
        record = ProvideEffectSlot(s.group->insertFx[0]);
        record->effectType = EffectSurroundPanner;
        record->surroundPanner.numSrc = 1;
        record->surroundPanner.useSpeakerDelays = true;
        record->surroundPanner.useDopplerEffect = true;
        record->surroundPanner.offsetX = 0.4f;
        record->surroundPanner.offsetY = -0.3f;
        s.group->fxIdxAmpSplitPoint = 8;
        // A pool and limits large enough that the voice memory lies above
        // its minimum and changes with the limit.
        s.engine->SetMaxVoiceCount(64);
        s.engine->AllocateVoices();
        s.engine->rack.GetSlot(0)->polyphony.maxNumVoices = 64;
        s.instrument->voiceGroups[0].maxNumVoices = 64;
        s.group->RebuildDspObjects(true);
    }
    Voice& StartPannedVoice()
    {
        return s.StartVoiceOf(s.NewNote());
    }
    SurroundPannerDsp& GroupPanner() { return static_cast<SurroundPannerDsp&>(*s.group->insertObjects[0].object); }
    static SurroundPannerDsp* PannerCopy(const Voice& voice)
    {
        return dynamic_cast<SurroundPannerDsp*>(voice.insertModules[0]);
    }
    MemoryHeap& VoiceMemory() { return *s.engine->voiceModuleHeap.GetHeap(); }

    // One block of a moving tone, as every speaker of the voice's copy
    // hears it through the voice's chain.
    std::vector<std::vector<float>> PanInVoice(Voice& voice, const std::vector<float>& in)
    {
        const int32_t n = int32_t(in.size());
        std::copy(in.begin(), in.end(), s.engine->GetChannelBuffer(0, 0));
        const int32_t speakers = s.engine->ProcessGroupInsertEffects(0, 0, voice, n, 1, true);
        std::vector<std::vector<float>> out;
        for (int32_t c = 0; c < speakers; ++c) {
            const float* channel = s.engine->GetChannelBuffer(0, c);
            out.emplace_back(channel, channel + n);
        }
        return out;
    }
    // The same block through the group's panner itself.
    std::vector<std::vector<float>> PanAlone(SurroundPannerDsp& panner, std::vector<float> in)
    {
        const int32_t n = int32_t(in.size());
        std::vector<std::vector<float>> out(size_t(panner.speakers.count), std::vector<float>(size_t(n)));
        panner.SetInputChannelCount(1);
        panner.SetOutputChannelCount(panner.speakers.count);
        panner.SetInput(in.data(), 0);
        for (int32_t c = 0; c < panner.speakers.count; ++c)
            panner.SetOutput(out[size_t(c)].data(), c);
        panner.SetBlockLength(n);
        panner.Process(0, true);
        return out;
    }
    static std::vector<float> Tone(int32_t block, int32_t n)
    {
        std::vector<float> in(static_cast<size_t>(n));
        for (int32_t k = 0; k < n; ++k)
            in[size_t(k)] = float(std::sin(0.01 * double(block * n + k) * (1.0 + 0.1 * block)));
        return in;
    }

    SoundingEngine s;
    EffectSlot* record = nullptr;
};

TEST_F(GroupPannerCopies, AVoicePansAsItsGroupsPannerAloneAcrossAVoiceMemoryResize)
{
    ASSERT_TRUE(s.group->insertObjects[0].IsActive());
    SurroundPannerDsp& group = GroupPanner();
    ASSERT_GT(group.GetWorkMemorySize(), 0);
    const int64_t idle = VoiceMemory().GetUsedSize();
    Voice& voice = StartPannedVoice();
    SurroundPannerDsp* copy = PannerCopy(voice);
    ASSERT_NE(nullptr, copy);
    ASSERT_TRUE(copy->HasWorkMemory());
    EXPECT_EQ(&VoiceMemory(), copy->history.block.GetHeap());
    EXPECT_NE(group.history.block.GetData(), copy->history.block.GetData());
    EXPECT_GE(VoiceMemory().GetUsedSize(), idle + s.group->dspMemory + group.GetWorkMemorySize());

    // The group's panner starts where the copy did; both then take the same
    // blocks, the copy through the voice's chain. Shared lines would mix
    // the two runs.
    group.ClearState();
    const MemoryHeap* before = &VoiceMemory();
    for (int32_t block = 0; block < 8; ++block) {
        SCOPED_TRACE(block);
        if (block == 4) {
            // A smaller limit shrinks the voice memory while the voice
            // sounds: the copy and its lines move with their contents.
            s.instrument->voiceGroups[0].maxNumVoices = 32;
            s.engine->ResizeVoiceModuleHeap();
            ASSERT_NE(before, &VoiceMemory());
            copy = PannerCopy(voice);
            ASSERT_NE(nullptr, copy);
            EXPECT_EQ(&VoiceMemory(), copy->history.block.GetHeap());
        }
        const std::vector<float> in = Tone(block, 256);
        const auto voiced = PanInVoice(voice, in);
        ASSERT_EQ(size_t(group.speakers.count), voiced.size());
        EXPECT_EQ(PanAlone(group, in), voiced);
    }

    // Reshaped, the group's panner suspends the engine: the voice ends and
    // its copy gives its lines back with its block.
    record->surroundPanner.numSrc = 2;
    s.group->RebuildDspObjects(true);
    EXPECT_EQ(0, s.engine->voicePool.GetCount());
    EXPECT_EQ(idle, VoiceMemory().GetUsedSize());
}

TEST_F(GroupPannerCopies, AWithdrawnPannersCopyGivesItsLinesBack)
{
    // Voice memory at its minimum keeps one heap throughout.
    s.instrument->voiceGroups[0].maxNumVoices = 2;
    s.engine->ResizeVoiceModuleHeap();
    const MemoryHeap* heap = &VoiceMemory();
    const int64_t idle = VoiceMemory().GetUsedSize();
    struct Case {
        const char* name;
        int32_t remaining; // the effect left in slot 1, or 0
    };
    for (const Case& c : {Case{"the last object", 0}, Case{"beside a distortion", EffectDistortion}}) {
        SCOPED_TRACE(c.name);
        record->effectType = EffectSurroundPanner;
        s.group->RebuildDspObjects(true);
        Voice& voice = StartPannedVoice();
        ASSERT_NE(nullptr, PannerCopy(voice));
        record->effectType = 0;
        ProvideEffectSlot(s.group->insertFx[1])->effectType = c.remaining;
        s.group->RebuildDspObjects(true);
        EXPECT_EQ(nullptr, voice.insertModules[0]);
        EXPECT_EQ(c.remaining != 0, voice.insertModules[1] != nullptr);
        s.engine->FreeVoice(voice);
        ASSERT_EQ(heap, &VoiceMemory());
        EXPECT_EQ(idle, VoiceMemory().GetUsedSize());
        s.group->insertFx[1]->effectType = 0;
    }
}

TEST_F(GroupPannerCopies, VoicesTakeAndLeaveTheirPannerLinesWithoutAllocating)
{
    const int64_t idle = VoiceMemory().GetUsedSize();
    s.Play({NoteOn(0, 60), NoteOn(100, 64), NoteOff(3000, 60), NoteOff(3000, 64)}, 2048);
    ASSERT_EQ(2, s.engine->voicePool.GetCount());
    for (Voice* voice = s.engine->voicePool.GetHead(); voice != nullptr; voice = voice->next) {
        ASSERT_NE(nullptr, PannerCopy(*voice));
        EXPECT_TRUE(PannerCopy(*voice)->HasWorkMemory());
    }
    EXPECT_EQ(0, s.allocationsInEngine);
    while (s.engine->voicePool.GetCount() > 0)
        s.engine->FreeVoice(*s.engine->voicePool.GetHead());
    EXPECT_EQ(idle, VoiceMemory().GetUsedSize());
}

} // namespace
