// Every filter, effect, send and property id with a write and a read in the
// instrument context: a written value reads back equal, and equal again
// after the instrument is saved and loaded at another address.
#include "effects/ModuleClassId.h"
#include "engine/EffectSlot.h"
#include "engine/GroupSubRecords.h"
#include "engine/Instrument.h"
#include "gp/src/Common/MessageBox.h"
#include "tests/engine/EngineFixture.h"
#include "tests/formats/PatchFixtures.h"
#include "tests/gp/Common/ScratchFolder.h"

#include <gtest/gtest.h>

#include <bit>
#include <string>
#include <vector>

namespace effect_parameter_round_trip {

constexpr int32_t LoadedAddress = 3 * 128;

enum Chain { Insert, Send, None };

// One id, the slot it reaches and the value written: a fader position for
// a tag, a value word for a property.
struct Row {
    int32_t id;
    Chain chain;
    int32_t index;
    int32_t element;
    float value;
};

float W(int32_t i) { return std::bit_cast<float>(i); }

// The effects of the two instruments that hold the rows between them; the
// note values go to the second, so that the first keeps its sync off.
struct Layout {
    int32_t insert[8][2];
    int32_t send[8];
    std::vector<Row> rows;
};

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
    a.rows.insert(a.rows.end(), properties.begin(), properties.end());

    Layout b{{{EffectSaturation, 0}, {EffectLimiter, 0}, {EffectInverter, 0}, {EffectFilter, 6}, {0, 0}, {0, 0},
              {0, 0}, {0, 0}},
             {EffectChorus, EffectFlanger, EffectPhaser, EffectDelay, 0, 0, 0, 0},
             {{57, Insert, 0, 0, 0.7f}, {66, Insert, 1, 0, 0.6f}, {67, Insert, 1, 0, 0.3f},
              {252, Insert, 2, 0, W(1)}, {253, Insert, 2, 0, W(1)}, {247, Insert, 3, 0, W(12)},
              {278, Send, 0, 0, W(7)}, {279, Send, 1, 0, W(9)}, {280, Send, 2, 0, W(3)}, {281, Send, 3, 0, W(11)}}};
    return {a, b};
}

bool IsTag(int32_t id) { return id <= 192; }

// Properties held as floats; the others read back as the integer written.
bool IsFloatProperty(int32_t id)
{
    for (int32_t f : {259, 260, 261, 262, 265, 266, 269, 270, 283, 287})
        if (id == f)
            return true;
    return false;
}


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
                s.effectType = layout.insert[i][0];
                s.filter.type = layout.insert[i][1];
            }
            if (layout.send[i] != 0)
                ProvideEffectSlot(in->sendEffects[i])->effectType = layout.send[i];
        }
        for (const Row& r : layout.rows) {
            SCOPED_TRACE(r.id);
            engine->SetParameter(0, r.id, ValueForm::Normalized, r.value, r.index, -1, r.element, false, false);
        }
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
        check(*engine, 0, "written");
        std::string file = scratch.Path() + "/layout" + std::to_string(n++) + ".vqi";
        ASSERT_EQ(engine->SavePatchFile(0, NativePath(file), Path(), 0, false, true, 0, false), 0);
        ASSERT_EQ(engine->LoadPatchFile(LoadedAddress, NativePath(file), true, false, false, false, false, nullptr),
                  0);
        check(*engine, LoadedAddress, "loaded");
    }
}

} // namespace effect_parameter_round_trip
