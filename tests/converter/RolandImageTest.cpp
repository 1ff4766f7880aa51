/*
 * Checks how Roland sampler media are read, with Python building small disk and CD files that the
 * C++ side then opens. The image tests give ReadRoland a device name, a byte address and an object
 * kind, then check the counts, sector offsets and renumbered references in the image it fills. The
 * disk test covers layout detection, rate codes and cluster chains, and the listing tests check
 * what EnumerateSource returns. Each test works in its own scratch folder, where the script must
 * write the media before they are read. Limits and broken links are also looked up in the session
 * log.
 */
#include "converter/hardware/roland/RolandDisk.h"
#include "converter/hardware/roland/RolandImage.h"

#include "converter/sources/CSamplerObject.h"
#include "converter/files/OsPath.h"
#include "converter/dispatch/SourceEnumeration.h"
#include "converter/files/SessionLog.h"

#include "tests/converter/ConverterTestSupport.h"
#include "tests/support/Commands.h"

#include <gtest/gtest.h>

#include <sstream>

namespace {

// VANTREL_SOURCE_DIR is joined to its neighbours at compile time, so it must be a string literal.
// The star import brings in the names the scripts use, such as Disk, sample_record and the area
// addresses.
const std::string RolandPrelude = "import sys, struct\nsys.path.insert(0, '" VANTREL_SOURCE_DIR "/tests/support')\n"
                                  "from roland_media import *\n";

// A disk of one volume naming performance 1 twice and performance 0 once;
// performance 0 names patch 2 twice and patch 0 (a number equal to an
// index written before it), performance 1 patch 5. Patch 2 plays partial 7
// on every key; partials share samples; the samples' data lies in
// consecutive and in scattered clusters, with loops of every kind; one
// keeps words only from its chain's second cluster on.
const char* const RolandDiskScript = R"(
d = Disk(clusters=40)
d.volume(0, 'VOLUME', [1, 1, EMPTY, 0])
d.performance(0, 'PERF A', [2, 5, 2, EMPTY, 0])
d.performance(1, '  PERF B', [5])
d.patch(2, 'ALLKEYS', [7] * 88)
d.patch(5, 'SPLIT', [3] * 44 + [EMPTY] * 4 + [8] * 40)
d.patch(0, 'ZERO', [3])
d.partial(7, 'P7', [10, 11, EMPTY, 9000])
d.partial(3, 'P3', [11, 12])
d.partial(8, 'P8', [10, 13, 14])
words = lambda n, k: [(i * k) % 30000 - 15000 for i in range(n)]
d.sample(10, sample_record('FROMLOOP', 100, 50, 3000, mode=0), words(6000, 7), [2, 3])
d.sample(11, sample_record('FROMSTART', 100, 50, 3000, mode=2), words(9000, 11), [10, 4, 20])
d.sample(12, sample_record('RELEASE', 10, 20, 4000, rs=20000, re=3500, mode=1), words(4000, 13), [6])
d.sample(13, sample_record('FARLOOP', 0, 9000, 8000, mode=0), words(8500, 5), [30, 31])
d.sample(14, sample_record('LATE', 6000, 6100, 11000, mode=0), words(12000, 3), [34, 8, 36])
d.save(folder + 'disk.img')
)";

// Wraps the host path in braces to form the device name ReadRoland takes, and returns the image as
// a string. The result code 2 is checked without stopping the test, so even a refused address
// yields bytes that the caller can measure.
std::string Image(const std::string& disk, int64_t address, int kind)
{
    ByteBuffer image;
    EXPECT_EQ(ReadRoland(u"{" + FromOsPath(disk) + u"}", image, address, kind), 2);
    return BytesOf(image);
}

