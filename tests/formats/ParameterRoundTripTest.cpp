// Every group-context parameter of the modulators, the source module, the
// group's settings, its start criteria and its insert slots (filters,
// effects, send levels, slot properties), written by id, reads back what
// was written; saved as an instrument and loaded into another rack slot,
// it reads the same again.
#include "effects/base/ModuleClassId.h"
#include "engine/modules/EffectSlot.h"
#include "engine/core/Engine.h"
#include "engine/model/Group.h"
#include "engine/model/GroupSubRecords.h"
#include "engine/model/Instrument.h"
#include "engine/modules/ModulatorRecords.h"
#include "gp/src/Common/MessageBox.h"
#include "tests/engine/EngineFixture.h"
#include "tests/engine/ModulatorRecordBuilders.h"
#include "tests/formats/PatchFixtures.h"
#include "tests/gp/Common/ScratchFolder.h"

#include <gtest/gtest.h>

#include <bit>
#include <string>
#include <vector>

namespace roundtrip {

using ModulatorRecordBuilders::AddExtMod;
using ModulatorRecordBuilders::AddIntMod;

constexpr int32_t Source = 2 * 128;
constexpr int32_t Copy = 9 * 128 + 4;
// Modulation destinations.
constexpr int32_t Volume = 2, Pan = 3, Pitch = 6;

// A tag takes a fader position, a property an integer word.
struct Row {
    int32_t id, group, sub, element;
    bool tag;
    float position;
    int32_t word;
};

float Word(const Row& row) { return row.tag ? row.position : std::bit_cast<float>(row.word); }

// The insert effects of groups 4 and 5, slot by slot: effect type and
// filter type.
constexpr int32_t GroupInserts[2][8][2] = {
    {{EffectFilter, 19}, {EffectFilter, 24}, {EffectDistortion, 0}, {EffectLoFi, 0}, {EffectStereoModeller, 0},
     {EffectCompressor, 0}, {EffectSurroundPanner, 0}, {EffectSendLevels, 0}},
    {{EffectSaturation, 0}, {EffectLimiter, 0}, {EffectInverter, 0}, {EffectFilter, 6}, {0, 0}, {0, 0}, {0, 0},
     {0, 0}},
};

// Group 0 plays as a tone machine and holds one modulator of each kind;
// group 1 slices and holds the modulators of the note values, group 2 plays as the second time machine, group 3 takes
// the mode and criteria writes; groups 4 and 5 hold the insert effects.
void Prepare(Instrument& in)
{
    for (int32_t g = 0; g < 6; ++g)
        in.AddGroup(-1);
    for (int32_t g = 0; g < 2; ++g)
        for (int32_t i = 0; i < 8; ++i)
            if (GroupInserts[g][i][0] != 0) {
                EffectSlot& s = *ProvideEffectSlot(in.GetGroup(4 + g)->insertFx[i]);
                s.effectType = GroupInserts[g][i][0];
                s.filter.type = GroupInserts[g][i][1];
            }
    in.GetGroup(0)->playbackMode.type = PlaybackToneMachine;
    in.GetGroup(1)->playbackMode.type = PlaybackSliceMachine;
    in.GetGroup(2)->playbackMode.type = PlaybackTimeMachine2;
    in.GetGroup(3)->playbackMode.type = PlaybackTimeMachine;
    Group& g = *in.GetGroup(0);
    AddIntMod(g, 0, IntModEnvelope, 0, {{Volume, -1}, {Pitch, -1}});
    AddIntMod(g, 1, IntModEnvelope, 2, {{Pan, -1}});
    AddIntMod(g, 2, IntModLfo, 5, {{Pitch, -1}});
    AddIntMod(g, 3, IntModStepModulator, 0, {{Pitch, -1}});
    AddIntMod(g, 4, IntModEnvelopeFollower, 0, {{Volume, -1}, {17, 2}});
    AddIntMod(g, 5, IntModGlide, 0, {{Pitch, -1}});
    AddExtMod(g, 6, ExtModSourceMidiCC, {{Volume, -1}, {17, 2}});
    // The note values go to modulators of their own, whose times and rates
    // the tag rows leave alone.
    Group& notes = *in.GetGroup(1);
    AddIntMod(notes, 0, IntModEnvelope, 0, {{Volume, -1}});
    AddIntMod(notes, 1, IntModEnvelope, 2, {{Pan, -1}});
    AddIntMod(notes, 2, IntModLfo, 0, {{Pitch, -1}});
    AddIntMod(notes, 5, IntModGlide, 0, {{Pitch, -1}});
}

std::vector<Row> Rows()
{
    std::vector<Row> rows;
    auto tag = [&](int32_t id, int32_t group, int32_t sub, float x, int32_t element = 0) {
        rows.push_back({id, group, sub, element, true, x, 0});
    };
    auto word = [&](int32_t id, int32_t group, int32_t sub, int32_t w, int32_t element = 0) {
        rows.push_back({id, group, sub, element, false, 0.0f, w});
    };
    for (int32_t id : {2, 3, 4})
        tag(id, 0, 0, 0.35f);
    tag(5, 3, 0, 0.35f);
    tag(6, 1, 0, 0.4f);
    tag(7, 1, 0, 0.6f);
    tag(8, 2, 0, 0.45f);
    for (int32_t id : {138, 139, 140})
        tag(id, 3, 0, 0.65f);
    for (int32_t id : {151, 152, 153, 154, 155, 156})
        tag(id, 0, 0, 0.55f);
    for (int32_t id : {159, 160, 161})
        tag(id, 0, 1, 0.45f);
    tag(164, 0, 5, 0.3f);
    for (int32_t id : {167, 168, 169, 170, 171, 172})
        tag(id, 0, 2, 0.7f);
    for (int32_t id : {175, 176, 177, 178})
        tag(id, 0, 4, 0.4f);
    tag(181, 0, 0, 0.8f, 1);
    tag(182, 0, 2, 0.5f);
    tag(183, 0, 2, 0.25f);
    tag(187, 0, 6, 0.3f, 1);
    word(195, 3, 0, 1);
    word(196, 3, 0, 1);
    word(197, 3, 0, 5);
    word(202, 3, 0, 3);
    for (int32_t id : {203, 204, 206})
        word(id, 3, 0, 1);
    word(205, 3, 0, 4);
    word(211, 3, 0, 2);
    word(212, 3, 0, 2);
    word(223, 3, 0, 2);
    for (int32_t id : {224, 226})
        word(id, 3, 0, 1);
    word(225, 0, 0, 1);
    word(228, 1, 0, 1);
    word(230, 2, 0, 1);
    word(227, 2, 0, 7);
    word(229, 2, 0, 2);
    word(233, 3, 0, 3);
    word(239, 3, 0, 4);
    word(233, 3, 1, 1);
    word(234, 3, 1, 24);
    word(235, 3, 1, 30);
    word(243, 3, 1, 2);
    word(233, 3, 2, 2);
    word(236, 3, 2, 64);
    word(237, 3, 2, 10);
    word(238, 3, 2, 90);
    word(233, 3, 3, 5);
    word(240, 3, 3, 0);
    word(241, 3, 3, 3);
    word(242, 3, 3, 1);
    word(294, 1, 2, 3);
    word(295, 0, 2, 1);
    word(296, 0, 2, Pan);
    // The follower's second target, which names an object, takes the LFO
    // of slot 2.
    word(297, 0, 4, 2, 1);
    word(323, 0, 6, 3, 1);
    word(298, 1, 2, 9);
    word(299, 0, 2, 1);
    word(301, 1, 2, 3);
    for (int32_t id : {302, 303, 304, 305})
        word(id, 1, 0, id - 296);
    word(306, 1, 1, 10);
    word(307, 1, 1, 11);
    word(310, 0, 3, 1);
    word(312, 0, 3, 8);
    rows.push_back({311, 0, 3, 5, false, 0.0f, std::bit_cast<int32_t>(-0.625f)});
    word(313, 0, 5, 1);
    word(314, 1, 5, 13);
    word(317, 0, 6, ExtModSourceMidiCC);
    word(318, 0, 6, 21);
    word(319, 0, 6, -3);
    word(322, 0, 6, Pan);
    word(324, 0, 6, 12);
    word(325, 0, 6, 1);
    rows.push_back({320, 0, 6, 40, false, 0.0f, std::bit_cast<int32_t>(0.375f)});
    // The insert slots of groups 4 and 5.
    for (int32_t id : {15, 16, 18, 19, 20, 21, 22, 23, 24, 25, 26, 27, 28})
        tag(id, 4, 0, 0.37f);
    for (int32_t id = 31; id <= 39; ++id)
        tag(id, 4, 1, 0.41f);
    for (int32_t id : {12, 43, 44})
        tag(id, 4, 2, 0.29f);
    for (int32_t id : {47, 48, 49, 50})
        tag(id, 4, 3, 0.33f);
    for (int32_t id : {53, 54})
        tag(id, 4, 4, 0.61f);
    for (int32_t id : {60, 61, 62, 63})
        tag(id, 4, 5, 0.52f);
    for (int32_t id = 70; id <= 76; ++id)
        tag(id, 4, 6, 0.44f);
    for (int32_t id = 79; id <= 86; ++id)
        tag(id, 4, 7, 0.3f + 0.05f * float(id - 79));
    tag(57, 5, 0, 0.7f);
    tag(66, 5, 1, 0.6f);
    tag(67, 5, 1, 0.3f);
    auto real = [&](int32_t id, int32_t sub, float x, int32_t element = 0) {
        rows.push_back({id, 4, sub, element, false, 0.0f, std::bit_cast<int32_t>(x)});
    };
    word(246, 4, 2, EffectDistortion);
    word(248, 4, 7, 1);
    word(249, 4, 2, 1);
    word(250, 4, 5, 0);
    word(251, 4, 5, 2);
    word(254, 4, 4, 1);
    word(256, 4, 6, 0);
    word(257, 4, 6, 1);
    word(258, 4, 6, 1);
    real(259, 6, 180.0f);
    real(260, 6, 0.25f);
    real(261, 6, 0.75f);
    real(262, 6, 0.125f);
    word(263, 4, 6, 2);
    // Edited speakers go with a setup that names no layout, which a load
    // would otherwise lay out anew.
    word(264, 4, 6, 42);
    real(265, 6, 0.125f, 2);
    real(266, 6, 0.875f, 2);
    word(267, 4, 6, 4, 2);
    real(269, 6, 0.375f, 1);
    real(270, 6, 0.625f, 1);
    word(271, 4, 6, 3, 1);
    word(272, 4, 6, 3);
    word(268, 4, 6, 5);
    word(252, 5, 2, 1);
    word(253, 5, 2, 1);
    word(247, 5, 3, 12);
    return rows;
}

// Properties held as floats; the others read back as the integer written.
bool IsFloatWord(int32_t id)
{
    for (int32_t f : {259, 260, 261, 262, 265, 266, 269, 270, 311, 320})
        if (id == f)
            return true;
    return false;
}

// The fader position a tag reads back: the transient size is a whole
// number of its unit.
float Expected(const Row& row)
{
    if (row.id != 8)
        return row.position;
    float native = float(ConvertParameterValue(8, ValueForm::Normalized, ValueForm::Native, row.position, nullptr));
    return float(ConvertParameterValue(8, ValueForm::Native, ValueForm::Normalized, float(int32_t(native)), nullptr));
}

// The read of a row as the write gave it: a tag's fader position, a
// property's word.
float ReadBack(Engine& engine, int32_t address, const Row& row)
{
    ParameterValue v =
        engine.GetParameter(address, row.id, row.tag ? ValueForm::Normalized : ValueForm::Native, row.sub, row.group,
                            row.element);
    return row.tag || IsFloatWord(row.id) ? v.AsFloat() : std::bit_cast<float>(v.AsInteger());
}

TEST(ParameterRoundTrip, WrittenValuesReadBackAndSurviveSaving)
{
    ScratchFolder scratch;
    MessageCapture capture;
    auto engine = MakeEngine();
    engine->rack.SetDefaultOutputs();
    Instrument& in = *AddInstrument(*engine, Source);
    Prepare(in);
    const std::vector<Row> rows = Rows();
    for (const Row& row : rows)
        engine->SetParameter(Source, row.id, ValueForm::Normalized, Word(row), row.sub, row.group, row.element, true,
                             false);
    auto check = [&](int32_t address, const char* where) {
        for (const Row& row : rows) {
            SCOPED_TRACE(std::string(where) + " id " + std::to_string(row.id) + " sub " + std::to_string(row.sub));
            float back = ReadBack(*engine, address, row);
            if (row.tag)
                EXPECT_NEAR(back, Expected(row), 1e-6f);
            else if (IsFloatWord(row.id))
                EXPECT_EQ(back, Word(row));
            else
                EXPECT_EQ(std::bit_cast<int32_t>(back), row.word);
        }
    };
    check(Source, "written");
    std::string file = scratch / "written.vqi";
    ASSERT_EQ(engine->SavePatchFile(2, NativePath(file), Path(), 0, false, true, 0, false), 0);
    ASSERT_EQ(engine->LoadPatchFile(Copy, NativePath(file), true, false, false, false, false, nullptr), 0);
    ASSERT_NE(engine->rack.GetInstrument(Copy), nullptr);
    check(Copy, "reloaded");
    EXPECT_TRUE(capture.messages.empty());
}

} // namespace roundtrip
