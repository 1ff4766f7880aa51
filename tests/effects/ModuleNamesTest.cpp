/*
 * Checks the lookups that turn a module's class id into names and codes, and the rules for which
 * modulation target codes a module accepts. Class ids are written in hex so their parts can be
 * read off: 0x040713 is category 4, kind 7, subtype 0x13. The name tests walk tables of expected
 * text and then probe ids in the gaps, where null or a fallback must come back. The target tests
 * try a whole grid of codes and modules, work out the expected answer from a table of accepting
 * owners, and so check refusals as well as acceptances. The tests share constant tables only and
 * can run in any order.
 */
#include "effects/base/ModuleClassId.h"
#include "effects/base/ModuleNames.h"

#include <gtest/gtest.h>

#include <map>
#include <set>
#include <string>
#include <tuple>
#include <vector>

namespace {

// Building a std::string from a null pointer is undefined, so null becomes a visible text first.
// The result also makes EXPECT_EQ compare characters instead of pointer values.
std::string Or(const char* text) { return text != nullptr ? text : "(null)"; }

struct Named {
    int32_t classId;
    const char* longName;
    const char* shortName;
    // Null means that GetModuleCode must give null for this id: both sides then pass through Or
    // and meet as "(null)".
    const char* code;
};

// Type names of every kind with names (the subtype does not matter).
const Named TypeNames[] = {
    {0x040200, "Compressor", "Compr.", "cp"},
    {0x040300, "Limiter", "Lim.", "lim"},
    {0x040400, "Inverter", "Inv.", "iv"},
    {0x040500, "Surround Panner", "Sr.Pan.", "sp"},
    {0x040600, "Saturation", "Satr.", "sa"},
    {0x040800, "Lo-Fi", "Lo-Fi", "lf"},
    {0x040900, "Stereo Modeller", "Stereo", "st"},
    {0x040a00, "Distortion", "Dist.", "dt"},
    {0x040b00, "Send Levels", "Sends", "sl"},
    {0x040e00, "Phaser", "Phaser", "ph"},
    {0x040f00, "Flanger", "Flanger", "fl"},
    {0x041000, "Chorus", "Chorus", "ch"},
    {0x041100, "Reverb", "Reverb", "rv"},
    {0x041200, "Delay", "Delay", "dl"},
    {0x041300, "Convolution", "Conv.", "cv"},
    {0x041400, "Gainer", "Gainer", "gn"},
    {0x010100, "LFO", "LFO", nullptr},
    {0x010200, "Envelope", "Env.", nullptr},
    {0x010300, "Step Modulator", "Step", nullptr},
    {0x010400, "Envelope Follower", "Env Flw.", nullptr},
    {0x010500, "Glide", "Glide", nullptr},
    {0x020101, "External", "Ext.", nullptr},
};

// Subtype names, with the filter codes.
const Named SubtypeNames[] = {
    {0x040702, "1-pole LP", "LP 1", "l1"},      {0x040703, "1-pole HP", "HP 1", "h1"},
    {0x040704, "2-pole BP", "BP 2", "b2"},      {0x040706, "2-pole LP", "LP 2", "l2"},
    {0x040707, "2-pole HP", "HP 2", "h2"},      {0x040708, "4-pole LP", "LP 4", "l4"},
    {0x040709, "4-pole HP", "HP 4", "h4"},      {0x04070a, "4-pole BP", "BP 4", "b4"},
    {0x04070b, "4-pole BR", "BR 4", "r4"},      {0x04070c, "6-pole LP", "LP 6", "l6"},
    {0x04070d, "phaser", "phs.", "pf"},         {0x04070e, "vowel A", "vow.A", "vA"},
    {0x04070f, "vowel B", "vow.B", "vB"},       {0x040710, "quorvel", "quorvel", "qv"},
    {0x040711, "4-stage ladder", "ladder", "ld"}, {0x040713, "3x2 versatile", "3x2", "32"},
    {0x040716, "1-band EQ", "EQ 1", "e1"},      {0x040717, "2-band EQ", "EQ 2", "e2"},
    {0x040718, "3-band EQ", "EQ 3", "e3"},
    {0x010100, "sine", "sine", nullptr},        {0x010101, "rectangle", "rect.", nullptr},
    {0x010102, "triangle", "tri.", nullptr},    {0x010103, "sawtooth", "saw.", nullptr},
    {0x010104, "random", "rand.", nullptr},     {0x010105, "multi", "multi", nullptr},
    {0x010200, "AHDSR", "AHDSR", nullptr},      {0x010201, "flexible", "flex.", nullptr},
    {0x010202, "DBD", "DBD", nullptr},
    {0x020101, "pitch bend", "pitch.", nullptr}, {0x020102, "poly. aftertouch", "p.aft.", nullptr},
    {0x020103, "mono. aftertouch", "m.aft.", nullptr}, {0x020104, "midi CC", "CC", nullptr},
    {0x020106, "key position", "key.pos.", nullptr}, {0x020107, "velocity", "velo.", nullptr},
    {0x020108, "release velocity", "r.velo.", nullptr}, {0x020109, "rls. trig. counter", "r.count.", nullptr},
};

TEST(ModuleNames, EveryNamedKindAndSubtype)
{
    for (const Named& n : TypeNames) {
        EXPECT_EQ(n.longName, Or(GetModuleTypeName(n.classId, false))) << std::hex << n.classId;
        EXPECT_EQ(n.shortName, Or(GetModuleTypeName(n.classId, true))) << std::hex << n.classId;
        EXPECT_EQ(Or(n.code), Or(GetModuleCode(n.classId))) << std::hex << n.classId;
        // Setting the bits 0x30 moves the id to a subtype without a name. The plain id would not
        // do for some rows: 0x010100 has the subtype name "sine", while 0x010130 has none.
        EXPECT_EQ(nullptr, GetModuleSubtypeName(n.classId | 0x30, false)) << "no subtype names here";
    }
    for (const Named& n : SubtypeNames) {
        EXPECT_EQ(n.longName, Or(GetModuleSubtypeName(n.classId, false))) << std::hex << n.classId;
        EXPECT_EQ(n.shortName, Or(GetModuleSubtypeName(n.classId, true))) << std::hex << n.classId;
        // For filters the code belongs to the subtype, not the kind: 0x040702 gives "l1" and
        // 0x040703 gives "h1".
        EXPECT_EQ(Or(n.code), Or(GetModuleCode(n.classId))) << std::hex << n.classId;
    }
    // The filter kind has no row in TypeNames because its code varies with the subtype. Its type
    // name is the same in long and short form, whichever subtype the id carries.
    EXPECT_EQ("Filter", Or(GetModuleTypeName(0x040713, false)));
    EXPECT_EQ("Filter", Or(GetModuleTypeName(0x040707, true)));
    // Ties the id builder to the hex layout used in the tables: category 4, kind 7, subtype 7.
    EXPECT_EQ(0x040707, EffectClassId(EffectFilter, 7));
}

TEST(ModuleNames, ModulesWithoutNamesGiveNull)
{
    // Covers unused categories (0, 3, 5) and, within categories 1, 2 and 4, kinds between or past
    // the named ones, such as 0x040c00 and 0x041500.
    std::vector<int32_t> none = {NoModuleClassId, 0, 0x000700, 0x030100, 0x030201, 0x040000, 0x040100, 0x040c00,
                                 0x040d00, 0x041500, 0x04ff00, 0x010000, 0x010600, 0x020000, 0x020200, 0x050100};
    for (int32_t id : none) {
        EXPECT_EQ(nullptr, GetModuleTypeName(id, false)) << std::hex << id;
        EXPECT_EQ(nullptr, GetModuleTypeName(id, true)) << std::hex << id;
        EXPECT_EQ(nullptr, GetModuleSubtypeName(id, false)) << std::hex << id;
        EXPECT_EQ(nullptr, GetModuleCode(id)) << std::hex << id;
    }
    // These are the holes in the filter rows of SubtypeNames, in decimal: 18 lies between 0x11 and
    // 0x13, and 25 follows the last one, 0x18. The type name is left out of the checks because the
    // kind is still a filter.
    for (int32_t subtype : {0, 1, 5, 18, 20, 21, 25, 255}) {
        int32_t id = EffectClassId(EffectFilter, subtype);
        EXPECT_EQ(nullptr, GetModuleSubtypeName(id, false)) << subtype;
        EXPECT_EQ(nullptr, GetModuleSubtypeName(id, true)) << subtype;
        EXPECT_EQ(nullptr, GetModuleCode(id)) << subtype;
    }
    EXPECT_EQ(nullptr, GetModuleSubtypeName(0x010106, false)) << "LFO waveform 6";
    EXPECT_EQ(nullptr, GetModuleSubtypeName(0x010203, false)) << "envelope kind 3";
    EXPECT_EQ(nullptr, GetModuleSubtypeName(0x010300, false)) << "step modulators have no subtype names";
    EXPECT_EQ(nullptr, GetModuleSubtypeName(0x020105, false)) << "external source 5";
    EXPECT_EQ(nullptr, GetModuleSubtypeName(0x02010a, false));
}

TEST(ModuleNames, IntModDisplayNames)
{
    const std::map<int32_t, std::string> names = {
        {0x010100, "LFO (sine)"},          {0x010101, "LFO (rectangle)"},  {0x010102, "LFO (triangle)"},
        {0x010103, "LFO (sawtooth)"},      {0x010104, "LFO (random)"},     {0x010105, "LFO (multi)"},
        {0x010200, "envelope (ahdsr)"},    {0x010201, "envelope (flex.)"}, {0x010202, "envelope (dbd)"},
        {0x010300, "step modulator"},      {0x010301, "step modulator"},   {0x010400, "envelope follower"},
        {0x010500, "glide"},               {0x010106, "Internal Mod."},    {0x010203, "Internal Mod."},
        {0x010000, "Internal Mod."},       {0x010600, "Internal Mod."},    {0x040600, "Internal Mod."},
        {NoModuleClassId, "Internal Mod."},
    };
    // These names have their own spelling, "envelope (ahdsr)" against "AHDSR" in the tables. An
    // unnamed subtype, an unknown kind or an id of another category gets the fallback text, never
    // an empty one.
    for (const auto& [id, name] : names)
        EXPECT_EQ(name, GetIntModDisplayName(id)) << std::hex << id;
}

// The accepting modules of each target code, listed as the targets' owners
// (effect type, filter type; -1 any filter type).
struct EffectTarget {
    // Both ends are inclusive, so a single code has first equal to last.
    int32_t first, last;
    int32_t type;
    std::set<int32_t> filterTypes;
};

// The equaliser rows add up: filter type 22 accepts 25 to 27, type 23 accepts 25 to 30, and type
// 24 accepts 25 to 33. Types 5 and 18 accept 23 and 24 although they have no subtype name.
const EffectTarget EffectTargets[] = {
    {23, 24, EffectFilter, {2, 3, 4, 5, 6, 7, 8, 9, 10, 11, 12, 13, 14, 15, 16, 17, 18, 19}},
    {25, 27, EffectFilter, {22, 23, 24}},
    {28, 30, EffectFilter, {23, 24}},
    {31, 33, EffectFilter, {24}},
    {34, 36, EffectFilter, {19}},
    {39, 39, EffectDistortion, {-1}},
    {42, 42, EffectStereoModeller, {-1}},
    {45, 45, EffectSaturation, {-1}},
    {48, 50, EffectLoFi, {-1}},
    {53, 56, EffectSurroundPanner, {-1}},
    {59, 66, EffectSendLevels, {-1}},
};

TEST(ModuleNames, EffectsAcceptTheirTargetsOnly)
{
    int accepted = 0;
    // The ranges run past the table on purpose, so codes in its gaps (37, 38) and filter types
    // outside 2 to 24 must be refused. For other effect types the filter type must make no
    // difference.
    for (int32_t code = 0; code <= 130; ++code)
        for (int32_t type = 0; type <= 21; ++type)
            for (int32_t filterType = 0; filterType <= 25; ++filterType) {
                // One matching row is enough. Code 28 with filter type 22 falls in the row 28 to
                // 30, but its set {23, 24} lacks 22, so the answer stays false.
                bool expected = false;
                for (const EffectTarget& t : EffectTargets)
                    if (code >= t.first && code <= t.last && type == t.type &&
                        (t.filterTypes.count(-1) != 0 || t.filterTypes.count(filterType) != 0))
                        expected = true;
                EXPECT_EQ(expected, EffectAcceptsModTarget(type, filterType, code))
                    << "code " << code << " type " << type << " filter " << filterType;
                accepted += expected;
            }
    // Guards against a grid that misses every row, where the comparisons would only ever test
    // refusals.
    EXPECT_GT(accepted, 0);
    EXPECT_TRUE(EffectAcceptsModTarget(EffectFilter, 19, 23)) << "the versatile filter has a cutoff";
    EXPECT_FALSE(EffectAcceptsModTarget(EffectFilter, 22, 23)) << "an equaliser has none";
}

// (kind, subtype) pairs that accept a code range; subtype -1 any.
struct IntModTarget {
    int32_t first, last;
    std::set<std::pair<int32_t, int32_t>> owners;
};

// Codes 16 and 17 list each kind the loop tries, including 0, 6 and 7, which have no names. The
// envelope codes split by subtype: 73 to 77 for 0, 78 to 80 for 2, 81 to 96 for 1.
const IntModTarget IntModTargets[] = {
    {16, 17, {{1, -1}, {2, -1}, {3, -1}, {4, -1}, {5, -1}, {0, -1}, {6, -1}, {7, -1}}},
    {18, 18, {{1, -1}, {3, -1}}},
    {19, 19, {{1, 1}, {1, 5}}},
    {73, 77, {{2, 0}}},
    {78, 80, {{2, 2}}},
    {81, 96, {{2, 1}}},
    {97, 128, {{3, -1}}},
};

TEST(ModuleNames, InternalModulatorsAcceptTheirTargetsOnly)
{
    for (int32_t code = 0; code <= 130; ++code)
        for (int32_t kind = 0; kind <= 7; ++kind)
            for (int32_t subtype = 0; subtype <= 7; ++subtype) {
                bool expected = false;
                for (const IntModTarget& t : IntModTargets)
                    if (code >= t.first && code <= t.last &&
                        (t.owners.count({kind, -1}) != 0 || t.owners.count({kind, subtype}) != 0))
                        expected = true;
                int32_t id = MakeModuleClassId(ModuleCategoryIntMod, kind, subtype);
                EXPECT_EQ(expected, IntModAcceptsModTarget(id, code))
                    << "code " << code << " kind " << kind << " subtype " << subtype;
            }
    // Code 17 is accepted for all the modulator kinds tried above, so a refusal here can come only
    // from the id's category.
    EXPECT_FALSE(IntModAcceptsModTarget(EffectClassId(EffectGainer), 17)) << "not a modulator";
}

}
