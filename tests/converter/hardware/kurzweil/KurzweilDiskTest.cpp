// Kurzweil files on FAT16 media made by mkfs.fat and filled by mcopy and
// mdel (fat_media.py beside this file): every file read back equals what
// mcopy placed, contiguous or fragmented, behind each form of start sector;
// damaged tables and directories are refused with their log line. A size
// word of 0 or less makes the entry's name its 11 raw bytes, which match no
// name with a dot.

#include "converter/files/SessionLog.h"
#include "converter/dispatch/SourceEnumeration.h"
#include "converter/hardware/kurzweil/FatVolume.h"
#include "converter/hardware/kurzweil/KurzweilFile.h"
#include "converter/hardware/kurzweil/KurzweilListing.h"

#include "tests/converter/ConverterTestSupport.h"
#include "tests/support/Commands.h"

#include <gtest/gtest.h>

#include <map>
#include <sstream>

namespace {

// The whole log is read anew at each call. A test keeps the text from before a read and searches
// only what was appended after it, so a line logged by an earlier case cannot satisfy a later
// check.
std::string KurzweilDiskLog() { return ReadBytes(ToOsPath(SessionLogPath())); }

// Puts the shared prelude before a test's own script. F ends in a slash, so a script names its
// files as F + name, and the fixed seed gives the same random file contents on every run. The
// folder's path lands inside a single-quoted Python string, so it must hold neither a quote nor a
// backslash.
std::string FatScript(const ScratchFolder& folder, const std::string& body)
{
    return "import os, random, struct, sys\nsys.path.insert(0, '" VANTREL_SOURCE_DIR
           "/tests/converter/hardware/kurzweil')\nfrom fat_media import *\nF = '" +
           folder.Os() + "/'\nrandom.seed(7)\n" + body;
}

// The braces mark the path as a medium to be opened, not as a plain file; every image in these
// tests is passed on in this form.
std::u16string Braced(const ScratchFolder& folder, const std::string& image) { return u"{" + folder.Path(image) + u"}"; }

// The script builds one volume, wraps it in three forms and works out each expected buffer from
// the image itself. Deleting A.KRZ leaves a gap of 3 clusters of 1024 bytes in front of B.K25, so
// C.KRZ, which needs 9, is split around B.K25. Sectors 0 to 3 are all expected to lead to the
// root, while D.K26 is asked for with the real first sector of SUB. One request for B.K25 carries
// a folder path, of which only the last part counts.
TEST(KurzweilDisk, FilesReadBackAsMcopyPlacedThemFragmentedOrNot)
{
    ScratchFolder scratch;
    // Per form and file: image, name asked for, folder sector, whether the
    // file is fragmented, its size; the expected buffer is written beside.
    const std::string cases = RunPython(FatScript(scratch, R"(
def blob(n):
    return bytes(random.getrandbits(8) for _ in range(n))
files = {'A.KRZ': blob(3000), 'B.K25': blob(5000), 'C.KRZ': blob(9000), 'D.K26': blob(1500), 'E.KRZ': b''}
for name, data in files.items():
    open(F + name, 'wb').write(data)
vol = F + 'vol.img'
make_volume(vol)
copy_in(vol, F + 'A.KRZ', 'A.KRZ')
copy_in(vol, F + 'B.K25', 'B.K25')
delete(vol, 'A.KRZ')
copy_in(vol, F + 'C.KRZ', 'C.KRZ')
copy_in(vol, F + 'E.KRZ', 'E.KRZ')
make_folder(vol, 'SUB')
copy_in(vol, F + 'D.K26', 'SUB/D.K26')
n = 0
for form in ('plain', 'insignia', 'bootcode'):
    image = form + '.img'
    boot = wrap(vol, F + image, form)
    lay = Layout(F + image, boot)
    sub = lay.cluster_sector(struct.unpack_from('<H', lay.data, lay.find(lay.root, 'SUB        ') + 26)[0])
    asks = [('C.KRZ', 0), ('c.krz', 3), ('\\\\some\\\\folder\\\\B.K25', 1), ('b.k25', 2), ('D.K26', sub)]
    for ask, folder in asks:
        short = os.path.basename(ask.replace('\\\\', '/')).upper()
        base, ext = short.split('.')
        entry = lay.find(lay.root if folder <= 3 else folder, base.ljust(8) + ext, 32 if folder <= 3 else 1)
        size = struct.unpack_from('<I', lay.data, entry + 28)[0]
        chain = lay.chain(struct.unpack_from('<H', lay.data, entry + 26)[0]) if size else []
        fragmented = any(b != a + 1 for a, b in zip(chain, chain[1:]))
        csize = 512 * lay.cluster_sectors
        if fragmented:
            body = b''.join(lay.data[lay.cluster_sector(c) * 512:][:csize] for c in chain)
        else:
            start = lay.cluster_sector(chain[0]) * 512 if chain else 0
            body = lay.data[start:start + (size + 511) // 512 * 512]
        assert body[:size] == files[short], short
        open(F + 'expect%d.bin' % n, 'wb').write(bytes(lay.data[entry:entry + 31]) + bytes(481) + body)
        print(image, ask, folder, int(fragmented), size, n)
        n += 1
)"));
    std::istringstream lines(cases);
    std::string image, ask;
    int64_t folder;
    int fragmented, size, number, seen = 0, fragments = 0;
    // The stream splits at blanks, so neither the image name nor the name asked for may contain
    // one.
    while (lines >> image >> ask >> folder >> fragmented >> size >> number) {
        SCOPED_TRACE(image + " " + ask + " " + std::to_string(folder));
        ByteBuffer output;
        const std::string before = KurzweilDiskLog();
        // 2 is the result of a successful read and 1 that of a refused one. The ASSERT ends the
        // test at the first failed read, as there would be no buffer worth comparing.
        ASSERT_EQ(ReadKurzweil(Braced(scratch, image), output, U(ask), folder), 2);
        // The buffer is the first 31 bytes of the directory entry, zeros up to 512, then the data.
        // A contiguous file is rounded up to whole sectors and a fragmented one to whole clusters:
        // B.K25 with 5000 bytes gives 512 + 5120, C.KRZ with 9000 bytes gives 512 + 9216.
        EXPECT_EQ(BytesOf(output), ReadBytes(scratch.Os("expect" + std::to_string(number) + ".bin")));
        const std::string log = KurzweilDiskLog().substr(before.size());
        EXPECT_NE(log.find("  DirLoc: " + std::to_string(folder) + "\r\n"), std::string::npos);
        // The bytes alone do not tell which way the file was read, so the log line has to show
        // that the reader recognised the fragmentation the script found in the chain.
        EXPECT_NE(log.find(fragmented ? "Reading Kurzweil non-contig" : "Reading Kurzweil contig"), std::string::npos);
        fragments += fragmented;
        ++seen;
    }
    // Three forms with five requests each. The count fails if the script printed too little or a
    // line did not parse, where the loop alone would just end early and pass.
    EXPECT_EQ(seen, 15);
    // Only C.KRZ is fragmented, and it is asked for twice in each of the three forms.
    EXPECT_EQ(fragments, 6);
    // An empty file's entry is compared by its raw name bytes, which hold
    // no dot.
    ByteBuffer output;
    EXPECT_EQ(ReadKurzweil(Braced(scratch, "plain.img"), output, u"E.KRZ", 0), 1);
}

// A cluster of 2 sectors holds 32 entries: the root holds 40 files after
// its label, and a sub-folder 40 files in two clusters, fragmented by the
// root's copies between its own. The last file of each is read back, and
// the folder lists every file mdir shows.
TEST(KurzweilDisk, FoldersAreSearchedAndListedPastTheirFirstCluster)
{
    ScratchFolder scratch;
    // Each pass writes a root file and then its namesake in SUB, so when SUB needs a second
    // cluster, the next one is already taken; the script asserts that the folder's chain really
    // has such a jump. Every file holds its own number as a repeated byte, followed by its
    // folder's name.
    const std::string out = RunPython(FatScript(scratch, R"(
vol = F + 'vol.img'
make_volume(vol)
raw = bytearray(open(vol, 'rb').read())
raw[3:11] = b'KCDM    '
open(vol, 'wb').write(raw)
make_folder(vol, 'SUB')
for i in range(40):
    for folder in ('', 'SUB/'):
        name = 'F%02d.KRZ' % i
        open(F + 'f', 'wb').write(bytes([i]) * (700 + i) + folder.encode())
        copy_in(vol, F + 'f', folder + name)
lay = Layout(vol)
sub_cluster = struct.unpack_from('<H', lay.data, lay.find(lay.root, 'SUB        ') + 26)[0]
chain = lay.chain(sub_cluster)
assert len(chain) >= 2 and any(b != a + 1 for a, b in zip(chain, chain[1:]))
print(lay.cluster_sector(sub_cluster), lay.root, len(listing(vol, 'SUB')))
)"));
    std::istringstream places(out);
    int64_t subSector, rootSector;
    std::size_t shown;
    // The sectors are used as locators below, so a script line that does not parse must end the
    // test here.
    ASSERT_TRUE(places >> subSector >> rootSector >> shown);
    const std::u16string device = Braced(scratch, "vol.img");
    // 0 asks for the root, the other value for the sub-folder by its first sector.
    for (const auto& [folder, tail] : std::vector<std::pair<int64_t, std::string>>{{0, ""}, {subSector, "SUB/"}}) {
        SCOPED_TRACE(folder);
        ByteBuffer output;
        ASSERT_EQ(ReadKurzweil(device, output, u"F39.KRZ", folder), 2);
        // File 39 is 700 + 39 = 739 bytes of value 39 (0x27). Both folders hold an F39.KRZ, and
        // only the tail tells which of the two was read.
        const std::string expected = std::string(739, '\x27') + tail;
        // The data begins after the 512-byte prefix. Without this check, substr would throw on a
        // buffer shorter than that.
        ASSERT_GE(BytesOf(output).size(), 512 + expected.size());
        EXPECT_EQ(BytesOf(output).substr(512, expected.size()), expected);
    }
    CSamplerObject request;
    request.SetPathAndName(u"", device + u"\\SUB");
    request.FileType = KurzweilFolderItem;
    // The listing is located by two sectors, the parent folder's (here the root) in LocatorP and
    // the folder's own in LocatorL.
    request.LocatorP = static_cast<int32_t>(rootSector);
    request.LocatorL = static_cast<int32_t>(subSector);
    SamplerObjectList items;
    EnumerateSource(items, request, false, false);
    EXPECT_EQ(items.size(), shown);
    // Calling back() on an empty list is undefined, so the test must stop here if nothing was
    // listed.
    ASSERT_FALSE(items.empty());
    // The last file copied lies past the folder's first cluster, so it is listed only if the chain
    // was followed.
    EXPECT_EQ(N(items.back()->DisplayName), "F39.krz");
}

TEST(KurzweilDisk, DamagedTablesAndDirectoriesAreRefusedWithTheirLogLine)
{
    ScratchFolder scratch;
    // X.KRZ has 5120 bytes, 5 clusters of 1024, and each variant damages one value of a fresh
    // copy. "loop" leads the third cluster back to the first, and "early" ends the chain after two
    // clusters. "noclusters" and "nofat" clear the boot sector's sectors per cluster and sectors
    // per FAT.
    const std::string cases = RunPython(FatScript(scratch, R"(
open(F + 'x', 'wb').write(bytes(range(256)) * 20)
vol = F + 'vol.img'
make_volume(vol)
copy_in(vol, F + 'x', 'X.KRZ')
base = Layout(vol)
entry = base.find(base.root, 'X       KRZ')
first = struct.unpack_from('<H', base.data, entry + 26)[0]
def variant(name, change):
    lay = Layout(vol)
    change(lay)
    lay.save(F + name + '.img')
    print(name)
variant('loop', lambda l: l.set_fat(first + 2, first))
variant('self', lambda l: l.set_fat(first, first))
variant('past', lambda l: l.set_fat(first + 1, 0xFFF0))
variant('early', lambda l: l.set_fat(first + 1, 0xFFFF))
variant('free', lambda l: l.set_fat(first, 0))
variant('huge', lambda l: struct.pack_into('<I', l.data, entry + 28, 0x7FFFFFFF))
variant('wide', lambda l: struct.pack_into('<I', l.data, entry + 28, 0xFFFFFFFF))
variant('cluster0', lambda l: struct.pack_into('<H', l.data, entry + 26, 0))
variant('noclusters', lambda l: l.data.__setitem__(13, 0))
variant('nofat', lambda l: struct.pack_into('<H', l.data, 22, 0))
)"));
    // "wide" differs from "huge" because 0xFFFFFFFF reads as -1: the entry's name then becomes its
    // raw bytes, so the search by name fails before any size is checked.
    const std::map<std::string, std::string> expected = {
        {"loop", "cluster chain broken"},       {"self", "cluster chain broken"},
        {"past", "cluster chain broken"},       {"early", "cluster chain broken"},
        {"free", "cluster chain broken"},       {"huge", "file size past the volume"},
        {"wide", "file not in directory"},  {"cluster0", "cluster chain broken"},
        {"noclusters", "volume not readable"},  {"nofat", "volume not readable"},
    };
    std::istringstream lines(cases);
    std::string name;
    int seen = 0;
    while (lines >> name) {
        SCOPED_TRACE(name);
        ByteBuffer output;
        // The buffer starts with 10 bytes, so finding it empty afterwards proves that the refused
        // read cleared it.
        output.Allocate(10);
        const std::string before = KurzweilDiskLog();
        EXPECT_EQ(ReadKurzweil(Braced(scratch, name + ".img"), output, u"X.KRZ", 0), 1);
        EXPECT_TRUE(output.IsEmpty());
        EXPECT_NE(KurzweilDiskLog().substr(before.size()).find("  Kurzweil " + expected.at(name)), std::string::npos);
        ++seen;
    }
    EXPECT_EQ(seen, 10);
    ByteBuffer output;
    // The name is looked up before any chain is followed, so a missing file is reported as missing
    // even on the image with the looped chain. Y.KRZ is asked for only here, so the whole log can
    // be searched.
    EXPECT_EQ(ReadKurzweil(Braced(scratch, "loop.img"), output, u"Y.KRZ", 0), 1);
    EXPECT_NE(KurzweilDiskLog().find("  Kurzweil file not in directory: Y.KRZ"), std::string::npos);
}

// A volume of 256 FAT sectors has FAT entries for clusters up to 65535,
// more than it has clusters: the end mark, the bad-cluster mark and a
// cluster past the last one are refused in mid-chain, also when the boot
// sector gives no sector count.
TEST(KurzweilDisk, MarksAndClustersPastTheVolumeAreNeverFollowed)
{
    ScratchFolder scratch;
    // 256 FAT sectors of 256 entries cover the numbers 0 to 65535, so even the mark 0xFFFF has an
    // entry, the last word of the table. Clusters count from 2, which makes "clusters" the first
    // number past the last real one. The file's second cluster is led to the mark and the mark's
    // entry to the third, in both FAT copies, so a reader that took the mark for a cluster would
    // find a chain long enough and succeed.
    const std::string out = RunPython(FatScript(scratch, R"(
vol = F + 'vol.img'
make_volume(vol, kilobytes=33000, cluster_sectors=1)
open(F + 'x', 'wb').write(bytes(range(256)) * 20)
copy_in(vol, F + 'x', 'X.KRZ')
with open(vol, 'rb') as f:
    boot = f.read(512)
    fats = struct.unpack_from('<H', boot, 22)[0]
    total = struct.unpack_from('<I', boot, 32)[0]
    f.seek((1 + 2 * fats) * 512)
    root = f.read(512 * 32)
assert fats == 256
entry = [at for at in range(0, len(root), 32) if root[at:at + 11] == b'X       KRZ'][0]
first = struct.unpack_from('<H', root, entry + 26)[0]
clusters = (total - 1 - 2 * fats - 32) + 2
def variant(name, value, untotalled=False):
    run('cp', '--sparse=always', vol, F + name + '.img')
    with open(F + name + '.img', 'r+b') as f:
        # The mark's own entry leads back into the file's chain, as if the
        # mark were a cluster of it.
        for cluster, target in ((first + 1, value), (value, first + 2)):
            for copy in range(2):
                f.seek((1 + copy * fats) * 512 + 2 * cluster)
                f.write(struct.pack('<H', target))
        if untotalled:
            f.seek(32)
            f.write(bytes(4))
    print(name)
variant('end', 0xFFFF)
variant('bad', 0xFFF7)
variant('reserved', 0xFFF0)
variant('beyond', clusters)
variant('badnocount', 0xFFF7, True)
variant('endnocount', 0xFFFF, True)
)"));
    std::istringstream lines(out);
    std::string name;
    int seen = 0;
    while (lines >> name) {
        SCOPED_TRACE(name);
        ByteBuffer output;
        const std::string before = KurzweilDiskLog();
        EXPECT_EQ(ReadKurzweil(Braced(scratch, name + ".img"), output, u"X.KRZ", 0), 1);
        // A chain that breaks after its first clusters must not leave the part already read in the
        // buffer.
        EXPECT_TRUE(output.IsEmpty());
        EXPECT_NE(KurzweilDiskLog().substr(before.size()).find("  Kurzweil cluster chain broken"), std::string::npos);
        ++seen;
    }
    EXPECT_EQ(seen, 6);
}

} // namespace
