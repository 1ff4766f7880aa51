// MESA program files and Pulsar programs read into volume images, against
// the python writer of both (tests/support/akai_media.py).

#include "converter/samples/AkaiNames.h"
#include "converter/files/SessionLog.h"
#include "converter/hardware/akai/AkaiProgramFiles.h"

#include "tests/converter/ConverterTestSupport.h"
#include "tests/support/Commands.h"

#include <gtest/gtest.h>

namespace {

using namespace akai;

// The common start of the scripts below. It puts the test helpers' folder on python's path,
// without which the akai_media import fails.
std::string Writer()
{
    return std::string("import sys, struct\nsys.path.insert(0, '") + VANTREL_SOURCE_DIR + "/tests/support')\n" +
           "from akai_media import *\nimport numpy as np, soundfile as sf\n";
}

// Flattens a 24-byte directory slot to name|type|size|block, so that one comparison covers the
// entry: the type byte is at 16, the size in three bytes at 17 and the first 8192-byte block at
// 20.
std::string Entry(const ByteBuffer& image, int32_t slot)
{
    return N(AkaiNameToString(image, slot)) + "|" + std::to_string(image.Data()[slot + 16]) + "|" +
           std::to_string(image.GetIntLE(slot + 17, 3)) + "|" + std::to_string(image.GetUInt16LE(slot + 20));
}

std::string Slice(const ByteBuffer& image, int32_t offset, int32_t count)
{
    // substr shortens a range that runs past the image's end, so a short image shows up as an
    // unequal slice; an offset past the end throws.
    return BytesOf(image).substr(static_cast<std::size_t>(offset), static_cast<std::size_t>(count));
}

TEST(AkaiProgramFiles, MesaProgramsAndMultisBecomeVolumeImages)
{
    ScratchFolder scratch;
    const std::string folder = scratch.Os() + "/";
    RunPython(Writer() +
              "f = r'" + folder + "'\n"
              "prog = program_object('MESA PROG', [['KICK', 'KICK', 'STRINGS   -L'], ['KICK']])\n"
              "open(f + 'prog.bin', 'wb').write(prog)\n"
              "open(f + 'p.s3p', 'wb').write(mesa_file(prog, code9=(1,)))\n"
              "open(f + 'lost.prg', 'wb').write(mesa_file(program_object('LOST', [['GONE']])))\n"
              "open(f + 'm.bin', 'wb').write(bytes(range(256)) * 3)\n"
              "open(f + 'm.s3p', 'wb').write(mesa_file(bytes(range(256)) * 3, multi=True, piece=100))\n"
              "sf.write(f + 'KICK.wav', np.arange(-500, 500, dtype='int16'), 44100, subtype='PCM_16')\n"
              "sf.write(f + 'STRINGS.wav', np.zeros((10, 2), dtype='int16'), 44100, subtype='PCM_16')\n");
    ByteBuffer image;
    SamplerObjectList items;
    // 2 is the code of a full read; lost.prg below, whose sample file does not exist, gives 1.
    ASSERT_EQ(ReadAkaiMesaFile(scratch.Path("p.s3p"), image, items), 2);
    const std::string program = ReadBytes(scratch.Os("prog.bin"));
    // The program starts at block 2, which is byte 2 * 8192 = 16384, the offset the slices below
    // use.
    EXPECT_EQ(Entry(image, 0), "MESA PROG|112|" + std::to_string(program.size()) + "|2");
    EXPECT_TRUE(Slice(image, 16384, int32_t(program.size())) == program) << "the records' nibbles are the program";
    // One object for the sample two zones name; the stereo file has an
    // item and an empty slot.
    EXPECT_EQ(Entry(image, 24), "KICK|115|2192|3");
    EXPECT_EQ(image.Data()[48 + 16], 0);
    ASSERT_EQ(items.size(), 2u);
    EXPECT_EQ(N(items[1]->SourcePath), N(scratch.Path("STRINGS.wav")));
    // The sample object: an Akai header whose words are the file's frames.
    const int32_t sample = 3 * 8192;
    // The file's 1000 frames run from -500 to 499. Behind a 192-byte header the first is at 192
    // and the last at 192 + 2 * 999 = 2190, which makes the 192 + 2000 = 2192 bytes of the
    // directory entry.
    EXPECT_EQ(image.GetInt32LE(sample + 26), 1000);
    EXPECT_EQ(image.GetInt16LE(sample + 192), -500);
    EXPECT_EQ(image.GetInt16LE(sample + 2190), 499);
    EXPECT_EQ(image.Size() % 8192, 0);

    SamplerObjectList lost;
    EXPECT_EQ(ReadAkaiMesaFile(scratch.Path("lost.prg"), image, lost), 1);

    ASSERT_EQ(ReadAkaiMesaFile(scratch.Path("m.s3p"), image, items), 2);
    // A multi has 0xED as its type byte. Its 768 bytes were written in pieces of 100 and have to
    // come back joined in order.
    EXPECT_EQ(image.Data()[16], 0xED);
    EXPECT_TRUE(Slice(image, 16384, 768) == ReadBytes(scratch.Os("m.bin")));

    // Lengths that run past the file stop the decoding there.
    std::string cut = ReadBytes(scratch.Os("p.s3p"));
    cut[12] = '\x7f';
    WriteBytes(scratch.Os("cut.s3p"), cut.substr(0, 200));
    EXPECT_EQ(ReadAkaiMesaFile(scratch.Path("cut.s3p"), image, lost), 2);
    // Whatever the lengths claim, the image may hold at most one block behind the first 16384
    // bytes.
    EXPECT_LE(image.Size(), 16384 + 8192);
}

TEST(AkaiProgramFiles, PulsarProgramsTakeTheirSamplesAndRenameShortPairs)
{
    ScratchFolder scratch;
    const std::string folder = scratch.Os() + "/";
    RunPython(Writer() +
              "f = r'" + folder + "'\n"
              "prog = program_object('PULSE', [['BASS-L', 'MISSING'], ['BASS-L']])\n"
              "open(f + 'pulse.p', 'wb').write(prog)\n"
              "open(f + 'pulse.sts', 'wb').write(prog + b'trailing bytes')\n"
              "open(f + 'BASS-L.s', 'wb').write(sample_object('BASS-L', list(range(300))))\n");
    ByteBuffer image;
    SamplerObjectList items;
    ASSERT_EQ(ReadPulsar(scratch.Path("pulse.p"), image, items), 2);
    // The 450 bytes are a program header and two keygroups of 150 each; the sample's 750 are a
    // 150-byte header and 300 words.
    EXPECT_EQ(Entry(image, 0), "PULSE|112|450|2");
    // BASS-L is spread to the full 12 characters: BASS, six spaces and the ending in the last two
    // places. The zones have to follow, or they would no longer name this entry.
    EXPECT_EQ(Entry(image, 24), "BASS      -L|115|750|3");
    EXPECT_EQ(N(AkaiNameToString(image, 16384 + 150 + 34)), "BASS      -L") << "the zone is renamed too";
    EXPECT_EQ(N(AkaiNameToString(image, 16384 + 150 + 58)), "MISSING") << "a missing sample stays named";
    // The word at offset 1 of the first keygroup tells where the next one starts: 150 + 150 = 300.
    EXPECT_EQ(image.GetUInt16LE(16384 + 151), 300) << "link words";
    EXPECT_EQ(items.size(), 1u);
    EXPECT_NE(ReadBytes(ToOsPath(SessionLogPath())).find("PULSAR MISSING SAMPLE: MISSING"), std::string::npos);

    SamplerObjectList none;
    // The image still holds the first program when it is passed in again, so the zero type byte in
    // slot 1 also shows that the earlier sample entry is gone.
    ASSERT_EQ(ReadPulsar(scratch.Path("pulse.sts"), image, none), 2);
    EXPECT_TRUE(none.empty());
    EXPECT_EQ(image.Data()[24 + 16], 0) << "an .sts program gets no sample objects";
    // These are bytes 10 to 41 of the first keygroup, which take in the first eight name bytes of
    // its first zone at offset 34.
    EXPECT_EQ(Slice(image, 16384 + 160, 32), std::string(32, '\0'));
    // The program fits one block, and the bytes trailing it in the file add no other.
    EXPECT_EQ(image.Size(), 16384 + 8192);
}

} // namespace
