// Every filter, effect, send and property id with a write and a read in the
// instrument context: a written value reads back equal, and equal again
// after the instrument is saved and loaded at another address.
#include "effects/base/ModuleClassId.h"
#include "engine/modules/EffectSlot.h"
#include "engine/model/GroupSubRecords.h"
#include "engine/model/EngineOutputChannel.h"
#include "engine/model/Instrument.h"
#include "formats/PatchFileLoading.h"
#include "gp/src/Common/MessageBox.h"
#include "tests/engine/EngineFixture.h"
#include "tests/formats/PatchFixtures.h"
#include "tests/support/Commands.h"
#include "tests/gp/Common/ScratchFolder.h"

#include <gtest/gtest.h>

#include <bit>
#include <string>
#include <vector>

namespace effect_parameter_round_trip {

// This is 384, away from address 0 where the instruments are built, so in the first test the
// original stays in the engine and the second check reads the loaded copy.
constexpr int32_t LoadedAddress = 3 * 128;

enum Chain { Insert, Send, None };

// One id, the slot it reaches and the value written: a fader position for
// a tag, a value word for a property.
struct Row {
    int32_t id;
    Chain chain;
    int32_t index;
    int32_t element;
    // Integer properties travel here as raw bits packed by W, float properties and faders as
    // ordinary floats. The id decides which reading applies.
    float value;
};

// Keeps the bits and does not convert: W(1) is a tiny denormal, not 1.0f, and W(-1) is a NaN. Such
// values must be compared as integers, because a NaN never equals itself.
float W(int32_t i) { return std::bit_cast<float>(i); }

// The effects of the two instruments that hold the rows between them; the
// note values go to the second, so that the first keeps its sync off.
struct Layout {
    // Each pair is an effect type and a filter type. An effect type of 0 leaves the slot
    // untouched.
    int32_t insert[8][2];
    int32_t send[8];
    // Written in this order, and read back only once all of them are written, so a row that
    // disturbs an earlier one makes the check fail.
    std::vector<Row> rows;
};

// The index in every row refers to a position in its layout's insert or send list. Moving an
// effect to another slot means changing the index of its rows as well.
std::vector<Layout> Layouts()
{
    Layout a{{{EffectFilter, 19}, {EffectFilter, 24}, {EffectDistortion, 0}, {EffectLoFi, 0},
              {EffectStereoModeller, 0}, {EffectCompressor, 0}, {EffectSurroundPanner, 0}, {EffectSendLevels, 0}},
             {EffectChorus, EffectFlanger, EffectPhaser, EffectGainer, EffectReverb, EffectDelay, EffectConvolution,
              EffectReverb},
             {}};
    for (int32_t id : {15, 16, 18, 19, 20, 21, 22, 23, 24, 25, 26, 27, 28})
        a.rows.push_back({id, Insert, 0, 0, 0.37f});
    for (int32_t id = 31; id <= 39; ++id)
        a.rows.push_back({id, Insert, 1, 0, 0.41f});
    for (int32_t id : {43, 44})
        a.rows.push_back({id, Insert, 2, 0, 0.29f});
    for (int32_t id : {47, 48, 49, 50})
        a.rows.push_back({id, Insert, 3, 0, 0.33f});
    for (int32_t id : {53, 54})
        a.rows.push_back({id, Insert, 4, 0, 0.61f});
    for (int32_t id : {60, 61, 62, 63})
        a.rows.push_back({id, Insert, 5, 0, 0.52f});
    for (int32_t id = 70; id <= 76; ++id)
        a.rows.push_back({id, Insert, 6, 0, 0.44f});
    // The value rises with the id, from 0.30 for 79 and 0.35 for 80 up to 0.65 for 86, so two send
    // levels swapped with each other would be noticed.
    for (int32_t id = 79; id <= 86; ++id)
        a.rows.push_back({id, Insert, 7, 0, 0.3f + 0.05f * float(id - 79)});
    for (int32_t id : {91, 92, 95, 96, 97})
        a.rows.push_back({id, Send, 0, 0, 0.35f});
    for (int32_t id : {100, 101, 102, 103, 104})
        a.rows.push_back({id, Send, 1, 0, 0.45f});
    for (int32_t id : {107, 108, 109, 110})
        a.rows.push_back({id, Send, 2, 0, 0.55f});
    a.rows.push_back({113, Send, 3, 0, 0.65f});
    for (int32_t id : {116, 117, 118, 119, 120})
        a.rows.push_back({id, Send, 4, 0, 0.25f});
    for (int32_t id : {123, 124, 125, 126})
        a.rows.push_back({id, Send, 5, 0, 0.75f});
    for (int32_t id : {129, 130, 131, 132, 133, 134, 135})
        a.rows.push_back({id, Send, 6, 0, 0.6f});
    // Properties of the same slots.
    const std::vector<Row> properties = {
        {246, Insert, 2, 0, W(EffectDistortion)}, {248, Insert, 7, 0, W(1)}, {249, Insert, 2, 0, W(1)},
        {250, Insert, 5, 0, W(0)}, {251, Insert, 5, 0, W(2)}, {254, Insert, 4, 0, W(1)},
        {256, Insert, 6, 0, W(0)}, {257, Insert, 6, 0, W(1)}, {258, Insert, 6, 0, W(1)},
        {259, Insert, 6, 0, 180.0f}, {260, Insert, 6, 0, 0.25f}, {261, Insert, 6, 0, 0.75f},
        {262, Insert, 6, 0, 0.125f}, {263, Insert, 6, 0, W(2)},
        // Edited speakers go with a setup that names no layout, which a load
        // would otherwise lay out anew.
        {264, Insert, 6, 0, W(42)},
        {265, Insert, 6, 2, 0.125f}, {266, Insert, 6, 2, 0.875f}, {267, Insert, 6, 2, W(4)},
        {269, Insert, 6, 1, 0.375f}, {270, Insert, 6, 1, 0.625f}, {271, Insert, 6, 1, W(3)},
        {272, Insert, 6, 0, W(3)}, {268, Insert, 6, 0, W(5)},
        {275, Send, 7, 0, W(EffectReverb)}, {276, Send, 4, 0, W(1)}, {277, Send, 4, 0, W(2)},
        {282, Send, 6, 0, W(1)}, {283, Send, 6, 0, 0.3125f}, {284, Send, 6, 0, W(1)}, {285, Send, 6, 0, W(0)},
        {286, Send, 6, 0, W(1)}, {287, Send, 6, 0, 2.0f}, {288, Send, 6, 0, W(512)}, {289, Send, 6, 0, W(0)},
        {198, None, 0, 0, W(12)}, {199, None, 0, 0, W(100)}, {200, None, 0, 0, W(5)}, {201, None, 0, 0, W(120)},
        {207, None, 0, 0, W(3)}, {208, None, 0, 0, W(90)}, {209, None, 0, 0, W(1)}, {210, None, 0, 0, W(0)},
    };
    // Properties follow the faders, and their own order counts too: the setup word of 264 is
    // written before the speaker values of 265 to 267 and 269 to 271.
    a.rows.insert(a.rows.end(), properties.begin(), properties.end());

    // Holds effects that found no place among the eight insert slots of the first layout. Ids 278
    // to 281 go to send slots 0 to 3, one for each effect there.
    Layout b{{{EffectSaturation, 0}, {EffectLimiter, 0}, {EffectInverter, 0}, {EffectFilter, 6}, {0, 0}, {0, 0},
              {0, 0}, {0, 0}},
             {EffectChorus, EffectFlanger, EffectPhaser, EffectDelay, 0, 0, 0, 0},
             {{57, Insert, 0, 0, 0.7f}, {66, Insert, 1, 0, 0.6f}, {67, Insert, 1, 0, 0.3f},
              {252, Insert, 2, 0, W(1)}, {253, Insert, 2, 0, W(1)}, {247, Insert, 3, 0, W(12)},
              {278, Send, 0, 0, W(7)}, {279, Send, 1, 0, W(9)}, {280, Send, 2, 0, W(3)}, {281, Send, 3, 0, W(11)}}};
    return {a, b};
}

// Fader ids in the rows end at 135 and property ids start at 198, so this bound separates them.
bool IsTag(int32_t id) { return id <= 192; }

// Properties held as floats; the others read back as the integer written.
bool IsFloatProperty(int32_t id)
{
    // A new row with a float property must have its id added here. Otherwise its expected value
    // would be taken as an integer: 180.0f for id 259 would become 1127481344.
    for (int32_t f : {259, 260, 261, 262, 265, 266, 269, 270, 283, 287})
        if (id == f)
            return true;
    return false;
}


// Each layout gets its own engine. The effects are placed first, then all rows are written and
// checked, the instrument is saved, and the file is loaded into the same engine at the second
// address for the same check.
TEST(EffectParameterRoundTrip, WrittenValuesReadBackAndSurviveSaveAndLoad)
{
    ScratchFolder scratch;
    MessageCapture capture;
    int n = 0;
    for (const Layout& layout : Layouts()) {
        SCOPED_TRACE("layout " + std::to_string(n));
        auto engine = MakeEngine();
        Instrument* in = AddInstrument(*engine, 0);
        ASSERT_NE(in, nullptr);
        in->EnsureGroup();
        for (int32_t i = 0; i < 8; ++i) {
            if (layout.insert[i][0] != 0) {
                EffectSlot& s = *ProvideEffectSlot(in->insertEffects[i]);
                // The effect types are in place before the first SetParameter, since the rows
                // address parameters of the effect that sits in the slot.
                s.effectType = layout.insert[i][0];
                s.filter.type = layout.insert[i][1];
            }
            if (layout.send[i] != 0)
                ProvideEffectSlot(in->sendEffects[i])->effectType = layout.send[i];
        }
        for (const Row& r : layout.rows) {
            SCOPED_TRACE(r.id);
            // The -1 is the group argument and selects the instrument's own slots; the last test
            // passes 0 there to reach a group.
            engine->SetParameter(0, r.id, ValueForm::Normalized, r.value, r.index, -1, r.element, false, false);
        }
        // Engine and address are parameters so that the same rows serve both the original and the
        // loaded instrument.
        auto check = [&](Engine& e, int32_t address, const char* when) {
            for (const Row& r : layout.rows) {
                SCOPED_TRACE(std::to_string(r.id) + " " + when);
                ParameterValue v = e.GetParameter(address, r.id, ValueForm::Normalized, r.index, -1, r.element);
                if (IsTag(r.id))
                    EXPECT_NEAR(v.AsFloat(), r.value, 1e-6f);
                else if (IsFloatProperty(r.id))
                    EXPECT_EQ(v.AsFloat(), r.value);
                else
                    EXPECT_EQ(v.AsInteger(), std::bit_cast<int32_t>(r.value));
            }
        };
        // Checking before the save tells a failed write apart from a value lost in the file.
        check(*engine, 0, "written");
        // The counter moves on only here, after the trace label above has used it, so label and
        // file name carry the same number within a pass.
        std::string file = scratch.Path() + "/layout" + std::to_string(n++) + ".vqi";
        ASSERT_EQ(engine->SavePatchFile(0, NativePath(file), Path(), 0, false, true, 0, false), 0);
        ASSERT_EQ(engine->LoadPatchFile(LoadedAddress, NativePath(file), true, false, false, false, false, nullptr),
                  0);
        check(*engine, LoadedAddress, "loaded");
    }
}

// The slot properties on the insert slots of output channels 1 and 2
// (address 8192 + k), and the send-effect ids with element 1, which reach
// the instrument's insert slots: written, they read back; saved with the
// multi and loaded into another engine, they read back again.
struct PlacedRow {
    // For the slot properties, sub is the slot. Element picks a speaker in the rows for 265 to 267
    // and 269 to 271, while at address 0 a 1 selects the insert chain.
    int32_t address, id, sub, element;
    float value;
};

TEST(EffectParameterRoundTrip, OutputSlotsAndInsertChainSendIdsSurviveTheMulti)
{
    ScratchFolder scratch;
    MessageCapture capture;
    constexpr int32_t Out1 = 8192 + 1, Out2 = 8192 + 2;
    // Indexed by output, slot, and then effect type or filter type. The first row belongs to
    // output channel 1, the second to channel 2.
    const int32_t outputs[2][4][2] = {
        {{EffectSurroundPanner, 0}, {EffectCompressor, 0}, {EffectConvolution, 0}, {EffectReverb, 0}},
        {{EffectFilter, 6}, {EffectInverter, 0}, {EffectStereoModeller, 0}, {EffectDistortion, 0}}};
    const int32_t inserts[6] = {EffectConvolution, EffectChorus, EffectReverb, EffectDelay, EffectFlanger,
                                EffectPhaser};
    // Ids 246 and 275 write the type their slot already has, so the other rows for that slot still
    // meet the effect they were written for.
    const std::vector<PlacedRow> rows = {
        {Out1, 256, 0, 0, W(1)}, {Out1, 257, 0, 0, W(1)}, {Out1, 258, 0, 0, W(0)}, {Out1, 259, 0, 0, 150.0f},
        {Out1, 260, 0, 0, 0.5f}, {Out1, 261, 0, 0, 0.25f}, {Out1, 262, 0, 0, 0.75f}, {Out1, 263, 0, 0, W(1)},
        {Out1, 264, 0, 0, W(42)}, {Out1, 265, 0, 3, 0.25f}, {Out1, 266, 0, 3, 0.625f}, {Out1, 267, 0, 3, W(2)},
        {Out1, 269, 0, 0, 0.125f}, {Out1, 270, 0, 0, 0.375f}, {Out1, 271, 0, 0, W(5)}, {Out1, 272, 0, 0, W(2)},
        {Out1, 268, 0, 0, W(4)}, {Out1, 248, 1, 0, W(1)}, {Out1, 250, 1, 0, W(1)}, {Out1, 251, 1, 0, W(1)},
        {Out1, 246, 1, 0, W(EffectCompressor)}, {Out1, 282, 2, 0, W(1)}, {Out1, 283, 2, 0, 0.4375f},
        {Out1, 284, 2, 0, W(1)}, {Out1, 285, 2, 0, W(0)}, {Out1, 286, 2, 0, W(1)}, {Out1, 287, 2, 0, 4.0f},
        {Out1, 288, 2, 0, W(1024)}, {Out1, 289, 2, 0, W(1)}, {Out1, 275, 3, 0, W(EffectReverb)},
        {Out1, 276, 3, 0, W(1)}, {Out1, 277, 3, 0, W(1)}, {Out2, 247, 0, 0, W(8)}, {Out2, 252, 1, 0, W(1)},
        {Out2, 253, 1, 0, W(1)}, {Out2, 254, 2, 0, W(1)}, {Out2, 249, 3, 0, W(1)},
        // Element 1: the instrument's insert slots.
        {0, 282, 0, 1, W(1)}, {0, 283, 0, 1, 0.1875f}, {0, 284, 0, 1, W(1)}, {0, 285, 0, 1, W(0)},
        {0, 286, 0, 1, W(1)}, {0, 287, 0, 1, 2.0f}, {0, 288, 0, 1, W(256)}, {0, 289, 0, 1, W(1)},
        {0, 278, 1, 1, W(6)}, {0, 275, 2, 1, W(EffectReverb)}, {0, 276, 2, 1, W(1)}, {0, 277, 2, 1, W(2)},
        {0, 281, 3, 1, W(10)}, {0, 279, 4, 1, W(4)}, {0, 280, 5, 1, W(12)},
    };
    auto engine = MakeEngine();
    // Outputs 1 and 2 are dereferenced below without a null check, so they have to exist by then.
    engine->rack.SetDefaultOutputs();
    Instrument* in = AddInstrument(*engine, 0);
    ASSERT_NE(in, nullptr);
    in->EnsureGroup();
    for (int32_t i = 0; i < 6; ++i)
        ProvideEffectSlot(in->insertEffects[i])->effectType = inserts[i];
    for (int32_t k = 0; k < 2; ++k)
        for (int32_t i = 0; i < 4; ++i) {
            EffectSlot& slot = engine->rack.GetOutput(1 + k)->effects[i];
            slot.effectType = outputs[k][i][0];
            slot.filter.type = outputs[k][i][1];
        }
    for (const PlacedRow& r : rows)
        engine->SetParameter(r.address, r.id, ValueForm::Normalized, r.value, r.sub, -1, r.element, false, false);
    // No fader ids occur in these rows, so every comparison is exact.
    auto check = [&](Engine& e, const char* when) {
        for (const PlacedRow& r : rows) {
            SCOPED_TRACE(std::to_string(r.address) + " id " + std::to_string(r.id) + " " + when);
            ParameterValue v = e.GetParameter(r.address, r.id, ValueForm::Normalized, r.sub, -1, r.element);
            if (IsFloatProperty(r.id))
                EXPECT_EQ(v.AsFloat(), r.value);
            else
                EXPECT_EQ(v.AsInteger(), std::bit_cast<int32_t>(r.value));
        }
    };
    check(*engine, "written");
    const std::string file = scratch.Path() + "/outputs.vqm";
    ASSERT_EQ(engine->SavePatchFile(-1, NativePath(file), Path(), 1, false, true, -1, false), 0);
    // A second engine holds none of the written values, so whatever the last check finds came
    // through the file.
    auto loaded = MakeEngine();
    loaded->rack.SetDefaultOutputs();
    ASSERT_EQ(loaded->LoadPatchFile(-1, NativePath(file), true, false, false, false, false, nullptr), PatchLoaded);
    // The rows at address 0 need this instrument, so the test stops here if the multi did not
    // bring it back.
    ASSERT_NE(loaded->rack.GetInstrument(0), nullptr);
    check(*loaded, "loaded");
    EXPECT_TRUE(capture.messages.empty());
}


// The distortion type and the compressor model are saved by name: a write
// keeps to the named values, in a group's insert slot and in the
// instrument's, and whatever was written reads back the same after a save
// and a load, from a file that xmllint accepts.
TEST(EffectParameterRoundTrip, TypesAndModelsKeepToTheNamesAFileHolds)
{
    ScratchFolder scratch;
    MessageCapture capture;
    struct Case {
        int32_t id, sub, word, expected;
    };
    // Distortion in slot 0: 0 "tube", 1 "transistor"; compressor in slot 1:
    // 0 "classic", 1 "enhanced", 2 "pro". Unnamed values keep the last one.
    const Case cases[] = {
        {249, 0, 1, 1}, {249, 0, 2, 1}, {249, 0, -1, 1}, {249, 0, 0, 0}, {249, 0, 7, 0},
        {251, 1, 2, 2}, {251, 1, 3, 2}, {251, 1, -1, 2}, {251, 1, 1, 1}, {251, 1, 99, 1}, {251, 1, 0, 0},
    };
    std::vector<std::string> files;
    // -1 runs the cases on the instrument's insert slots, 0 on those of its first group.
    for (int32_t group : {-1, 0}) {
        // One engine serves all cases of a pass, which is what lets a kept value carry over from
        // one case to the next.
        auto engine = MakeEngine();
        Instrument* in = AddInstrument(*engine, 0);
        ASSERT_NE(in, nullptr);
        in->EnsureGroup();
        EffectSlot** slots = group < 0 ? in->insertEffects : in->GetGroup(0)->insertFx;
        ProvideEffectSlot(slots[0])->effectType = EffectDistortion;
        ProvideEffectSlot(slots[1])->effectType = EffectCompressor;
        for (const Case& c : cases) {
            SCOPED_TRACE("group " + std::to_string(group) + " id " + std::to_string(c.id) + " word " +
                         std::to_string(c.word));
            engine->SetParameter(0, c.id, ValueForm::Native, W(c.word), c.sub, group, 0, true, false);
            EXPECT_EQ(engine->GetParameter(0, c.id, ValueForm::Native, c.sub, group, 0).AsInteger(), c.expected);
            // The size is read before the new name is added, so numbering starts at case0 and
            // continues through both passes, giving 22 files.
            files.push_back(scratch.Path() + "/case" + std::to_string(files.size()) + ".vqi");
            ASSERT_EQ(engine->SavePatchFile(0, NativePath(files.back()), Path(), 0, false, true, 0, false), 0);
            // A new engine for each case keeps an earlier load from supplying the expected value.
            auto loaded = MakeEngine();
            ASSERT_EQ(loaded->LoadPatchFile(LoadedAddress, NativePath(files.back()), true, false, false, false,
                                            false, nullptr),
                      0);
            EXPECT_EQ(loaded->GetParameter(LoadedAddress, c.id, ValueForm::Native, c.sub, group, 0).AsInteger(),
                      c.expected)
                << "loaded";
        }
    }
    // The paths end up in single quotes, here and in the shell command, so they must not contain
    // one. Python accepts the trailing comma in the list.
    std::string list;
    for (const std::string& file : files)
        list += "'" + file + "', ";
    // Skips the first 170 bytes of each file, inflates the rest as a zlib stream and writes it
    // next to the original with .xml appended.
    RunPython("import zlib\n"
              "for name in [" + list + "]:\n"
              "    open(name + '.xml', 'wb').write(zlib.decompress(open(name, 'rb').read()[170:]))\n");
    std::string xml;
    for (const std::string& file : files)
        xml += " '" + file + ".xml'";
    // The echo runs only if xmllint exits with success for all the files, and --noout keeps it
    // from printing the documents, so the expected output is the single word.
    EXPECT_EQ(RunCommand("xmllint --noout" + xml + " && echo valid"), "valid\n");
    EXPECT_TRUE(capture.messages.empty());
}

} // namespace effect_parameter_round_trip
