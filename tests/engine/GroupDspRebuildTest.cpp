#include "effects/filters/FourPoleFilters.h"
#include "engine/modules/EffectSlot.h"
#include "engine/model/GroupSubRecords.h"
#include "modulation/ExternalModulator.h"
#include "modulation/FlexEnvelope.h"
#include "modulation/LfoModulator.h"
#include "modulation/StepModulator.h"
#include "tests/engine/SoundingEngine.h"
#include "voice/SliceCursor.h"
#include "voice/TimeMachine2Cursor.h"
#include "voice/TimeMachineSource.h"
#include "voice/ToneMachineCursor.h"
#include "voice/Voice.h"

#include <cmath>

namespace {

class GroupDspRebuild : public ::testing::Test {
protected:
    // An internal modulator record of kind and subtype in slot i with the
    // targets given as (tag, object index).
    IntMod& AddIntMod(int32_t i, int32_t kind, int32_t subtype, std::initializer_list<std::pair<int, int>> targets)
    {
        IntMod& record = *ProvideIntMod(s.group->intMods[i]);
        record.kind = kind;
        record.lfo.type = record.envelope.type = record.arpegg.type = record.envFollow.type = record.glide.type =
            subtype;
        SetTargets(record.targets, record.targetCount, targets);
        return record;
    }
    ExtMod& AddExtMod(int32_t i, uint8_t source, std::initializer_list<std::pair<int, int>> targets)
    {
        ExtMod& record = *ProvideExtMod(s.group->extMods[i]);
        record.active = 1;
        record.source = source;
        SetTargets(record.targets, record.targetCount, targets);
        return record;
    }
    EffectSlot& AddInsert(int32_t i, int32_t type, int32_t filter = 0)
    {
        EffectSlot& slot = *ProvideEffectSlot(s.group->insertFx[i]);
        slot.effectType = type;
        slot.filter.type = filter;
        return slot;
    }
    static void SetTargets(ModTarget* list, int32_t& count, std::initializer_list<std::pair<int, int>> targets)
    {
        count = 0;
        for (auto [tag, index] : targets)
            list[count++] = {int16_t(tag), int16_t(index), 1.0f};
    }
    Modulator* ObjectAt(int32_t slot) { return static_cast<Modulator*>(s.group->modulatorObjects[slot].object); }
    std::vector<int> TagsOf(const IntMod* record)
    {
        std::vector<int> tags;
        for (int32_t t = 0; record != nullptr && t < record->targetCount; ++t)
            tags.push_back(record->targets[t].target);
        return tags;
    }

