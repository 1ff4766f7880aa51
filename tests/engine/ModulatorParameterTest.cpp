// The parameters and properties of a group's modulators by id: what a
// write stores in each kind and type, what a read answers in each form,
// the indexes outside their lists, the groups a write over the selection
// reaches, and the tempo-sync note values against a model of the
// conversions.
#include "effects/base/ModuleClassId.h"
#include "engine/core/Engine.h"
#include "engine/model/Group.h"
#include "engine/model/Instrument.h"
#include "engine/modules/ModulatorRecords.h"
#include "tests/engine/EngineFixture.h"
#include "tests/engine/ModulatorRecordBuilders.h"
#include "tests/support/Commands.h"

#include <gtest/gtest.h>

#include <unistd.h>

#include <algorithm>
#include <bit>
#include <cmath>
#include <cstdio>
#include <cstdint>
#include <sstream>
#include <string>
#include <utility>
#include <vector>

namespace modparam {

using ModulatorRecordBuilders::AddExtMod;
using ModulatorRecordBuilders::AddIntMod;

constexpr int32_t Address = 2 * 128 + 1;
constexpr int32_t Pitch = 6;
constexpr int32_t Volume = 2;
constexpr int32_t Ahdsr = 0, Flexible = 1, Dbd = 2;

float Bits(int32_t word) { return std::bit_cast<float>(word); }
float Native(int32_t id, float normalized)
{
    return float(ConvertParameterValue(id, ValueForm::Normalized, ValueForm::Native, normalized, nullptr));
}
float Normalized(int32_t id, float native)
{
    return float(ConvertParameterValue(id, ValueForm::Native, ValueForm::Normalized, native, nullptr));
}

// An instrument of four groups, all selected for editing, no modulators.
struct Rig {
    Rig() : engine(MakeEngine())
    {
        instrument = AddInstrument(*engine, Address);
        for (int32_t g = 0; g < 4; ++g)
            instrument->AddGroup(-1);
    }
    Group& G(int32_t g) { return *instrument->GetGroup(g); }
    void Write(int32_t id, float value, int32_t sub, int32_t group, int32_t third = 0, bool single = true,
               ValueForm form = ValueForm::Normalized)
    {
        engine->SetParameter(Address, id, form, value, sub, group, third, single, false);
    }
    ParameterValue Read(int32_t id, ValueForm form, int32_t sub, int32_t group, int32_t element = 0)
    {
        return engine->GetParameter(Address, id, form, sub, group, element);
    }
    bool Running(int32_t group, int32_t slot) { return G(group).modulatorObjects[slot].HoldsObject(); }

