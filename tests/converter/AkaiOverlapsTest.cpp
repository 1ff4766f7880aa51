/*
 * Measures how far a keygroup's key range and a zone's velocity range run into those of their
 * neighbours, at the low end and at the high end. The S1000 cases run on programs laid out byte by
 * byte in memory; the S5000 cases run on a file written by a python helper, whose chunks are
 * located first and then handed to the same two functions. The measures come back through
 * references, so the S1000 cases preset them to -1 to see that a zero is really written.
 */
#include "converter/samples/AkaiNames.h"
#include "converter/files/ChunkFinder.h"
#include "converter/hardware/akai/AkaiOverlaps.h"

#include "tests/converter/ConverterTestSupport.h"
#include "tests/support/Commands.h"

#include <gtest/gtest.h>

#include <vector>

namespace {

using namespace akai;

struct KeyRange {
    int low, high;
};

struct VelocityZone {
    const char16_t* name;
    int low, high;
};

// An S1000 program of the keygroups' key ranges (stride 150), the first
// keygroup's zones given.
ByteBuffer S1000Program(const std::vector<KeyRange>& keys, const std::vector<VelocityZone>& zones = {})
{
    ByteBuffer program;
    // One block of 150 bytes for the program header and one per keygroup, so keygroup k starts at
    // 150 * (k + 1).
    program.Allocate(150 * int32_t(keys.size() + 1));
    program.Data()[42] = static_cast<uint8_t>(keys.size());
    for (std::size_t k = 0; k < keys.size(); ++k) {
        const int32_t at = 150 * int32_t(k + 1);
        // A keygroup block opens with 2; the strideless case below clears this byte.
        program.Data()[at] = 2;
        program.Data()[at + 3] = static_cast<uint8_t>(keys[k].low);
        program.Data()[at + 4] = static_cast<uint8_t>(keys[k].high);
    }
    for (std::size_t z = 0; z < zones.size(); ++z) {
        // Zones lie 24 bytes apart from offset 34 of the first keygroup, so zone 1 is at 150 + 34
        // + 24 = 208. The name takes the first 12 bytes, the velocities the next two.
        const int32_t at = 150 + 34 + 24 * int32_t(z);
        StringToAkaiName(program, at, zones[z].name);
        program.Data()[at + 12] = static_cast<uint8_t>(zones[z].low);
        program.Data()[at + 13] = static_cast<uint8_t>(zones[z].high);
    }
    return program;
}

TEST(AkaiOverlaps, KeyAndVelocityOverlapsOfBothFamilies)
{
    // Both end keys count: 36-60 and 48-72 share 60 - 48 + 1 = 13 keys, high for the first
    // keygroup and low for the second. A single shared key is no overlap, nor is a neighbour lying
    // wholly inside the range asked about. Asked from the inner side, 40-50 within 30-60 gives 60
    // - 40 + 1 = 21 low and 50 - 30 + 1 = 21 high.
    struct KeyCase {
        std::vector<KeyRange> keys;
        int keygroup;
        bool found;
        int low, high;
    } keyCases[] = {
        {{{36, 60}, {48, 72}}, 0, true, 0, 13},
        {{{36, 60}, {48, 72}}, 1, true, 13, 0},
        {{{36, 60}, {60, 72}}, 0, false, 0, 0},
        {{{36, 60}, {40, 50}}, 0, false, 0, 0},
        {{{40, 50}, {30, 60}}, 0, true, 21, 21},
        {{{36, 60}, {20, 40}, {55, 80}}, 0, true, 5, 6},
    };
    for (const KeyCase& c : keyCases) {
        const ByteBuffer program = S1000Program(c.keys);
        int low = -1, high = -1;
        EXPECT_EQ(AkaiKeyOverlap(program, 0, 150 * (c.keygroup + 1), low, high), c.found) << c.keygroup;
        EXPECT_EQ(low, c.low);
        EXPECT_EQ(high, c.high);
    }
    // No keygroup stride, and a keygroup count past the buffer.
    ByteBuffer strideless = S1000Program({{36, 60}, {48, 72}});
    strideless.Data()[150] = 0;
    int low = -1, high = -1;
    EXPECT_FALSE(AkaiKeyOverlap(strideless, 0, 150, low, high));
    EXPECT_EQ(low + high, 0);
    ByteBuffer counted = S1000Program({{36, 60}, {48, 72}});
    counted.Data()[43] = 0x7F;
    EXPECT_TRUE(AkaiKeyOverlap(counted, 0, 150, low, high));
    EXPECT_EQ(high, 13);

    struct VelocityCase {
        std::vector<VelocityZone> zones;
        int zone;
        bool found;
        int low, high;
    } velocityCases[] = {
        {{{u"A", 0, 64}, {u"B", 50, 127}}, 0, true, 0, 15},
        {{{u"A", 0, 64}, {u"B", 50, 127}}, 1, true, 15, 0},
        {{{u"A", 0, 64}, {u"B", 60, 60}}, 0, false, 0, 0},
        {{{u"A", 0, 64}, {u"", 50, 127}}, 0, false, 0, 0},
        {{{u"A", 0, 64}, {u"B", 64, 127}}, 0, false, 0, 0},
    };
    for (const VelocityCase& c : velocityCases) {
        const ByteBuffer program = S1000Program({{0, 127}}, c.zones);
        low = high = -1;
        EXPECT_EQ(AkaiVelocityOverlap(program, 150, 150 + 34 + 24 * c.zone, c.zone, low, high), c.found) << c.zone;
        EXPECT_EQ(low, c.low);
        EXPECT_EQ(high, c.high);
    }

    // The same measures on an S5000 program's chunks.
    ScratchFolder scratch;
    RunPython(std::string("import sys\nsys.path.insert(0, '") + VANTREL_SOURCE_DIR + "/tests/support')\n" +
              "from akai_media import *\n"
              "open(r'" + scratch.Os("p.akp") + "', 'wb').write(akp_program([[('A', 0, 64), ('B', 50, 127)], ['C']],"
              " keys=[(36, 60), (48, 72)]))\n");
    const ByteBuffer akp = BufferOf(ReadBytes(scratch.Os("p.akp")));
    const auto program = static_cast<int32_t>(FindChunk(akp, u"prg", 12));
    const auto first = static_cast<int32_t>(FindChunk(akp, u"kgrp", program));
    // A chunk is an 8-byte header with the body's size at offset 4, then the body, so the next
    // keygroup starts size + 8 bytes on.
    const int32_t second = first + akp.GetInt32LE(first + 4) + 8;
    EXPECT_TRUE(AkaiKeyOverlap(akp, program, first, low, high));
    EXPECT_EQ(high, 13);
    EXPECT_TRUE(AkaiKeyOverlap(akp, program, second, low, high));
    EXPECT_EQ(low, 13);
    const auto zone0 = static_cast<int32_t>(FindChunk(akp, u"zone", first + 8));
    const int32_t zone1 = zone0 + akp.GetInt32LE(zone0 + 4) + 8;
    EXPECT_TRUE(AkaiVelocityOverlap(akp, first, zone1, 1, low, high));
    EXPECT_EQ(low, 15);
    EXPECT_EQ(high, 0);
    // Cut inside the second keygroup: the walk stops at the buffer's end.
    ByteBuffer cut = BufferOf(ReadBytes(scratch.Os("p.akp")));
    // This leaves the second chunk's header and two bytes of its body, so the overlap of 13 found
    // above is no longer reported.
    cut.Resize(second + 10);
    EXPECT_FALSE(AkaiKeyOverlap(cut, program, first, low, high));
}

} // namespace