    SoundingEngine s;
};

TEST_F(GroupDspRebuild, ClassChangesPruneTheTargetsThatLoseTheirParameter)
{
    struct Case {
        const char* what;
        int32_t kind, subtype;
        std::vector<int> kept;
    };
    // Slot 1 starts as a rectangle LFO; slot 0's record points at all of
    // its parameters (and keeps a volume target so it survives).
    const Case cases[] = {
        {"rectangle to sine", IntModLfo, 0, {2, 16, 17, 18}},
        {"rectangle to multi", IntModLfo, 5, {2, 16, 17, 18, 19}},
        {"LFO to envelope", IntModEnvelope, 0, {2, 16, 17}},
        {"LFO to step modulator", IntModStepModulator, 0, {2, 16, 17, 18}},
        {"LFO to glide", IntModGlide, 0, {2}},
    };
    for (const Case& c : cases) {
        // Slot 1 starts empty, so that only the change below prunes.
        AddIntMod(1, IntModLfo, 1, {});
        s.group->RebuildDspObjects(true);
        AddIntMod(1, IntModLfo, 1, {{2, -1}});
        AddIntMod(0, IntModLfo, 0, {{2, -1}, {16, 1}, {17, 1}, {18, 1}, {19, 1}, {73, 1}, {16, 2}});
        s.group->RebuildDspObjects(true);
        ASSERT_EQ(7u, TagsOf(s.group->intMods[0]).size()) << c.what;
        AddIntMod(1, c.kind, c.subtype, {{2, -1}});
        s.group->RebuildDspObjects(true);
        std::vector<int> expected = c.kept;
        expected.push_back(16); // the target on slot 2 is untouched
        EXPECT_EQ(expected, TagsOf(s.group->intMods[0])) << c.what;
        EXPECT_EQ(c.kind, ModuleKindOf(ObjectAt(1)->classId)) << c.what;
    }
}

TEST_F(GroupDspRebuild, AModulatorWhoseLastTargetIsPrunedGoesWithItsObject)
{
    AddIntMod(3, IntModEnvelope, EnvelopeAhdsr, {{2, -1}});
    AddIntMod(4, IntModLfo, 0, {{73, 3}});
    s.group->RebuildDspObjects(true);
    ASSERT_NE(nullptr, ObjectAt(4));
    s.group->intMods[3]->envelope.type = EnvelopeDbd;
    s.group->RebuildDspObjects(true);
    EXPECT_EQ(nullptr, s.group->intMods[4]);
    EXPECT_EQ(nullptr, ObjectAt(4));
    EXPECT_EQ(0x10202, ObjectAt(3)->classId);

    // A record whose user removed its last target keeps its record but loses
    // its object.
    s.group->intMods[3]->targetCount = 0;
    s.group->RebuildDspObjects(true);
    EXPECT_NE(nullptr, s.group->intMods[3]);
    EXPECT_EQ(nullptr, ObjectAt(3));
}

// The creation operations leave an object's class id at −1: the rebuild
// gives every modulator it creates the id its record wants, and kernel D
// picks the DBD envelope's three octaves per unit by that id.
TEST_F(GroupDspRebuild, CreatedModulatorsCarryTheirRecordsClassAndDbdPitchTakesThreeOctaves)
{
    const std::pair<int32_t, int32_t> classes[] = {
        {IntModLfo, 0},      {IntModLfo, 1},      {IntModLfo, 2},           {IntModLfo, 3},
        {IntModLfo, 4},      {IntModLfo, 5},      {IntModEnvelope, 0},      {IntModEnvelope, 1},
        {IntModEnvelope, 2}, {IntModGlide, 0},    {IntModStepModulator, 0}, {IntModEnvelopeFollower, 0},
    };
    for (auto [kind, subtype] : classes) {
        AddIntMod(0, kind, subtype, {{2, -1}});
        s.group->RebuildDspObjects(true);
        ASSERT_NE(nullptr, ObjectAt(0)) << kind << "/" << subtype;
        EXPECT_EQ(0x10000 | kind << 8 | subtype, ObjectAt(0)->classId) << kind << "/" << subtype;
        EXPECT_EQ(s.group->intMods[0]->GetModuleClassId(), ObjectAt(0)->classId);
    }
    AddExtMod(0, ExtModSourceMidiCC, {{6, -1}});
    s.group->RebuildDspObjects(true);
    ASSERT_NE(nullptr, ObjectAt(16));
    EXPECT_EQ(0x20100 | ExtModSourceMidiCC, ObjectAt(16)->classId);

    // The DBD envelope starts at 1.0: at amount 1/3 that is one octave up,
    // where the plain series would give a third of one.
    AddIntMod(1, IntModEnvelope, EnvelopeDbd, {{6, -1}});
    s.group->RebuildDspObjects(true);
    Modulator* dbd = ObjectAt(1);
    ASSERT_NE(nullptr, dbd);
    dbd->StartVoice();
    alignas(16) float factor[4] = {};
    dbd->ApplyPitch(0, 777, 1.0f / 3.0f, factor, 4, true);
    EXPECT_NEAR(2.0f, factor[0], 1e-5f);
}

TEST_F(GroupDspRebuild, InsertAndSourceChangesPruneTheirTargets)
{
    AddIntMod(0, IntModLfo, 0, {{2, -1}, {23, 2}, {24, 2}, {25, 2}, {28, 2}, {23, 3}, {10, -1}, {11, -1}, {12, -1}});
    AddInsert(2, EffectFilter, 8);
    s.group->playbackMode.type = PlaybackTimeMachine;
    s.group->RebuildDspObjects(true);
    EXPECT_EQ(9u, TagsOf(s.group->intMods[0]).size());

    // The running four-pole filter gives way to a three-band equaliser,
    // which has no cutoff and no resonance.
    ASSERT_NE(nullptr, s.group->insertObjects[2].object);
    EXPECT_EQ(0x40708, s.group->insertObjects[2].object->classId);
    AddInsert(2, EffectFilter, 24);
    s.group->RebuildDspObjects(true);
    ASSERT_NE(nullptr, s.group->insertObjects[2].object);
    EXPECT_EQ(0x40718, s.group->insertObjects[2].object->classId);
    EXPECT_EQ((std::vector<int>{2, 25, 28, 23, 10, 11, 12}), TagsOf(s.group->intMods[0]));
    EXPECT_FALSE(s.group->PruneInsertTargets(2, 0x40718));

    s.group->playbackMode.type = PlaybackStreaming;
    s.group->RebuildDspObjects(true);
    EXPECT_EQ(nullptr, s.group->sourceObject.object);
    EXPECT_EQ((std::vector<int>{2, 25, 28, 23}), TagsOf(s.group->intMods[0]));
}

TEST_F(GroupDspRebuild, ParameterChangesKeepObjectsAndClassChangesReplaceThem)
{
    IntMod& lfo = AddIntMod(0, IntModLfo, 0, {{6, -1}});
    s.group->playbackMode.type = PlaybackTimeMachine;
    s.group->RebuildDspObjects(true);
    const int32_t serial = ObjectAt(0)->index;
    const int32_t sourceSerial = s.group->sourceObject.object->index;
    lfo.frequency = 3.0f;
    s.group->RebuildDspObjects(true);
    EXPECT_EQ(serial, ObjectAt(0)->index);
    EXPECT_NEAR(3.0f, static_cast<LfoModulator*>(ObjectAt(0))->frequency, 0.01f);

    // The DC filter is part of the source's class: toggling it replaces the
    // object, also with the same class.
    s.group->playbackMode.dcFilter = 1;
    s.group->RebuildDspObjects(true);
    EXPECT_NE(sourceSerial, s.group->sourceObject.object->index);
    EXPECT_EQ(0x30201, s.group->sourceObject.object->classId);

    lfo.lfo.type = 2;
    s.group->RebuildDspObjects(true);
    EXPECT_GT(ObjectAt(0)->index, serial);
    EXPECT_EQ(0x10102, ObjectAt(0)->classId);
    EXPECT_EQ(s.group->ComputeDspMemorySize(), s.group->dspMemory);
}

TEST_F(GroupDspRebuild, SpeedsAreNormalisedIntoTheRecords)
{
    IntMod& lfo = AddIntMod(0, IntModLfo, 0, {{6, -1}});
    struct Case {
        float hz, r;
    };
    for (Case c : {Case{1.0f, 0.45063f}, {10.0f, 0.66592f}, {0.02f, 0.08485f}, {210.0f, 0.95059f},
                   {0.001f, 0.08485f}, {1000.0f, 0.95059f}}) {
        lfo.frequency = c.hz;
        s.group->RebuildDspObjects(true);
        EXPECT_NEAR(c.r, lfo.unstoredFactor, 0.000005f) << c.hz;
        EXPECT_EQ(lfo.unstoredFactor, ObjectAt(0)->rate) << c.hz;
    }
}

TEST_F(GroupDspRebuild, FlexiblePointTimesAreLimitedOnlyWhenSynchronised)
{
    IntMod& flex = AddIntMod(0, IntModEnvelope, EnvelopeFlexible, {{2, -1}});
    flex.envelope.releaseEnd = 1;
    flex.envelope.time[0] = 100.0f;
    flex.envelope.time[1] = 60000.0f;
    // 100 beats at 120 beats per minute last 50 s: held to 40 s. Without
    // sync the time is taken as it is.
    struct Case {
        uint8_t sync;
        float seconds0, seconds1;
    };
    for (Case c : {Case{1, 40.0f, 40.0f}, Case{0, 0.1f, 60.0f}}) {
        flex.envelope.notevalue_grid.enabled = c.sync;
        flex.envelope.notevalue_grid.noteValue = 1.0f;
        s.group->RebuildDspObjects(true);
        auto* object = static_cast<FlexEnvelope*>(ObjectAt(0));
        EXPECT_FLOAT_EQ(c.seconds0, object->points[0].time) << int(c.sync);
        EXPECT_FLOAT_EQ(c.seconds1, object->points[1].time) << int(c.sync);
    }
}

TEST_F(GroupDspRebuild, StepsTakeThePowerLawOnlyAsARetriggeredPitchSequence)
{
    IntMod& steps = AddIntMod(0, IntModStepModulator, 0, {{6, -1}});
    steps.arpegg.numSteps = 16;
    steps.arpegg.steps[3] = 0.5f;
    StepModulator reference;
    reference.SetStepValueWithPower(3, 0.5f);
    for (uint8_t retrigger : {0, 1}) {
        steps.retrigger = retrigger;
        s.group->RebuildDspObjects(true);
        auto* object = static_cast<StepModulator*>(ObjectAt(0));
        EXPECT_EQ(retrigger ? reference.values[3] : 0.5f, object->values[3]);
        // The power law's own table holds 2^value only for the pitch sequence.
        if (retrigger)
            EXPECT_EQ(reference.powers[3], object->powers[3]);
        else
            EXPECT_NE(reference.powers[3], object->powers[3]);
    }
}

TEST_F(GroupDspRebuild, SourceSettingsFollowThePlaybackMode)
{
    PlaybackMode& mode = s.group->playbackMode;
    mode.type = PlaybackTimeMachine;
    struct Smooth {
        float smooth, factor;
        bool fadeInSourceFrames;
    };
    for (Smooth c : {Smooth{0.99f, 1.0f, false}, {0.991f, 1.0f, true}, {0.495f, 0.5f, false}, {2.0f, 1.0f, true}}) {
        mode.smooth = c.smooth;
        s.group->RebuildDspObjects(true);
        auto* grains = static_cast<TimeMachineSource*>(s.group->sourceObject.object);
        EXPECT_FLOAT_EQ(c.factor, grains->grainLengthFactor) << c.smooth;
        EXPECT_EQ(c.fadeInSourceFrames, grains->fadeInSourceFrames) << c.smooth;
    }
    mode.type = PlaybackSliceMachine;
    for (auto [ms, frames] : {std::pair{10.0f, 441}, {0.01f, 0}}) {
        mode.sliceAttack = ms;
        mode.sliceRelease = ms;
        s.group->RebuildDspObjects(true);
        auto* slices = static_cast<SliceCursor*>(s.group->sourceObject.object);
        EXPECT_EQ(frames, slices->fadeInLength) << ms;
        EXPECT_EQ(frames, slices->fadeOutLength) << ms;
    }
}

TEST_F(GroupDspRebuild, ExternalSourcesRunStaticOrAsObjects)
{
    AddIntMod(0, IntModLfo, 0, {{6, -1}});
    AddIntMod(1, IntModEnvelope, 0, {{2, -1}});
    struct Case {
        const char* what;
        uint8_t source;
        std::initializer_list<std::pair<int, int>> targets;
        bool isStatic;
    };
    const Case cases[] = {
        {"velocity on volume", ExtModSourceVelocity, {{2, -1}}, true},
        {"controller on pitch", ExtModSourceMidiCC, {{6, -1}}, false},
        {"controller on an envelope time", ExtModSourceMidiCC, {{73, 1}}, true},
        {"controller on an LFO's intensity", ExtModSourceMidiCC, {{16, 0}}, false},
        {"controller on an envelope's intensity", ExtModSourceMidiCC, {{16, 1}}, true},
        {"controller on an empty slot's intensity", ExtModSourceMidiCC, {{17, 5}}, true},
        {"two targets", ExtModSourceMidiCC, {{73, 1}, {6, -1}}, false},
    };
    s.group->RebuildDspObjects(true);
    for (const Case& c : cases) {
        AddExtMod(0, c.source, c.targets);
        s.group->RebuildDspObjects(true);
        EXPECT_EQ(c.isStatic, s.group->IsStaticExternalModulation(0)) << c.what;
        EXPECT_EQ(!c.isStatic, s.group->modulatorObjects[16].HoldsObject()) << c.what;
        EXPECT_EQ(c.isStatic ? c.source : 0, s.group->modulationState[0].source) << c.what;
    }
}

TEST_F(GroupDspRebuild, InitialValuesOfControllersReadTheirTable)
{
    ExtMod& cc = AddExtMod(0, ExtModSourceMidiCC, {{73, 1}});
    AddIntMod(1, IntModEnvelope, 0, {{2, -1}});
    cc.useModTable = 1;
    cc.modTableValid = 0;
    cc.initialValue = 100;
    s.group->RebuildDspObjects(true);
    // A fresh table is drawn as a unipolar line: point i = i / 128.
    EXPECT_EQ(126.0f / 128.0f, s.group->modulationState[0].value);
    cc.useModTable = 0;
    cc.initialValue = 37;
    s.group->RebuildDspObjects(true);
    EXPECT_EQ(37.0f * 0.01f, s.group->modulationState[0].value);
    EXPECT_EQ(nullptr, s.group->modulationState[0].table);

    // A controller on the pitch runs an object with the table as it was; a
    // change to pitch bend replaces it and draws the table again as a
    // bipolar line.
    cc.useModTable = 1;
    SetTargets(cc.targets, cc.targetCount, {{6, -1}});
    s.group->RebuildDspObjects(true);
    ASSERT_NE(nullptr, ObjectAt(16));
    EXPECT_EQ(0.0f, static_cast<ExternalModulator*>(ObjectAt(16))->GetTable()[0]);
    cc.source = ExtModSourcePitchBend;
    s.group->RebuildDspObjects(true);
    auto* object = static_cast<ExternalModulator*>(ObjectAt(16));
    ASSERT_NE(nullptr, object);
    ASSERT_NE(nullptr, object->GetTable());
    EXPECT_EQ(-1.0f, object->GetTable()[0]);
    EXPECT_EQ(1, object->bipolar);

    // The running object switches its table off and on again in place: its
    // memory is taken before the lock, the points follow.
    const int32_t serial = object->index;
    cc.useModTable = 0;
    s.group->RebuildDspObjects(true);
    ASSERT_EQ(object, ObjectAt(16));
    EXPECT_EQ(nullptr, object->GetTable());
    cc.useModTable = 1;
    cc.modTable[0] = -0.5f;
    s.group->RebuildDspObjects(true);
    ASSERT_EQ(object, ObjectAt(16));
    EXPECT_EQ(serial, object->index);
    ASSERT_NE(nullptr, object->GetTable());
    EXPECT_EQ(-0.5f, object->GetTable()[0]);
}

// Each source mode has its own class, and the DC filter's switch is part of
// it; the modes without a source lose the object and every target on its
// formant, grain size and grain speed.
TEST_F(GroupDspRebuild, SourceClassesFollowTheModeAndTheDcFilter)
{
    PlaybackMode& mode = s.group->playbackMode;
    const auto holds = [&](int32_t type) {
        const DspObject* o = s.group->sourceObject.object;
        switch (type) {
        case PlaybackToneMachine: return dynamic_cast<const ToneMachineSource*>(o) != nullptr;
        case PlaybackTimeMachine: return dynamic_cast<const TimeMachineSource*>(o) != nullptr;
        case PlaybackSliceMachine: return dynamic_cast<const SliceCursor*>(o) != nullptr;
        default: return dynamic_cast<const TimeMachine2Cursor*>(o) != nullptr;
        }
    };
    for (int32_t type : {PlaybackToneMachine, PlaybackTimeMachine, PlaybackSliceMachine, PlaybackTimeMachine2}) {
        mode.type = type;
        mode.dcFilter = 0;
        s.group->RebuildDspObjects(true);
        ASSERT_TRUE(s.group->sourceObject.IsActive()) << type;
        EXPECT_TRUE(holds(type)) << type;
        EXPECT_EQ(0x30000 | type << 8, s.group->sourceObject.object->classId) << type;
        const int32_t serial = s.group->sourceObject.object->index;
        mode.dcFilter = 1;
        s.group->RebuildDspObjects(true);
        ASSERT_TRUE(s.group->sourceObject.IsActive()) << type;
        EXPECT_TRUE(holds(type)) << type;
        EXPECT_EQ(0x30000 | type << 8 | 1, s.group->sourceObject.object->classId) << type;
        EXPECT_GT(s.group->sourceObject.object->index, serial) << type;
    }
    for (int32_t plain : {PlaybackSampler, PlaybackStreaming}) {
        mode.type = PlaybackToneMachine;
        s.group->RebuildDspObjects(true);
        AddIntMod(0, IntModLfo, 0, {{10, -1}, {2, -1}, {11, -1}, {12, -1}});
        s.group->RebuildDspObjects(true);
        ASSERT_EQ(4u, TagsOf(s.group->intMods[0]).size()) << plain;
        mode.type = plain;
        s.group->RebuildDspObjects(true);
        EXPECT_FALSE(s.group->sourceObject.HoldsObject()) << plain;
        EXPECT_EQ(std::vector<int>{2}, TagsOf(s.group->intMods[0])) << plain;
    }
}

// A synchronised speed makes the zone's sample last the note value: a
// sample of one second (less the zone's start) over one beat at 120 BPM.
// The zone is found at the group's index in its instrument.
TEST_F(GroupDspRebuild, SyncedSourceSpeedsStretchTheZonesSampleOverTheNoteValue)
{
    PlaybackMode& mode = s.group->playbackMode;
    mode.type = PlaybackTimeMachine;
    mode.speed = 1.0f;
    mode.noteValue_speed.enabled = 1;
    mode.noteValue_speed.noteValue = 1.0f;
    s.group->RebuildDspObjects(true);
    auto rate = [&] { return static_cast<TimeMachineSource*>(s.group->sourceObject.object)->rateBase; };
    EXPECT_FLOAT_EQ(1.0f / 500.0f, rate()) << "without a zone the sample counts as 1 ms";
    Zone* zone = s.AddZone(s.LoadSample(1, 44100, [](int32_t, int32_t) { return 0.0f; }), 0, 127, 60);
    s.group->RebuildDspObjects(true);
    EXPECT_FLOAT_EQ(2.0f, rate());
    zone->sampleStart = 4410;
    s.group->RebuildDspObjects(true);
    EXPECT_FLOAT_EQ(1.8f, rate());
    mode.noteValue_speed.noteValue = 0.125f;
    s.group->RebuildDspObjects(true);
    EXPECT_EQ(8.0f, rate()) << "at most 8";

    // The second time machine takes its transient settings.
    mode.type = PlaybackTimeMachine2;
    mode.transientSize = 333;
    mode.transientCopy = 0;
    s.group->RebuildDspObjects(true);
    auto* grains = static_cast<TimeMachine2Cursor*>(s.group->sourceObject.object);
    EXPECT_EQ(333, grains->transientSize);
    EXPECT_FALSE(grains->transientCopy);
}

// A static source keeps its table when it comes to run an object: only a
// running object of another source has its table drawn again.
TEST_F(GroupDspRebuild, AStaticSourceThatStartsToRunKeepsItsTable)
{
    ExtMod& source = AddExtMod(0, ExtModSourceKeyPos, {{6, -1}});
    source.useModTable = 1;
    source.modTableValid = 0;
    s.group->RebuildDspObjects(true);
    EXPECT_TRUE(s.group->IsStaticExternalModulation(0));
    EXPECT_EQ(-1.0f, source.modTable[0]) << "the key position draws a bipolar line";
    source.modTable[5] = 0.75f;
    source.source = ExtModSourceMidiCC;
    s.group->RebuildDspObjects(true);
    auto* object = static_cast<ExternalModulator*>(ObjectAt(16));
    ASSERT_NE(nullptr, object);
    ASSERT_NE(nullptr, object->GetTable());
    EXPECT_EQ(-1.0f, source.modTable[0]);
    EXPECT_EQ(0.75f, source.modTable[5]);
    EXPECT_EQ(-1.0f, object->GetTable()[0]);
    EXPECT_EQ(0.75f, object->GetTable()[5]);
}

// A move of the inserts (the records already moved, the insert order telling
// where each running object goes) moves the group's objects and the
// sounding voices' copies with their state, and refreshes the modulators'
// targets, which the move pointed at the new slots.
TEST_F(GroupDspRebuild, AReorderMovesObjectsAndVoiceCopiesAndRefreshesTargets)
{
    s.AddZone(s.LoadSample(1, 44100, [](int32_t f, int32_t) { return float(f % 100) / 100.0f; }), 0, 127, 60);
    AddInsert(0, EffectInverter);
    AddInsert(1, EffectSaturation);
    AddInsert(2, EffectLoFi);
    AddIntMod(0, IntModLfo, 0, {{45, 1}});
    s.group->RebuildDspObjects(true);
    s.Play({NoteOn(0, 60)}, 512);
    Voice* voice = s.engine->voicePool.GetHead();
    ASSERT_NE(nullptr, voice);
    DspObject* objects[3];
    DspModule* copies[3];
    for (int32_t i = 0; i < 3; ++i) {
        objects[i] = s.group->insertObjects[i].object;
        copies[i] = voice->insertModules[i];
        ASSERT_NE(nullptr, objects[i]);
        ASSERT_NE(nullptr, copies[i]);
    }
    // Slot 0 moved behind slot 2: slot i now holds what slot order[i] held.
    const int16_t order[8] = {1, 2, 0, 3, 4, 5, 6, 7};
    EffectSlot* records[3] = {s.group->insertFx[0], s.group->insertFx[1], s.group->insertFx[2]};
    for (int32_t i = 0; i < 3; ++i)
        s.group->insertFx[i] = records[order[i]];
    std::copy(std::begin(order), std::end(order), s.group->insertOrder);
    s.group->intMods[0]->targets[0].targetObjIdx = 0;
    s.group->reorderRequest = 1;
    s.group->RebuildDspObjects(true);
    EXPECT_EQ(0, s.group->reorderRequest);
    for (int32_t i = 0; i < 3; ++i) {
        EXPECT_EQ(objects[order[i]], s.group->insertObjects[i].object) << i;
        EXPECT_TRUE(s.group->insertObjects[i].inUse) << i;
        EXPECT_EQ(copies[order[i]], voice->insertModules[i]) << i;
    }
    EXPECT_EQ(0, ObjectAt(0)->targets.entries[0].targetObjIdx);
    // The records and objects agree again: a later rebuild keeps them all.
    s.group->RebuildDspObjects(true);
    for (int32_t i = 0; i < 3; ++i) {
        EXPECT_EQ(objects[order[i]], s.group->insertObjects[i].object) << i;
        EXPECT_EQ(copies[order[i]], voice->insertModules[i]) << i;
    }
}

// A new controller object starts where its table puts the initial value,
// as every later controller value arrives through the table.
TEST_F(GroupDspRebuild, ANewControllerObjectStartsAtItsTablesInitialValue)
{
    ExtMod& cc = AddExtMod(0, ExtModSourceMidiCC, {{6, -1}});
    cc.useModTable = 1;
    cc.modTableValid = 1;
    for (int32_t k = 0; k < ExtMod::TablePointCount; ++k)
        cc.modTable[k] = 1.0f - float(k) / 127.0f;
    cc.initialValue = 50;
    s.group->RebuildDspObjects(true);
    auto* object = static_cast<ExternalModulator*>(ObjectAt(16));
    ASSERT_NE(nullptr, object);
    EXPECT_EQ(cc.modTable[63], object->target) << "point 63 of 0.5 · 127";
    EXPECT_EQ(1, object->targetWritten);
    // A running object keeps what the controller wrote since.
    object->target = 0.25f;
    cc.initialValue = 10;
    s.group->RebuildDspObjects(true);
    EXPECT_EQ(object, ObjectAt(16));
    EXPECT_EQ(0.25f, object->target);
}

TEST_F(GroupDspRebuild, AnInsertOrderThatIsNoPermutationIsIgnored)
{
    s.group->reorderRequest = 1;
    const int16_t twice[] = {0, 0, 2, 3, 4, 5, 6, 7};
    std::copy(std::begin(twice), std::end(twice), s.group->insertOrder);
    auto* a = NewModelObject<Lp4Filter>();
    s.group->insertObjects[1].object = a;
    s.group->RebuildDspObjects(true);
    EXPECT_EQ(0, s.group->reorderRequest);
    EXPECT_EQ(a, s.group->insertObjects[1].object);
    EXPECT_EQ(nullptr, s.group->insertObjects[0].object);

    const int16_t swap[] = {1, 0, 2, 3, 4, 5, 6, 7};
    std::copy(std::begin(swap), std::end(swap), s.group->insertOrder);
    s.group->reorderRequest = 1;
    s.group->RebuildDspObjects(true);
    EXPECT_EQ(a, s.group->insertObjects[0].object);
    EXPECT_EQ(nullptr, s.group->insertObjects[1].object);
}

} // namespace