// Compares whole images byte for byte with those of model_image, an independent build of the same
// objects in Python, so a wrong reference or misplaced record shows up wherever it lies.
TEST(RolandImage, ObjectImagesEqualAModelOfTheirRenumbering)
{
    const ScratchFolder folder;
    // The folder variable has to be set ahead of RolandDiskScript, whose last line saves to it.
    // The models are taken from d.image in the same run, so they describe exactly the disk that
    // was saved.
    RunPython(RolandPrelude + "folder = '" + folder.Os() + "/'\n" + RolandDiskScript + R"(
for kind, number, name in ((60, 0, 'vol'), (61, 0, 'perf'), (62, 5, 'patch'), (62, 2, 'allkeys')):
    open(folder + name + '.model', 'wb').write(model_image(d.image, kind, number))
)");
    const std::string disk = folder.Os("disk.img");
    // The names match the .model files of the script, and the kinds match its first tuple members.
    // Patch records are 512 bytes apart, so patch 5 lies at 0x155800 + 0xA00 = 0x156200.
    const struct {
        const char* name;
        int64_t address;
        int kind;
    } cases[] = {{"vol", 0x10D800, 60}, {"perf", 0x115800, 61}, {"patch", 0x155800 + 5 * 512, 62},
                 {"allkeys", 0x155800 + 2 * 512, 62}};
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        const std::string image = Image(disk, c.address, c.kind);
        const std::string model = ReadBytes(folder.Os(std::string(c.name) + ".model"));
        // Sizes must agree before the loop below, which is bounded by the image alone and would
        // index past a shorter model.
        ASSERT_EQ(image.size(), model.size());
        std::size_t differ = 0;
        while (differ < image.size() && image[differ] == model[differ])
            ++differ;
        EXPECT_EQ(differ, image.size()) << "first difference at byte " << differ;
    }
    // Shared objects are placed once: the volume's image holds three
    // performance records (one per non-empty slot), three patches, three
    // partials and five samples.
    const ByteBuffer volume = BufferOf(Image(disk, 0x10D800, 60));
    // The header's 16-bit counts run from offset 76 in the order volumes, performances, patches,
    // partials, samples. Performance 1 is counted twice because it fills two slots, while patch 2,
    // also named twice, counts once.
    EXPECT_EQ(volume.GetUInt16LE(76), 1);
    EXPECT_EQ(volume.GetUInt16LE(78), 3);
    EXPECT_EQ(volume.GetUInt16LE(80), 3);
    EXPECT_EQ(volume.GetUInt16LE(82), 3);
    EXPECT_EQ(volume.GetUInt16LE(84), 5);
    // Offset 72 holds the sector where sample data begins. It must be a multiple of 18, the
    // sectors in a cluster, because directory entries can only point at whole clusters.
    EXPECT_EQ(volume.GetInt32LE(72) % 18, 0);
    // A sample on top: the header's entry is its entry in the image, which
    // names the image's clusters.
    const ByteBuffer sample = BufferOf(Image(disk, 0x255800 + 14 * 48, 64));
    // Header offsets such as 48 hold sector numbers, so they are multiplied by 512 to give a byte
    // position. This one leads to the sample directory, whose entries are 32 bytes long.
    const int32_t entry = sample.GetInt32LE(48) * 512;
    EXPECT_EQ(sample.GetUInt16LE(84), 1);
    EXPECT_EQ(BytesOf(sample).substr(0, 32), BytesOf(sample).substr(static_cast<std::size_t>(entry), 32));
    // An entry keeps its first cluster at offset 28. In the image, clusters are counted from the
    // image's own start, so the first sample's cluster is the data sector divided by 18.
    EXPECT_EQ(sample.GetUInt16LE(28), sample.GetInt32LE(72) / 18);
    // A performance on top: no performance directory, one record.
    const ByteBuffer performance = BufferOf(Image(disk, 0x115800, 61));
    EXPECT_EQ(performance.GetInt32LE(36), 0);
    EXPECT_EQ(performance.GetUInt16LE(78), 1);
    // Every key of the all-keys patch holds partial index 0.
    const ByteBuffer all = BufferOf(Image(disk, 0x155800 + 2 * 512, 62));
    // Offset 60 leads to the patch records. A patch's key table starts 256 bytes into its record
    // with two bytes a key, and disk partial 7 becomes 0 as the first one placed.
    const int32_t patch = all.GetInt32LE(60) * 512;
    for (int key = 0; key < 88; ++key)
        EXPECT_EQ(all.GetUInt16LE(patch + 256 + 2 * key), 0) << key;
}

