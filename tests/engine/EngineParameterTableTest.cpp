// The engine-parameter table: names, units, modulation destinations and the
// two fields that change at run time.
#include "engine/parametertable/EngineParameterTable.h"
#include "engine/parametertable/ParameterConversion.h"
#include "tests/engine/EngineFixture.h"

#include <cmath>
#include <set>
#include <string>

#include <gtest/gtest.h>

namespace {

// Three answers are possible for a name: "unknown" for tags such as 0, 193 and -7, null for a tag
// without a name such as 1, and the text itself. An empty unit, as for Ratio, differs from a null
// one. Several tags may share a destination: Volume and Aux Send 4 both give 2.
TEST(EngineParameterTable, NamesUnitsAndDestinations)
{
    struct Case {
        int32_t tag;
        const char* name;
        const char* unit;
        int32_t destination;
    };
    const Case cases[] = {
        {0, "unknown", nullptr, -1},      {193, "unknown", nullptr, -1},  {-7, "unknown", nullptr, -1},
        {1, nullptr, nullptr, -1},        {9, nullptr, nullptr, -1},      {138, "Volume", "dB", 2},
        {15, "Cutoff", "Hz", 23},         {2, "Smooth", "%", -1},         {71, "Angle", "\xb0", 54},
        {63, "Ratio", "", -1},            {191, "L.Tune", "st.", -1},     {183, "Pulsew.", "%", 19},
        {147, "Aux Send 4", "dB", 2},     {54, "Pan", "", 3},             {161, "Decay 2", "ms", 80},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.tag);
        if (c.name == nullptr)
            EXPECT_EQ(GetEngineParameterName(c.tag), nullptr);
        else
            EXPECT_STREQ(GetEngineParameterName(c.tag), c.name);
        if (c.unit == nullptr)
            EXPECT_EQ(GetEngineParameterUnit(c.tag), nullptr);
        else
            EXPECT_STREQ(GetEngineParameterUnit(c.tag), c.unit);
        EXPECT_EQ(GetModulationDestination(c.tag), c.destination);
    }
}

TEST(EngineParameterTable, RowsAreFilledWhereTheyHaveANameAndEmptyElsewhere)
{
    int32_t named = 0;
    std::set<int32_t> destinations;
    // The loop runs two tags past each end, so the row lookup must also cope with tags outside the
    // table.
    for (int32_t tag = -2; tag <= LastParameterTag + 2; ++tag) {
        EngineParameterRow row = GetEngineParameterRow(tag);
        if (row.name == nullptr) {
            EXPECT_EQ(row.unit, nullptr) << tag;
            EXPECT_EQ(row.kind, 0) << tag;
            EXPECT_EQ(row.minimum, 0.0f) << tag;
            EXPECT_EQ(row.maximum, 0.0f) << tag;
            EXPECT_EQ(row.defaultValue, 0.0f) << tag;
            // An empty row holds 0 here, whereas GetModulationDestination answers -1 for a tag
            // without a destination.
            EXPECT_EQ(row.modulationDestination, 0) << tag;
            continue;
        }
        ++named;
        EXPECT_NE(row.unit, nullptr) << tag;
        // Kinds 7, 8 and 10 must not occur in a named row.
        EXPECT_TRUE(row.kind <= 6 || row.kind == 9 || row.kind >= 11) << tag;
        // Zero means no destination and is left out. The set drops repeats, so the 125 named rows
        // come down to 49 destinations.
        if (row.modulationDestination != 0)
            destinations.insert(row.modulationDestination);
    }
    EXPECT_EQ(named, 125);
    EXPECT_EQ(destinations, (std::set<int32_t>{2,  3,  6,  10, 11, 12, 17, 18, 19, 23, 24, 25, 26, 27, 28, 29, 30,
                                               31, 32, 33, 34, 35, 36, 39, 42, 45, 48, 49, 50, 53, 54, 55, 56, 59,
                                               60, 61, 62, 63, 64, 65, 66, 73, 74, 75, 76, 77, 78, 79, 80}));
}

// Tag 2 has no modulation destination, so its default stays at 0, and tags outside the table are
// ignored. The table belongs to no engine, so the last default written here outlives the test.
TEST(EngineParameterTable, OnlyModulatableDefaultsChange)
{
    SetEngineParameterDefault(2, 0.5f);
    EXPECT_EQ(GetEngineParameterRow(2).defaultValue, 0.0f);
    SetEngineParameterDefault(193, 0.5f);
    SetEngineParameterDefault(-1, 0.5f);
    SetEngineParameterDefault(AmplifierVolumeTag, -3.0f);
    EXPECT_EQ(GetEngineParameterRow(AmplifierVolumeTag).defaultValue, -3.0f);
    // The display value is in dB and the native one is a gain that doubles every 6 dB, so -3
    // becomes 2^(-3/6), about 0.707.
    EXPECT_NEAR(ConvertParameterValue(AmplifierVolumeTag, ValueForm::Display, ValueForm::Native,
                                      GetEngineParameterRow(AmplifierVolumeTag).defaultValue, nullptr),
                std::exp2(-0.5), 1e-6);
    // A default-volume preference of 600 (6 dB down), as start-up sets it.
    SetEngineParameterDefault(AmplifierVolumeTag, -600 * 0.01f);
    EXPECT_EQ(GetEngineParameterRow(AmplifierVolumeTag).defaultValue, -6.0f);
    EXPECT_EQ(GetEngineParameterRow(142).defaultValue, -6.0f) << "the rack slot's volume keeps its own";
}

// The row's scale is shared by all engines and follows the latest SetSampleRate call, so with
// several engines the last rate set wins. It receives the corrected rate: after 5 it holds 44100,
// not 5.
TEST(EngineParameterTable, TheLoFiRateFollowsTheLastEngineRate)
{
    auto engine = MakeEngine();
    engine->SetSampleRate(96000);
    EXPECT_EQ(GetEngineParameterRow(LoFiSampleRateTag).scale, 96000.0f);
    engine->SetSampleRate(5);
    EXPECT_EQ(GetEngineParameterRow(LoFiSampleRateTag).scale, 44100.0f) << "a rate below 10 counts as 44100";
}

} // namespace
