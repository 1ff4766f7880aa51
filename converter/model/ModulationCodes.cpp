/*
 * Translates names and numeric codes of modulation sources and destinations into the converter's
 * own numbering, where 0 means that no match was found. Names are compared exactly and
 * case-sensitively against small tables before numbered prefixes are tried. Foreign codes first
 * select a table by file type, then go through a linear search. The functions keep no state
 * between calls, so they may be called in any order, and a caller has to test for 0 before using a
 * result as a routing.
 */
#include "converter/model/ModulationCodes.h"

#include "converter/text/TextUtil.h"

#include <algorithm>
#include <initializer_list>
#include <utility>

namespace {

using CodePairs = std::initializer_list<std::pair<int, int>>;

// The pairs are scanned in order and the first match wins, so a code listed twice would answer
// with its earlier entry. Gaps in a table need no entry, because they fall through to 0.
int Lookup(CodePairs pairs, int code)
{
    for (const auto& pair : pairs)
        if (pair.first == code)
            return pair.second;
    return 0;
}

// The number that follows a prefix, truncated.
int NumberAfter(std::u16string_view name, std::size_t prefix)
{
    // The callers have already matched the whole prefix, so the name is at least that long and
    // substr cannot throw.
    return static_cast<int>(TextUtil::ToFloat(name.substr(prefix)));
}

} // namespace

int ModDestinationFromName(std::u16string_view name)
{
    static const std::pair<std::u16string_view, int> names[] = {
        {u"filterCutoff", 1}, {u"filterQ", 24},        {u"volume", 2},        {u"pan", 3},
        {u"pitch", 4},        {u"loopStart", 30},      {u"loopLength", 35},   {u"playPos", 23},
        {u"frequency", 14},   {u"ahdsr_attack", 5},    {u"ahdsr_decay", 6},   {u"ahdsr_release", 7},
        {u"ahdsr_hold", 36},  {u"ahdsr_sustain", 37},
    };
    // Whole names are tried first; only a name that equals none of them reaches the prefix tests
    // below.
    for (const auto& entry : names)
        if (entry.first == name)
            return entry.second;
    // Taking substr from 0 is valid for a name shorter than the prefix: it yields the short name,
    // which then fails the comparison. "zf3_time3" gives 1024 + 3 = 1027. A number of 32 or more
    // would run into the block that starts at 1056.
    if (name.substr(0, 8) == u"zf3_time")
        return 1024 + NumberAfter(name, 8);
    if (name.substr(0, 9) == u"zf3_level")
        return 1056 + NumberAfter(name, 9);
    if (name.substr(0, 11) == u"arp32step_v")
        return 1056 + NumberAfter(name, 11);
    return 0;
}

int ModSourceFromName(std::u16string_view name, int controller)
{
    // Controllers 1 and 2 have codes of their own below 256; controller 7, for example, becomes
    // 263.
    if (name == u"midiCC")
        return controller == 1 ? 2 : controller == 2 ? 15 : 256 + controller;
    static const std::pair<std::u16string_view, int> names[] = {
        {u"velocity", 1},        {u"pitchBend", 4}, {u"polyAfterTouch", 16}, {u"monoAfterTouch", 3},
        {u"releaseVelocity", 17}, {u"keyPos", 6},   {u"Envelope", 11},       {u"LFO1", 7},
        {u"LFO2", 8},
    };
    for (const auto& entry : names)
        if (entry.first == name)
            return entry.second;
    return 0;
}

int ModSourceFromName(std::u16string_view name) { return ModSourceFromName(name, 0); }

