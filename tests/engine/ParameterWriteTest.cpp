// The write of an engine parameter by id: the context a write takes, the
// field each source, amplifier and mix id stores and reads back, the groups
// a group-context write reaches, the chains and outputs rebuilt after it,
// and the addresses, sub-indexes and ids that must store nothing.
#include "effects/base/ModuleClassId.h"
#include "engine/modules/EffectSlot.h"
#include "engine/core/Engine.h"
#include "engine/model/EngineOutputChannel.h"
#include "engine/model/Group.h"
#include "engine/model/GroupSubRecords.h"
#include "engine/model/Instrument.h"
#include "engine/model/InstrumentSlot.h"
#include "tests/engine/EngineFixture.h"
#include "tests/engine/ModulatorRecordBuilders.h"
#include "tests/engine/SoundingEngine.h"

#include <climits>
#include <cstring>
#include <string>
#include <vector>

#include <gtest/gtest.h>

namespace {

using ModulatorRecordBuilders::AddIntMod;

constexpr int32_t WriteAddress = 3 * 128 + 7;
constexpr int32_t OutputBase = 8192;

float Native(int32_t id, float normalized)
{
    return float(ConvertParameterValue(id, ValueForm::Normalized, ValueForm::Native, normalized, nullptr));
}

// An instrument at WriteAddress whose insert and send slot 2 hold a reverb
// and insert slot 1 a gainer, with no running objects yet; four groups, of
// which group 2 is not selected for editing.
struct WriteRig {
    WriteRig() : engine(MakeEngine())
    {
        engine->rack.SetDefaultOutputs();
        instrument = AddInstrument(*engine, WriteAddress);
        for (int32_t g = 0; g < 4; ++g)
            instrument->AddGroup(-1);
        instrument->GetGroup(2)->selectedForEdit = 0;
        ProvideEffectSlot(instrument->insertEffects[1])->effectType = EffectGainer;
        ProvideEffectSlot(instrument->insertEffects[2])->effectType = EffectReverb;
        ProvideEffectSlot(instrument->sendEffects[2])->effectType = EffectReverb;
    }

    int32_t Write(int32_t address, int32_t id, float value, int32_t subIndex, int32_t group, int32_t element = 0,
                  bool singleGroup = false, ValueForm form = ValueForm::Normalized)
    {
        return engine->SetParameter(address, id, form, value, subIndex, group, element, singleGroup, false);
    }
    ParameterValue Read(int32_t address, int32_t id, ValueForm form, int32_t subIndex, int32_t group)
    {
        return engine->GetParameter(address, id, form, subIndex, group, 0);
    }
    bool InsertRunning(int32_t i) const { return instrument->insertModules[i].HoldsObject(); }
    bool SendRunning(int32_t i) const { return instrument->sendModules[i].HoldsObject(); }

    // Every field the ids of this file can reach, in one list.
    std::vector<float> Fields() const
    {
        std::vector<float> fields = {instrument->volume, instrument->pan, instrument->tune};
        InstrumentRack& rack = engine->rack;
        for (int32_t s = 0; s < InstrumentRack::SlotCount; ++s) {
            fields.push_back(rack.GetSlot(s)->volume);
            fields.push_back(rack.GetSlot(s)->pan);
            for (float level : rack.auxSendLevel[s])
                fields.push_back(level);
        }
        for (int32_t k = 0; k < InstrumentRack::OutputCount; ++k)
            for (const EffectSlot& slot : rack.GetOutput(k)->effects)
                fields.push_back(slot.outLevel);
        for (int32_t i = 0; i < Instrument::EffectSlotCount; ++i)
            for (EffectSlot* slot : {instrument->insertEffects[i], instrument->sendEffects[i]})
                fields.push_back(slot != nullptr ? slot->outLevel : -1.0f);
        for (Group* group : instrument->groups)
            fields.insert(fields.end(), {group->volume, group->pan, group->tune});
        return fields;
    }

