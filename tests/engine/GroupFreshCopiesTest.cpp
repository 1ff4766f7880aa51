// A voice's fresh copies of its group's objects take no settings over from
// them when the voice starts: a clone holds them already. That is only right
// while starting a copy leaves every field the settings write as the clone
// had it, so for every class a group builds, the bytes of a just-started
// voice's copies are compared with what taking the settings over once more
// makes of them; and a rendered note is compared with one whose copies did
// take them over.
#include "effects/base/DspModule.h"
#include "effects/base/ModuleClassId.h"
#include "engine/modules/EffectSlot.h"
#include "engine/model/GroupSubRecords.h"
#include "engine/modules/ModulatorRecords.h"
#include "modulation/Modulator.h"
#include "tests/engine/SoundingEngine.h"
#include "voice/RenderVoice.h"
#include "voice/SourceCursor.h"

#include <cmath>
#include <cstring>
#include <vector>

namespace {

struct FreshCopiesModulator {
    int32_t kind, subtype;
};

struct FreshCopiesCase {
    const char* name;
    int32_t playback;
    int32_t inserts[Group::InsertSlotCount][2]; // effect type, filter subtype
};

// Every modulator kind and subtype the group builds objects for, with a
// target apiece, and controller sources that run as objects.
constexpr FreshCopiesModulator FreshCopiesModulators[Group::IntModCount] = {
    {IntModLfo, 0},      {IntModLfo, 1},      {IntModLfo, 2},          {IntModLfo, 3},
    {IntModLfo, 4},      {IntModLfo, 5},      {IntModEnvelope, 0},     {IntModEnvelope, 1},
    {IntModEnvelope, 2}, {IntModStepModulator, 0}, {IntModEnvelopeFollower, 0}, {IntModGlide, 0},
    {IntModLfo, 0},      {IntModLfo, 5},      {IntModEnvelope, 1},     {IntModStepModulator, 0},
};

// Every module class a group runs as an insert and every filter class, eight
// a group, over the playback modes (the sampler builds no source object).
const FreshCopiesCase FreshCopiesCases[] = {
    {"sampler, dynamics and colour",
     PlaybackSampler,
     {{EffectCompressor, 0},
      {EffectLimiter, 0},
      {EffectInverter, 0},
      {EffectSaturation, 0},
      {EffectLoFi, 0},
      {EffectStereoModeller, 0},
      {EffectDistortion, 0},
      {EffectSendLevels, 0}}},
    {"tone machine, panner and pole filters",
     PlaybackToneMachine,
     {{EffectSurroundPanner, 0},
      {EffectFilter, 2},
      {EffectFilter, 3},
      {EffectFilter, 4},
      {EffectFilter, 6},
      {EffectFilter, 7},
      {EffectFilter, 8},
      {EffectFilter, 9}}},
    {"time machine, shaped filters",
     PlaybackTimeMachine,
     {{EffectFilter, 10},
      {EffectFilter, 11},
      {EffectFilter, 12},
      {EffectFilter, 13},
      {EffectFilter, 14},
      {EffectFilter, 15},
      {EffectFilter, 16},
      {EffectFilter, 17}}},
    {"slice machine, equalisers",
     PlaybackSliceMachine,
     {{EffectFilter, 19},
      {EffectFilter, 22},
      {EffectFilter, 23},
      {EffectFilter, 24},
      {EffectCompressor, 0},
      {EffectDistortion, 0},
      {EffectLoFi, 0},
      {EffectLimiter, 0}}},
    {"second time machine, filters in another order",
     PlaybackTimeMachine2,
     {{EffectFilter, 17},
      {EffectFilter, 16},
      {EffectFilter, 19},
      {EffectSaturation, 0},
      {EffectInverter, 0},
      {EffectStereoModeller, 0},
      {EffectFilter, 8},
      {EffectFilter, 13}}},
};

// An engine whose group holds a case's objects. The random LFO seeds
// itself from the clock when a voice starts: two renders meant to be alike
// take a sine in its place (clockSeeded false).
class FreshCopiesRig {
public:
    FreshCopiesRig(const FreshCopiesCase& c, bool clockSeeded)
    {
        s.AddZone(s.LoadSample(1, 44100, [](int32_t f, int32_t) { return float(std::sin(0.0627 * f)) * 0.5f; }), 0,
                  127, 60);
        for (int32_t i = 0; i < Group::IntModCount; ++i) {
            IntMod& record = *ProvideIntMod(s.group->intMods[i]);
            record.kind = FreshCopiesModulators[i].kind;
            const bool random = record.kind == IntModLfo && FreshCopiesModulators[i].subtype == 4;
            record.lfo.type = record.envelope.type = random && !clockSeeded ? 0 : FreshCopiesModulators[i].subtype;
            record.frequency = 2.0f + float(i);
            record.glide.coef = 40.0f;
            // Pitch for the first ones, then the volume and the modules.
            record.targets[0] = i < 4 ? ModTarget{6, -1, 0.02f} : ModTarget{int16_t(i < 8 ? 2 : 3), -1, 0.3f};
            record.targetCount = 1;
        }
        for (int32_t i = 0; i < Group::InsertSlotCount; ++i) {
            EffectSlot& record = *ProvideEffectSlot(s.group->insertFx[i]);
            record.SetDefaults();
            record.effectType = c.inserts[i][0];
            record.filter.type = c.inserts[i][1];
            record.surroundPanner.numSrc = 1;
        }
        for (int32_t i = 0; i < 2; ++i) {
            ExtMod& source = *ProvideExtMod(s.group->extMods[i]);
            source.active = 1;
            source.source = i == 0 ? ExtModSourceMidiCC : ExtModSourcePitchBend;
            source.targets[0] = {3, -1, 0.2f};
            source.targetCount = 1;
        }
        s.group->playbackMode.type = c.playback;
        s.group->RebuildDspObjects(true);
        s.engine->ResizeVoiceModuleHeap();
    }
    Voice& Start(int32_t key)
    {
        Voice& voice = s.StartVoiceOf(s.NewNote(key, 90));
        voice.channelCount = 2;
        return voice;
    }
    // Every copy of the voice with the group object it was copied from.
    std::vector<std::pair<DspObject*, const DspObject*>> CopiesOf(Voice& voice) const
    {
        std::vector<std::pair<DspObject*, const DspObject*>> copies;
        for (int32_t j = 0; j < voice.modulatorCount; ++j)
            copies.emplace_back(voice.modulators[j], &voice.modulators[j]->GetGroupObject());
        if (voice.playCursor != nullptr)
            copies.emplace_back(voice.playCursor, s.group->sourceObject.object);
        for (int32_t i = 0; i < Group::InsertSlotCount; ++i)
            if (voice.insertModules[i] != nullptr)
                copies.emplace_back(voice.insertModules[i], s.group->insertObjects[i].object);
        return copies;
    }
    // Both channels of frames frames, one after the other.
    std::vector<float> Render(Voice& voice, int32_t frames)
    {
        std::vector<float> left(size_t(frames), 0.0f), right(size_t(frames), 0.0f);
        for (int32_t done = 0, clock = 1; done < frames; done += 256, ++clock) {
            float* out[2] = {left.data() + done, right.data() + done};
            RenderVoice(*s.engine, 0, clock, out, voice, 256, true, false);
        }
        left.insert(left.end(), right.begin(), right.end());
        return left;
    }

