/*
 * Checks how a keygroup zone finds its row in a table of written sample files. Keygroup turns
 * names and pans into the bytes the lookup reads, and the lookup may add a row to the table it is
 * given. The cases each run on a copy of the same rows, and Python then reads back the mono file
 * made for a lone stereo half.
 */
#include "converter/samples/AkaiNames.h"
#include "converter/hardware/akai/AkaiZoneLookup.h"

#include "tests/converter/ConverterTestSupport.h"
#include "tests/support/Commands.h"

#include <gtest/gtest.h>

#include <vector>

namespace {

using namespace akai;

struct Zone {
    const char16_t* name;
    int pan;
};

// A keygroup at offset 0: zone names at 34 + 24 z, pans at 52 + 24 z.
ByteBuffer Keygroup(std::vector<Zone> zones)
{
    ByteBuffer keygroup;
    keygroup.Allocate(150);
    // Four slots are written whatever the list holds, so a fifth zone would be left out.
    for (int z = 0; z < 4; ++z) {
        StringToAkaiName(keygroup, 34 + 24 * z, z < int(zones.size()) ? zones[z].name : u"");
        // The pan is stored as one byte: -50 becomes 206.
        keygroup.Data()[52 + 24 * z] = static_cast<uint8_t>(z < int(zones.size()) ? zones[z].pan : 0);
    }
    return keygroup;
}

TEST(AkaiZoneLookup, PairsLoneHalvesAndPlainNames)
{
    ScratchFolder scratch;
    // Left counts up and right counts down, so one frame tells the channels apart: frame 5 is 5 on
    // the left and -5 on the right.
    RunPython("import numpy as np, soundfile as sf\n"
              "sf.write(r'" + scratch.Os("PIANOC3.wav") + "', np.array([[i, -i] for i in range(100)], dtype='int16'), 44100)\n");
    const FileTable written = {
        {scratch.Path("PIANOC3.wav"), u"PIANO C3", u"0", u"PIANO C3  -L-R"},
        {scratch.Path("FLUTE.wav"), u"FLUTE", u"1", u""},
        {scratch.Path("ORGAN.wav"), u"ORGAN      X", u"2", u""},
        {scratch.Path("BASS.stw"), u"BASS", u"3", u""},
    };
    // expected is a row index: the table starts with rows 0 to 3, so 4 is a row the lookup added
    // and -1 is no row. A right half with a left partner gets -1, as the left one already stands
    // for the stereo file.
    struct Case {
        const char* what;
        std::vector<Zone> zones;
        int zone;
        int expected;
    } cases[] = {
        {"left of a pair", {{u"PIANO C3  -L", 0}, {u"PIANO C3  -R", 0}}, 0, 0},
        {"right of a pair", {{u"PIANO C3  -L", 0}, {u"PIANO C3  -R", 0}}, 1, -1},
        {"lone left panned left", {{u"PIANO C3  -L", -50}}, 0, 0},
        {"lone left centred", {{u"PIANO C3  -L", 0}}, 0, 4},
        {"lone right centred", {{u"PIANO C3  -R", 0}}, 0, 4},
        {"first of two lefts", {{u"PIANO C3  -L", 0}, {u"PIANO C3  -L", 0}, {u"PIANO C3  -R", 0}}, 0, 0},
        {"second of two lefts", {{u"PIANO C3  -L", 0}, {u"PIANO C3  -L", 0}, {u"PIANO C3  -R", 0}}, 1, 4},
        {"partner of two lefts", {{u"PIANO C3  -L", 0}, {u"PIANO C3  -L", 0}, {u"PIANO C3  -R", 0}}, 2, -1},
        {"eleven characters", {{u"FLUTE", 0}}, 0, 1},
        {"no stereo suffix", {{u"ORGAN      X", 0}}, 0, 2},
        {"unknown name", {{u"NOWHERE", 0}}, 0, -1},
        {"unknown pair half", {{u"NOWHERE   -L", 0}, {u"NOWHERE   -R", 0}}, 0, -1},
        {"lone half without a stereo file", {{u"NOWHERE   -L", 0}}, 0, -1},
        {"lone half of a stored stereo file", {{u"BASS      -R", 0}}, 0, 4},
    };
    for (const Case& c : cases) {
        // A fresh copy, since a row added by one case would upset the 4 expected by the next.
        FileTable table = written;
        const ByteBuffer keygroup = Keygroup(c.zones);
        EXPECT_EQ(FindZoneSampleRecord(table, c.zones[c.zone].name, true, keygroup, c.zone, 0), c.expected) << c.what;
        // The case is picked by its label, which must keep this word. Its new row points at the
        // stereo file itself, not at a split one.
        if (c.expected == 4 && std::string(c.what).find("stored") != std::string::npos) {
            EXPECT_EQ(N(table[4][0]), N(scratch.Path("BASS.stw")));
        }
    }

    // The split channel is a mono file of the stereo file's left channel.
    FileTable table = written;
    ASSERT_EQ(FindZoneSampleRecord(table, u"PIANO C3  -L", true, Keygroup({{u"PIANO C3  -L", 0}}), 0, 0), 4);
    EXPECT_EQ(RunPython("import soundfile as sf\n"
                        "d, r = sf.read(r'" + ToOsPath(table[4][0]) + "', dtype='int16', always_2d=True)\n"
                        "print(d.shape[1], len(d), d[5][0], r)\n"),
              "1 100 5 44100\n");
    EXPECT_EQ(N(table[4][1]), "PIANO C3  -L");

    // A table whose searched rows are all in use has no row for a split.
    FileTable full(ZoneLookupRows, FileTableRow{u"x", u"y", u"", u""});
    // Row 7 does hold the stereo file, so the -1 comes from the want of a free row.
    full[7] = written[0];
    EXPECT_EQ(FindZoneSampleRecord(full, u"PIANO C3  -L", true, Keygroup({{u"PIANO C3  -L", 0}}), 0, 0), -1);
    EXPECT_EQ(full.size(), std::size_t(ZoneLookupRows));
    // Zone bytes past the end of the buffer read as empty names.
    ByteBuffer shortKeygroup = Keygroup({{u"PIANO C3  -L", 0}});
    // Cuts the first name, which starts at 34, after 6 bytes and drops its pan at 52. The whole
    // keygroup gave 4 for this zone.
    shortKeygroup.Resize(40);
    FileTable again = written;
    EXPECT_EQ(FindZoneSampleRecord(again, u"PIANO C3  -L", true, shortKeygroup, 0, 0), 0);
}

} // namespace