    std::unique_ptr<Engine> engine;
    Instrument* instrument;
};

// The completion rebuilds the chain the id belongs to, and nothing for a
// write that found no target.
TEST(ParameterWrite, TheChainOfTheIdIsRebuilt)
{
    struct Case {
        const char* what;
        int32_t id, subIndex, element;
        bool insert, send;
    };
    const Case cases[] = {
        {"a send-effect id with element 1 goes to the insert chain", 116, 2, 1, true, false},
        {"with element 0 to the send chain", 116, 2, 0, false, true},
        {"a send-slot property follows the element as well", 276, 2, 1, true, false},
        {"an insert id without a case still rebuilds the inserts", 13, 2, 0, true, false},
        {"the output level of a used insert slot", 12, 2, 0, true, false},
        {"the output level of an empty insert slot rebuilds nothing", 12, 3, 0, false, false},
        {"sub-index 8 finds no slot for the output level", 12, 8, 0, false, false},
        {"the amplifier is in no chain", 138, 2, 0, false, false},
        {"nor is a rack-slot level", 144, 2, 1, false, false},
        {"ids 2..10 rebuild nothing", 2, 2, 0, false, false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        WriteRig rig;
        EXPECT_EQ(rig.Write(WriteAddress, c.id, 0.5f, c.subIndex, -1, c.element), 0);
        EXPECT_EQ(rig.InsertRunning(2), c.insert);
        EXPECT_EQ(rig.SendRunning(2), c.send);
    }
    // An address without an instrument rebuilds nothing and stores nothing.
    WriteRig rig;
    std::vector<float> before = rig.Fields();
    for (int32_t id : {12, 13, 116, 138})
        EXPECT_EQ(rig.Write(WriteAddress + 1, id, 0.5f, 2, -1, 1), 0);
    EXPECT_FALSE(rig.InsertRunning(2));
    EXPECT_EQ(rig.Fields(), before);
}

// A write at an output-section address brings the running insert effects
// of the outputs in line with their slots, whether or not the id has a case
// there and whether or not the sub-index names a slot.
TEST(ParameterWrite, OutputSectionWritesSynchroniseTheOutputs)
{
    struct Case {
        const char* what;
        int32_t id, subIndex, group;
    };
    const Case cases[] = {
        {"the output level of the slot", 12, 3, -1},
        {"an id without a case", 13, 3, -1},
        {"whatever the group says", 12, 3, 2},
        {"a sub-index beyond the four slots", 12, 4, -1},
        {"a rack-slot id", 142, 0, -1},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        WriteRig rig;
        EngineOutputChannel& output = *rig.engine->rack.GetOutput(0);
        output.effects[3].effectType = EffectGainer;
        ASSERT_FALSE(output.modules[3].HoldsObject());
        EXPECT_EQ(rig.Write(OutputBase + 1, c.id, 0.5f, c.subIndex, c.group), 0);
        EXPECT_TRUE(output.modules[3].HoldsObject());
        EXPECT_FALSE(rig.InsertRunning(2)) << "no instrument chain is rebuilt";
    }
}

// Each id stores its field in native form, reads back in every form, and
// leaves every other field as it was.
TEST(ParameterWrite, SourceAmplifierAndMixFieldsStoreAndReadBack)
{
    struct Case {
        const char* what;
        int32_t address, id, subIndex;
        float* (*field)(WriteRig&);
    };
    const Case cases[] = {
        {"insert output gain", WriteAddress, 12, 1, [](WriteRig& r) { return &r.instrument->insertEffects[1]->outLevel; }},
        {"output channel 5 insert gain", OutputBase + 5, 12, 3,
         [](WriteRig& r) { return &r.engine->rack.GetOutput(5)->effects[3].outLevel; }},
        {"instrument volume", WriteAddress, 138, 0, [](WriteRig& r) { return &r.instrument->volume; }},
        {"instrument pan", WriteAddress, 139, 0, [](WriteRig& r) { return &r.instrument->pan; }},
        {"instrument tune", WriteAddress, 140, 0, [](WriteRig& r) { return &r.instrument->tune; }},
        {"rack slot volume", WriteAddress, 142, 0, [](WriteRig& r) { return &r.engine->rack.GetSlot(3)->volume; }},
        {"rack slot pan", WriteAddress, 143, 5, [](WriteRig& r) { return &r.engine->rack.GetSlot(3)->pan; }},
        {"aux send 1", WriteAddress, 144, 0, [](WriteRig& r) { return &r.engine->rack.auxSendLevel[3][0]; }},
        {"aux send 4", WriteAddress, 147, 0, [](WriteRig& r) { return &r.engine->rack.auxSendLevel[3][3]; }},
        {"aux send of an empty program's slot", 5 * 128, 145, 0,
         [](WriteRig& r) { return &r.engine->rack.auxSendLevel[5][1]; }},
    };
    for (const Case& c : cases)
        for (float x : {0.0f, 0.3f, 0.75f, 1.0f}) {
            SCOPED_TRACE(std::string(c.what) + " at " + std::to_string(x));
            WriteRig rig;
            std::vector<float> before = rig.Fields();
            rig.Write(c.address, c.id, x, c.subIndex, -1);
            float* field = c.field(rig);
            EXPECT_FLOAT_EQ(*field, Native(c.id, x));
            std::vector<float> after = rig.Fields();
            size_t differing = 0;
            for (size_t i = 0; i < before.size(); ++i)
                differing += before[i] != after[i];
            EXPECT_LE(differing, 1u) << "one field changes";
            EXPECT_NEAR(rig.Read(c.address, c.id, ValueForm::Normalized, c.subIndex, -1).AsFloat(), x, 1e-5f);
            EXPECT_FLOAT_EQ(rig.Read(c.address, c.id, ValueForm::Native, c.subIndex, -1).AsFloat(), *field);
            char text[ParameterTextCapacity] = {};
            ConvertParameterValue(c.id, ValueForm::Native, ValueForm::Display, *field, text);
            EXPECT_STREQ(rig.Read(c.address, c.id, ValueForm::Display, c.subIndex, -1).AsText(), text);
        }
    // The volume's worked values: the top of the fader is +12 dB, a gain of
    // 4, and half way is an eighth of it.
    WriteRig rig;
    rig.Write(WriteAddress, 138, 1.0f, 0, -1);
    EXPECT_FLOAT_EQ(rig.instrument->volume, 4.0f);
    rig.Write(WriteAddress, 138, 0.5f, 0, -1);
    EXPECT_FLOAT_EQ(rig.instrument->volume, 0.5f);
    rig.Write(WriteAddress, 138, -6.0f, 0, -1, 0, false, ValueForm::Display);
    EXPECT_FLOAT_EQ(rig.instrument->volume, 0.5f);
    EXPECT_STREQ(rig.Read(WriteAddress, 138, ValueForm::Display, 0, -1).AsText(), "-6.0");
}

// Writes whose address, sub-index or id names nothing store nothing.
TEST(ParameterWrite, WritesThatNameNothingStoreNothing)
{
    struct Case {
        const char* what;
        int32_t address, id, subIndex, group;
    };
    const Case cases[] = {
        {"the amplifier has no output-section field", OutputBase + 5, 138, 0, -1},
        {"nor has the rack slot", OutputBase + 5, 142, 0, -1},
        {"nor do the aux sends", OutputBase + 1, 144, 0, -1},
        {"the last aux send of the output section", OutputBase, 147, 0, 0},
        {"an output channel has four insert slots", OutputBase + 5, 12, 4, -1},
        {"nor a negative one", OutputBase + 5, 12, -1, -1},
        {"channel 64 is beyond the outputs", OutputBase + 64, 12, 0, -1},
        {"so is the end of the id space", INT32_MAX, 12, 0, -1},
        {"a negative address is in no rack slot", -1, 144, 0, -1},
        {"nor is the most negative", INT32_MIN, 142, 0, -1},
        {"an empty insert slot", WriteAddress, 12, 3, -1},
        {"a sub-index beyond the inserts", WriteAddress, 12, 8, -1},
        {"the rack-slot ids have no group case", WriteAddress, 144, 0, 1},
        {"a negative id converts nothing", WriteAddress, -5, 0, -1},
        {"nor does id 0", WriteAddress, 0, 0, -1},
        {"ids past the table", WriteAddress, 400, 0, -1},
        {"the source ids have no instrument case", WriteAddress, 2, 0, -1},
        {"nor has id 141", WriteAddress, 141, 0, -1},
        {"a group beyond the instrument's", WriteAddress, 138, 0, 4},
        {"a group of an empty address", WriteAddress + 1, 138, 0, 0},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        WriteRig rig;
        std::vector<float> before = rig.Fields();
        for (float x : {0.0f, 0.6f, 1.0f})
            EXPECT_EQ(rig.Write(c.address, c.id, x, c.subIndex, c.group, 1), 0);
        EXPECT_EQ(rig.Fields(), before);
    }
}

// A group index of 0 or more selects the group context below the output
// section and the output context in it.
TEST(ParameterWrite, TheContextFollowsTheGroupAndTheAddress)
{
    WriteRig rig;
    float volume = rig.instrument->volume;
    rig.Write(WriteAddress, 138, 1.0f, 0, 0, 0, true);
    EXPECT_EQ(rig.instrument->volume, volume) << "a group write leaves the instrument";
    rig.Write(OutputBase + 5, 12, 0.5f, 3, 0);
    EXPECT_FLOAT_EQ(rig.engine->rack.GetOutput(5)->effects[3].outLevel, Native(12, 0.5f))
        << "the output section takes the write whatever the group says";
}

// The group context reads the source module where the playback mode has
// the parameter, and its own amplifier; the rack-slot ids there read 0.
TEST(ParameterWrite, GroupContextReads)
{
    WriteRig rig;
    Group& group = *rig.instrument->GetGroup(1);
    PlaybackMode& mode = group.playbackMode;
    mode.smooth = 0.4f;
    mode.formantShift = Native(3, 0.25f);
    mode.grainLength = 20.0f;
    mode.sliceAttack = 3.0f;
    mode.sliceRelease = 12.5f;
    mode.transientSize = 1500;
    mode.speed = 1.0f;
    mode.noteValue_speed.SetDefaults(true);
    group.volume = 0.25f;
    group.pan = -0.5f;
    group.tune = Native(140, 0.75f);
    auto read = [&](int32_t id, ValueForm form) { return rig.Read(WriteAddress, id, form, 0, 1); };
    auto converted = [](int32_t id, float native) {
        return float(ConvertParameterValue(id, ValueForm::Native, ValueForm::Normalized, native, nullptr));
    };
    constexpr float None = -1000.0f;
    struct Case {
        int32_t id, mode;
        float native;
    };
    // The native value read where the mode has the parameter; None where it
    // reads 0.
    const Case cases[] = {
        {2, PlaybackSliceMachine, None}, {2, PlaybackTimeMachine, 0.4f}, {2, PlaybackToneMachine, 0.4f},
        {2, PlaybackSampler, None},      {3, PlaybackTimeMachine, mode.formantShift},
        {3, PlaybackStreaming, None},    {5, PlaybackToneMachine, 20.0f},     {5, PlaybackTimeMachine2, None},
        {6, PlaybackSliceMachine, 3.0f}, {6, PlaybackTimeMachine, None},     {7, PlaybackSliceMachine, 12.5f},
        {8, PlaybackTimeMachine2, 1500.0f}, {8, PlaybackSliceMachine, None}, {138, PlaybackSampler, 0.25f},
        {139, PlaybackStreaming, -0.5f}, {140, PlaybackSampler, group.tune}, {142, PlaybackSampler, None},
        {147, PlaybackSampler, None},    {9, PlaybackTimeMachine, None},     {141, PlaybackSampler, None},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(std::to_string(c.id) + " in mode " + std::to_string(c.mode));
        mode.type = c.mode;
        if (c.native == None) {
            EXPECT_EQ(read(c.id, ValueForm::Normalized).AsInteger(), 0);
            EXPECT_STREQ(read(c.id, ValueForm::Display).AsText(), "");
            continue;
        }
        EXPECT_FLOAT_EQ(read(c.id, ValueForm::Native).AsFloat(), c.native);
        EXPECT_FLOAT_EQ(read(c.id, ValueForm::Normalized).AsFloat(), converted(c.id, c.native));
    }
    // The insert output gain reads the group's slot, 0 for an empty one.
    ProvideEffectSlot(group.insertFx[4])->effectType = EffectGainer;
    group.insertFx[4]->outLevel = 2.0f;
    ProvideEffectSlot(group.insertFx[5]);
    EXPECT_FLOAT_EQ(rig.Read(WriteAddress, 12, ValueForm::Native, 4, 1).AsFloat(), 2.0f);
    EXPECT_EQ(rig.Read(WriteAddress, 12, ValueForm::Normalized, 5, 1).AsInteger(), 0);
    EXPECT_EQ(rig.Read(WriteAddress, 12, ValueForm::Normalized, 8, 1).AsInteger(), 0);
}

// The speed reads as a percentage with sync off, as a count of notes with
// sync on, and its fader position is that of the ratio a count gives.
TEST(ParameterWrite, TheSpeedReadsInItsOwnForms)
{
    WriteRig rig;
    Group& group = *rig.instrument->GetGroup(0);
    PlaybackMode& mode = group.playbackMode;
    mode.noteValue_speed.SetDefaults(true);
    auto read = [&](ValueForm form) { return rig.Read(WriteAddress, 4, form, 0, 0); };
    struct Case {
        int32_t mode;
        float speed;
        bool sync;
        const char* text;
    };
    const Case cases[] = {
        {PlaybackTimeMachine, 1.0f, false, "100.0"}, {PlaybackToneMachine, 2.0f, true, "  2.0"},
        {PlaybackSliceMachine, 0.5f, false, " 50.0"}, {PlaybackTimeMachine2, 12.0f, false, "  1.2k"},
        {PlaybackTimeMachine, 0.5f, true, " 0.50"},   {PlaybackSampler, 1.0f, false, ""},
        {PlaybackStreaming, 1.0f, true, ""},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.text);
        mode.type = c.mode;
        mode.speed = c.speed;
        mode.noteValue_speed.enabled = c.sync;
        EXPECT_STREQ(read(ValueForm::Display).AsText(), c.text);
        bool has = *c.text != '\0';
        EXPECT_FLOAT_EQ(read(ValueForm::Native).AsFloat(), has ? c.speed : 0.0f);
        EXPECT_EQ(read(ValueForm(0)).AsInteger(), 0);
    }
    // Without a zone the sample lasts 1 ms: two quarter notes at 120 BPM
    // ask for the slowest speed, 0.125; with sync off the ratio itself.
    mode.type = PlaybackTimeMachine;
    mode.speed = 2.0f;
    mode.noteValue_speed.enabled = 1;
    EXPECT_FLOAT_EQ(read(ValueForm::Normalized).AsFloat(),
                    float(ConvertParameterValue(4, ValueForm::Native, ValueForm::Normalized, 0.125f, nullptr)));
    mode.noteValue_speed.enabled = 0;
    EXPECT_FLOAT_EQ(read(ValueForm::Normalized).AsFloat(),
                    float(ConvertParameterValue(4, ValueForm::Native, ValueForm::Normalized, 2.0f, nullptr)));
}

// With sync on, the speed's fader position is that of the ratio at which
// the group's own sample lasts the stored count of notes, wherever the
// group's zones stand in the instrument's zone list.
TEST(ParameterWrite, TheSyncedSpeedPositionUsesTheGroupsOwnSample)
{
    SoundingEngine s(44100);
    s.instrument->AddGroup(-1);
    auto tone = [](int32_t f, int32_t) { return float((f % 100) - 50) / 100.0f; };
    // Group 0 holds zones 0 and 1; group 1 only zone 2, of 500 ms.
    s.AddZone(s.LoadSample(1, 4410, tone), 0, 10, 5);
    s.AddZone(s.LoadSample(1, 4410, tone), 11, 20, 15);
    s.AddZone(s.LoadSample(1, 22050, tone), 21, 30, 25, 1);
    ASSERT_FLOAT_EQ(s.engine->GetZoneSampleLengthMs(0, 1), 500.0f);
    ASSERT_FLOAT_EQ(s.engine->GetTempo(), 120.0f);
    PlaybackMode& mode = s.instrument->GetGroup(1)->playbackMode;
    mode.type = PlaybackTimeMachine;
    mode.noteValue_speed.SetDefaults(true);
    mode.noteValue_speed.enabled = 1;
    // Two quarter notes at 120 BPM last one second: half speed.
    mode.speed = 2.0f;
    EXPECT_FLOAT_EQ(s.engine->GetParameter(0, 4, ValueForm::Normalized, 0, 1, 0).AsFloat(),
                    float(ConvertParameterValue(4, ValueForm::Native, ValueForm::Normalized, 0.5f, nullptr)));
}

// A group write reaches the given group (with singleGroup even when it is
// not selected) or every selected group whose slot holds the given group's
// kind of module, and rebuilds those.
TEST(ParameterWrite, GroupWritesReachTheGroupsOfTheSameModule)
{
    auto filterIn = [](Group& g, int32_t slot, int32_t type) {
        EffectSlot& s = *ProvideEffectSlot(g.insertFx[slot]);
        s.effectType = EffectFilter;
        s.filter.type = type;
    };
    auto rebuilt = [](WriteRig& rig) {
        std::string which;
        for (int32_t g = 0; g < 4; ++g)
            which += rig.instrument->GetGroup(g)->insertObjects[1].HoldsObject() ? char('0' + g) : '-';
        return which;
    };
    struct Case {
        const char* what;
        int32_t id, given;
        bool single;
        const char* rebuilt;
    };
    // Groups 0, 1 and 2 hold a 2-pole low-pass in insert 1, group 3 a
    // high-pass; group 2 is not selected.
    const Case cases[] = {
        {"the selected groups of the given group's filter", 15, 1, false, "01--"},
        {"the given group last, wherever it stands", 15, 0, false, "01--"},
        {"a high-pass reaches only its own kind", 15, 3, false, "---3"},
        {"singleGroup writes the given group alone", 16, 0, true, "0---"},
        {"even one not selected", 15, 2, true, "--2-"},
        {"an unselected given group writes the others", 13, 2, false, "01--"},
        {"a source id rebuilds every selected group", 224, 1, false, "01-3"},
        {"unless the groups' mode lacks the parameter", 2, 1, false, "----"},
        {"an amplifier id rebuilds nothing", 138, 1, false, "----"},
        {"a rack-slot id names no group", 142, 1, false, "----"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        WriteRig rig;
        for (int32_t g = 0; g < 4; ++g)
            filterIn(*rig.instrument->GetGroup(g), 1, g == 3 ? 6 : 2);
        rig.Write(WriteAddress, c.id, 0.5f, 1, c.given, 0, c.single);
        EXPECT_EQ(rebuilt(rig), c.rebuilt);
    }
    // An insert id with an empty slot in the given group reaches nobody.
    WriteRig rig;
    for (int32_t g : {0, 1, 3})
        filterIn(*rig.instrument->GetGroup(g), 1, 2);
    rig.instrument->GetGroup(2)->selectedForEdit = 1;
    rig.Write(WriteAddress, 15, 0.5f, 1, 2, 0, false);
    EXPECT_EQ(rebuilt(rig), "----");
}

// A modulator id reaches a group whose slot sub-index is active and that
// holds a modulator like the given group's, wherever it holds it.
TEST(ParameterWrite, ModulatorWritesFindTheMatchingModulator)
{
    WriteRig rig;
    Instrument& in = *rig.instrument;
    // The given group 1 has an envelope on the volume in slot 2; group 0
    // has one in slot 2 too; group 3 holds it in slot 6 and an LFO in slot
    // 2; group 2 (now selected) has it only in slot 6, slot 2 being free.
    in.GetGroup(2)->selectedForEdit = 1;
    AddIntMod(*in.GetGroup(1), 2, IntModEnvelope, 0, {{138, 0}});
    AddIntMod(*in.GetGroup(0), 2, IntModEnvelope, 0, {{138, 0}});
    AddIntMod(*in.GetGroup(3), 6, IntModEnvelope, 0, {{138, 0}});
    AddIntMod(*in.GetGroup(3), 2, IntModLfo, 0, {{139, 0}});
    AddIntMod(*in.GetGroup(2), 6, IntModEnvelope, 0, {{138, 0}});
    rig.Write(WriteAddress, 152, 0.5f, 2, 1, 0, false);
    std::string which;
    for (int32_t g = 0; g < 4; ++g)
        which += in.GetGroup(g)->modulatorObjects[g == 3 || g == 2 ? 6 : 2].HoldsObject() ? char('0' + g) : '-';
    EXPECT_EQ(which, "01-3") << "group 2's slot 2 is free: it is passed over";
}

// The automation value of a binding comes from its target where the
// caller has none to give.
TEST(ParameterWrite, AutomationValuesReadTheirTargets)
{
    WriteRig rig;
    Engine& engine = *rig.engine;
    rig.instrument->volume = 0.5f;
    engine.AddAutomationObject(WriteAddress, -1, -1, false, 138, AutObjAddressHostParameter, 0);
    AutObj& binding = *rig.instrument->automation.GetElement(0);
    float position = float(ConvertParameterValue(138, ValueForm::Native, ValueForm::Normalized, 0.5f, nullptr));
    engine.UpdateAutomationValue(-1.0f, WriteAddress, -1, -1, false, 138);
    EXPECT_FLOAT_EQ(binding.currentValue, position);
    engine.UpdateAutomationValue(0.25f, WriteAddress, -1, -1, false, 138);
    EXPECT_FLOAT_EQ(binding.currentValue, 0.25f);
    binding.takeOverState = TakeOverCaught;
    engine.ResetAutomationState(WriteAddress, false);
    EXPECT_FLOAT_EQ(binding.currentValue, position);
    EXPECT_EQ(binding.takeOverState, TakeOverUnknown);
}

} // namespace
