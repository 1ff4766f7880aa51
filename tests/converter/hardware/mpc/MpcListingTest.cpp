// The listings of MPC disks, partitions and programs, on FAT16 images made
// by mkfs.fat and mcopy and programs written by python (mpc_files.py): the
// programs and sounds carry the names and sizes mdir shows, with the long
// names' second halves, and a program's sounds point to their files.

#include "converter/dispatch/SourceEnumeration.h"
#include "converter/hardware/mpc/MpcListing.h"

#include "tests/converter/ConverterTestSupport.h"
#include "tests/support/Commands.h"

#include <gtest/gtest.h>

namespace {

// Adds re to the usual opening, for picking the names and sizes out of mdir's output.
std::string MpcListingScript(const ScratchFolder& folder, const std::string& body)
{
    return "import os, re, struct, subprocess, sys\nsys.path.insert(0, '" VANTREL_SOURCE_DIR
           "/tests/converter/hardware/mpc')\nfrom mpc_files import *\nF = '" +
           folder.Os() + "/'\n" + body;
}

// Builds the item a listing starts from; locators that are not given stay zero. The calls below
// pass the result straight on, and the temporary lives until EnumerateSource has returned.
std::unique_ptr<CSamplerObject> MpcRequest(std::u16string_view path, int type, int32_t partition = 0,
                                           int32_t volume = 0, int32_t location = 0, int32_t size = 0)
{
    auto request = std::make_unique<CSamplerObject>();
    request->SetPathAndName(u"", path);
    request->FileType = type;
    request->LocatorP = partition;
    request->LocatorV = volume;
    request->LocatorL = location;
    request->LocatorS = size;
    return request;
}

// One line for each item, as in "198 CLAP.wav 44": type, shown name, size. A single comparison
// then checks the order and the number of items too.
std::string Lines(const SamplerObjectList& list)
{
    std::string text;
    for (const auto& item : list)
        text += std::to_string(item->FileType) + " " + N(item->DisplayName) + " " + std::to_string(item->LocatorS) +
                "\n";
    return text;
}

TEST(MpcListing, DisksListTheirProgramsAndSoundsAndAProgramItsSounds)
{
    ScratchFolder scratch;
    // A disk whose first partition (at sector 1) is a FAT16 volume.
    const std::string model = RunPython(MpcListingScript(scratch, R"(
vol = F + 'part.img'
make_mpc_volume(vol)
files = {'KICK.SND': snd('KICK', list(range(300))), 'LONGNAME.SND': snd('LONGNAMEPART2', [1, 2]),
         'GAP.SND': bytes(2500), 'SNARE.SND': snd('SNARE', list(range(1500))), 'NOTES.TXT': b'notes',
         'PROG.PGM': program(['KICK', 'LONGNAMEPART2', 'ABSENT', 'SNARE'], {36: note(1)})}
for name, data in files.items():
    open(F + name, 'wb').write(data)
for name in ('GAP.SND', 'PROG.PGM', 'KICK.SND', 'LONGNAME.SND', 'NOTES.TXT'):
    copy_in(vol, F + name, name)
delete(vol, 'GAP.SND')
copy_in(vol, F + 'SNARE.SND', 'SNARE.SND')
head = bytearray(512)
head[0] = 0xEB
head[3:11] = b'MPC2000 '
struct.pack_into('<5I', head, 64, 1, 16400, 32000, 0, 5)
open(F + 'disk.img', 'wb').write(bytes(head) + open(vol, 'rb').read())
shown = []
for line in subprocess.run(['mdir', '-i', vol, '::'], capture_output=True, text=True).stdout.splitlines():
    m = re.match(r'^(\S+)\s+(PGM|SND)\s+(\d+)\s', line)
    if m:
        name = m.group(1) + ('PART2' if m.group(1) == 'LONGNAME' else '')
        shown.append((m.group(2) != 'PGM', '%d %s.%s %s' % (239 if m.group(2) == 'PGM' else 240, name,
                                                           m.group(2).lower(), m.group(3))))
set_long_name(vol, 'LONGNAMESND', 'PART2')
open(F + 'disk.img', 'wb').write(bytes(head) + open(vol, 'rb').read())
for _, line in sorted(shown, key=lambda s: s[0]):
    print(line)
)"));
    const std::u16string disk = u"{" + scratch.Path("disk.img") + u"}";
    SamplerObjectList partitions;
    EnumerateSource(partitions, *MpcRequest(disk, 8), false, true);
    // The table at byte 64 holds 1, 16400, 32000, 0, 5. The zero ends it, so the 5 behind it gives
    // no fourth partition.
    ASSERT_EQ(Lines(partitions), "326 Partition A 0\n326 Partition B 0\n326 Partition C 0\n");
    EXPECT_EQ(partitions[1]->LocatorL, 16400);
    EXPECT_EQ(N(partitions[2]->SourcePath), N(disk) + "\\Partition C");

    SamplerObjectList contents;
    // Location 1 is the sector where partition A starts, right behind the head sector.
    EnumerateSource(contents, *MpcRequest(disk + u"\\Partition A", 326, 0, 0, 1), false, false);
    EXPECT_EQ(Lines(contents), model);
    ASSERT_FALSE(contents.empty());
    // Refers into contents, which must therefore stay unchanged while program is in use. The
    // program comes first because programs are listed ahead of sounds.
    const CSamplerObject& program = *contents[0];
    ASSERT_EQ(N(program.DisplayName), "PROG.pgm");

    SamplerObjectList sounds;
    // The program's own locators are handed back, so its sounds are looked up on the volume it
    // came from.
    EnumerateSource(sounds,
                    *MpcRequest(N(program.SourcePath).empty() ? u"" : std::u16string(program.SourcePath), 239,
                                program.LocatorP, program.LocatorV, program.LocatorL, program.LocatorS),
                    false, false);
    // Returns null for a name that was not listed. The two helpers below turn that into -1 and
    // "?", values that no expected item has, so a missing sound fails a comparison and does not
    // crash the test.
    const auto listed = [&](const std::string& name) -> const CSamplerObject* {
        for (const auto& item : contents)
            if (N(item->DisplayName) == name)
                return item.get();
        return nullptr;
    };
    const auto locationOf = [&](const std::string& name) { return listed(name) ? listed(name)->LocatorL : -1; };
    const auto sizeOf = [&](const std::string& name) {
        return listed(name) ? std::to_string(listed(name)->LocatorS) : std::string("?");
    };
    // Each found sound carries its file's size and the program's volume, so
    // that a request on it reads the file; a sound without a file has none.
    ASSERT_EQ(Lines(sounds), "240 KICK.snd " + sizeOf("KICK.snd") + "\n240 LONGNAMEPART2.snd " +
                                 sizeOf("LONGNAMEPART2.snd") + "\n240 ABSENT.snd 0\n240 SNARE.snd " +
                                 sizeOf("SNARE.snd") + "\n");
    for (const auto& sound : sounds)
        EXPECT_EQ(sound->LocatorV, program.LocatorV);
    EXPECT_EQ(sounds[0]->LocatorL, locationOf("KICK.snd"));
    EXPECT_EQ(sounds[1]->LocatorL, locationOf("LONGNAMEPART2.snd"));
    // ABSENT keeps its line in the listing but points to no file, so its location is 0 like its
    // size.
    EXPECT_EQ(sounds[2]->LocatorL, 0);
    EXPECT_EQ(sounds[3]->LocatorL, locationOf("SNARE.snd"));
    // SNARE is the fourth name of the program, index 3, with the missing ABSENT counted.
    EXPECT_EQ(sounds[3]->LocatorP, 3);

    SamplerObjectList first;
    // The same request as for contents, which lists four items; with the last argument true it
    // gives just one.
    EnumerateSource(first, *MpcRequest(disk + u"\\Partition A", 326, 0, 0, 1), false, true);
    EXPECT_EQ(first.size(), 1U);
}

// Unlike the program on a disk, one in a folder drops the names that have no file: NONE and the
// empty name give no line. 'KICK' and 'kick' lead to the same file and are listed once.
TEST(MpcListing, ProgramFilesListEachFoundSoundOnce)
{
    ScratchFolder scratch;
    RunPython(MpcListingScript(scratch, R"(
open(F + 'KIT.PGM', 'wb').write(program(['KICK', 'kick', 'HAT', 'NONE', 'CLAP', 'SNARE', ''], {}))
open(F + 'CLAP.WAV', 'wb').write(b'RIFF' + bytes(40))
open(F + 'KICK.SND', 'wb').write(snd('KICK', [1, 2, 3]))
open(F + 'HAT.SND', 'wb').write(snd('HAT', [1]))
open(F + 'HAT.WAV', 'wb').write(b'RIFF' + bytes(40))
open(F + 'SNARE.SND', 'wb').write(snd('SNARE', [4] * 10))
)"));
    SamplerObjectList list;
    EnumerateSource(list, *MpcRequest(scratch.Path("KIT.PGM"), 239), false, false);
    // HAT has both files: the ".snd" the conversion reads is listed.
    EXPECT_EQ(Lines(list), "240 KICK.snd " + std::to_string(ReadBytes(scratch.Os("KICK.SND")).size()) +
                               "\n240 HAT.snd " + std::to_string(ReadBytes(scratch.Os("HAT.SND")).size()) +
                               "\n198 CLAP.wav 44\n240 SNARE.snd " +
                               std::to_string(ReadBytes(scratch.Os("SNARE.SND")).size()) + "\n");
    // The path is the program's folder with the shown name, so it has the listing's spelling,
    // KICK.snd, where the script wrote KICK.SND.
    for (const auto& item : list)
        EXPECT_EQ(N(item->SourcePath), N(scratch.Path(N(item->DisplayName))));
}

} // namespace