// Only the words a sample's loop mode needs are kept, so its points must be counted anew from the
// first kept word. The cases check that shift and what becomes of points beyond the kept data.
TEST(RolandImage, KeptRangesRebaseTheLoopsAndCutWhatLiesPastTheData)
{
    const ScratchFolder folder;
    RunPython(RolandPrelude + "folder = '" + folder.Os() + "/'\n" + RolandDiskScript);
    const ByteBuffer image = BufferOf(Image(folder.Os("disk.img"), 0x155800 + 5 * 512, 62));
    const int32_t records = image.GetInt32LE(68) * 512;
    // Reads one three-byte point from a 48-byte sample record. The read has to be signed, since a
    // loop start lying before the kept range comes out negative, as in 50 - 100 = -50.
    const auto field = [&](int sample, int at) {
        const int32_t v = image.GetIntLE(records + 48 * sample + at, 3);
        return v;
    };
    // Patch 5 places samples 11, 12, 10, 13 in that order.
    struct Case {
        // The sample member is the place in the image, not the disk number: keys 0 to 43 use
        // partial 3 (samples 11, 12), and partial 8 then adds 10, 13 and 14. Place 1 is therefore
        // disk sample 12, which keeps words 10 to 3500. Those are 3491 words, so its sustain end
        // of 4000 is pulled back to 3491, one past the last word. A loop start past the data is
        // replaced by a large mark, 44444 for release and 444444 for sustain, and the base is
        // still subtracted from it.
        const char* what;
        int sample, at, want;
    } cases[] = {
        {"mode 2 keeps from its start", 0, 17, 0},
        {"mode 2 loop start", 0, 21, 50 - 100},
        {"mode 0 from its loop start", 2, 17, 100 - 50},
        {"mode 0 loop start", 2, 21, 0},
        {"mode 0 loop end", 2, 25, 3000 - 50},
        {"release loop start past the data", 1, 29, 44444 - 10},
        {"release loop end", 1, 33, 3500 - 10},
        {"sustain loop end pulled back to the kept words", 1, 25, 3501 - 10},
        {"sustain loop start past the data", 3, 21, 444444},
    };
    for (const Case& c : cases)
        EXPECT_EQ(field(c.sample, c.at), c.want) << c.what;
}

TEST(RolandDisk, LayoutsRatesAndClusterChains)
{
    const ScratchFolder folder;
    // The two sound disks differ in a single byte, the one at offset 17 of sector 23: zero there
    // means directory entries of 32 bytes, one means 16. The four counts at offset 264 are
    // performances, patches, partials and samples.
    RunPython(RolandPrelude + "folder = '" + folder.Os() + "/'\n" + RolandDiskScript + R"(
sd = bytearray(512 * 24)
sd[33:43] = b'Sound Disk'
struct.pack_into('<4h', sd, 264, 3, 4, 5, 6)
sd[23 * 512 + 16] = 0x44
open(folder + 'sound32.img', 'wb').write(sd)
sd[23 * 512 + 17] = 1
open(folder + 'sound16.img', 'wb').write(sd)
)");
    CRolandDiskLocations hard;
    ReadRolandDiskLocations(u"{" + folder.Path("disk.img") + u"}", hard);
    EXPECT_EQ(hard.DiskName, u"TESTDISK");
    // This is where the sample records end: 0x255800 + 8192 * 48 = 0x2B5800. The partial directory
    // below is likewise 4096 entries of 32 bytes.
    EXPECT_EQ(hard.SampleDataStart, 0x2B5800);
    EXPECT_EQ(hard.PartialDirSize, 0x20000);
    EXPECT_EQ(hard.HasVolumes, 1);
    for (const auto& [file, stride] : {std::pair{"sound32.img", 32}, std::pair{"sound16.img", 16}}) {
        CRolandDiskLocations sound;
        ReadRolandDiskLocations(u"{" + folder.Path(file) + u"}", sound);
        EXPECT_EQ(sound.DiskName, u"Sound Disk");
        EXPECT_EQ(sound.DirEntryStride, stride);
        EXPECT_EQ(sound.PatchCount, 4);
        EXPECT_EQ(sound.SampleCount, 6);
        EXPECT_EQ(sound.PerformanceDirSize, 0x400);
        EXPECT_EQ(sound.HasVolumes, 0);
    }
    // Codes 16 and up repeat the first eight, so 17 gives the rate of 1 and 23 that of 7. The
    // codes 8, 15 and 24 sit just outside the two valid ranges and give 0.
    const struct {
        int code, rate;
    } rates[] = {{0, 48000}, {1, 44100}, {7, 16000}, {17, 44100}, {23, 16000}, {8, 0}, {15, 0}, {24, 0}, {255, 0}};
    for (const auto& r : rates)
        EXPECT_EQ(RolandSampleRateFromCode(r.code), r.rate) << r.code;

    // The table holds two bytes per cluster, 65536 entries in all. Entries 2 and 3 form a chain
    // closed by the end mark 0xFFF8, and entries 10 and 4 point at each other.
    ByteBuffer fat;
    fat.Allocate(0x20000);
    const auto link = [&](int from, int to) { fat.PutInt16LE(2 * from, static_cast<int16_t>(to)); };
    link(2, 3);
    link(3, 0xFFF8);
    link(10, 4);
    link(4, 10);
    std::vector<int32_t> clusters;
    // The first argument is the number of clusters wanted. Results are indexes from the start of
    // the data area, two less than the table's entry numbers, so the chain 2, 3 is reported as 0,
    // 1.
    EXPECT_TRUE(CheckRolandClusterChain(2, RolandDataSector, fat, clusters));
    EXPECT_EQ(clusters, (std::vector<int32_t>{0, 1}));
    // A chain that loops is cut where it comes back.
    EXPECT_FALSE(CheckRolandClusterChain(5, RolandDataSector + 18 * 8 + 3, fat, clusters));
    // The start sector lies three sectors into cluster index 8, and the remainder is dropped. That
    // is table entry 10, which leads to entry 4 (index 2) and back to 10, so two of the five
    // clusters remain. The expected list also requires the previous contents of the vector to be
    // gone.
    EXPECT_EQ(clusters, (std::vector<int32_t>{8, 2}));
    // A chain whose end mark comes before the clusters asked for is cut there.
    EXPECT_FALSE(CheckRolandClusterChain(4, RolandDataSector, fat, clusters));
    EXPECT_EQ(clusters, (std::vector<int32_t>{0, 1}));
    const std::string log = ReadBytes(ToOsPath(SessionLogPath()));
    EXPECT_NE(log.find("Roland: the cluster chain leaves the FAT or loops at cluster index 8"), std::string::npos);
    EXPECT_NE(log.find("Roland: the cluster chain ends after 2 of 4 clusters; the sample is cut there"), std::string::npos);
}

} // namespace