    std::unique_ptr<Engine> engine;
    Instrument* instrument;
};

// The edge cases of the writes, each on a fresh rig.
TEST(ModulatorParameters, WritesStoreWhereTheKindHasTheField)
{
    {
        SCOPED_TRACE("an attack on an LFO stores nothing and rebuilds nothing");
        Rig r;
        IntMod& lfo = AddIntMod(r.G(0), 0, IntModLfo, 0, {{Pitch, -1}});
        float before = lfo.envelope.attack;
        r.Write(152, 0.5f, 0, 0);
        EXPECT_EQ(lfo.envelope.attack, before);
        EXPECT_FALSE(r.Running(0, 0));
        r.Write(183, 0.5f, 0, 0);
        EXPECT_TRUE(r.Running(0, 0)) << "the pulse width of any kind rebuilds";
    }
    {
        SCOPED_TRACE("the flexible copy stores nothing in the given group and still rebuilds it");
        for (int32_t type : {Ahdsr, Flexible}) {
            Rig r;
            IntMod& env = AddIntMod(r.G(0), 0, IntModEnvelope, type, {{Volume, -1}});
            env.envelope.level[2] = 0.375f;
            env.envelope.loopEnd = 3;
            r.Write(308, 0.0f, 0, 0);
            EXPECT_EQ(env.envelope.level[2], 0.375f) << type;
            EXPECT_EQ(env.envelope.loopEnd, 3) << type;
            EXPECT_EQ(env.envelope.type, type);
            EXPECT_TRUE(r.Running(0, 0)) << type;
        }
    }
    {
        SCOPED_TRACE("a synced attack is stored in note values");
        Rig r;
        IntMod& env = AddIntMod(r.G(0), 0, IntModEnvelope, Ahdsr, {{Volume, -1}});
        env.envelope.notevalue_attack.SetNoteIndex(7);
        r.Write(152, 0.8f, 0, 0);
        EXPECT_EQ(env.envelope.attack, env.envelope.notevalue_attack.MillisecondsToNotes(Native(152, 0.8f), 120.0f));
        EXPECT_TRUE(r.Running(0, 0));
    }
    {
        SCOPED_TRACE("a note value keeps the attack's time");
        Rig r;
        IntMod& env = AddIntMod(r.G(0), 0, IntModEnvelope, Ahdsr, {{Volume, -1}});
        env.envelope.attack = 1000.0f;
        r.Write(302, Bits(5), 0, 0);
        EXPECT_EQ(env.envelope.attack, 2.0f) << "two beats at 120 BPM";
        EXPECT_EQ(r.Read(302, ValueForm::Native, 0, 0).AsInteger(), 5);
        EXPECT_FLOAT_EQ(r.Read(152, ValueForm::Normalized, 0, 0).AsFloat(), Normalized(152, 1000.0f));
    }
    {
        SCOPED_TRACE("intensities of pitch targets snap from row 16 on");
        Rig r;
        for (int32_t g : {0, 1, 2})
            AddIntMod(r.G(g), 3, IntModLfo, 0, {{Volume, -1}, {Pitch, -1}});
        r.Write(181, 0.26f, 3, 1, 17, false, ValueForm::Native);
        for (int32_t g : {0, 1, 2})
            EXPECT_FLOAT_EQ(r.G(g).intMods[3]->targets[1].intensity, 0.25f) << g;
        r.Write(181, 0.26f, 3, 1, 1, false, ValueForm::Native);
        EXPECT_FLOAT_EQ(r.G(0).intMods[3]->targets[1].intensity, 0.26f);
        r.Write(181, -0.3f, 3, 1, 40, true, ValueForm::Native);
        EXPECT_FLOAT_EQ(r.G(1).intMods[3]->targets[0].intensity, -0.3f) << "row 40 is row 0";
        r.Write(181, -0.3f, 3, 1, 16, true, ValueForm::Native);
        EXPECT_FLOAT_EQ(r.G(1).intMods[3]->targets[0].intensity, -0.3f) << "a volume target is not snapped";
    }
    {
        SCOPED_TRACE("a grain-speed target needs a grain source, yet rebuilds");
        Rig r;
        IntMod& lfo = AddIntMod(r.G(0), 0, IntModLfo, 0, {{Pitch, -1}});
        r.Write(296, Bits(12), 0, 0, 1);
        EXPECT_EQ(lfo.targets[1].target, 0);
        EXPECT_TRUE(r.Running(0, 0));
        r.G(0).playbackMode.type = PlaybackTimeMachine2;
        r.Write(296, Bits(12), 0, 0, 1);
        EXPECT_EQ(lfo.targets[1].target, 12);
    }
    {
        SCOPED_TRACE("a step goes only into step lists as long as the given group's");
        Rig r;
        for (int32_t g : {0, 1})
            AddIntMod(r.G(g), 0, IntModStepModulator, 0, {{Pitch, -1}}).arpegg.numSteps = g == 0 ? 16 : 8;
        float before = r.G(0).intMods[0]->arpegg.steps[3];
        r.Write(311, 0.9f, 0, 1, 3, false, ValueForm::Native);
        EXPECT_EQ(r.G(0).intMods[0]->arpegg.steps[3], before);
        EXPECT_TRUE(r.Running(0, 0)) << "the group is still rebuilt";
        EXPECT_EQ(r.G(1).intMods[0]->arpegg.steps[3], 0.9f);
    }
    {
        SCOPED_TRACE("the first table edit of a pitch-bend source starts from a bipolar line");
        Rig r;
        ExtMod& bend = AddExtMod(r.G(0), 4, ExtModSourcePitchBend, {{Pitch, -1}});
        bend.modTableValid = 0;
        r.Write(320, 0.75f, 4, 0, 10, true, ValueForm::Native);
        EXPECT_EQ(bend.modTable[0], -1.0f);
        EXPECT_EQ(bend.modTable[64], 0.0f);
        EXPECT_EQ(bend.modTable[10], 0.75f);
        EXPECT_EQ(bend.modTableNodes[0], (1u << 0) | (1u << 9) | (1u << 10) | (1u << 11));
        bend.modTable[64] = 0.5f;
        r.Write(320, 0.25f, 4, 0, 127, true, ValueForm::Native);
        EXPECT_EQ(bend.modTable[64], 0.5f) << "later edits do not reset the table";
        EXPECT_EQ(bend.modTableNodes[3], (1u << 30) | (1u << 31));
        r.Write(321, 0.0f, 4, 0, 10);
        EXPECT_EQ(bend.modTableNodes[0], (1u << 0) | (1u << 9) | (1u << 11));
        EXPECT_FLOAT_EQ(r.Read(320, ValueForm::Display, 4, 0, 10).AsFloat(), 0.75f);
    }
    {
        SCOPED_TRACE("source 0 takes the source out of use");
        Rig r;
        ExtMod& cc = AddExtMod(r.G(0), 5, ExtModSourceMidiCC, {{Volume, -1}});
        cc.ccNumber = 200;
        EXPECT_EQ(r.Read(318, ValueForm::Native, 5, 0).AsInteger(), 200);
        r.Write(317, Bits(0), 5, 0);
        EXPECT_EQ(cc.active, 0);
        EXPECT_EQ(r.Read(318, ValueForm::Native, 5, 0).AsInteger(), 0);
        r.Write(318, Bits(7), 5, 0);
        EXPECT_EQ(cc.ccNumber, 200) << "an inactive source is passed over";
    }
}

// Steps, table points and modulator slots outside their lists store
// Values beyond the integer range are held at its ends: a delay word at
// the top of the range (which a float cannot hold exactly), a delay a patch
// gave as 1e30, and intensities written past the fader's ends, snapped to
// semitones.
TEST(ModulatorParameters, HugeValuesAreHeldAtTheEnds)
{
    Rig r;
    ExtMod& cc = AddExtMod(r.G(0), 2, ExtModSourceMidiCC, {{Pitch, -1}});
    r.Write(324, Bits(INT32_MAX), 2, 0, 0, true, ValueForm::Native);
    EXPECT_EQ(r.Read(324, ValueForm::Native, 2, 0).AsInteger(), INT32_MAX);
    for (auto [delay, read] : {std::pair{1e30f, INT32_MAX}, {-1e30f, INT32_MIN}, {INFINITY, INT32_MAX}}) {
        cc.delay = delay;
        EXPECT_EQ(r.Read(324, ValueForm::Native, 2, 0).AsInteger(), read) << delay;
    }
    IntMod& lfo = AddIntMod(r.G(0), 0, IntModLfo, 0, {{Pitch, -1}});
    for (auto [value, end] : {std::pair{1e30f, 1.0f}, {-1e30f, 0.0f}, {INFINITY, 1.0f}, {-INFINITY, 0.0f}}) {
        r.Write(181, value, 0, 0, 16);
        EXPECT_NEAR(r.Read(181, ValueForm::Normalized, 0, 0, 0).AsFloat(), end, 1e-6f) << value;
        EXPECT_TRUE(std::isfinite(lfo.targets[0].intensity));
    }
}

// nothing and read 0.
TEST(ModulatorParameters, IndexesOutsideTheirListsStoreNothing)
{
    Rig r;
    IntMod& steps = AddIntMod(r.G(0), 0, IntModStepModulator, 0, {{Pitch, -1}});
    IntMod& lfo = AddIntMod(r.G(0), 1, IntModLfo, 0, {{Volume, -1}, {17, 0}});
    ExtMod& cc = AddExtMod(r.G(0), 2, ExtModSourceMidiCC, {{Volume, -1}, {17, 1}});
    cc.modTableValid = 0;
    cc.modTable[0] = 9.0f;
    for (int32_t third : {-1, 32, 1000}) {
        r.Write(311, 0.5f, 0, 0, third, true, ValueForm::Native);
        EXPECT_EQ(r.Read(311, ValueForm::Native, 0, 0, third).AsInteger(), 0) << third;
    }
    EXPECT_FALSE(r.Running(0, 0)) << "nothing stored, nothing rebuilt";
    for (int32_t third : {-1, 128, 4096}) {
        r.Write(320, 0.5f, 2, 0, third, true, ValueForm::Native);
        r.Write(321, 0.5f, 2, 0, third, true, ValueForm::Native);
        EXPECT_EQ(r.Read(320, ValueForm::Native, 2, 0, third).AsInteger(), 0) << third;
    }
    EXPECT_EQ(cc.modTableValid, 0) << "the table was not touched";
    EXPECT_EQ(cc.modTable[0], 9.0f);
    for (int32_t slot : {-1, 16, 2, 1 << 20}) {
        r.Write(297, Bits(slot), 1, 0, 1);
        r.Write(323, Bits(slot), 2, 0, 1);
    }
    EXPECT_EQ(lfo.targets[1].targetObjIdx, 0) << "slot 2 holds no internal modulator";
    EXPECT_EQ(cc.targets[1].targetObjIdx, 1);
    r.Write(323, Bits(1), 2, 0, 1);
    EXPECT_EQ(cc.targets[1].targetObjIdx, 1);
    r.Write(297, Bits(0), 1, 0, 1);
    EXPECT_EQ(r.Read(297, ValueForm::Native, 1, 0, 1).AsInteger(), 0);
    EXPECT_EQ(steps.arpegg.steps[0], 0.25f);
}

// The reads of the continuous ids by kind, type and form.
TEST(ModulatorParameters, ReadsAnswerTheKindAndTypeTheyNeed)
{
    Rig r;
    Group& g = r.G(0);
    AddIntMod(g, 0, IntModLfo, 2, {});
    IntMod& dbd = AddIntMod(g, 1, IntModEnvelope, Dbd, {{Volume, -1}});
    IntMod& ahdsr = AddIntMod(g, 2, IntModEnvelope, Ahdsr, {{Volume, -1}, {Pitch, -1, 0.5f}});
    AddIntMod(g, 3, IntModEnvelope, Flexible, {{Volume, -1}});
    IntMod& lfo = AddIntMod(g, 4, IntModLfo, 2, {{Volume, -1, -0.25f}});
    IntMod& glide = AddIntMod(g, 5, IntModGlide, 1, {{Pitch, -1}});
    AddExtMod(g, 20, ExtModSourceVelocity, {{Volume, -1, 0.4f}});
    AddExtMod(g, 5, ExtModSourceVelocity, {{Volume, -1, 0.7f}});
    glide.frequency = 3.0f;
    auto native = [&](int32_t id, int32_t sub, int32_t element = 0) {
        return r.Read(id, ValueForm::Native, sub, 0, element).AsFloat();
    };
    auto zero = [&](int32_t id, int32_t sub) {
        for (ValueForm form : {ValueForm::Native, ValueForm::Normalized, ValueForm::Display}) {
            ParameterValue v = r.Read(id, form, sub, 0);
            if (v.AsInteger() != 0 || *v.AsText() != '\0')
                return false;
        }
        return true;
    };
    for (int32_t id : {167, 182, 183, 181})
        EXPECT_TRUE(zero(id, 0)) << "an LFO without targets is absent: " << id;
    for (int32_t id = 151; id <= 161; ++id) {
        if (id == 157 || id == 158)
            continue;
        bool isDbd = id >= 159;
        EXPECT_EQ(zero(id, 1), !isDbd) << id;
        EXPECT_EQ(zero(id, 2), isDbd) << id;
        EXPECT_TRUE(zero(id, 3)) << id;
    }
    EXPECT_EQ(native(159, 1), dbd.envelope.decay1);
    EXPECT_FALSE(zero(167, 4)) << "the fade-in of any waveform";
    for (int32_t id = 168; id <= 172; ++id)
        EXPECT_TRUE(zero(id, 4)) << id;
    lfo.lfo.type = 5;
    EXPECT_EQ(native(170, 4), lfo.lfo.levelTriangle);
    EXPECT_EQ(native(182, 5), 3.0f) << "a glide's frequency";
    EXPECT_TRUE(zero(152, 20));
    EXPECT_FLOAT_EQ(native(187, 20), 0.4f);
    EXPECT_FLOAT_EQ(native(187, 5), 0.7f) << "sub-index 5 reads the external source";
    for (int32_t element : {-1, 16})
        EXPECT_FLOAT_EQ(native(181, 2, element), 1.0f) << "row 0";
    ahdsr.targets[9].intensity = 0.125f;
    EXPECT_FLOAT_EQ(native(181, 2, 9), 0.125f) << "a row beyond the count reads as stored";
    EXPECT_STREQ(r.Read(181, ValueForm::Display, 2, 0, 1).AsText(), "  6.0");
    EXPECT_STREQ(r.Read(181, ValueForm::Display, 4, 0, 0).AsText(), "-25.00");
    ahdsr.targets[0].intensity = 0.5f;
    EXPECT_STREQ(r.Read(181, ValueForm::Display, 2, 0, 0).AsText(), " 50.0");
    EXPECT_FLOAT_EQ(r.Read(187, ValueForm::Normalized, 20, 0).AsFloat(), Normalized(187, 0.4f));
    // A synced attack of two beats.
    EnvelopeParams& e = ahdsr.envelope;
    e.attack = 2.0f;
    e.notevalue_attack.SetNoteIndex(5);
    EXPECT_EQ(native(152, 2), 2.0f);
    EXPECT_FLOAT_EQ(r.Read(152, ValueForm::Normalized, 2, 0).AsFloat(), Normalized(152, 1000.0f));
    EXPECT_STREQ(r.Read(152, ValueForm::Display, 2, 0).AsText(), "  2.0");
    EXPECT_EQ(r.Read(152, ValueForm(0), 2, 0).AsInteger(), 0);
    r.engine->SetTempo(0.05f);
    EXPECT_FLOAT_EQ(r.Read(152, ValueForm::Normalized, 2, 0).AsFloat(), Normalized(152, 1000.0f))
        << "a tempo below 0.1 counts as 120";
    e.attack = 0.5f;
    EXPECT_FLOAT_EQ(r.Read(152, ValueForm::Normalized, 2, 0).AsFloat(), Normalized(152, 500.0f))
        << "a rounded count below 1 counts as 1";
    e.attack = 100.0f;
    EXPECT_FLOAT_EQ(r.Read(152, ValueForm::Normalized, 2, 0).AsFloat(), Normalized(152, 25000.0f));
    e.release = 1500.0f;
    EXPECT_STREQ(r.Read(156, ValueForm::Display, 2, 0).AsText(), "  1.5k");
    // A read outside the group context or of the output section.
    EXPECT_EQ(r.Read(156, ValueForm::Native, 2, -1).AsInteger(), 0);
    EXPECT_EQ(r.engine->GetParameter(8192, 156, ValueForm::Native, 2, 0, 0).AsInteger(), 0);
}

// The properties' reads: integers and flags whatever the form.
TEST(ModulatorParameters, PropertiesReadTheirFields)
{
    Rig r;
    Group& g = r.G(0);
    AddIntMod(g, 0, IntModLfo, 2, {});
    IntMod& lfo = AddIntMod(g, 1, IntModLfo, 2, {{Volume, 3}, {Pitch, -2}});
    IntMod& glide = AddIntMod(g, 2, IntModGlide, 1, {{Pitch, -1}});
    IntMod& dbd = AddIntMod(g, 3, IntModEnvelope, Dbd, {{Volume, -1}});
    AddIntMod(g, 4, IntModGlide, 0, {{Pitch, -1}});
    ExtMod& ext = AddExtMod(g, 20, ExtModSourceMidiCC, {{Volume, -1}});
    ext.delay = 12.7f;
    ext.ccNumber = 200;
    ext.initialValue = -3;
    ext.useModTable = 1;
    lfo.bypass = 1;
    lfo.retrigger = 1;
    dbd.envelope.notevalue_decay1.SetNoteIndex(9);
    glide.noteValue_frequency.SetNoteIndex(12);
    lfo.lfo.noteValue_delay.enabled = 1;
    lfo.lfo.noteValue_delay.noteValue = 0.3f;
    auto read = [&](int32_t id, int32_t sub, int32_t element = 0) {
        int32_t native = r.Read(id, ValueForm::Native, sub, 0, element).AsInteger();
        EXPECT_EQ(r.Read(id, ValueForm::Display, sub, 0, element).AsInteger(), native) << id;
        EXPECT_STREQ(r.Read(id, ValueForm::Display, sub, 0, element).AsText(), "") << id;
        return native;
    };
    struct Case {
        int32_t id, sub, element, value;
    };
    const Case cases[] = {
        {293, 0, 0, 0},   {295, 0, 0, 0},   {299, 0, 0, 0},   {293, 1, 0, 1},    {294, 1, 0, 2},
        {295, 1, 0, 1},   {299, 1, 0, 1},   {294, 2, 0, -1},  {313, 2, 0, 1},    {302, 3, 0, 0},
        {306, 3, 0, 9},   {298, 2, 0, 12},  {301, 1, 0, 5},   {296, 1, -1, Volume}, {296, 1, 16, Volume},
        {297, 1, 1, -2},  {296, 1, 5, 0},   {317, 20, 0, 4},  {318, 20, 0, 200}, {319, 20, 0, -3},
        {324, 20, 0, 12}, {325, 20, 0, 1},  {322, 20, 0, Volume}, {317, 5, 0, 0},   {293, 20, 0, 0},
        {300, 1, 0, 0},   {308, 3, 0, 0},   {309, 1, 0, 0},   {321, 20, 0, 0},   {320, 20, 3, 0},
        {311, 2, 0, 0},   {314, 3, 0, 0},   {313, 4, 0, 0},
    };
    for (const Case& c : cases)
        EXPECT_EQ(read(c.id, c.sub, c.element), c.value) << c.id << " of " << c.sub;
    lfo.lfo.noteValue_delay.enabled = 0;
    EXPECT_EQ(read(301, 1), 0);
}

// The break of a DBD envelope, the four follower settings and the step
// modulator's one-shot switch and step count: each read in every form from
// the kind (and type) that has the field, 0 from any other.
TEST(ModulatorParameters, BreakFollowerAndStepReadsInEveryForm)
{
    Rig r;
    Group& g = r.G(0);
    IntMod& dbd = AddIntMod(g, 0, IntModEnvelope, Dbd, {{Volume, -1}});
    IntMod& follower = AddIntMod(g, 1, IntModEnvelopeFollower, 1, {{Volume, -1}});
    IntMod& steps = AddIntMod(g, 2, IntModStepModulator, 0, {{Pitch, -1}});
    AddIntMod(g, 3, IntModEnvelope, Ahdsr, {{Volume, -1}});
    AddIntMod(g, 4, IntModLfo, 0, {{Volume, -1}});
    dbd.envelope.dbd_break = 0.3f;
    follower.envFollow.attack = 12.5f;
    follower.envFollow.decay = 480.0f;
    follower.envFollow.gain = 2.0f;
    follower.envFollow.adaptionSpeed = 0.5f;
    steps.arpegg.singleTrigger = 1;
    steps.arpegg.numSteps = 12;
    struct Row {
        int32_t id, sub;
        float stored;
        // The slots of the same group whose modulator lacks the field.
        std::vector<int32_t> without;
    };
    const Row continuous[] = {
        {160, 0, 0.3f, {3, 4, 1}},   {175, 1, 12.5f, {0, 2, 4}},  {176, 1, 480.0f, {0, 3, 4}},
        {177, 1, 2.0f, {0, 2, 4}},   {178, 1, 0.5f, {0, 3, 2}},
    };
    for (const Row& row : continuous) {
        SCOPED_TRACE(row.id);
        char expected[ParameterTextCapacity] = {};
        const float normalized =
            float(ConvertParameterValue(row.id, ValueForm::Native, ValueForm::Normalized, row.stored, nullptr));
        ConvertParameterValue(row.id, ValueForm::Native, ValueForm::Display, row.stored, expected);
        EXPECT_EQ(r.Read(row.id, ValueForm::Native, row.sub, 0).AsFloat(), row.stored);
        EXPECT_EQ(r.Read(row.id, ValueForm::Normalized, row.sub, 0).AsFloat(), normalized);
        EXPECT_GT(normalized, 0.0f);
        EXPECT_STRNE(expected, "");
        EXPECT_STREQ(r.Read(row.id, ValueForm::Display, row.sub, 0).AsText(), expected);
        for (int32_t sub : row.without)
            for (ValueForm form : {ValueForm::Native, ValueForm::Normalized, ValueForm::Display}) {
                ParameterValue v = r.Read(row.id, form, sub, 0);
                EXPECT_EQ(v.AsInteger(), 0) << sub;
                EXPECT_STREQ(v.AsText(), "") << sub;
            }
    }
    // The properties are numbers in every form.
    struct Property {
        int32_t id, sub, value;
    };
    const Property properties[] = {
        {310, 2, 1}, {312, 2, 12}, {310, 4, 0}, {312, 4, 0}, {310, 0, 0}, {312, 1, 0}, {312, 20, 0},
    };
    for (const Property& p : properties)
        for (ValueForm form : {ValueForm::Native, ValueForm::Normalized, ValueForm::Display}) {
            ParameterValue v = r.Read(p.id, form, p.sub, 0);
            EXPECT_EQ(v.AsInteger(), p.value) << p.id << " of " << p.sub;
            EXPECT_STREQ(v.AsText(), "") << p.id;
        }
    // What a write stores, the read gives back.
    r.Write(310, Bits(0), 2, 0);
    r.Write(312, Bits(7), 2, 0);
    EXPECT_EQ(r.Read(310, ValueForm::Native, 2, 0).AsInteger(), 0);
    EXPECT_EQ(r.Read(312, ValueForm::Native, 2, 0).AsInteger(), 7);
    r.Write(160, 0.75f, 0, 0);
    EXPECT_FLOAT_EQ(r.Read(160, ValueForm::Normalized, 0, 0).AsFloat(), 0.75f);
    for (int32_t id = 175; id <= 178; ++id) {
        r.Write(id, 0.25f, 1, 0);
        EXPECT_NEAR(r.Read(id, ValueForm::Normalized, 1, 0).AsFloat(), 0.25f, 1e-6f) << id;
    }
}

// The engine's active-modules flag after a note value, the flexible
// envelope's update and the speed's note value tells what the written
// group runs once it is rebuilt: a group whose modulators were not yet
// built runs them after the write.
TEST(ModulatorParameters, TheModulesFlagFollowsTheRebuiltGroup)
{
    struct Case {
        const char* what;
        int32_t id, kind, type, value;
    };
    const Case cases[] = {
        {"a note value", 298, IntModLfo, 0, 5},
        {"a note value the modulator lacks", 302, IntModLfo, 0, 5},
        {"the flexible envelope's update", 309, IntModEnvelope, Flexible, 0},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        Rig r;
        AddIntMod(r.G(1), 0, c.kind, c.type, {{Volume, -1}});
        r.engine->UpdateActiveModulesFlag();
        ASSERT_FALSE(r.engine->anyActiveModules) << "nothing built yet";
        r.Write(c.id, Bits(c.value), 0, 1);
        EXPECT_EQ(r.engine->anyActiveModules, r.G(1).HasActiveModules());
        if (c.id != 302) {
            EXPECT_TRUE(r.engine->anyActiveModules);
        }
    }
    {
        SCOPED_TRACE("the speed's note value");
        Rig r;
        r.G(2).playbackMode.type = PlaybackTimeMachine;
        AddIntMod(r.G(2), 0, IntModLfo, 0, {{Volume, -1}});
        r.engine->UpdateActiveModulesFlag();
        ASSERT_FALSE(r.engine->anyActiveModules);
        r.Write(227, Bits(5), 0, 2);
        EXPECT_TRUE(r.G(2).HasActiveModules());
        EXPECT_TRUE(r.engine->anyActiveModules);
    }
}

// Three selected groups hold different modulators: a write reaches the
// modulator like the given group's wherever it stands, and the given group
// last; singleGroup writes the given group even unselected.
TEST(ModulatorParameters, TheGroupLoopReachesMatchingModulators)
{
    Rig r;
    r.G(3).selectedForEdit = 0;
    // Group 0 has the given envelope in slot 5 and an LFO in slot 2; group
    // 1 has it in slot 2; group 2 a DBD envelope on the same target in
    // slot 2; group 3 (unselected) has it in slot 2.
    AddIntMod(r.G(0), 2, IntModLfo, 0, {{Volume, -1}});
    AddIntMod(r.G(0), 5, IntModEnvelope, Ahdsr, {{Volume, -1}});
    AddIntMod(r.G(1), 2, IntModEnvelope, Ahdsr, {{Volume, -1}});
    AddIntMod(r.G(2), 2, IntModEnvelope, Dbd, {{Volume, -1}});
    AddIntMod(r.G(3), 2, IntModEnvelope, Ahdsr, {{Volume, -1}});
    r.Write(155, 0.3f, 2, 1, 0, false);
    const float sustain = Native(155, 0.3f);
    EXPECT_EQ(r.G(0).intMods[5]->envelope.sustain, sustain);
    EXPECT_NE(r.G(2).intMods[2]->envelope.sustain, sustain);
    EXPECT_EQ(r.G(1).intMods[2]->envelope.sustain, sustain);
    EXPECT_NE(r.G(3).intMods[2]->envelope.sustain, sustain);
    EXPECT_TRUE(r.Running(0, 5) && r.Running(1, 2));
    EXPECT_FALSE(r.Running(2, 2) || r.Running(3, 2));
    // The given group's subtype changes last, so the others still match it.
    r.Write(294, Bits(Dbd), 2, 1, 0, false);
    EXPECT_EQ(r.G(0).intMods[5]->envelope.type, Dbd);
    EXPECT_EQ(r.G(1).intMods[2]->envelope.type, Dbd);
    EXPECT_EQ(r.G(0).intMods[2]->lfo.type, 0);
    EXPECT_STREQ(r.G(1).intMods[2]->name.Text(), r.G(0).intMods[5]->name.Text());
    r.Write(155, 0.9f, 2, 3, 0, true);
    EXPECT_EQ(r.G(3).intMods[2]->envelope.sustain, Native(155, 0.9f));
    EXPECT_EQ(r.G(1).intMods[2]->envelope.sustain, sustain);
    // The flexible envelope's stages go from the given group to the others.
    for (int32_t g : {0, 1, 2})
        r.G(g).intMods[g == 0 ? 5 : 2]->envelope.type = Flexible;
    r.G(1).intMods[2]->envelope.level[5] = 0.625f;
    r.G(1).intMods[2]->envelope.loopEnd = 6;
    r.G(0).intMods[5]->envelope.attack = 77.0f;
    r.Write(308, 0.0f, 2, 1, 0, false);
    EXPECT_EQ(r.G(0).intMods[5]->envelope.level[5], 0.625f);
    EXPECT_EQ(r.G(2).intMods[2]->envelope.loopEnd, 6);
    EXPECT_EQ(r.G(0).intMods[5]->envelope.attack, 77.0f) << "the AHDSR fields stay";
}

// The sync record a note-value id sets.
const TempoSync& SyncOf(const IntMod& m, int32_t noteId)
{
    const EnvelopeParams& e = m.envelope;
    switch (noteId) {
    case 298: return m.noteValue_frequency;
    case 301: return m.lfo.noteValue_delay;
    case 302: return e.notevalue_attack;
    case 303: return e.notevalue_decay;
    case 304: return e.notevalue_hold;
    case 305: return e.notevalue_release;
    case 306: return e.notevalue_decay1;
    case 307: return e.notevalue_decay2;
    default: return m.glide.notevalue_coef;
    }
}

// The field a note-value id converts.
float& ValueOf(IntMod& m, int32_t noteId)
{
    EnvelopeParams& e = m.envelope;
    switch (noteId) {
    case 298: return m.frequency;
    case 301: return m.lfo.delay;
    case 302: return e.attack;
    case 303: return e.decay;
    case 304: return e.hold;
    case 305: return e.release;
    case 306: return e.decay1;
    case 307: return e.decay2;
    default: return m.glide.coef;
    }
}

// A switch from one note value to another, or to sync off, keeps the time
// or rate the old count lasted, within the reads' limits (0..25000 ms,
// 0.02..210 Hz): counts whose time lies beyond a limit come back held at
// it. Checked against a model of the conversions at three tempos, from
// sync off, one beat and 1/64 to every index.
TEST(ModulatorParameters, NoteValueSwitchesKeepTheEffectiveTimeOrRate)
{
    struct Row {
        int32_t note, value, kind, type;
    };
    const Row rows[] = {
        {298, 182, IntModLfo, 0},         {301, 167, IntModLfo, 0},         {302, 152, IntModEnvelope, Ahdsr},
        {303, 154, IntModEnvelope, Ahdsr}, {304, 153, IntModEnvelope, Ahdsr}, {305, 156, IntModEnvelope, Ahdsr},
        {306, 159, IntModEnvelope, Dbd},   {307, 161, IntModEnvelope, Dbd},   {314, 164, IntModGlide, 0},
    };
    struct Result {
        int32_t value, to;
        float stored, kept;
    };
    std::vector<Result> results;
    std::ostringstream out;
    out.precision(9);
    for (float tempo : {60.0f, 120.0f, 133.7f})
        for (const Row& row : rows) {
            Rig r;
            r.engine->SetTempo(tempo);
            IntMod& m = AddIntMod(r.G(0), 0, row.kind, row.type, {{Volume, -1}});
            for (int32_t from : {0, 5, 15}) {
                // Sync off starts from a time (rate) in range; a note value
                // from counts of which the largest or the smallest lasts
                // beyond the limits.
                const std::vector<float> starts =
                    from == 0 ? std::vector<float>{Native(row.value, 0.35f)} : std::vector<float>{0.25f, 3.0f, 120.0f};
                for (float start : starts)
                    for (int32_t to = 0; to <= 15; ++to) {
                        r.Write(row.note, Bits(from), 0, 0);
                        ValueOf(m, row.note) = start;
                        const int32_t rounding = SyncOf(m, row.note).roundToInteger;
                        r.Write(row.note, Bits(to), 0, 0);
                        ASSERT_EQ(r.Read(row.note, ValueForm::Native, 0, 0).AsInteger(), to);
                        results.push_back({row.value, to, r.Read(row.value, ValueForm::Native, 0, 0).AsFloat(),
                                           r.Read(row.value, ValueForm::Normalized, 0, 0).AsFloat()});
                        out << (row.note == 298 ? "rate" : "time") << ' ' << tempo << ' ' << from << ' ' << to << ' '
                            << start << ' ' << rounding << '\n';
                    }
            }
        }
    // The model: note index i names a length in beats; a count n lasts
    // n * 60 * length / tempo seconds (a rounding setting counts at least
    // 1), held within the limits; that time (rate) is stored as it is with
    // sync off, else as the count of the new length, rounded to a whole one
    // of at least 1 with rounding. Printed: the stored value and the time
    // (rate) it lasts, twice, or for a count that lies on a half, once for
    // each whole count beside it.
    const std::string model = R"(
import sys
import numpy as np
lengths = np.array([4, 8/3, 2, 4/3, 1, 2/3, 1/2, 1/3, 1/4, 1/6, 1/8, 1/12, 1/16, 1/24, 1/64])
def lasts(what, notes, index, tempo, rounding):
    if index == 0:
        return notes
    seconds = (max(notes, 1.0) if rounding else notes) * 60.0 * lengths[index - 1] / tempo
    if what == 'rate':
        return float(np.float32(min(max(1.0 / seconds, 0.02), 210.0)))
    return float(np.float32(min(max(seconds * 1000.0, 0.0), 25000.0)))
for line in open(sys.argv[1]).read().split('\n'):
    if not line: continue
    what, tempo, old, new, start, rounding = line.split()
    tempo, old, new, start, rounding = float(np.float32(tempo)), int(old), int(new), float(start), rounding == '1'
    kept = lasts(what, start, old, tempo, rounding)
    if new == 0:
        print(repr(kept), repr(kept), repr(kept), repr(kept))
        continue
    beat = 60.0 * lengths[new - 1] / tempo
    exact = 1.0 / (kept * beat) if what == 'rate' else kept / (beat * 1000.0)
    counts = [exact]
    if rounding:
        counts = [max(1.0, float(np.floor(np.float32(exact + 0.5))))]
        # A count a hair from a half rounds either way in floats.
        if abs(exact % 1.0 - 0.5) < 1e-4:
            counts = [max(1.0, float(np.floor(exact))), float(np.floor(exact)) + 1.0]
    counts = (counts * 2)[:2]
    print(' '.join('%r %r' % (n, lasts(what, n, new, tempo, rounding)) for n in counts))
)";
    // Named by the process, so that runs side by side keep their data apart.
    const std::string dataFile = ::testing::TempDir() + "note_value_switches." + std::to_string(::getpid()) + ".txt";
    WriteBytes(dataFile, out.str());
    std::istringstream verdict(RunPython("import sys\nsys.argv = ['', '" + dataFile + "']\n" + model));
    std::remove(dataFile.c_str());
    int32_t held = 0;
    for (const Result& result : results) {
        double notes = 0.0, effective = 0.0, otherNotes = 0.0, otherEffective = 0.0;
        ASSERT_TRUE(verdict >> notes >> effective >> otherNotes >> otherEffective);
        if (std::fabs(result.stored - otherNotes) < std::fabs(result.stored - notes)) {
            notes = otherNotes;
            effective = otherEffective;
        }
        EXPECT_NEAR(result.stored, notes, 1e-6 * std::max(1.0, std::fabs(notes))) << result.value << " to " << result.to;
        EXPECT_NEAR(result.kept, Normalized(result.value, float(effective)), 1e-5) << result.value << " to " << result.to;
        held += effective == 25000.0 || effective == 0.02f || effective == 210.0;
    }
    EXPECT_GT(held, 0) << "some switches meet a limit";
}

