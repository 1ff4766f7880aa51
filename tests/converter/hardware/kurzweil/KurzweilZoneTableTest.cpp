// The Kurzweil zone table on a small python-written file whose bytes each
// case spoils: entry sizes of 0 and 255, level offsets past the data, key
// offsets that push the keymap index out of 0..127, velocity fields out of
// range, skipped layers and missing keymaps give the rectangles listed, and
// every entry a cell names lies inside the keymap's table or reads zeros.

#include "converter/hardware/kurzweil/KurzweilFile.h"
#include "converter/hardware/kurzweil/KurzweilZoneTable.h"

#include "tests/converter/ConverterTestSupport.h"
#include "tests/support/Commands.h"

#include <gtest/gtest.h>

#include <sstream>
#include <vector>

namespace {

// One program of one layer (keys 40-80, all velocities) over a method-3
// keymap whose index i plays 200 below 64, else 201. Prints the offsets of
// the layer segment, its calibration segment and the keymap's data.
const char* const SmallLibrary = R"py(
L = Library()
L.sample(200, 'LOW', 60)
L.sample(201, 'HIGH', 60)
L.keymap(300, 0, 3, 2, [b''.join(struct.pack('>h', 200 if i < 64 else 201) for i in range(128))], single=True)
L.program(1, 'ONE', [dict(lo=40, hi=80, vel=0, maps=(300, 0))])
data = L.build()
open(F + 'small.krz', 'wb').write(data)
prog = next(b for b in blocks(data) if kind(data, b) == PROGRAM)
km = next(b for b in blocks(data) if kind(data, b) == KEYMAP)
layer = data_of(data, prog) + 16
print(layer, layer + 16, data_of(data, km), prog)
)py";

struct Spoil {
    const char* where; // "layer", "calibration" or "keymap"
    int offset, width;
    int32_t value;
};

std::string Rectangles(const ByteBuffer& file, int32_t program)
{
    FileTable rows(FileTableRows);
    rows[200] = {u"LOW.wav", u"LOW", u"1", u""};
    rows[201] = {u"HIGH.wav", u"HIGH", u"2", u""};
    auto table = std::make_unique<KurzweilZoneTable>();
    BuildKurzweilZoneTable(file, program, *table, rows, IndexKurzweilSamples(file));
    std::ostringstream text;
    for (const KurzweilRectangle& r : FindKurzweilRectangles(*table)) {
        const KurzweilCell& cell = table->At(r.plane, r.lowKey, r.lowVelocity);
        text << r.plane << " " << r.lowKey << "-" << r.highKey << " " << r.lowVelocity << "-" << r.highVelocity << " "
             << cell.sample << ";";
    }
    return text.str();
}

TEST(KurzweilZoneTable, SpoiledLayersAndKeymapsGiveTheirRectangles)
{
    ScratchFolder scratch;
    std::istringstream offsets(RunPython("import struct, sys\nsys.path.insert(0, '" VANTREL_SOURCE_DIR
                                         "/tests/converter/hardware/kurzweil')\nfrom kurzweil_library import *\nF = '" +
                                         scratch.Os() + "/'\n" + SmallLibrary));
    int32_t layer = 0, calibration = 0, keymap = 0, program = 0;
    offsets >> layer >> calibration >> keymap >> program;
    const std::string bytes = ReadBytes(scratch.Os("small.krz"));
    const struct {
        const char* what;
        std::vector<Spoil> spoils;
        const char* rectangles;
    } cases[] = {
        {"as written", {}, "0 40-75 0-127 200;0 76-80 0-127 201;"},
        {"entry size 0: every key reads the first entry", {{"keymap", 11, 1, 0}}, "0 40-80 0-127 200;"},
        {"entry size 255: the entries lie past the file", {{"keymap", 11, 1, 255}}, ""},
        {"level 0's offset past the data: its velocities stay empty",
         {{"keymap", 12, 2, 0x7FFF}},
         "0 40-75 16-127 200;0 76-80 16-127 201;"},
        {"key offset +100: the index holds at 127", {{"calibration", 2, 1, 100}}, "0 40-80 0-127 201;"},
        {"key offset -100: the index holds at 0", {{"calibration", 16, 1, -100}}, "0 40-80 0-127 200;"},
        {"velocities from the wide fields, held to 0..127",
         {{"layer", 7, 1, 0x82}, {"layer", 1, 1, -128}, {"layer", 11, 1, 127}},
         "0 40-75 0-127 200;0 76-80 0-127 201;"},
        {"velocities from the wide fields, inverted",
         {{"layer", 7, 1, 0x82}, {"layer", 1, 1, 60}, {"layer", 11, 1, -100}},
         ""},
        {"a layer of byte 13 = 10 is skipped", {{"layer", 13, 1, 10}}, ""},
        {"a keymap ID without a keymap", {{"calibration", 12, 2, 301}}, ""},
        {"a ROM sample in the header", {{"keymap", 0, 2, 150}, {"keymap", 3, 1, 1}}, ""},
        {"a header sample past 999", {{"keymap", 0, 2, 1000}}, ""},
        {"an unknown tag after the layer: no calibration", {{"calibration", 0, 1, 3}}, ""},
        {"keys past 127 and below 12", {{"layer", 4, 1, 200}, {"layer", 5, 1, 5}}, ""},
        {"keys 5 to 200 hold at 12 to 127",
         {{"layer", 4, 1, 5}, {"layer", 5, 1, 200}},
         "0 12-75 0-127 200;0 76-127 0-127 201;"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        ByteBuffer file = BufferOf(bytes);
        for (const Spoil& s : c.spoils) {
            const int32_t at = (std::string(s.where) == "layer" ? layer
                                : std::string(s.where) == "calibration" ? calibration
                                                                         : keymap) +
                               s.offset;
            if (s.width == 1)
                file.Data()[at] = static_cast<uint8_t>(s.value);
            else
                file.PutInt16BE(at, static_cast<int16_t>(s.value));
        }
        EXPECT_EQ(Rectangles(file, program), c.rectangles);
    }
}

TEST(KurzweilZoneTable, LayersStackOnTheFirstFreePlane)
{
    // Three layers: keys 40-50, keys 45-60 (over the first: plane 1), keys
    // 55-70 (free on plane 0 although plane 1 is taken there).
    ScratchFolder scratch;
    const std::string program = RunPython("import struct, sys\nsys.path.insert(0, '" VANTREL_SOURCE_DIR
                                          "/tests/converter/hardware/kurzweil')\n"
                                          "from kurzweil_library import *\nF = '" +
                                          scratch.Os() + R"(/'
L = Library()
L.sample(200, 'LOW', 60)
L.keymap(300, 200, 1, 2, [bytes(256)], single=True)
L.program(1, 'THREE', [dict(lo=40, hi=50, maps=(300, 0)), dict(lo=45, hi=60, maps=(300, 0)),
                       dict(lo=55, hi=70, maps=(300, 0))])
data = L.build()
open(F + 'three.krz', 'wb').write(data)
print(next(b for b in blocks(data) if kind(data, b) == PROGRAM))
)");
    const ByteBuffer file = BufferOf(ReadBytes(scratch.Os("three.krz")));
    EXPECT_EQ(Rectangles(file, std::stoi(program)), "0 40-50 0-127 200;0 55-70 0-127 200;1 45-60 0-127 200;");
}

} // namespace
