#include "script/EventRecords.h"
#include "engine/model/GroupSubRecords.h"
#include "modulation/AhdsrEnvelope.h"
#include "modulation/GlideModulator.h"
#include "modulation/LfoSineModulator.h"
#include "tests/engine/SoundingEngine.h"

#include <cstring>

namespace {

class GroupVoiceCopies : public ::testing::Test {
protected:
    GroupVoiceCopies()
    {
        s.AddZone(s.LoadSample(1, 441000, [](int32_t f, int32_t) { return float(f % 50) / 50.0f; }), 0, 127, 60);
    }
    IntMod& AddModulator(int32_t i, int32_t kind, int tag)
    {
        IntMod& record = *ProvideIntMod(s.group->intMods[i]);
        record.kind = kind;
        record.targets[0] = {int16_t(tag), -1, 1.0f};
        record.targetCount = 1;
        return record;
    }
    // The voice's copy of modulator slot.
    static Modulator* CopyOf(const Voice& voice, int32_t slot)
    {
        for (int32_t j = 0; j < voice.modulatorCount; ++j)
            if (voice.modulators[j]->slotIndex == slot)
                return voice.modulators[j];
        return nullptr;
    }

    SoundingEngine s;
};

TEST_F(GroupVoiceCopies, CopiesOfUnchangedObjectsKeepTheirStateAcrossRebuilds)
{
    IntMod& lfo = AddModulator(0, IntModLfo, 6);
    lfo.frequency = 5.0f;
    AddModulator(1, IntModLfo, 3);
    s.group->RebuildDspObjects(true);
    s.Play({NoteOn(0, 60)}, 3000);
    Voice* voice = s.engine->voicePool.GetHead();
    ASSERT_NE(nullptr, voice);
    ModulatorPhase before;
    CopyOf(*voice, 0)->GetPhase(before);
    ASSERT_GT(before.phase, 0.0);
    void* block = voice->moduleBlock;

    // A parameter change moves nothing and refreshes the settings.
    lfo.pulseWidth = 0.3f;
    lfo.bypass = 1;
    s.group->RebuildDspObjects(true);
    ModulatorPhase after;
    CopyOf(*voice, 0)->GetPhase(after);
    EXPECT_EQ(block, voice->moduleBlock);
    EXPECT_EQ(before.phase, after.phase);
    EXPECT_TRUE(CopyOf(*voice, 0)->bypass);

    // Replacing the other modulator lays the block out anew: the LFO's copy
    // moves with its phase, the new copy starts fresh.
    const int32_t oldSerial = CopyOf(*voice, 1)->index;
    s.group->intMods[1]->lfo.type = 2;
    s.group->RebuildDspObjects(true);
    CopyOf(*voice, 0)->GetPhase(after);
    EXPECT_EQ(before.phase, after.phase);
    ASSERT_NE(nullptr, CopyOf(*voice, 1));
    EXPECT_NE(oldSerial, CopyOf(*voice, 1)->index);
    EXPECT_EQ(s.group->modulatorObjects[1].object, &CopyOf(*voice, 1)->GetGroupObject());

    // Withdrawing every object releases the copy block.
    s.group->intMods[0]->targetCount = 0;
    s.group->intMods[1]->targetCount = 0;
    s.group->RebuildDspObjects(true);
    EXPECT_EQ(nullptr, voice->moduleBlock);
    EXPECT_EQ(0, voice->modulatorCount);
}

TEST_F(GroupVoiceCopies, SixtyFourVoicesLeaveTheGroupObjectsAsTheyWere)
{
    AddModulator(0, IntModLfo, 6).frequency = 5.0f;
    AddModulator(1, IntModEnvelope, 2);
    AddModulator(2, IntModStepModulator, 3);
    s.group->RebuildDspObjects(true);
    s.engine->SetMaxVoiceCount(64);
    s.engine->AllocateVoices();
    s.engine->rack.GetSlot(0)->polyphony.maxNumVoices = 64;
    s.instrument->voiceGroups[0].maxNumVoices = 64;
    s.engine->ResizeVoiceModuleHeap();
    std::vector<std::vector<unsigned char>> before;
    for (int32_t i = 0; i < 3; ++i) {
        auto* object = reinterpret_cast<unsigned char*>(s.group->modulatorObjects[i].object);
        before.emplace_back(object, object + s.group->modulatorObjects[i].size);
    }
    std::vector<MidiEvent> notes;
    for (int32_t k = 0; k < 64; ++k)
        notes.push_back(NoteOn(k * 16, 30 + k));
    s.Play(notes, 2048);
    EXPECT_EQ(64, s.engine->voicePool.GetCount());
    s.Play({}, 441000);
    for (int32_t i = 0; i < 3; ++i) {
        auto* object = static_cast<Modulator*>(s.group->modulatorObjects[i].object);
        EXPECT_GT(object->voiceCount, 0);
        // Field by field, but for the voice count that the voices keep.
        object->voiceCount = 0;
        auto* bytes = reinterpret_cast<unsigned char*>(object);
        EXPECT_EQ(0, std::memcmp(before[size_t(i)].data(), bytes, before[size_t(i)].size())) << "slot " << i;
    }
    EXPECT_EQ(0, s.allocationsInEngine);
}

TEST_F(GroupVoiceCopies, AGlideStartsFromTheGroupsLastKey)
{
    IntMod& glide = AddModulator(0, IntModGlide, 6);
    glide.glide.type = 0;
    glide.glide.coef = 100.0f;
    s.group->RebuildDspObjects(true);
    s.Play({NoteOn(0, 60)}, 512);
    auto* first = static_cast<GlideModulator*>(CopyOf(*s.engine->voicePool.GetTail(), 0));
    ASSERT_NE(nullptr, first);
    EXPECT_EQ(0, first->interval);
    s.Play({NoteOn(0, 64)}, 1);
    auto* second = static_cast<GlideModulator*>(CopyOf(*s.engine->voicePool.GetTail(), 0));
    EXPECT_EQ(4, second->interval);
    EXPECT_EQ(17640 - 1, second->remaining);

    // An octave up and down again glides by exactly one octave: the interval
    // in octaves is the semitones times the float nearest 1/12.
    for (auto [key, octaves] : {std::pair{76, 1.0f}, {64, -1.0f}, {65, 1.0f / 12.0f}}) {
        s.Play({NoteOn(0, key)}, 1);
        auto* copy = static_cast<GlideModulator*>(CopyOf(*s.engine->voicePool.GetTail(), 0));
        ASSERT_NE(nullptr, copy);
        EXPECT_EQ(octaves, copy->octaves) << key;
    }
}

TEST_F(GroupVoiceCopies, ANoteAskingForNoLoopsKeepsThemOnlyBehindVolumeEnvelopes)
{
    SoundingEngine::SetLoop(*s.instrument->GetZone(0), 0, 1000, 2000);
    struct Case {
        const char* name;
        bool flag;
        std::vector<std::pair<int32_t, int>> modulators; // kind, tag
        bool loops;
    };
    const Case cases[] = {
        {"no flag", false, {{IntModLfo, 6}}, true},
        {"a volume envelope", true, {{IntModEnvelope, 2}}, true},
        {"two volume envelopes", true, {{IntModEnvelope, 2}, {IntModEnvelope, 2}}, true},
        {"an envelope on the pitch", true, {{IntModEnvelope, 6}}, false},
        {"a volume envelope and an LFO", true, {{IntModEnvelope, 2}, {IntModLfo, 6}}, false},
        {"no modulator", true, {}, false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        for (int32_t i = 0; i < 2; ++i)
            if (s.group->intMods[i] != nullptr)
                s.group->intMods[i]->targetCount = 0;
        for (size_t i = 0; i < c.modulators.size(); ++i)
            AddModulator(int32_t(i), c.modulators[i].first, c.modulators[i].second);
        s.group->RebuildDspObjects(true);
        NoteRecord& note = s.NewNote();
        note.SetFlag(NoteFlag5, c.flag);
        Voice& voice = s.StartVoiceOf(note);
        EXPECT_EQ(c.loops ? 0 : Voice::NoLoop, voice.currentLoop);
        EXPECT_EQ(c.loops, voice.IsLooping());
        for (int32_t j = 0; j < voice.modulatorCount; ++j)
            if (auto* envelope = dynamic_cast<AhdsrEnvelope*>(voice.modulators[j])) {
                EXPECT_EQ(c.flag, envelope->oneShot) << "an envelope of the note runs once through";
            }
        if (c.flag && c.loops) {
            // A later synchronisation copies nothing fresh for the note:
            // its loops go then.
            s.group->RebuildDspObjects(true);
            EXPECT_EQ(Voice::NoLoop, voice.currentLoop);
        }
        s.engine->FreeVoice(voice);
    }
}

} // namespace

namespace GroupVoiceCopiesFreeRunScope {
namespace {

// The phase of a free-running sawtooth LFO of 5 Hz, whose first voice starts
// at frame 1024 + offset of an engine that ran silent until then.
double FreeRunningPhaseAfter(int32_t offset)
{
    SoundingEngine s;
    s.AddZone(s.LoadSample(1, 44100, [](int32_t, int32_t) { return 0.5f; }), 0, 127, 60);
    IntMod& lfo = *ProvideIntMod(s.group->intMods[0]);
    lfo.kind = IntModLfo;
    lfo.lfo.type = 3;
    lfo.frequency = 5.0f;
    lfo.retrigger = 0;
    lfo.targets[0] = {6, -1, 0.1f};
    lfo.targetCount = 1;
    s.group->RebuildDspObjects(true);
    s.Play({}, 1024);
    s.Play({NoteOn(offset, 60)}, 1024);
    ModulatorPhase phase;
    static_cast<Modulator*>(s.group->modulatorObjects[0].object)->GetPhase(phase);
    return phase.phase;
}

// A free-running modulator keeps to the engine's clock: its first voice
// joins it at the frame where the voice starts within the block, so the
// modulator stands where it would have without the voice.
TEST(GroupVoiceCopiesFreeRun, TheFirstVoiceJoinsAFreeRunningModulatorAtItsStartFrame)
{
    const double early = FreeRunningPhaseAfter(0);
    const double late = FreeRunningPhaseAfter(300);
    EXPECT_NEAR(early, late, 1e-6);
}

} // namespace
} // namespace GroupVoiceCopiesFreeRunScope
