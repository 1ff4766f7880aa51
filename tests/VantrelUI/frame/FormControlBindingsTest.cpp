// The table through which editor controls find their engine parameters:
// its shape, the forms and fields that answer nothing, the answers the
// panels and rack views rely on, and that its ids are the engine's.
#include "VantrelUI/forms/FormControlBindings.h"
#include "engine/parametertable/EngineParameterTable.h"

#include <climits>
#include <map>
#include <set>
#include <tuple>
#include <vector>

#include <gtest/gtest.h>

namespace {

using BindingAnswer = std::pair<int32_t, int32_t>;

BindingAnswer LookUpBinding(int32_t form, int32_t control)
{
    // Out-parameters that already hold something show that a miss clears them.
    int32_t parameter = -7, sync = -7;
    LookupFormControlParameter(form, control, &parameter, &sync);
    return {parameter, sync};
}

using BindingTuple = std::tuple<int32_t, int32_t, int32_t, int32_t>;

std::set<BindingTuple> BindingRowsOfForm(int32_t form)
{
    std::set<BindingTuple> rows;
    for (const FormControlBinding& row : GetFormControlBindings())
        if (row.formId == form)
            rows.insert({row.formId, row.controlId, row.parameterId, row.syncParameterId});
    return rows;
}

// The forms whose panels bind their controls in code.
constexpr int32_t UnboundBindingForms[] = {113, 161, 158, 190, 70, 74, 71, 72, 73, 33, 34,  62,  77,  89,  88,  91,
                                           130, 175, 3,   37,  66, 78, 94, 103, 180, 183, 184, 185, 186, 188, 57, 80};

} // namespace

TEST(FormControlBindings, HoldsOneRowPerFormAndControlEachReachedByTheLookup)
{
    const auto rows = GetFormControlBindings();
    ASSERT_EQ(rows.size(), 258u);
    std::set<std::pair<int32_t, int32_t>> pairs;
    std::set<std::pair<int32_t, int32_t>> unbound;
    int32_t synced = 0;
    for (const FormControlBinding& row : rows) {
        EXPECT_TRUE(pairs.insert({row.formId, row.controlId}).second) << row.formId << "/" << row.controlId;
        EXPECT_EQ(LookUpBinding(row.formId, row.controlId), BindingAnswer(row.parameterId, row.syncParameterId))
            << row.formId << "/" << row.controlId;
        if (row.parameterId == 0)
            unbound.insert({row.formId, row.controlId});
        if (row.syncParameterId != 0) {
            ++synced;
            // The note-value parameters of the time and rate knobs.
            const bool noteValue = row.syncParameterId == 227 ||
                                   (row.syncParameterId >= 278 && row.syncParameterId <= 281) ||
                                   row.syncParameterId == 298 ||
                                   (row.syncParameterId >= 301 && row.syncParameterId <= 307) ||
                                   row.syncParameterId == 314;
            EXPECT_TRUE(noteValue) << row.formId << "/" << row.controlId << " " << row.syncParameterId;
        }
    }
    EXPECT_EQ(synced, 17);
    EXPECT_EQ(unbound, (std::set<std::pair<int32_t, int32_t>>{{55, 95}, {55, 96}, {36, 2}}));
}