// A note value keeps the effective time or rate: the stored note counts
// against a model of the conversions at three tempos, for every note-value
// id and every note index, and the time (rate) read back is the one the
// model's count lasts. One engine serves each tempo: every case lays a
// fresh modulator record in the same slot.
TEST(ModulatorParameters, NoteValuesKeepTheEffectiveTimeOrRate)
{
    struct Row {
        int32_t note, value, kind, type;
    };
    const Row rows[] = {
        {298, 182, IntModLfo, 0},         {301, 167, IntModLfo, 0},         {302, 152, IntModEnvelope, Ahdsr},
        {303, 154, IntModEnvelope, Ahdsr}, {304, 153, IntModEnvelope, Ahdsr}, {305, 156, IntModEnvelope, Ahdsr},
        {306, 159, IntModEnvelope, Dbd},   {307, 161, IntModEnvelope, Dbd},   {314, 164, IntModGlide, 0},
    };
    struct Result {
        int32_t value;
        float stored, kept;
    };
    std::vector<Result> results;
    std::ostringstream out;
    out.precision(9);
    for (float tempo : {60.0f, 120.0f, 133.7f}) {
        Rig r;
        r.engine->SetTempo(tempo);
        for (const Row& row : rows)
            for (int32_t index = 1; index <= 15; ++index) {
                IntMod& m = AddIntMod(r.G(0), 0, row.kind, row.type, {{Volume, -1}});
                const float position = 0.2f + 0.04f * float(index);
                r.Write(row.value, position, 0, 0);
                const float physical = r.Read(row.value, ValueForm::Native, 0, 0).AsFloat();
                r.Write(row.note, Bits(index), 0, 0);
                ASSERT_EQ(r.Read(row.note, ValueForm::Native, 0, 0).AsInteger(), index);
                results.push_back({row.value, r.Read(row.value, ValueForm::Native, 0, 0).AsFloat(),
                                   r.Read(row.value, ValueForm::Normalized, 0, 0).AsFloat()});
                out << (row.note == 298 ? "rate" : "time") << ' ' << tempo << ' ' << index << ' ' << physical << ' '
                    << int(SyncOf(m, row.note).roundToInteger) << '\n';
            }
    }
    // The model: note index i names a length in beats; a time of t ms lasts
    // t / (60000 * length / tempo) notes, a rate of f Hz 1 / (f * 60 *
    // length / tempo); a rounding setting rounds the count to a whole one,
    // at least 1. Printed: the count and the time (rate) it lasts, within
    // the limits of the reads.
    const std::string model = R"(
import sys
import numpy as np
lengths = np.array([4, 8/3, 2, 4/3, 1, 2/3, 1/2, 1/3, 1/4, 1/6, 1/8, 1/12, 1/16, 1/24, 1/64])
for line in open(sys.argv[1]).read().split('\n'):
    if not line: continue
    what, tempo, index, physical, rounding = line.split()
    tempo, index, physical = float(tempo), int(index), float(physical)
    beat = 60.0 * lengths[index - 1] / tempo
    notes = 1.0 / (physical * beat) if what == 'rate' else physical / (beat * 1000.0)
    if rounding == '1':
        notes = max(1.0, float(np.floor(np.float32(notes + 0.5))))
    if what == 'rate':
        effective = min(max(1.0 / (notes * beat), 0.02), 210.0)
    else:
        effective = min(max(notes * beat * 1000.0, 0.0), 25000.0)
    print(repr(notes), repr(effective))
)";
    // Named by the process, so that runs side by side keep their data apart.
    const std::string dataFile = ::testing::TempDir() + "note_values." + std::to_string(::getpid()) + ".txt";
    WriteBytes(dataFile, out.str());
    std::istringstream verdict(RunPython("import sys\nsys.argv = ['', '" + dataFile + "']\n" + model));
    std::remove(dataFile.c_str());
    for (const Result& result : results) {
        double notes = 0.0, effective = 0.0;
        ASSERT_TRUE(verdict >> notes >> effective);
        EXPECT_NEAR(result.stored, notes, 1e-6 * std::max(1.0, notes));
        EXPECT_NEAR(result.kept, Normalized(result.value, float(effective)), 1e-5) << result.value;
    }
}

} // namespace modparam