int MapModDestinationCode(int code, int fileType)
{
    // Several foreign codes may share one result, so the mapping cannot be reversed: for type 227,
    // codes 3 and 5 both give 26. Code 0 is a real destination for types 227 and 251, not a sign
    // of an empty routing.
    switch (fileType) {
    case 227:
        return Lookup({{0, 4},   {1, 3},   {2, 2},   {3, 26},  {4, 23},  {5, 26},  {6, 12},
                       {7, 12},  {8, 13},  {9, 22},  {10, 1},  {11, 24}, {12, 8},  {13, 9},
                       {14, 9},  {15, 10}, {16, 21}, {17, 5},  {18, 6},  {19, 6},  {20, 7},
                       {21, 20}, {22, 14}, {23, 15}, {24, 17}, {25, 18}, {26, 1},  {27, 24}},
                      code);
    case 210:
        return Lookup({{47, 4},  {48, 4},  {49, 27}, {50, 28}, {52, 23}, {53, 29}, {54, 32},
                       {56, 1},  {57, 24}, {64, 2},  {65, 3},  {73, 5},  {74, 6},  {75, 7},
                       {81, 8},  {82, 9},  {83, 10}, {89, 11}, {90, 12}, {91, 13}, {96, 14},
                       {104, 17}, {106, 33}, {108, 33}},
                      code);
    case 251:
        return Lookup({{0, 1}, {1, 24}, {2, 2}, {3, 3}, {4, 4}, {17, 2}, {18, 5}, {19, 7}}, code);
    case 225:
        return Lookup({{2, 26},  {4, 23},  {5, 27},  {6, 4},   {8, 1},   {9, 24},
                       {10, 2},  {11, 3},  {12, 2},  {13, 2},  {16, 14}, {17, 17},
                       {20, 5},  {21, 6},  {22, 7},  {24, 8},  {25, 9},  {26, 10}},
                      code);
    default:
        return 0;
    }
}

int MapModSourceCode(int code, int fileType, int)
{
    switch (fileType) {
    case 1:
        // Results from 256 up follow the controller rule of ModSourceFromName, so 320 stands for
        // controller 64.
        return Lookup({{0, 7}, {1, 20}, {2, 11}, {3, 10}, {4, 3}, {5, 1}, {6, 1}, {7, 1},
                       {8, 6}, {10, 2}, {11, 320}, {12, 5}, {13, 3}, {14, 2}},
                      code);
    case 2:
    case 207:
    case 232:
    case 240:
        return Lookup({{1, 2}, {2, 4}, {3, 3}, {4, 5}, {5, 1}, {6, 6}, {7, 7}, {8, 8},
                       {9, 9}, {10, 10}, {11, 11}, {12, 257}, {13, 323}, {14, 336}},
                      code);
    case 202:
        return Lookup({{1, 320},  {3, 2},    {5, 15},   {7, 260},  {9, 323},  {11, 261}, {13, 268},
                       {15, 269}, {17, 272}, {19, 273}, {21, 274}, {23, 275}, {25, 321}, {27, 322},
                       {29, 336}, {31, 337}, {33, 338}, {35, 339}, {37, 347}, {39, 348}, {41, 349},
                       {43, 350}, {45, 351}, {47, 3},   {255, 1}},
                      code);
    case 210:
        // These runs of neighbouring codes each collapse into one source and are tested before the
        // table. The table lists no code inside them, so an addition there would never be reached.
        if (code >= 72 && code <= 74)
            return 9;
        if (code >= 80 && code <= 82)
            return 10;
        if (code >= 88 && code <= 90)
            return 11;
        if (code >= 98 && code <= 101)
            return 20;
        if (code >= 106 && code <= 109)
            return 21;
        return Lookup({{8, 6},    {9, 6},    {10, 1},  {11, 1},  {12, 1},  {13, 17}, {16, 4},
                       {17, 2},   {18, 3},   {19, 320}, {22, 18}, {23, 19}, {26, 263}, {27, 266},
                       {96, 7},   {97, 7},   {104, 8}, {105, 8}},
                      code);
    case 225:
        // Codes from 2 up are taken as controller numbers, so 7 gives 263. Only 1 and the negative
        // codes reach the table, and 0 is not listed there.
        if (code >= 2)
            return 256 + code;
        return Lookup({{-3, 1}, {-4, 6}, {-5, 4}, {-7, 3}, {-8, 17}, {-11, 8}, {-12, 7},
                       {-13, 9}, {-14, 10}, {1, 2}},
                      code);
    case 227:
        return Lookup({{0, 6}, {1, 1}, {2, 17}, {3, 3}, {4, 2}, {5, 4}, {6, 320}, {7, 9},
                       {8, 10}, {9, 11}, {10, 7}, {11, 8}},
                      code);
    case 251:
        return Lookup({{0, 7},  {1, 8},  {2, 1},  {3, 4},  {4, 2},  {5, 3},  {11, 10}, {12, 9},
                       {13, 6}, {14, 17}, {16, 20}, {17, 6}, {18, 1}, {19, 4}, {20, 2}},
                      code);
    default:
        return 0;
    }
}

// Codes 7, 8 and 11, which the names LFO1, LFO2 and Envelope map to, fall outside both ranges, as
// does 0 for no source.
bool IsPerformanceSource(int source) { return (source >= 1 && source <= 6) || source >= 256; }