namespace {

// Uses the first number past each directory, 1024 for patches, 4096 for partials and 8192 for
// samples, so that a check off by one would be caught.
TEST(RolandImage, NumbersAndAddressesPastTheirAreasAreSkippedWithALogLine)
{
    const ScratchFolder folder;
    // Patch 1, partial 2 and samples 3 and 4 are the only valid links. Sample 4 starts at 500 and
    // ends at 50, which leaves no words to keep. Sample 3 needs more than its 3000 words, so its
    // chain is followed to the loop.
    RunPython(RolandPrelude + "folder = '" + folder.Os() + "/'\n" + R"(
d = Disk(clusters=8)
d.performance(0, 'BAD', [1024, 1, 9000])
d.patch(1, 'BADKEYS', [4096, 8192, 2])
d.partial(2, 'P2', [8192, 3, 4])
words = [i for i in range(3000)]
d.sample(3, sample_record('LOOPS', 0, 10, 12000, mode=0), words, [2, 3])
d.sample(4, sample_record('EMPTY', 500, 100, 50, mode=2), words, [5])
# Sample 3 claims three clusters, and its chain of two loops back.
struct.pack_into('<H', d.image, FAT + 2 * 3, 2)
struct.pack_into('<H', d.image, SAMPDIR + 32 * 3 + 30, 3)
d.save(folder + 'disk.img')
)");
    const std::string disk = folder.Os("disk.img");
    const ByteBuffer image = BufferOf(Image(disk, 0x115800, 61));
    EXPECT_EQ(image.GetUInt16LE(80), 1);
    EXPECT_EQ(image.GetUInt16LE(82), 1);
    EXPECT_EQ(image.GetUInt16LE(84), 2);
    const int32_t performance = image.GetInt32LE(56) * 512;
    // A refused number becomes 0xFFFF in its own slot instead of being closed up, so the valid
    // patch stays in the second slot and only its number changes, from 1 to 0.
    EXPECT_EQ(image.GetUInt16LE(performance + 256), 0xFFFF);
    EXPECT_EQ(image.GetUInt16LE(performance + 258), 0);
    EXPECT_EQ(image.GetUInt16LE(performance + 260), 0xFFFF);
    const int32_t patch = image.GetInt32LE(60) * 512;
    EXPECT_EQ(image.GetUInt16LE(patch + 256), 0xFFFF);
    EXPECT_EQ(image.GetUInt16LE(patch + 258), 0xFFFF);
    EXPECT_EQ(image.GetUInt16LE(patch + 260), 0);
    // An address outside every area gives a header alone.
    EXPECT_EQ(Image(disk, 0x100, 62).size(), 9216u);
    // This address is the first byte after the 1024 patch records, so it would be accepted if the
    // end of the area were counted as part of it. The size of 9216 is one cluster, 18 * 512 bytes.
    EXPECT_EQ(Image(disk, 0x155800 + 1024 * 512, 62).size(), 9216u);
    const std::string log = ReadBytes(ToOsPath(SessionLogPath()));
    // The session log is searched for fragments, so other lines in it do no harm. Sample 1 here is
    // the number in the image, which is sample 4 on the disk, and 256 is the refused address 0x100
    // in decimal.
    for (const char* line : {"Roland: patch 1024 of a performance is past the directory",
                             "Roland: partial 4096 of a patch is past the directory",
                             "Roland: sample 8192 of a partial is past the directory",
                             "Roland: the cluster chain leaves the FAT or loops at cluster index 0",
                             "Roland: sample 1 keeps no data", "Roland: the object at 256 lies outside its area"})
        EXPECT_NE(log.find(line), std::string::npos) << line;
}

// A medium cut short before its sample data: each sample's read finds no
// bytes, in one run of clusters or along a scattered chain, and its kept
// words are zeros.
TEST(RolandImage, SampleDataPastTheMediumsEndIsKeptAsZeros)
{
    const ScratchFolder folder;
    // Sample 3 lies in neighbouring clusters and sample 4 in clusters out of order, to cover both
    // ways of reading. The words start at 1000, so intact data cannot pass for zeros.
    RunPython(RolandPrelude + "folder = '" + folder.Os() + "/'\n" + R"(
d = Disk(clusters=8)
d.patch(1, 'CUT', [2])
d.partial(2, 'P2', [3, 4])
words = [1000 + i for i in range(6000)]
d.sample(3, sample_record('RUN', 100, 50, 3000, mode=0), words, [2, 3])
d.sample(4, sample_record('SCATTERED', 100, 50, 3000, mode=0), words, [6, 4])
d.save(folder + 'disk.img')
open(folder + 'cut.img', 'wb').write(open(folder + 'disk.img', 'rb').read()[:DATA])
)");
    // The uncut disk is the control: it proves that the same image holds nonzero data when the
    // medium is complete.
    const struct {
        const char* disk;
        bool zeros;
    } cases[] = {{"disk.img", false}, {"cut.img", true}};
    for (const auto& c : cases) {
        SCOPED_TRACE(c.disk);
        const ByteBuffer image = BufferOf(Image(folder.Os(c.disk), 0x155800 + 512, 62));
        ASSERT_EQ(image.GetUInt16LE(84), 2);
        const int64_t data = int64_t(image.GetInt32LE(72)) * 512;
        // Without any data bytes the loop below would not run, and the flag would stay true for an
        // empty image.
        ASSERT_GT(image.Size(), data);
        bool zeros = true;
        for (int64_t at = data; at < image.Size(); ++at)
            zeros = zeros && image.Data()[at] == 0;
        EXPECT_EQ(zeros, c.zeros);
    }
}

} // namespace

