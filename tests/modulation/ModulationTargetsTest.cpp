/*
 * Pins down when two target lists count as equal and how tags are sorted into classes. The first
 * test holds one base list against variants that each change a single thing, so a failing row
 * names the broken rule. The second tries tags at and beside the class limits, then pairs tags
 * with module class ids.
 */
#include "modulation/ModulationTargets.h"

#include <gtest/gtest.h>

#include <cmath>

namespace {

ModulationTargetList TargetListOf(std::initializer_list<ModTarget> entries)
{
    // The empty braces value-initialise the entries past the count, so two lists built here differ
    // only where their initialisers do.
    ModulationTargetList list{};
    int32_t n = 0;
    for (const ModTarget& t : entries)
        list.entries[n++] = t;
    list.count = n;
    return list;
}

TEST(ModulationTargets, EqualsComparesTagsIndexesOfObjectTagsAndIntensities)
{
    const ModulationTargetList base = TargetListOf({{2, 3, 0.5f}, {23, 1, 1.0f}});
    struct Case {
        const char* what;
        ModulationTargetList other;
        bool withIntensities, expected;
    };
    ModulationTargetList beyond = base;
    // Entry 5 lies past the count of 2, which stays as it was, so the comparison must stop at the
    // count.
    beyond.entries[5] = {18, 4, 0.25f};
    // Tag 2 ignores its index (3 against 7 is equal) while tag 23 compares it (1 against 2 is
    // not). NaN is neither below nor above 0.5, so an intensity differs only where an ordering
    // shows it.
    const Case cases[] = {
        {"the same", base, true, true},
        {"another count", TargetListOf({{2, 3, 0.5f}}), true, false},
        {"another tag", TargetListOf({{3, 3, 0.5f}, {23, 1, 1.0f}}), true, false},
        {"volume's index is no object", TargetListOf({{2, 7, 0.5f}, {23, 1, 1.0f}}), true, true},
        {"a cutoff's index is an insert", TargetListOf({{2, 3, 0.5f}, {23, 2, 1.0f}}), true, false},
        {"another intensity", TargetListOf({{2, 3, 0.4f}, {23, 1, 1.0f}}), true, false},
        {"intensities not asked", TargetListOf({{2, 3, 0.4f}, {23, 1, 1.0f}}), false, true},
        {"NaN matches anything", TargetListOf({{2, 3, std::nanf("")}, {23, 1, 1.0f}}), true, true},
        {"entries beyond the count", beyond, true, true},
    };
    for (const Case& c : cases)
        EXPECT_EQ(c.expected, ModulationTargetList::Equals(base, c.other, c.withIntensities)) << c.what;
}

TEST(ModulationTargets, TagClassesAndInsertParameters)
{
    for (int32_t tag : {16, 17, 18, 19, 73, 128})
        EXPECT_TRUE(IsModulatorTargetTag(tag)) << tag;
    for (int32_t tag : {2, 15, 20, 72})
        EXPECT_FALSE(IsModulatorTargetTag(tag)) << tag;
    for (int32_t tag : {22, 59, 67})
        EXPECT_TRUE(IsModuleTargetTag(tag)) << tag;
    // Both lie directly outside the accepted ends 22 and 67.
    for (int32_t tag : {21, 68})
        EXPECT_FALSE(IsModuleTargetTag(tag)) << tag;

    const int32_t lp4 = 0x40708, onePole = 0x40702, eq1 = 0x40716, eq2 = 0x40717, eq3 = 0x40718, vf = 0x40713;
    struct Case {
        int32_t tag, classId;
        bool valid;
    };
    // Tags 22 and 59 pass the class check above, yet the pairs tried here are invalid: belonging
    // to the class does not make a pair valid.
    const Case cases[] = {
        {23, lp4, true},         {23, onePole, true},      {23, eq3, false},       {24, onePole, false},
        {24, lp4, true},         {25, eq1, true},          {28, eq1, false},       {28, eq2, true},
        {31, eq2, false},        {33, eq3, true},          {34, vf, true},         {34, lp4, false},
        {39, 0x40a00, true},     {42, 0x40900, true},      {45, 0x40600, true},    {48, 0x40800, true},
        {53, 0x40500, true},     {56, 0x40500, true},      {22, lp4, false},       {59, 0x40b00, false},
        {37, 0x40a00, false},    {23, -1, false},          {39, 0x40600, false},   {50, -1, false},
    };
    for (const Case& c : cases)
        EXPECT_EQ(c.valid, IsModuleTargetValid(c.tag, c.classId)) << c.tag << " on " << std::hex << c.classId;
}

} // namespace
