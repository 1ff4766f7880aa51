// MPC programs and sounds written by python (mpc_files.py beside this
// file), in folders and on FAT16 disks made by mkfs.fat and mcopy: the
// container holds the program and, in the program's order, every sound
// byte for byte, fragmented on the disk or not; a missing sound keeps its
// place empty; damaged counts and chunk sizes stay inside the buffers.

#include "converter/files/SessionLog.h"
#include "converter/hardware/mpc/MpcContainer.h"

#include "tests/converter/ConverterTestSupport.h"
#include "tests/support/Commands.h"

#include <gtest/gtest.h>

namespace {

// The opening puts mpc_files on the module path and ends F with a slash, so that a body writes F +
// 'KICK.SND'. The bodies below use subprocess without importing it, so that name has to arrive
// with the star import.
std::string MpcScript(const ScratchFolder& folder, const std::string& body)
{
    return "import os, struct, sys\nsys.path.insert(0, '" VANTREL_SOURCE_DIR
           "/tests/converter/hardware/mpc')\nfrom mpc_files import *\nF = '" +
           folder.Os() + "/'\n" + body;
}

std::string MpcLog() { return ReadBytes(ToOsPath(SessionLogPath())); }

// sound.data is an offset into the container and nothing here checks it, so call this for a sound
// FindMPCSound has found. The explicit length keeps zero bytes in the string.
std::string SoundBytes(const ByteBuffer& container, const MpcSound& sound)
{
    return std::string(reinterpret_cast<const char*>(container.Data()) + sound.data, static_cast<std::size_t>(sound.size));
}

struct ExpectedSound {
    std::string name;
    std::string file;   // empty: not found
    // 240 for a ".snd" file, 198 for a ".wav"; ignored when the file is empty.
    FileType type;
};

// Entry i of the list must be sound i of the container, so order, names and bytes are checked
// together. A failed ASSERT leaves just this helper; the calling test goes on.
void ExpectSounds(const ScratchFolder& scratch, const ByteBuffer& container, const std::vector<ExpectedSound>& sounds)
{
    for (std::size_t i = 0; i < sounds.size(); ++i) {
        SCOPED_TRACE(sounds[i].name);
        MpcSound sound;
        ASSERT_TRUE(FindMPCSound(container, static_cast<int32_t>(i), sound));
        EXPECT_EQ(N(sound.name), sounds[i].name);
        if (sounds[i].file.empty()) {
            EXPECT_EQ(sound.size, 0);
        } else {
            EXPECT_EQ(SoundBytes(container, sound), ReadBytes(scratch.Os(sounds[i].file)));
            EXPECT_EQ(sound.type, sounds[i].type);
        }
    }
    // One index past the list must find nothing, which makes the container's sound count exact.
    MpcSound past;
    EXPECT_FALSE(FindMPCSound(container, static_cast<int32_t>(sounds.size()), past));
}

TEST(MpcContainer, FolderProgramsGatherTheirSoundsInListOrder)
{
    ScratchFolder scratch;
    // 'kick' has both a ".snd" and a ".wav" file and must take the ".snd"; GONE has no file; Hat
    // exists as ".wav" alone; the backslashes of the last name become underscores, so its file is
    // found in the program's own folder.
    RunPython(MpcScript(scratch, R"(
open(F + 'DRUMS.PGM', 'wb').write(program(['kick', 'GONE', 'Hat', '..\\..\\up'], {36: note(1)}, name='Drums'))
open(F + 'KICK.SND', 'wb').write(snd('KICK', [1, 2, 3]))
open(F + 'KICK.WAV', 'wb').write(b'RIFF-not-taken')
subprocess.run(['sox', '-n', '-r', '44100', '-b', '16', '-c', '1', F + 'HAT.wav', 'synth', '0.01', 'sine', '440'],
               check=True)
open(F + '.._.._UP.snd', 'wb').write(snd('UP', [9]))
)"));
    ByteBuffer container;
    // A missing sound does not fail the read: the result is still 2, whereas the absent program
    // file at the end gives 1.
    ASSERT_EQ(ReadMPC(scratch.Path("DRUMS.PGM"), container, scratch.Path("DRUMS.PGM"), 0), 2);
    int32_t offset = 0, size = 0;
    ASSERT_TRUE(FindMPCProgram(container, offset, size));
    EXPECT_EQ(std::string(reinterpret_cast<const char*>(container.Data()) + offset, static_cast<std::size_t>(size)),
              ReadBytes(scratch.Os("DRUMS.PGM")));
    EXPECT_EQ(container.GetText(1, 8, 5), u"DRUMS");
    ExpectSounds(scratch, container,
                 {{"KICK.snd", "KICK.SND", 240}, {"GONE", "", 240}, {"HAT.wav", "HAT.wav", 198},
                  {".._.._UP.snd", ".._.._UP.snd", 240}});
    EXPECT_NE(MpcLog().find("  MPC sound not found: GONE"), std::string::npos);
    ByteBuffer missing;
    EXPECT_EQ(ReadMPC(scratch.Path("NONE.PGM"), missing, scratch.Path("NONE.PGM"), 0), 1);
}

TEST(MpcContainer, DiskProgramsReadTheirSoundsAsMcopyPlacedThem)
{
    ScratchFolder scratch;
    // Deleting GAP.SND leaves a hole of about 3000 bytes, too short for SNARE with its 8000 bytes
    // of samples. The closing assert stops the script if SNARE's cluster chain is consecutive, so
    // the test cannot pass without a fragmented sound. PART2 goes into the directory entry after
    // mcopy has placed the files.
    RunPython(MpcScript(scratch, R"(
import random
random.seed(3)
vol = F + 'mpc.img'
make_mpc_volume(vol)
sounds = {'KICK.SND': snd('KICK', [random.randint(-30000, 30000) for _ in range(700)]),
          'LONGNAME.SND': snd('LONGNAMEPART2', [5, 6, 7]),
          'SNARE.SND': snd('SNARE', [(random.randint(-9, 9), 3) for _ in range(2000)], stereo=True),
          'GAP.SND': bytes(3000)}
for name, data in sounds.items():
    open(F + name, 'wb').write(data)
open(F + 'PROG.PGM', 'wb').write(program(['Kick', 'LONGNAMEPART2', 'MISSING', 'SNARE', 'HAT'], {36: note(1)}))
open(F + 'KICK.PGM', 'wb').write(program(['KICK'], {}))
subprocess.run(['sox', '-n', '-r', '22050', '-b', '16', '-c', '2', F + 'HAT.WAV', 'synth', '0.05', 'sine', '300'],
               check=True)
copy_in(vol, F + 'KICK.PGM', 'KICK.PGM')
copy_in(vol, F + 'GAP.SND', 'GAP.SND')
copy_in(vol, F + 'KICK.SND', 'KICK.SND')
copy_in(vol, F + 'LONGNAME.SND', 'LONGNAME.SND')
copy_in(vol, F + 'HAT.WAV', 'HAT.WAV')
delete(vol, 'GAP.SND')
copy_in(vol, F + 'SNARE.SND', 'SNARE.SND')
copy_in(vol, F + 'PROG.PGM', 'PROG.PGM')
set_long_name(vol, 'LONGNAMESND', 'PART2')
lay = Layout(vol)
entry = lay.find(lay.root, 'SNARE   SND')
chain = lay.chain(struct.unpack_from('<H', lay.data, entry + 26)[0])
assert any(b != a + 1 for a, b in zip(chain, chain[1:])), chain
)"));
    const std::u16string device = u"{" + scratch.Path("mpc.img") + u"}";
    struct Case {
        const char* program;
        std::vector<ExpectedSound> sounds;
    } cases[] = {
        {"PROG.PGM",
         {{"KICK", "KICK.SND", 240}, {"LONGNAMEPART2", "LONGNAME.SND", 240}, {"MISSING", "", 240},
          {"SNARE", "SNARE.SND", 240}, {"HAT.wav", "HAT.WAV", 198}}},
        // The program shares its base name with a sound: its ".pgm" entry
        // is the program, the ".snd" entry the sound.
        {"KICK.PGM", {{"KICK", "KICK.SND", 240}}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.program);
        ByteBuffer container;
        // For a disk the first path is the image in braces, and the third argument adds the
        // program's name behind a backslash; for a folder program both are the same path.
        ASSERT_EQ(ReadMPC(device, container, device + u"\\" + U(c.program), 0), 2);
        int32_t offset = 0, size = 0;
        ASSERT_TRUE(FindMPCProgram(container, offset, size));
        EXPECT_EQ(std::string(reinterpret_cast<const char*>(container.Data()) + offset, static_cast<std::size_t>(size)),
                  ReadBytes(scratch.Os(c.program)));
        ExpectSounds(scratch, container, c.sounds);
    }
}

TEST(MpcContainer, EntryNamesJoinBothNameParts)
{
    struct Case {
        std::string head, extension, tail;
        std::u16string name;
    } cases[] = {
        {"KICK    ", "SND", "        ", u"KICK.snd"},
        {"LONGNAME", "SND", "PART2   ", u"LONGNAMEPART2.snd"},
        {"kick    ", "Wav", "        ", u"KICK.wav"},
        {"        ", "   ", "        ", u""},
        {"DRUMS   ", "PGM", "", u"DRUMS.pgm"},
    };
    for (const Case& c : cases) {
        ByteBuffer directory;
        directory.Allocate(64);
        directory.PutTextAtOffset(c.head + c.extension, 32);
        // The second half of the name lies twelve bytes into the entry, right behind the name, the
        // extension and one more byte: 32 + 12 = 44.
        directory.PutTextAtOffset(c.tail, 44);
        EXPECT_EQ(GetMPCEntryName(directory, 32), c.name) << c.head;
    }
    ByteBuffer directory;
    // Only the first eight bytes of the entry at 32 fit in 40, so the name must come back empty
    // instead of being read past the end.
    directory.Allocate(40);
    EXPECT_EQ(GetMPCEntryName(directory, 32), u"");
}

TEST(MpcContainer, ChunkHeadersAndDamagedContainers)
{
    ByteBuffer header;
    EXPECT_EQ(MakeMPCChunkHeader(header, u"MPCS", u"ODD", 10), 2);
    // Tag 4, name length 4, name 3, one filler byte after the odd name, "MPCD" 4 and data size 4
    // make 20 bytes.
    ASSERT_EQ(header.Size(), 16 + 3 + 1);
    EXPECT_EQ(BytesOf(header), std::string("MPCS\x03\0\0\0ODD\0MPCD\x0a\0\0\0", 20));

    // A sound count of 32767 in a short program reads only the records it
    // holds; a chunk size past the container ends the walk.
    ScratchFolder scratch;
    RunPython(MpcScript(scratch, R"(
p = bytearray(program(['A', 'B'], {}))
struct.pack_into('<h', p, 2, 32767)
open(F + 'MANY.PGM', 'wb').write(p)
open(F + 'A.SND', 'wb').write(snd('A', [1]))
)"));
    ByteBuffer container;
    ASSERT_EQ(ReadMPC(scratch.Path("MANY.PGM"), container, scratch.Path("MANY.PGM"), 0), 2);
    int count = 0;
    for (MpcSound sound; FindMPCSound(container, count, sound);)
        ++count;
    // The first record needs 20 bytes of file and each further one 17 more: a file of 54 bytes
    // would hold (54 - 20) / 17 + 1 = 3.
    const int held = (static_cast<int>(ReadBytes(scratch.Os("MANY.PGM")).size()) - 20) / 17 + 1;
    EXPECT_EQ(count, held);
    MpcSound first;
    ASSERT_TRUE(FindMPCSound(container, 0, first));
    EXPECT_EQ(SoundBytes(container, first), ReadBytes(scratch.Os("A.SND")));

    // Offsets 4 and first.chunk + 4 hit name lengths, first.data - 4 a data size. The values cover
    // a sum that overflows 32 bits, a negative length and sizes past the end.
    struct Cut {
        int32_t at;
        int32_t size;
    } cuts[] = {{4, 0x7FFFFFFF}, {4, -1}, {first.chunk + 4, 1000000}, {first.data - 4, 0x40000000}};
    for (const Cut& cut : cuts) {
        // A fresh copy for each cut keeps the damages apart. Sound 0 is found in the intact
        // container, so a miss here is due to the cut.
        ByteBuffer damaged = BufferOf(BytesOf(container));
        damaged.PutInt32LE(cut.at, cut.size);
        MpcSound sound;
        EXPECT_FALSE(FindMPCSound(damaged, 0, sound)) << cut.at;
    }
}

} // namespace