namespace {

// The expected text comes from the Python model of the directories. Both sides print type, name
// and the three locators in the same format, so order, names and positions are compared at once.
TEST(RolandListing, DiskListingsEqualTheWritersDirectories)
{
    const ScratchFolder folder;
    // The disk is saved a second time with counts of its own, the first of which, 200 volumes, is
    // more than the directory can hold.
    const std::string want = RunPython(RolandPrelude + "folder = '" + folder.Os() + "/'\n" + RolandDiskScript + R"(
d.save(folder + 'disk.img', counts=(200, 2, 3, 3, 4))
for request, location in ((14, 0), (65, 0), (66, 0), (67, 0), (68, 0), (69, 0), (60, VOLS), (61, PERFS),
                          (62, PATCHES + 5 * 512)):
    print('R', request)
    for item in listing(d.image, request, location):
        print('%d %s %d %d %d' % item)
)");
    std::string got;
    const std::u16string device = u"{" + folder.Path("disk.img") + u"}";
    // These requests must stay in the order of the script's tuple, since the two texts are
    // compared as a whole. The addresses are the script's VOLS, PERFS and PATCHES written out.
    for (const auto& [request, location] : {std::pair{14, 0}, std::pair{65, 0}, std::pair{66, 0}, std::pair{67, 0},
                                            std::pair{68, 0}, std::pair{69, 0}, std::pair{60, 0x10D800},
                                            std::pair{61, 0x115800}, std::pair{62, 0x155800 + 5 * 512}}) {
        got += "R " + std::to_string(request) + "\n";
        CSamplerObject source;
        source.SetPathAndName(u"disk", device);
        source.FileType = request;
        source.LocatorL = location;
        SamplerObjectList items;
        EnumerateSource(items, source, false, false);
        for (const auto& item : items)
            got += std::to_string(item->FileType) + " " + N(item->DisplayName) + " " + std::to_string(item->LocatorL) +
                   " " + std::to_string(item->LocatorP) + " " + std::to_string(item->LocatorS) + "\n";
    }
    EXPECT_EQ(got, want);
    // Asked for a first item only, the folders are still "Performances" and
    // "Patches"; a directory gives its first entry.
    for (const auto& [request, names] : {std::pair{14, "Performances Patches "}, std::pair{67, "ZERO "}}) {
        // "ZERO" is patch 0, the first directory entry, even though the performances name patch 2
        // earlier.
        CSamplerObject source;
        source.SetPathAndName(u"disk", device);
        source.FileType = request;
        SamplerObjectList items;
        EnumerateSource(items, source, false, true);
        std::string listed;
        for (const auto& item : items)
            listed += N(item->DisplayName) + " ";
        EXPECT_EQ(listed, names) << request;
    }
    // The volume count passes its directory's 128 entries.
    const std::string log = ReadBytes(ToOsPath(SessionLogPath()));
    EXPECT_NE(log.find("Roland: a count of 200 past a directory of 128"), std::string::npos);
}

} // namespace

