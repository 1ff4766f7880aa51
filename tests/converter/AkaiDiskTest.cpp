// Akai S1000/S3000 media: the reader's image and the listings of every
// level, both against the python writer of the media (tests/support/
// akai_media.py), which knows what it wrote.

#include "converter/samples/AkaiNames.h"
#include "converter/files/SessionLog.h"
#include "converter/dispatch/SourceEnumeration.h"
#include "converter/hardware/akai/AkaiDisk.h"
#include "converter/hardware/akai/AkaiListing.h"

#include "tests/converter/ConverterTestSupport.h"
#include "tests/support/Commands.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cstring>
#include <sstream>

namespace {

using namespace akai;

// The python preamble: the writer, and a disk of three partitions. Partition
// A holds an S1000 volume (mono samples, a "-L"/"-R" pair, a sample chained
// in two runs out of order, two programs) and an S3000 volume (a program of
// 99 keygroups); partition C one more volume.
std::string DiskScript(const std::string& image)
{
    // The script only builds the disk in memory and sets IMAGE; nothing is written until the
    // caller appends disk.write(IMAGE). Callers also use the python names disk, v1, v3 and vc in
    // the lines they append, so renaming one here breaks those tests. The image path goes into a
    // raw string, which keeps its backslashes.
    return std::string("import sys, os\nsys.path.insert(0, '") + VANTREL_SOURCE_DIR + "/tests/support')\n" +
           "from akai_media import *\n"
           "disk = Disk([256, 128, 128])\n"
           "a = disk.partitions[0]\n"
           "v1 = a.volume('S1000 VOL', 1)\n"
           "ramp = [((i * 37) % 65536) - 32768 for i in range(3000)]\n"
           "v1.add('PIANO C3', S1000_SAMPLE, sample_object('PIANO C3', ramp))\n"
           "v1.add('STRINGS   -L', S1000_SAMPLE, sample_object('STRINGS   -L', ramp[:2000]))\n"
           "v1.add('STRINGS   -R', S1000_SAMPLE, sample_object('STRINGS   -R', [~x for x in ramp[:2000]]))\n"
           "long = [((i * 7919) % 60000) - 30000 for i in range(20000)]\n"
           "v1.add('FRAG', S1000_SAMPLE, sample_object('FRAG', long), fragmented=True)\n"
           "v1.add('UNUSED', S1000_SAMPLE, sample_object('UNUSED', ramp[:500]))\n"
           "v1.add('PIANO', S1000_PROGRAM, program_object('PIANO', [['PIANO C3'], ['STRINGS   -L', 'STRINGS   -R']]))\n"
           "v1.add('OTHER', S1000_PROGRAM, program_object('OTHER', [['FRAG', 'PIANO C3']]))\n"
           "v3 = a.volume('S3000 VOL', 3)\n"
           "v3.add('BIG SAMPLE', S3000_SAMPLE, sample_object('BIG SAMPLE', long[:9000], s3000=True))\n"
           "v3.add('BIG', S3000_PROGRAM, program_object('BIG', [['BIG SAMPLE']] * 99, s3000=True))\n"
           "c = disk.partitions[2]\n"
           "vc = c.volume('EXTRA', 1)\n"
           "vc.add('LONELY', S1000_SAMPLE, sample_object('LONELY', ramp[:100]))\n"
           "IMAGE = r'" + image + "'\n";
}

// The columns and their order must match what listing_lines prints in python, since the first test
// compares the two texts as one string. A null display name is written as an empty column.
std::string Lines(const SamplerObjectList& items, char kind)
{
    std::ostringstream lines;
    for (const auto& item : items) {
        lines << kind << '|' << N(item->DisplayName ? item->DisplayName : u"") << '|';
        // Partitions ('P') show their path and LocatorL, volumes ('V') also LocatorP; entries (any
        // other kind) leave the path out and show the type, all four locators and so the size too.
        if (kind == 'P')
            lines << N(item->SourcePath) << '|' << item->LocatorL;
        else if (kind == 'V')
            lines << N(item->SourcePath) << '|' << item->LocatorP << '|' << item->LocatorL;
        else
            lines << item->FileType << '|' << item->LocatorP << '|' << item->LocatorV << '|' << item->LocatorL << '|'
                  << item->LocatorS;
        lines << '\n';
    }
    return lines.str();
}

// Makes one enumeration request the way the tests need it: the type says what is being listed, and
// the locators say where it lies. Each level is listed by passing the path and locators of an item
// from the level above. The size is needed only by the request for a program inside a volume file.
SamplerObjectList List(const std::u16string& path, int type, int32_t partition, int32_t volume, int32_t location,
                       bool firstOnly = false, int32_t size = 0)
{
    CSamplerObject request;
    request.SetPathAndName(u"", path);
    request.FileType = type;
    request.LocatorP = partition;
    request.LocatorV = volume;
    request.LocatorL = location;
    request.LocatorS = size;
    SamplerObjectList items;
    EnumerateSource(items, request, false, firstOnly);
    return items;
}

TEST(AkaiDisk, ListingsOfEveryLevelEqualTheWrittenDirectory)
{
    ScratchFolder scratch;
    // A medium is named by its image path in braces; partition, volume and object names follow it
    // as backslash-separated parts.
    const std::u16string medium = u"{" + scratch.Path("disk.img") + u"}";
    // The writer gets the same medium string as the listing below, so the full paths can be
    // compared too. The newline that print adds at the end matches the one Lines puts after its
    // last item.
    const std::string expected = RunPython(DiskScript(scratch.Os("disk.img")) +
                                           "disk.write(IMAGE)\n"
                                           "print('\\n'.join(listing_lines(disk, r'" + N(medium) + "')))\n");
    std::string listed;
    const SamplerObjectList partitions = List(medium, 10, 0, 0, 0);
    listed += Lines(partitions, 'P');
    for (const auto& partition : partitions) {
        // The partition's LocatorL, not its letter alone, is handed on as the place to list.
        const SamplerObjectList volumes = List(partition->SourcePath, 32, 0, 0, partition->LocatorL);
        for (const auto& volume : volumes) {
            // Lines takes a whole list, so the volume is copied into a list of one. This puts each
            // volume's line directly before its entries, the depth-first order expected here;
            // listing all volumes in one go would change the order. A copy is needed because the
            // list is const and holds its items by unique_ptr.
            SamplerObjectList one;
            one.push_back(std::make_unique<CSamplerObject>());
            one.back()->CopyFrom(*volume);
            listed += Lines(one, 'V');
            listed += Lines(List(volume->SourcePath, 33, volume->LocatorP, 0, volume->LocatorL), 'E');
        }
    }
    // One comparison covers names, paths, types, locators, sizes and order on all levels,
    // including partition B, which has no volumes.
    EXPECT_EQ(listed, expected);

    // The first-item probes stop at one item on every level.
    ASSERT_EQ(List(medium, 10, 0, 0, 0, true).size(), 1u);
    // Partition A starts at location 0, so the literal zero here stands in the place of
    // partitions[0]->LocatorL.
    EXPECT_EQ(List(partitions[0]->SourcePath, 32, 0, 0, 0, true).size(), 1u);
    const SamplerObjectList volumes = List(partitions[0]->SourcePath, 32, 0, 0, 0);
    // An assertion that ends the test, because the lines below index into the list.
    ASSERT_EQ(volumes.size(), 2u);
    EXPECT_EQ(List(volumes[0]->SourcePath, 33, 0, 0, volumes[0]->LocatorL, true).size(), 1u);

    // A program lists the samples its keygroups name, each once, in order.
    const SamplerObjectList objects = List(volumes[0]->SourcePath, 33, 0, 0, volumes[0]->LocatorL);
    for (const auto& object : objects) {
        if (N(object->DisplayName) != "OTHER")
            continue;
        // For a program's samples, the volume's location moves to LocatorV and LocatorL holds the
        // program's own location; in the volume requests above, LocatorL held the volume.
        const SamplerObjectList samples = List(object->SourcePath, 35, 0, volumes[0]->LocatorL, object->LocatorL);
        ASSERT_EQ(samples.size(), 2u);
        // The order is that of the keygroup, which names FRAG first, and not that of the
        // directory, where PIANO C3 was added first.
        EXPECT_EQ(N(samples[0]->DisplayName), "FRAG");
        EXPECT_EQ(N(samples[1]->DisplayName), "PIANO C3");
        EXPECT_EQ(N(samples[1]->SourcePath), N(object->SourcePath) + "\\PIANO C3");
        // 37 is the type expected for an S1000 sample, which is a leaf and so no folder.
        EXPECT_EQ(samples[1]->FileType, 37);
        EXPECT_EQ(samples[1]->IsFolder, 0);
    }
}

// A multi names its parts' programs at 1027 + 192 × i: each part whose name
// is in the volume's directory is one item, located there; the volume lists
// the multi itself.
TEST(AkaiDisk, AMultiListsThePartsFoundInItsVolume)
{
    ScratchFolder scratch;
    const std::u16string medium = u"{" + scratch.Path("disk.img") + u"}";
    // The multi is filled with four twelve-byte names, at bytes 1027, 1219, 1411 and 1603: one
    // S3000 program, one name missing from the volume, one left as zeros, and one S1000 program.
    // Block numbers are printed times 16, because locations count sectors of 512 bytes and a block
    // has 8192.
    std::istringstream places(RunPython(
        DiskScript(scratch.Os("disk.img")) +
        "vm = disk.partitions[1].volume('MULTIS', 1)\n"
        "pa = vm.add('PROG A', S1000_PROGRAM, program_object('PROG A', [['PIANO C3']]))\n"
        "pb = vm.add('PROG B', S3000_PROGRAM, program_object('PROG B', [['PIANO C3']], s3000=True))\n"
        "multi = bytearray(8192)\n"
        "for i, name in enumerate(['PROG B', 'NOWHERE', '', 'PROG A']):\n"
        "    multi[1027 + 192 * i:1039 + 192 * i] = akai_name(name) if name else bytes(12)\n"
        "m = vm.add('MIX', 0xED, bytes(multi))\n"
        "disk.write(IMAGE)\n"
        "print(disk.starts()[1], vm.start_block * 16, m['block'] * 16, pa['block'] * 16, pb['block'] * 16)\n"));
    // The variables must be read in the order the script prints them. If the script prints
    // nothing, all five stay 0 and the checks below fail.
    int32_t partition = 0, volume = 0, multi = 0, a = 0, b = 0;
    places >> partition >> volume >> multi >> a >> b;
    const SamplerObjectList objects = List(medium + u"\\Partition B\\MULTIS", 33, partition, 0, volume);
    // Objects come in directory order, PROG A, PROG B and MIX, so the multi is the third.
    ASSERT_EQ(objects.size(), 3u);
    EXPECT_EQ(N(objects[2]->DisplayName), "MIX");
    EXPECT_EQ(objects[2]->FileType, 38);
    EXPECT_EQ(objects[2]->LocatorL, multi);

    // The multi is listed with its own type, 38, and with the volume's location in LocatorV, since
    // the part names have to be looked up in that volume's directory.
    const SamplerObjectList parts = List(objects[2]->SourcePath, 38, partition, volume, multi);
    std::ostringstream lines;
    for (const auto& part : parts)
        lines << N(part->DisplayName) << '|' << N(part->SourcePath) << '|' << part->FileType << '|' << part->LocatorP
              << '|' << part->LocatorV << '|' << part->LocatorL << '\n';
    const std::string path = N(medium) + "\\Partition B\\MULTIS\\MIX\\";
    const std::string where = '|' + std::to_string(partition) + '|' + std::to_string(volume) + '|';
    // Parts keep the multi's order, so PROG B comes before PROG A although the directory has them
    // the other way round. The two unmatched parts leave no item, and each found program has its
    // own type: 34 for S3000, 35 for S1000. The paths run through the multi, while the locators
    // point at the real program.
    EXPECT_EQ(lines.str(), "PROG B|" + path + "PROG B|34" + where + std::to_string(b) + "\n" +
                           "PROG A|" + path + "PROG A|35" + where + std::to_string(a) + "\n");
    EXPECT_EQ(List(objects[2]->SourcePath, 38, partition, volume, multi, true).size(), 1u);
}

TEST(AkaiDisk, ReadingGathersVolumesProgramsAndSamplesIntoTheImage)
{
    ScratchFolder scratch;
    const std::u16string medium = u"{" + scratch.Path("disk.img") + u"}";
    // Each expected image is made by the writer from a choice of entries. The helper named()
    // returns entries in the order of the names given, and for the program that is directory
    // order: PIANO C3, FRAG, OTHER.
    std::istringstream locations(RunPython(
        DiskScript(scratch.Os("disk.img")) +
        "disk.write(IMAGE)\n"
        "def named(v, *names): return [e for n in names for e in v.entries if e['name'] == n]\n"
        "open(IMAGE + '.v1', 'wb').write(volume_image(v1.entries))\n"
        "open(IMAGE + '.v3', 'wb').write(volume_image(v3.entries))\n"
        "open(IMAGE + '.program', 'wb').write(volume_image(named(v1, 'PIANO C3', 'FRAG', 'OTHER')))\n"
        "open(IMAGE + '.sample', 'wb').write(volume_image(named(v1, 'STRINGS   -R')))\n"
        "open(IMAGE + '.vc', 'wb').write(volume_image(vc.entries))\n"
        "print(v1.start_block * 16, v3.start_block * 16, vc.start_block * 16)\n"));
    int32_t v1 = 0, v3 = 0, vc = 0;
    locations >> v1 >> v3 >> vc;
    // One row per way of reading: a whole volume, a single program with its samples, and a single
    // sample. The field expected is the suffix of the file to compare with, and items are the
    // names the reader should report.
    struct Case {
        std::u16string path;
        int32_t location;
        int mode;
        std::string expected;
        std::vector<std::string> items;
    } cases[] = {
        {medium + u"\\Partition A\\S1000 VOL", v1, 0, ".v1",
         {"PIANO C3", "STRINGS   -L", "STRINGS   -R", "FRAG", "UNUSED"}},
        {medium + u"\\Partition A\\S3000 VOL", v3, 0, ".v3", {"BIG SAMPLE"}},
        {medium + u"\\Partition A\\S1000 VOL\\OTHER", v1, 0, ".program", {"PIANO C3", "FRAG"}},
        {medium + u"\\Partition A\\S1000 VOL\\STRINGS   -R", v1, SingleSampleMode, ".sample", {}},
        {medium + u"\\Partition C\\EXTRA", vc, 0, ".vc", {"LONELY"}},
    };
    // Only samples are reported as items: PIANO and OTHER are in the first image but not in its
    // list. The list for OTHER follows the directory, unlike the listing of the same program,
    // which follows its keygroups. Single-sample mode fills the image and leaves the list empty.
    for (const Case& c : cases) {
        ByteBuffer image;
        SamplerObjectList items;
        EXPECT_EQ(ReadAkai(c.path, image, c.location, c.mode, items), 2) << N(c.path);
        // Comparing inside EXPECT_TRUE keeps a mismatch from printing both images; the path names
        // the case instead.
        EXPECT_TRUE(BytesOf(image) == ReadBytes(scratch.Os("disk.img") + c.expected)) << N(c.path);
        std::vector<std::string> names;
        for (const auto& item : items)
            names.push_back(N(item->DisplayName));
        EXPECT_EQ(names, c.items) << N(c.path);
    }
    // A second read of the first volume looks at the other fields of an item. FRAG is the fourth
    // sample, and its path, its type and the volume's location in LocatorV must let a later
    // request find it again.
    SamplerObjectList items;
    ByteBuffer image;
    ReadAkai(medium + u"\\Partition A\\S1000 VOL", image, v1, 0, items);
    ASSERT_EQ(items.size(), 5u);
    EXPECT_EQ(N(items[3]->SourcePath), N(medium) + "\\Partition A\\S1000 VOL\\FRAG");
    EXPECT_EQ(items[3]->FileType, 37);
    EXPECT_EQ(items[3]->LocatorV, v1);
}

TEST(AkaiDisk, BrokenTablesAndEntriesAreCutOrSkipped)
{
    ScratchFolder scratch;
    const std::u16string medium = u"{" + scratch.Path("disk.img") + u"}";
    // Partition A: a full S1000 directory of 125 entries with one more entry
    // behind it; sizes out of range, start blocks 0 and past the partition,
    // a chain into itself, one leaving the table, and two objects whose
    // signature differs (one carries its name, one another's).
    std::istringstream location(RunPython(
        std::string("import sys, struct\nsys.path.insert(0, '") + VANTREL_SOURCE_DIR + "/tests/support')\n" +
        "from akai_media import *\n"
        "disk = Disk([256, 128])\n"
        "a = disk.partitions[0]\n"
        "v = a.volume('FULL', 1)\n"
        "tiny = lambda n: sample_object(n, [n.__hash__() % 1000 + i for i in range(100)])\n"
        "taken = []\n"
        "loop = v.add('LOOP', S1000_SAMPLE, sample_object('LOOP', list(range(9000))))\n"
        "a.fat[loop['block']] = loop['block']\n"
        "away = v.add('AWAY', S1000_SAMPLE, sample_object('AWAY', list(range(9000))))\n"
        "a.fat[away['block']] = 8000\n"
        "taken += [loop, away]\n"
        "v.add('NEGATIVE', S1000_SAMPLE, tiny('NEGATIVE'), size=-5)\n"
        "v.add('HUGE', S1000_SAMPLE, tiny('HUGE'), size=32000000)\n"
        "v.add('SMALL', S1000_SAMPLE, tiny('SMALL'), size=140)\n"
        "v.add('NOWHERE', S1000_SAMPLE, tiny('NOWHERE'), start_block=0)\n"
        "v.add('OUTSIDE', S1000_SAMPLE, tiny('OUTSIDE'), start_block=256 + 1)\n"
        "taken.append(v.add('SIGNED', S1000_SAMPLE, tiny('SIGNED'), signature=0x0200))\n"
        "v.add('FORGED', S1000_SAMPLE, tiny('SIGNED'), signature=0x0200)\n"
        "while len(v.entries) < 125: taken.append(v.add('S%d' % len(v.entries), S1000_SAMPLE, tiny('S%d' % len(v.entries))))\n"
        "beyond = dict(taken[-1]); beyond['name'] = 'BEYOND'\n"
        "image = bytearray(disk.image())\n"
        "raw = akai_name('BEYOND') + bytes(4) + bytes([S1000_SAMPLE]) + struct.pack('<i', beyond['size'])[:3] + struct.pack('<Hh', beyond['block'], 0x100)\n"
        "image[v.start_block * BLOCK + 3000:v.start_block * BLOCK + 3024] = raw\n"
        "open(r'" + scratch.Os("disk.img") + "', 'wb').write(image)\n"
        "open(r'" + scratch.Os("disk.img") + ".full', 'wb').write(volume_image(taken))\n"
        "print(v.start_block * 16)\n"));
    // The script prints one number, the directory's location in sectors. Its list named taken
    // holds the entries the reader should keep, and the .full file is built from these alone.
    int32_t full = 0;
    location >> full;
    ByteBuffer image;
    SamplerObjectList items;
    EXPECT_EQ(ReadAkai(medium + u"\\Partition A\\FULL", image, full, 0, items), 2);
    EXPECT_TRUE(BytesOf(image) == ReadBytes(scratch.Os("disk.img") + ".full"));
    // Nine entries are added by hand, so 116 more fill the directory to 125. Of the nine, five are
    // dropped for their size or start block and FORGED for carrying another's name, which leaves 3
    // + 116 = 119. BEYOND sits at byte 3000 = 125 × 24, just behind the directory, and must not be
    // read.
    EXPECT_EQ(items.size(), 119u) << "LOOP, AWAY, SIGNED and the 116 that fill the directory, not FORGED";
    // The two damaged chains do not stop the read, but each leaves its message in the log: LOOP
    // links to itself and so never reaches an end mark, and AWAY links to 8000, past the table.
    const std::string log = ReadBytes(ToOsPath(SessionLogPath()));
    EXPECT_NE(log.find("Error in FATChain, did not find EOF"), std::string::npos);
    EXPECT_NE(log.find("Error in FATChain, chain exceeding size of FAT"), std::string::npos);

    // A directory past the image's end reads as empty; a medium that cannot
    // be read (a folder) answers its code with the directory area alone.
    EXPECT_EQ(ReadAkai(medium + u"\\Partition B\\X", image, 1 << 20, 0, items), 2);
    // Sector 1 << 20 lies 512 MiB into a medium of 3 MiB. The answer is still 2, as for a good
    // read, so the image's size is what shows that nothing was gathered; it also shows that the
    // buffer's earlier contents are gone.
    EXPECT_EQ(image.Size(), ImageDirectorySize);
    EXPECT_EQ(ReadAkai(u"{" + scratch.Path("") + u"}\\Partition A\\X", image, full, 0, items), 1);
    EXPECT_EQ(image.Size(), ImageDirectorySize);

    // Partition counts of 0 and 255: none listed, and at most "A" to "Z".
    std::string bytes = ReadBytes(scratch.Os("disk.img"));
    for (const auto& [count, listed] : {std::pair{0, 0u}, std::pair{255, 26u}}) {
        // The partition table is in sector 34, with the count at byte 256 and the sizes from byte
        // 258. Only the count changes here, so 255 makes the lister walk far past the two real
        // partitions, and it has to stop at the 26 letters.
        bytes[34 * 512 + 256] = static_cast<char>(count);
        // The file is written again for each count because List opens the medium anew.
        WriteBytes(scratch.Os("disk.img"), bytes);
        EXPECT_EQ(List(medium, 10, 0, 0, 0).size(), listed) << count;
    }
}

TEST(AkaiDisk, ReadingStopsAtTheLastObjectWhoseStartBlockFitsSixteenBits)
{
    ScratchFolder scratch;
    const std::string file = scratch.Os("disk.img");
    // Seventy entries in a sparse file: 63 of 1024 blocks (blocks 2 to
    // 64513 of the image), then one of 1021 that ends on block 65535, the
    // last a 16-bit start block reaches, then more of 1024. The first lies
    // whole on the medium: its last sector holds bytes past its size (read,
    // as whole sectors are) and its last block bytes past that sector (never
    // read: the image pads with zeros). The others share one object at the
    // medium's end, which holds only its header.
    constexpr int32_t Size = 8388000, Blocks = 1024, Read = 8388096, LastBlocks = 1021;
    // The objects start at block 2, behind the directory area. 63 × 1024 blocks bring the next
    // start to 64514, and 1021 more bring it to 65535. That makes 64 objects that fit; W64 would
    // have to start at 65535 and is refused.
    constexpr int Fitting = 64;
    std::istringstream location(RunPython(
        std::string("import sys\nsys.path.insert(0, '") + VANTREL_SOURCE_DIR + "/tests/support')\n" +
        "from akai_media import *\n"
        "disk = Disk([8])\n"
        "v = disk.partitions[0].volume('HUGE', 1)\n"
        "header = sample_object('W', list(range(-50, 50)))\n"
        "first = v.add('W0', S1000_SAMPLE, header, size=" + std::to_string(Size) + ")\n"
        "tail = first['block'] + " + std::to_string(Blocks) + "\n"
        "for i in range(1, 70): v.entries.append(dict(first, name='W%d' % i, block=tail))\n"
        "v.entries[63]['size'] = " + std::to_string(LastBlocks) + " * BLOCK\n"
        "disk.write(r'" + file + "')\n"
        "with open(r'" + file + "', 'r+b') as f:\n"
        "    at = first['block'] * BLOCK\n"
        "    f.seek(at + " + std::to_string(Size - 10) + "); f.write(bytes(range(1, 11)))\n"
        "    f.seek(at + " + std::to_string(Size) + "); f.write(b'\\x55' * " + std::to_string(Read - Size) + ")\n"
        "    f.seek(at + " + std::to_string(Read) + "); f.write(b'\\xaa' * 512)\n"
        "    f.seek(tail * BLOCK); f.write(header)\n"
        "    f.seek(34 * SECTOR + 258); f.write(struct.pack('<H', 2048))\n"
        "    f.seek(1802 + 2 * tail); f.write(struct.pack('<H', END))\n"
        "print(v.start_block * 16, first['block'], tail)\n"));
    int32_t directory = 0, block = 0, tail = 0;
    location >> directory >> block >> tail;
    const std::string bytes = ReadBytes(file);
    // The shared object has 100 samples of two bytes behind a 150-byte header, so the file ends
    // 350 bytes into it. If it held more, the reads of W1 to W69 would not run past the medium's
    // end as intended.
    ASSERT_EQ(bytes.size(), std::size_t(tail) * BlockSize + 350) << "the file ends inside the shared object";
    // Takes 8388096 bytes, which is the size 8388000 rounded up to 16383 whole sectors. So the
    // 0x55 bytes are expected in the image, while the 0xAA sector behind them is left out.
    std::string first = bytes.substr(static_cast<std::size_t>(block) * BlockSize, Read);
    std::string rest = bytes.substr(static_cast<std::size_t>(tail) * BlockSize);
    // Growing the strings to 1024 blocks appends zero bytes, the same padding the image should
    // have after the last sector read and after the medium's end.
    first.resize(Blocks * BlockSize);
    rest.resize(Blocks * BlockSize);

    ByteBuffer image;
    SamplerObjectList items;
    // Stopping early is not a failure: the result is 2 and the objects that fit are all there.
    ASSERT_EQ(ReadAkai(u"{" + scratch.Path("disk.img") + u"}\\Partition A\\HUGE", image, directory, 0, items), 2);
    // The last object ends exactly where block 65535 would begin, so the image has 65535 blocks,
    // numbered 0 to 65534.
    ASSERT_EQ(image.Size(), 65535 * BlockSize);
    ASSERT_EQ(items.size(), std::size_t(Fitting));
    EXPECT_EQ(N(items.back()->DisplayName), "W63");
    // The loop runs one past the last fitting object on purpose, to look at the entry left behind
    // for W64.
    for (int i = 0; i <= Fitting; ++i) {
        const int32_t slot = i * EntrySize;
        EXPECT_EQ(N(AkaiNameToString(image, slot)), "W" + std::to_string(i));
        // An entry has its type at byte 16, its size in bytes 17 to 19 and its start block in
        // bytes 20 and 21. For W64 only the type is zero, which makes the entry invalid; its name,
        // size and would-be start block remain.
        EXPECT_EQ(image.Data()[slot + 16], i < Fitting ? S1000Sample : 0) << "the entry that does not fit is cleared";
        EXPECT_EQ(image.GetIntLE(slot + 17, 3), i == Fitting - 1 ? LastBlocks * BlockSize : Size) << i;
        // Start blocks are those in the image, not on the medium: W0 at 2, W1 at 1026, and W63 at
        // 2 + 63 × 1024 = 64514.
        EXPECT_EQ(image.GetUInt16LE(slot + 20), i < Fitting ? 2 + Blocks * i : 65535) << i;
    }
    // W65 to W69 leave no trace: the directory is zero from the slot after W64 to its end.
    EXPECT_TRUE(std::all_of(image.Data() + (Fitting + 1) * EntrySize, image.Data() + ImageDirectorySize,
                            [](uint8_t b) { return b == 0; }));
    // The first, second and last objects whole; of the others, the first
    // and last blocks (every byte looked at costs a fresh page of memory).
    for (int i = 0; i < Fitting; ++i) {
        const std::string& object = i == 0 ? first : rest;
        // W63 is three blocks shorter than the others, so its last block has to be looked for
        // nearer to its start.
        const int32_t length = (i == Fitting - 1 ? LastBlocks : Blocks) * BlockSize;
        const uint8_t* place = image.Data() + ImageDirectorySize + int64_t(i) * Blocks * BlockSize;
        if (i < 2 || i == Fitting - 1)
            EXPECT_EQ(std::memcmp(place, object.data(), length), 0) << "object " << i;
        EXPECT_EQ(std::memcmp(place, object.data(), BlockSize), 0) << "object " << i;
        EXPECT_EQ(std::memcmp(place + length - BlockSize, object.data() + length - BlockSize, BlockSize), 0)
            << "object " << i;
    }
    // The message names the first object left out, which is how a user learns where the image was
    // cut.
    EXPECT_NE(ReadBytes(ToOsPath(SessionLogPath())).find("Akai objects exceed the image's blocks; reading stops at W64"),
              std::string::npos);
}

TEST(AkaiDisk, TablePathAndEntryRules)
{
    struct PathCase {
        const char16_t* path;
        int partition;
    } paths[] = {
        {u"{x}\\Partition C\\VOL", 2}, {u"{x}\\PARTITION B", 1}, {u"{x}\\Partition @", 0},
        {u"{x}\\Partition 1", 0},      {u"3\\VOL", 0},            {u"123456789B", 1},
    };
    // The letter counts from A = 0 in either case, so C gives 2. Characters below A and a path
    // without a partition part fall back to 0. The last path shows that the word "Partition"
    // itself is not required.
    for (const PathCase& c : paths)
        EXPECT_EQ(PartitionIndexOfPath(c.path), c.partition) << N(c.path);

    // Entries: 0x0100 blocks; 0x0180 (the low byte's top bit counts in the
    // starts after it); 0x0105 (its low bits count only in its own size);
    // 0xFF00 (negative).
    ByteBuffer table;
    table.Allocate(512);
    // The sizes are in blocks of 16 sectors. 0x0100 is 256 blocks, 4096 sectors; 0x0180 is 384
    // blocks, 6144 sectors, so the third partition starts at 10240. 0x0105 is 261 blocks, 4176
    // sectors in its own size, but moves the next start by only 4096, to 14336.
    const uint16_t entries[] = {0x0100, 0x0180, 0x0105, 0xFF00};
    for (int i = 0; i < 4; ++i)
        table.PutInt16LE(258 + 2 * i, static_cast<int16_t>(entries[i]));
    struct PlaceCase {
        int partition;
        int64_t start, size;
    } places[] = {{0, 0, 4096}, {1, 4096, 6144}, {2, 10240, 4176}, {3, 14336, -4096}, {200, 10240, 0}};
    // The negative entry takes 4096 off again, so later starts are 10240. Partition 200 would have
    // its entry at byte 658, past the 512-byte table, and gets size 0 instead of a read outside
    // the buffer.
    for (const PlaceCase& c : places) {
        EXPECT_EQ(PartitionFromTable(table, c.partition).start, c.start) << c.partition;
        EXPECT_EQ(PartitionFromTable(table, c.partition).size, c.size) << c.partition;
    }

    // Chains: consecutive, out of order, into themselves, longer than the
    // object, leaving the table.
    ByteBuffer fat;
    fat.Allocate(AllocationTableBytes);
    // Each table entry is two bytes and holds the number of the block that follows; 0xC000 marks
    // the end of a chain.
    auto link = [&](int block, int next) { fat.PutInt16LE(2 * block, static_cast<int16_t>(next)); };
    link(10, 11), link(11, 12), link(12, 0xC000);
    link(20, 22), link(22, 21), link(21, 0xC000);
    link(30, 30);
    link(40, 41), link(41, 9000);
    link(7546, 0xC000);
    struct ChainCase {
        int start, capacity;
        bool contiguous;
        std::vector<int32_t> blocks;
    } chains[] = {
        {10, 3, true, {10, 11, 12}}, {20, 3, false, {20, 22, 21}}, {30, 4, true, {30, 30, 30, 30}},
        {10, 2, true, {10, 11}},     {40, 5, true, {40, 41, 9000}}, {7546, 1, true, {7546}},
        {9000, 1, true, {9000}},
    };
    // The capacity is the number of blocks the object needs and bounds the walk, which is what
    // ends the chain 30, 30, 30. A link out of the table is still stored, as 9000 is, and then the
    // walk stops. The result is false only for the chain that is out of order; true does not mean
    // that an end mark was found.
    for (const ChainCase& c : chains) {
        std::vector<int32_t> blocks;
        EXPECT_EQ(FATChain(fat, blocks, c.capacity, c.start), c.contiguous) << c.start;
        EXPECT_EQ(blocks, c.blocks) << c.start;
    }

    ByteBuffer directory;
    directory.Allocate(3 * EntrySize);
    struct EntryCase {
        int type, nameByte;
        bool valid;
    } kinds[] = {{'p', 0, true}, {'s', 0, true}, {'m', 0, true}, {0xF0, 0, true}, {0xF3, 0, true},
                 {0xED, 0, true}, {0xF4, 0, false}, {0, 0, false}, {'s', 0x80, false}};
    // One slot serves all the cases, so both bytes are set each time. Byte 5 is inside the
    // twelve-byte name, and a name byte with its top bit set makes the entry invalid whatever its
    // type.
    for (const EntryCase& c : kinds) {
        directory.Data()[16] = static_cast<uint8_t>(c.type);
        directory.Data()[5] = static_cast<uint8_t>(c.nameByte);
        EXPECT_EQ(IsAkaiDirectoryEntry(directory, 0), c.valid) << c.type;
    }
    EXPECT_FALSE(IsAkaiDirectoryEntry(directory, 2 * EntrySize)) << "the entry must end before the buffer does";

    // This mapping and the entry check differ in two places: 0xF4 has a file type but is not
    // accepted as a directory entry, while 0x6D ('m') is accepted but has no file type. With 11 as
    // the first argument, all these types map to 0.
    const int types[][2] = {{0xF0, 34}, {0xF3, 36}, {0xF4, 39}, {0xED, 38}, {0x70, 35}, {0x73, 37}, {0x6D, 0}};
    for (const auto& t : types) {
        EXPECT_EQ(AkaiTypeToFileType(10, t[0]), t[1]) << t[0];
        EXPECT_EQ(AkaiTypeToFileType(11, t[0]), 0);
    }
    ByteBuffer header;
    header.Allocate(2048);
    // A volume's type decides how long its directory is: 125 entries of 24 bytes are 3000, and 510
    // entries are 12240. Other types give 0, so no directory is read for them.
    const int volumeTypes[][2] = {{1, 3000}, {3, 12240}, {7, 12240}, {2, 0}, {0, 0}};
    for (const auto& v : volumeTypes) {
        // Volume entries are 16 bytes each from byte 202 on, with the type behind the twelve-byte
        // name.
        header.Data()[202 + 16 * 5 + 12] = static_cast<uint8_t>(v[0]);
        EXPECT_EQ(GetAkaiVolumeDirectoryLength(header, 5), v[1]) << v[0];
    }
    // There are 100 volume entries, 0 to 99. Index 100 would begin at byte 1802, where the block
    // allocation table starts, so it has to be refused although the buffer reaches that far.
    EXPECT_EQ(GetAkaiVolumeDirectoryLength(header, 100), 0);
}

TEST(AkaiDisk, PartitionSizesAndFreeSpace)
{
    ScratchFolder scratch;
    RunPython(std::string("import sys\nsys.path.insert(0, '") + VANTREL_SOURCE_DIR + "/tests/support')\n" +
              "from akai_media import *\n"
              "disk = Disk([256, 128])\n"
              "v = disk.partitions[1].volume('V', 1)\n"
              "v.add('S', S1000_SAMPLE, sample_object('S', list(range(9000))))\n"
              "disk.write(r'" + scratch.Os("disk.img") + "')\n");
    const std::u16string medium = u"{" + scratch.Path("disk.img") + u"}";
    // The second argument is a partition's exact start sector, not its index: 4096 finds B, whose
    // 128 blocks are 2048 sectors, and 100 is no partition's start and gives 0.
    EXPECT_EQ(AkaiPartitionSectors(medium, 0), 4096);
    EXPECT_EQ(AkaiPartitionSectors(medium, 4096), 2048);
    EXPECT_EQ(AkaiPartitionSectors(medium, 100), 0);
    // Partition B: 3 reserved blocks, the directory, the sample's 3 blocks.
    EXPECT_EQ(AkaiPartitionFreeBytes(4096, medium), (128 - 3 - 1 - 3) * 8192);
    // Partition A has no volume, so only its three reserved blocks are taken. The start sector
    // comes first here and the medium second, the reverse of AkaiPartitionSectors.
    EXPECT_EQ(AkaiPartitionFreeBytes(0, medium), (256 - 3) * 8192);
}

TEST(AkaiDisk, FileListingsNameWhatTheFilesHold)
{
    ScratchFolder scratch;
    // Writes everything the listings look up side by side in one folder. The programs name samples
    // more than once, leave one name empty and name some files that are not written, so the
    // expected texts show what is dropped.
    RunPython(DiskScript(scratch.Os("disk.img")) +
              "folder = r'" + scratch.Os() + "/'\n"
              "open(folder + 'vol.ak1', 'wb').write(volume_image(v1.entries))\n"
              "open(folder + 'bank.akp', 'wb').write(akp_program([['kick', 'snare', 'gone'], ['kick', '', 'hat'], ['gone']]))\n"
              "open(folder + 'multi.akm', 'wb').write(akm_multi(['bank', 'absent', 'bank']))\n"
              "for name in ('kick', 'snare', 'hat'): open(folder + name + '.wav', 'wb').write(b'RIFF')\n"
              "p = bytearray(program_object('PULSE', [['PIANO C3', 'STRINGS   -L'], ['FRAG', 'NONE']]))\n"
              "open(folder + 'pulse.p', 'wb').write(p)\n"
              "open(folder + 'PIANO C3.s', 'wb').write(b'x')\n"
              "open(folder + 'STRINGS   -L.aif', 'wb').write(b'x')\n"
              "open(folder + 'FRAG', 'wb').write(b'x')\n"
              "open(folder + 'mesa.s3p', 'wb').write(mesa_file(bytes(p), code9=(2,)))\n");
    // Each item becomes name:type:location and a space. For objects inside a volume file the
    // location is a byte offset: the first is at 16384, behind two blocks of directory, and FRAG,
    // with 40000 bytes of samples and a header, takes five blocks, from 40960 to 81920.
    auto names = [](const SamplerObjectList& items) {
        std::string text;
        for (const auto& item : items)
            text += N(item->DisplayName) + ":" + std::to_string(item->FileType) + ":" + std::to_string(item->LocatorL) +
                    " ";
        return text;
    };
    // The volume file: every program and sample entry, at its block in the file.
    EXPECT_EQ(names(List(scratch.Path("vol.ak1"), 208, 0, 0, 0)),
              "PIANO C3:37:16384 STRINGS   -L:37:24576 STRINGS   -R:37:32768 FRAG:37:40960 UNUSED:37:81920 "
              "PIANO:35:90112 OTHER:35:98304 ");
    // A program inside it: the samples its keygroups name, once each.
    EXPECT_EQ(names(List(scratch.Path("vol.ak1"), 35, 0, 0, 98304, false, 300)), "FRAG:37:40960 PIANO C3:37:16384 ");
    // An S5000 program: the samples found beside it; "gone" is missing.
    const SamplerObjectList akp = List(scratch.Path("bank.akp"), 232, 0, 0, 0);
    // The second "kick" and the empty name add nothing, and the names found get the extension of
    // their file.
    EXPECT_EQ(names(akp), "kick.wav:198:0 snare.wav:198:0 hat.wav:198:0 ");
    ASSERT_FALSE(akp.empty());
    EXPECT_EQ(N(akp[0]->SourcePath), N(scratch.Path("kick.wav")));
    // NameCopy keeps the path of the program that led to the sample, while SourcePath is the
    // sample's own file.
    EXPECT_EQ(N(akp[0]->NameCopy), N(scratch.Path("bank.akp")));
    // The multi names "bank" twice and "absent" once; one item remains, listed as an S5000 program
    // of type 232.
    EXPECT_EQ(names(List(scratch.Path("multi.akm"), 233, 0, 0, 0)), "bank:232:0 ");
    // A program file stored beside its samples, in Akai, WAV, AIFF or bare form.
    EXPECT_EQ(names(List(scratch.Path("pulse.p"), 200, 0, 0, 0)),
              "PIANO C3:201:0 STRINGS   -L.aif:199:0 FRAG:0:0 ");
    // The same program wrapped in another container gives the same list. A sample in Akai form is
    // shown without its extension, the AIFF keeps it, and the bare file gets type 0; NONE has no
    // file and is left out.
    EXPECT_EQ(names(List(scratch.Path("mesa.s3p"), 223, 0, 0, 0)), "PIANO C3:201:0 STRINGS   -L.aif:199:0 FRAG:0:0 ");
    EXPECT_EQ(List(scratch.Path("bank.akp"), 232, 0, 0, 0, true).size(), 1u);
}

} // namespace
