/*
 * Checks the tables that bring modulation names and the codes of other formats to one numbering of
 * destinations and sources. Every name and code goes through both the destination and the source
 * lookup, with 0 expected where a lookup has no match.
 */
#include "converter/model/ModulationCodes.h"

#include <gtest/gtest.h>

namespace {

// Different names may share a code, as zf3_level3 and arp32step_v3 do with 1059. Case counts: LFO1
// is source 7, lfo1 gives 0.
TEST(ModulationCodes, NamesMapToTheSharedNumbering)
{
    struct Case {
        std::u16string_view name;
        int destination, source;
    } cases[] = {
        {u"ahdsr_sustain", 37, 0}, {u"ahdsr_hold", 36, 0},  {u"zf3_time3", 1027, 0}, {u"zf3_level3", 1059, 0},
        {u"arp32step_v3", 1059, 0}, {u"intensity", 0, 0},    {u"intensity_upper", 0, 0}, {u"filterQ", 24, 0},
        {u"Volume", 0, 0},          {u"velocity", 0, 1},     {u"midiCC", 0, 256},      {u"pitchBend", 0, 4},
        {u"polyAfterTouch", 0, 16}, {u"monoAfterTouch", 0, 3}, {u"releaseVelocity", 0, 17}, {u"keyPos", 0, 6},
        {u"Envelope", 0, 11},       {u"LFO1", 0, 7},         {u"LFO2", 0, 8},          {u"lfo1", 0, 0},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(ModDestinationFromName(c.name), c.destination);
        EXPECT_EQ(ModSourceFromName(c.name), c.source);
    }
    // Controllers 1 and 2 have codes of their own, while 64 becomes 256 + 64 = 320.
    EXPECT_EQ(ModSourceFromName(u"midiCC", 1), 2);
    EXPECT_EQ(ModSourceFromName(u"midiCC", 2), 15);
    EXPECT_EQ(ModSourceFromName(u"midiCC", 64), 320);
}

TEST(ModulationCodes, ForeignCodesMapByFormat)
{
    struct Case {
        int code, fileType, destination, source;
    } cases[] = {
        {64, 225, 0, 320}, {1, 225, 0, 2},    {0, 225, 0, 0},    {-10, 225, 0, 0},  {-14, 225, 0, 10},
        {27, 227, 24, 0},  {6, 227, 12, 320}, {73, 210, 5, 9},   {101, 210, 0, 20}, {106, 210, 33, 21},
        {19, 251, 7, 4},   {255, 202, 0, 1},  {11, 1, 0, 320},   {5, 292, 0, 0},    {5, 1202, 0, 0},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(MapModDestinationCode(c.code, c.fileType), c.destination) << c.code << " " << c.fileType;
        EXPECT_EQ(MapModSourceCode(c.code, c.fileType), c.source) << c.code << " " << c.fileType;
    }
    // Compares pairs of file types that must map alike, negative codes included; type 207 matches
    // 240 when the third argument is 1.
    for (int code = -20; code < 300; ++code) {
        EXPECT_EQ(MapModSourceCode(code, 2), MapModSourceCode(code, 232));
        EXPECT_EQ(MapModSourceCode(code, 207, 1), MapModSourceCode(code, 240));
    }
}

} // namespace