namespace {

// The CD's header text decides the size of a patch record, 256 bytes for S-550 and 512 for S-50,
// so both kinds are built and listed.
TEST(RolandListing, S5CdListsItsDisksAndADiskItsNamedRecords)
{
    const ScratchFolder folder;
    // Skipped entries still take up their place: STRINGS is the third directory entry, at 4 * 512
    // + 2 * 64 = 2176, and UPRIGHT the third record, at 512 or 1024. A disk name whose first byte
    // is 127 or more marks an entry that is not listed. Numbers in the CD's header and directory
    // are big-endian.
    const std::string want = RunPython(RolandPrelude + "folder = '" + folder.Os() + "/'\n" + R"(
for head, record in ((b'* ROLAND S-550 *', 256), (b'  ROLAND S-50   ', 512)):
    cd = bytearray(512 * 64)
    cd[0:16] = head
    struct.pack_into('>II', cd, 304, 4, 2)
    disks = [('PIANO DISK', 20), ('\x80unused', 0), ('STRINGS', 40)]
    for i, (name, sector) in enumerate(disks):
        e = 4 * 512 + 64 * i
        cd[e:e + len(name)] = name.encode('latin-1')
        struct.pack_into('>I', cd, e + 48, sector)
    names = ['GRAND', '', 'UPRIGHT', 'EP']
    for i, name in enumerate(names):
        at = 20 * 512 + record * i
        cd[at:at + 12] = name.encode().ljust(12)
    open(folder + 'cd%d.img' % record, 'wb').write(cd)
    print('R', record)
    for i, (name, sector) in enumerate(disks):
        if ord(name[0]) < 127:
            print(265, name, sector, 4 * 512 + 64 * i)
    for i, name in enumerate(names):
        if name and record * i < 8 * 512:
            print(62, name, record * i, 20)
)");
    std::string got;
    for (const int record : {256, 512}) {
        got += "R " + std::to_string(record) + "\n";
        const std::u16string device = u"{" + folder.Path("cd" + std::to_string(record) + ".img") + u"}";
        // The first request lists the disks of the CD. The second opens the disk at sector 20,
        // which is where the script put PIANO DISK.
        for (const auto& [type, location] : {std::pair{0, 0}, std::pair{265, 20}}) {
            CSamplerObject source;
            source.SetPathAndName(u"cd", device);
            source.FileType = type;
            source.LocatorL = location;
            SamplerObjectList items;
            EnumerateSource(items, source, false, false);
            for (const auto& item : items)
                got += std::to_string(item->FileType) + " " + N(item->DisplayName) + " " + std::to_string(item->LocatorL) +
                       " " + std::to_string(item->LocatorP) + "\n";
        }
    }
    EXPECT_EQ(got, want);
}

} // namespace