TEST(FormControlBindings, ParametersWithATableRowAreTheEnginesNamedOnes)
{
    for (const FormControlBinding& row : GetFormControlBindings()) {
        if (row.parameterId == 0 || row.parameterId > LastParameterTag)
            continue;
        EXPECT_NE(GetEngineParameterName(row.parameterId), nullptr) << row.formId << "/" << row.controlId;
    }
    // Names that the panel and rack views show as the titles of their knobs
    // and faders.
    const std::map<std::pair<int32_t, int32_t>, const char*> named = {
        {{63, 100}, "Aux Send 1"}, {{63, 103}, "Aux Send 4"}, {{134, 100}, "Volume"},  {{134, 101}, "Pan"},
        {{114, 100}, "Volume"},    {{114, 101}, "Pan"},       {{134, 32}, "Tune"},     {{15, 2}, "Cutoff"},
        {{16, 3}, "Type 1"},       {{16, 61}, "Gain"},        {{18, 36}, "Bandw. 3"},  {{24, 2}, "Thresh."},
        {{23, 3}, "S.Rate"},       {{108, 36}, "Time"},       {{105, 14}, "Speed"},    {{109, 36}, "Pre Dly."},
        {{112, 12}, "Dist."},      {{112, 30}, "Diverg."},    {{112, 24}, "Output"},   {{166, 34}, "Release"},
        {{173, 34}, "Rand."},      {{27, 24}, "Speed"},       {{27, 32}, "Formant"},   {{100000, 0}, "Intensity"},
        {{100000, 1}, "Intensity"}, {{12, 1}, "Level 1"},     {{97, 8}, "Level 8"},
    };
    for (const auto& [pair, name] : named) {
        const BindingAnswer answer = LookUpBinding(pair.first, pair.second);
        const char* engineName = GetEngineParameterName(answer.first);
        ASSERT_NE(engineName, nullptr) << pair.first << "/" << pair.second;
        EXPECT_STREQ(engineName, name) << pair.first << "/" << pair.second;
    }
}

TEST(FormControlBindings, AnswersOfTheEdgeCases)
{
    struct Case {
        int32_t form, control;
        BindingAnswer answer;
    };
    const Case cases[] = {
        {63, 100, {144, 0}},  {105, 14, {96, 278}},  {27, 24, {4, 227}},   {36, 2, {0, 0}},
        {100000, 0, {181, 0}}, {100000, 1, {187, 0}}, {13, 60, {205, 0}},  {27, 60, {205, 0}},
        // The maximum-voices fields, changed through the engine's operations.
        {134, 60, {0, 0}},    {114, 60, {0, 0}},
        // A form without rows, no form, and controls without a row.
        {160, 1, {0, 0}},     {-1, 0, {0, 0}},       {-1, 100, {0, 0}},    {14, 9, {0, 0}},
        {63, 104, {0, 0}},    {100000, 2, {0, 0}},   {INT_MIN, INT_MIN, {0, 0}}, {INT_MAX, INT_MAX, {0, 0}},
        // The same control ids on the neighbouring forms still answer.
        {134, 17, {197, 0}},  {114, 17, {197, 0}},   {148, 100, {138, 0}}, {153, 100, {142, 0}},
    };
    for (const Case& c : cases)
        EXPECT_EQ(LookUpBinding(c.form, c.control), c.answer) << c.form << "/" << c.control;
}

TEST(FormControlBindings, FormsBoundByTheirPanelsAnswerNothing)
{
    EXPECT_EQ(std::set<int32_t>(std::begin(UnboundBindingForms), std::end(UnboundBindingForms)).size(), 32u);
    for (int32_t form : UnboundBindingForms) {
        EXPECT_TRUE(BindingRowsOfForm(form).empty()) << form;
        for (int32_t control = -1; control <= 2000; ++control)
            ASSERT_EQ(LookUpBinding(form, control), BindingAnswer(0, 0)) << form << "/" << control;
    }
}