    SoundingEngine s;
};

TEST(GroupFreshCopies, TakingTheSettingsOverAgainChangesNoByteOfAJustStartedVoicesCopies)
{
    for (const FreshCopiesCase& c : FreshCopiesCases) {
        SCOPED_TRACE(c.name);
        FreshCopiesRig rig(c, true);
        Voice& voice = rig.Start(64);
        ASSERT_EQ(Group::IntModCount + 2, voice.modulatorCount);
        ASSERT_EQ(c.playback != PlaybackSampler, voice.playCursor != nullptr);
        for (int32_t i = 0; i < Group::InsertSlotCount; ++i)
            ASSERT_NE(nullptr, voice.insertModules[i]) << "insert " << i;
        for (auto [copy, group] : rig.CopiesOf(voice)) {
            ASSERT_NE(nullptr, group);
            // A panner's copy takes its settings at the start all the same.
            if (IsSurroundPannerClass(copy->classId))
                continue;
            // The settings a copy takes depend on its changed flag: unset,
            // it takes the most.
            copy->changed = false;
            const auto* bytes = reinterpret_cast<const unsigned char*>(copy);
            const std::vector<unsigned char> before(bytes, bytes + copy->GetObjectSize());
            copy->CopySettings(*group);
            int32_t b = 0;
            while (b < copy->GetObjectSize() && before[size_t(b)] == bytes[b])
                ++b;
            EXPECT_EQ(copy->GetObjectSize(), b)
                << "class " << std::hex << copy->classId << std::dec << " changed at byte " << b;
            copy->changed = true;
        }
    }
}

// The same note in two like engines, the copies of the second taking the
// settings over as every voice's did before: the two sound bit for bit alike.
TEST(GroupFreshCopies, ANoteSoundsTheSameWhetherItsCopiesTookTheSettingsOverOrNot)
{
    for (const FreshCopiesCase& c : FreshCopiesCases) {
        SCOPED_TRACE(c.name);
        FreshCopiesRig plain(c, false), taken(c, false);
        Voice& plainVoice = plain.Start(67);
        Voice& takenVoice = taken.Start(67);
        for (auto [copy, group] : taken.CopiesOf(takenVoice))
            copy->CopySettings(*group);
        const std::vector<float> expected = plain.Render(plainVoice, 4096);
        const std::vector<float> rendered = taken.Render(takenVoice, 4096);
        ASSERT_EQ(0, std::memcmp(expected.data(), rendered.data(), expected.size() * sizeof(float)));
        float peak = 0.0f;
        for (float v : expected)
            peak = std::max(peak, std::fabs(v));
        // Eight filters in a row leave some rows quiet, never silent.
        EXPECT_GT(peak, 1e-4f) << "the note sounds";
    }
}

} // namespace