namespace {

TEST(RolandListing, AnS5CdDirectoryIsReadNoFurtherThanTheDisksACdHolds)
{
    // The directory claims every sector there is; an entry lies at each end
    // of the entries a CD can hold, and one just past them.
    const ScratchFolder folder;
    // The reader stops after 103 sectors of 512 bytes, which hold 824 entries of 64 bytes,
    // numbered 0 to 823. The file has 120 sectors, so entry 824 does exist in it and is left out
    // because of the limit, not because the file ends.
    RunPython(RolandPrelude + "folder = '" + folder.Os() + "/'\n" + R"(
cd = bytearray(512 * 120)
cd[0:16] = b'* ROLAND S-550 *'
struct.pack_into('>II', cd, 304, 4, 0x7FFFFFFF)
for n, name in ((0, 'FIRST'), (823, 'LAST'), (824, 'PAST')):
    cd[4 * 512 + 64 * n:4 * 512 + 64 * n + len(name)] = name.encode()
open(folder + 'cd.img', 'wb').write(cd)
)");
    CSamplerObject source;
    source.SetPathAndName(u"cd", u"{" + folder.Path("cd.img") + u"}");
    SamplerObjectList items;
    EnumerateSource(items, source, false, false);
    std::string names;
    for (const auto& item : items)
        names += N(item->DisplayName) + " ";
    EXPECT_EQ(names, "FIRST LAST ");
    const std::string log = ReadBytes(ToOsPath(SessionLogPath()));
    EXPECT_NE(log.find("Roland: a CD directory of 2147483647 sectors; 103 are read"), std::string::npos);
}

} // namespace

namespace {

TEST(RolandListing, SoundDiskListingsEqualTheWritersDirectories)
{
    // Both entry sizes; a blank performance entry is listed, blank patch
    // entries are not; sample 11 lies past its group of ten; a patch names
    // partial 200 and a partial sample 300, past their directories.
    const ScratchFolder folder;
    // The key table of patch 2 names partials 0, 3 and 200, and partial 3 names samples 11, 12 and
    // 300; a slot of -1 is empty. The script prints its model while it writes the disks, so both
    // strides must be read below in the same order.
    const std::string script = RolandPrelude + "folder = '" + folder.Os() + "/'\n" + R"(
for stride in (32, 16):
    sd = SoundDisk(stride)
    for kind, n, name, units in ((1, 0, 'PERF ONE', 3), (1, 1, '', 0), (2, 0, 'PIANO', 2), (2, 2, 'STRINGS', 5),
                                 (3, 0, 'P0', 1), (3, 3, 'P3', 1), (4, 0, 'S0', 1), (4, 11, ' S11', 2), (4, 12, 'S12', 1)):
        sd.entry(kind, n, name, units)
        sd.record(kind, n, name.encode().ljust(16))
    sd.record(2, 2, b'STRINGS'.ljust(16) + bytes([0] * 40 + [3] * 40 + [200] * 8))
    p0, p3 = bytearray(b'P0'.ljust(128)), bytearray(b'P3'.ljust(128))
    for rec, slots in ((p0, (0, 11, -1, -1)), (p3, (11, 12, 300, -1))):
        for off, t in zip((16, 32, 48, 64), slots):
            struct.pack_into('<h', rec, off, t)
    sd.record(3, 0, p0)
    sd.record(3, 3, p3)
    sd.save(folder + 'sound%d.img' % stride, (2, 2, 2, 3))
    print('S', stride)
    for request, location in ((14, 0), (66, 0), (67, 0), (68, 0), (69, 0), (62, SD_AREAS[1] + 2 * 256)):
        print('R', request)
        for item in sound_disk_listing(sd.image, request, location):
            print('%d %s %d %d %d' % item)
)";
    const std::string want = RunPython(script);
    std::string got;
    for (const int stride : {32, 16}) {
        got += "S " + std::to_string(stride) + "\n";
        const std::u16string device = u"{" + folder.Path("sound" + std::to_string(stride) + ".img") + u"}";
        // Request 65 for volumes is absent because a sound disk has none.
        for (const auto& [request, location] : {std::pair{14, 0}, std::pair{66, 0}, std::pair{67, 0},
                                                std::pair{68, 0}, std::pair{69, 0}, std::pair{62, 0x8E00 + 2 * 256}}) {
            got += "R " + std::to_string(request) + "\n";
            CSamplerObject source;
            source.SetPathAndName(u"disk", device);
            source.FileType = request;
            source.LocatorL = location;
            SamplerObjectList items;
            EnumerateSource(items, source, false, false);
            for (const auto& item : items)
                got += std::to_string(item->FileType) + " " + N(item->DisplayName) + " " +
                       std::to_string(item->LocatorL) + " " + std::to_string(item->LocatorP) + " " +
                       std::to_string(item->LocatorS) + "\n";
        }
    }
    EXPECT_EQ(got, want);
    const std::string log = ReadBytes(ToOsPath(SessionLogPath()));
    for (const char* line : {"Roland: partial 200 past the directory", "Roland: sample 300 past the directory"})
        EXPECT_NE(log.find(line), std::string::npos) << line;
}

} // namespace