// The rows that the rack views, the module panels and the group panels name,
// as complete sets per form: a missing, extra or changed row shows.
TEST(FormControlBindings, RowsNamedByTheViewsThatUseThem)
{
    struct FormRows {
        int32_t form;
        std::vector<std::tuple<int32_t, int32_t, int32_t>> rows; // control, parameter, sync
    };
    const std::vector<std::tuple<int32_t, int32_t, int32_t>> sendTrio = {{34, 91, 0}, {100, 92, 0}, {101, 91, 0}};
    auto withSendTrio = [&](std::vector<std::tuple<int32_t, int32_t, int32_t>> rows) {
        rows.insert(rows.end(), sendTrio.begin(), sendTrio.end());
        rows.push_back({11, 276, 0});
        return rows;
    };
    const std::vector<std::tuple<int32_t, int32_t, int32_t>> lfo = {
        {2, 182, 298}, {3, 167, 301}, {14, 183, 0}, {21, 299, 0}, {19, 294, 0}, {11, 295, 0}};
    auto multiLfo = lfo;
    multiLfo.insert(multiLfo.end(), {{36, 168, 0}, {20, 169, 0}, {40, 170, 0}, {26, 171, 0}, {34, 172, 0}});

    const FormRows expected[] = {
        // Rack: instrument header, small instrument, bank container, small
        // bank container, aux send levels.
        {134, {{100, 138, 0}, {101, 139, 0}, {32, 140, 0}, {17, 197, 0}}},
        {148, {{100, 138, 0}, {101, 139, 0}}},
        {114, {{100, 142, 0}, {101, 143, 0}, {17, 197, 0}}},
        {153, {{100, 142, 0}, {101, 143, 0}}},
        {63, {{100, 144, 0}, {101, 145, 0}, {102, 146, 0}, {103, 147, 0}}},
        // Filters and EQs.
        {15, {{2, 15, 0}, {3, 16, 0}, {11, 248, 0}}},
        {16, {{1, 15, 0},  {2, 16, 0},  {3, 22, 0},  {4, 25, 0},  {32, 18, 0}, {36, 20, 0}, {40, 23, 0},
              {12, 26, 0}, {48, 19, 0}, {52, 21, 0}, {56, 24, 0}, {44, 27, 0}, {61, 28, 0}, {11, 248, 0}}},
        {17, {{2, 31, 0}, {3, 32, 0}, {12, 33, 0}, {11, 248, 0}}},
        {19, {{2, 31, 0}, {3, 32, 0}, {12, 33, 0}, {11, 248, 0}, {20, 34, 0}, {14, 35, 0}, {32, 36, 0}}},
        {18,
         {{2, 31, 0}, {3, 32, 0}, {12, 33, 0}, {11, 248, 0}, {20, 34, 0}, {14, 35, 0}, {32, 36, 0}, {40, 37, 0},
          {36, 38, 0}, {44, 39, 0}}},
        // Insert effects.
        {23, {{2, 47, 0}, {3, 48, 0}, {4, 49, 0}, {5, 50, 0}, {12, 12, 0}, {11, 248, 0}}},
        {21, {{2, 43, 0}, {3, 44, 0}, {19, 249, 0}, {12, 12, 0}, {11, 248, 0}}},
        {24, {{2, 62, 0}, {3, 63, 0}, {4, 60, 0}, {5, 61, 0}, {19, 251, 0}, {21, 250, 0}, {12, 12, 0}, {11, 248, 0}}},
        {79, {{20, 252, 0}, {21, 253, 0}, {12, 12, 0}, {11, 248, 0}}},
        {181, {{36, 66, 0}, {14, 67, 0}, {12, 12, 0}, {11, 248, 0}}},
        {25, {{2, 53, 0}, {4, 54, 0}, {20, 254, 0}, {12, 12, 0}, {11, 248, 0}}},
        {22, {{2, 57, 0}, {12, 12, 0}, {11, 248, 0}}},
        {112,
         {{19, 264, 0}, {66, 263, 0}, {35, 256, 0}, {21, 257, 0}, {36, 258, 0}, {12, 70, 0}, {30, 76, 0},
          {3, 71, 0}, {14, 72, 0}, {15, 73, 0}, {25, 75, 0}, {26, 74, 0}, {24, 12, 0}, {11, 248, 0}}},
        // Send-capable effects.
        {107, withSendTrio({{36, 107, 0}, {2, 108, 280}, {3, 109, 0}, {26, 110, 0}})},
        {106, withSendTrio({{36, 100, 0}, {2, 101, 279}, {3, 102, 0}, {14, 104, 0}, {26, 103, 0}})},
        {105, withSendTrio({{36, 95, 0}, {14, 96, 278}, {26, 97, 0}})},
        {109, withSendTrio({{36, 116, 0}, {2, 117, 0}, {3, 118, 0}, {14, 120, 0}, {26, 119, 0}})},
        {108, withSendTrio({{36, 123, 281}, {14, 124, 0}, {26, 125, 0}, {3, 126, 0}})},
        {182, withSendTrio({{36, 113, 0}})},
        // Convolution.
        {75,
         {{14, 129, 0}, {30, 133, 0}, {12, 134, 0}, {3, 135, 0}, {21, 285, 0}, {36, 286, 0}, {51, 282, 0},
          {7, 288, 0}, {48, 91, 0}, {101, 91, 0}, {100, 92, 0}, {11, 276, 0}}},
        // Modulators.
        {166,
         {{20, 151, 0}, {2, 152, 302}, {12, 154, 303}, {3, 153, 304}, {26, 155, 0}, {34, 156, 305}, {21, 299, 0},
          {11, 295, 0}}},
        {168, {{2, 159, 306}, {3, 160, 0}, {14, 161, 307}, {21, 299, 0}, {11, 295, 0}}},
        {169, {{2, 175, 0}, {3, 176, 0}, {14, 177, 0}, {18, 178, 0}, {11, 295, 0}}},
        {170, {{21, 299, 0}, {25, 309, 0}, {11, 295, 0}}},
        {171, {{2, 164, 314}, {19, 313, 0}, {11, 295, 0}}},
        {172, lfo},
        {173, multiLfo},
        {174, {{36, 182, 298}, {21, 299, 0}, {25, 310, 0}, {2, 312, 0}, {11, 295, 0}}},
        // Group source (two forms), amplifier, start criteria and group editor.
        {13,
         {{2, 140, 0}, {16, 223, 0}, {25, 197, 0}, {17, 203, 0}, {18, 204, 0}, {60, 205, 0}, {50, 195, 0},
          {35, 206, 0}, {2000, 212, 0}}},
        {27,
         {{2, 140, 0}, {16, 223, 0}, {25, 197, 0}, {17, 203, 0}, {18, 204, 0}, {60, 205, 0}, {50, 195, 0},
          {35, 206, 0}, {24, 4, 227}, {23, 2, 0}, {32, 3, 0}, {38, 226, 0}, {20, 229, 0}}},
        {14, {{2, 138, 0}, {3, 139, 0}, {17, 196, 0}}},
        {32, {{23, 233, 0}, {26, 243, 0}}},
        {55, {{29, 202, 0}, {95, 0, 0}, {96, 0, 0}}},
        // Send levels: knob position i holds level 79 + i; the eight-send
        // form adds knobs 14, 13, 12 and 8 to the four of the other.
        {12, {{1, 79, 0}, {2, 80, 0}, {3, 81, 0}, {4, 82, 0}, {11, 248, 0}}},
        {97,
         {{1, 79, 0}, {2, 80, 0}, {3, 81, 0}, {4, 82, 0}, {14, 83, 0}, {13, 84, 0}, {12, 85, 0}, {8, 86, 0},
          {11, 248, 0}}},
        // A modulation router row: table in use, its range, the controller
        // number and its range, the external source; the intensity fader is
        // bound by the row itself.
        {36, {{14, 325, 0}, {7, 324, 0}, {8, 318, 0}, {13, 319, 0}, {26, 317, 0}, {2, 0, 0}}},
    };
    for (const FormRows& f : expected) {
        std::set<BindingTuple> want;
        for (const auto& [control, parameter, sync] : f.rows)
            want.insert({f.form, control, parameter, sync});
        EXPECT_EQ(want.size(), f.rows.size()) << "form " << f.form << " lists a control twice";
        EXPECT_EQ(BindingRowsOfForm(f.form), want) << "form " << f.form;
    }
}