namespace {

TEST(RolandImage, SampleDataPastThirtySixMillionWordsIsLeftOut)
{
    // Five samples of 8,388,608 words each share one run of clusters: four
    // fit in an image, the fifth would pass the limit.
    const ScratchFolder folder;
    // Only the first sample writes a cluster chain. The other four get just a directory entry and
    // a record that start at the same cluster 2, which keeps the disk near 17 MB. A sample of
    // 8,388,608 words needs 1821 clusters, since a cluster holds 4608 words.
    RunPython(RolandPrelude + "folder = '" + folder.Os() + "/'\n" + R"(
run = list(range(2, 2 + 1821))
d = Disk(clusters=1821)
d.patch(0, 'HUGE', [1] * 44 + [2] * 44)
d.partial(1, 'P1', [1, 2, 3, 4])
d.partial(2, 'P2', [5])
d.sample(1, sample_record('BIG1', 0, 0, 0x7FFFFF, mode=2), [1] * 16, run)
for t in range(2, 6):
    d.put(SAMPDIR + 32 * t, entry('BIG%d' % t, 0x44, 2, len(run)))
    d.put(SAMPS + 48 * t, sample_record('BIG%d' % t, 0, 0, 0x7FFFFF, mode=2))
d.save(folder + 'disk.img')
)");
    // The buffer is filled directly, so an image of some 67 MB is not copied through a string as
    // Image would do.
    ByteBuffer image;
    ReadRoland(u"{" + folder.Path("disk.img") + u"}", image, 0x155800, 62);
    const int32_t entries = image.GetInt32LE(48) * 512;
    // Four samples make 33,554,432 words, and a fifth would bring them to 41,943,040. It keeps its
    // directory entry, but the cluster count at offset 30 is 0.
    for (int i = 0; i < 5; ++i)
        EXPECT_EQ(image.GetUInt16LE(entries + 32 * i + 30), i < 4 ? 1821 : 0) << i;
    EXPECT_EQ(image.Size(), image.GetInt32LE(72) * 512 + 4 * 1821 * 9216);
    // The limit counts words of two bytes, hence the factor of 2. The data stays below it even
    // with the last cluster of each sample filled up.
    EXPECT_LE(image.Size() - image.GetInt32LE(72) * 512, 2 * RolandImageWordLimit);
    const std::string log = ReadBytes(ToOsPath(SessionLogPath()));
    EXPECT_NE(log.find("Roland: sample 4 would pass 36000000 words; its data is left out"), std::string::npos);
}

} // namespace
