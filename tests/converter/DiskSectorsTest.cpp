/*
 * Checks reading 512-byte sectors from CD drives and disk image files, listing the drives, and
 * telling a medium's type from its signatures. A device text is either a drive number or an image
 * path in braces, each optionally followed by a partition and volume path. The reads answer 2 when
 * they went through and 1 when they were refused or failed, and the tests check that number
 * together with the bytes left in the buffer. Images are made in a ScratchFolder for each test,
 * while some results are confirmed through the session log.
 */
#include "converter/files/DiskSectors.h"
#include "converter/sources/FileTypes.h"
#include "converter/files/SessionLog.h"

#include "tests/converter/ConverterTestSupport.h"
#include "tests/support/Commands.h"

#include <gtest/gtest.h>

#include <cstring>
#include <filesystem>
#include <sstream>
#include <sys/stat.h>

namespace {

// The whole log is read back, so finding a line shows that it was written, not which call wrote
// it.
std::string LogText() { return ReadBytes(ToOsPath(SessionLogPath())); }

// An image of 16 sectors, each filled with its own number.
std::string NumberedSectors()
{
    std::string bytes;
    for (int sector = 0; sector < 16; ++sector)
        bytes += std::string(512, static_cast<char>(sector));
    return bytes;
}

// Only the first byte of each 512-byte block is looked at, which suffices because a numbered
// sector is uniform. A block of zeros prints as 0, just like sector 0.
std::string SectorNumbers(const ByteBuffer& buffer)
{
    std::string numbers;
    for (int32_t at = 0; at < buffer.Size(); at += 512)
        numbers += std::to_string(buffer.Data()[at]) + " ";
    return numbers;
}

TEST(DiskSectors, DriveReadsCoverWholeCdSectorsAndReturnTheRequest)
{
    ScratchFolder scratch;
    scratch.Write("drive", NumberedSectors());
    // Start and count are in 512-byte units, four to a CD sector of 2048 bytes. Start 5 with count
    // 3 stays within units 4 to 7, while start 5 with count 4 crosses into 8 to 11; both must
    // return just the units asked for. At start 14 the data ends after 15, and the trailing zeros
    // are filler that keeps the buffer at count * 512 bytes.
    struct Case {
        int64_t start;
        int32_t count;
        std::string sectors;
    } cases[] = {
        {5, 3, "5 6 7 "}, {5, 4, "5 6 7 8 "}, {0, 3, "0 1 2 "}, {3, 1, "3 "}, {7, 6, "7 8 9 10 11 12 "},
        {4, 4, "4 5 6 7 "}, {14, 4, "14 15 0 0 "}, {5, 7, "5 6 7 8 9 10 11 "},
    };
    for (const Case& c : cases) {
        ByteBuffer buffer;
        EXPECT_EQ(ReadCdSectors(scratch.Os("drive"), c.start, c.count, buffer), 2);
        EXPECT_EQ(buffer.Size(), c.count * 512);
        EXPECT_EQ(SectorNumbers(buffer), c.sectors) << c.start << " " << c.count;
    }
    EXPECT_NE(LogText().find("OUT RB2\r\n\r\n"), std::string::npos);
}

TEST(DiskSectors, AnUnreadableDriveAnswersOneWithZeros)
{
    ByteBuffer buffer;
    // The buffer is still given its full size, 2 * 512, and zeroed, so a caller that overlooks the
    // 1 finds no old data in it.
    EXPECT_EQ(ReadCdSectors("/nonexistent/sr9", 5, 2, buffer), 1);
    EXPECT_EQ(buffer.Size(), 1024);
    EXPECT_EQ(BytesOf(buffer), std::string(1024, '\0'));
    EXPECT_NE(LogText().find("Error opening /nonexistent/sr9\r\n"), std::string::npos);
    // A drive number selects /dev/sr<number mod 8>: 650 is drive 2.
    if (!std::filesystem::exists("/dev/sr2")) {
        EXPECT_EQ(ReadDiskSectors(u"650\\PART A", 0, 1, buffer), 1);
        EXPECT_NE(LogText().find("Error opening /dev/sr2\r\n"), std::string::npos);
        // The type is returned as text, and a device that cannot be read answers with "1", the
        // same number the failed read gives.
        EXPECT_EQ(GetDeviceType(u"650"), u"1");
    }
}

TEST(DiskSectors, ImagesAreReadByteForByte)
{
    ScratchFolder scratch;
    scratch.Write("disk.img", NumberedSectors());
    ::chmod(scratch.Os("disk.img").c_str(), 0444);
    struct stat before;
    ::stat(scratch.Os("disk.img").c_str(), &before);
    ByteBuffer buffer;
    // The braces end the file path, and what follows names a place inside the image. It must not
    // become part of the file name.
    const std::u16string braced = u"{" + scratch.Path("disk.img") + u"}\\PART A\\VOL 1";
    EXPECT_EQ(ReadDiskSectors(braced, 5, 3, buffer), 2);
    EXPECT_EQ(SectorNumbers(buffer), "5 6 7 ");
    // This variant takes the buffer first and a plain path without braces. Unlike a drive read, it
    // returns a shorter buffer at the end of the data: one sector of the three asked for, with no
    // zeros added.
    EXPECT_EQ(ReadDiskSectorsAt(buffer, 15, 3, scratch.Path("disk.img")), 2);
    EXPECT_EQ(SectorNumbers(buffer), "15 ") << "an image ends where its file ends";
    EXPECT_EQ(ReadDiskSectors(braced, 0, 0, buffer), 2);
    EXPECT_TRUE(buffer.IsEmpty());
    // A missing image answers 2 with an empty buffer, the same as a read of no sectors, so only
    // the buffer's size tells a caller that nothing came. A folder in place of the image answers
    // 1.
    EXPECT_EQ(ReadDiskSectors(u"{" + scratch.Path("missing.img") + u"}", 0, 3, buffer), 2);
    EXPECT_TRUE(buffer.IsEmpty());
    // A sector whose byte position no file can reach is refused.
    for (int64_t start : {INT64_MAX / 512 + 1, INT64_MAX / 4, INT64_MAX}) {
        // The smallest start tried is 2^54, whose byte position 2^54 * 512 = 2^63 is one more than
        // int64_t can hold. Multiplying before checking would overflow, and the larger starts
        // could wrap round to a position that looks plausible.
        EXPECT_EQ(ReadDiskSectors(braced, start, 1, buffer), 1) << start;
        EXPECT_TRUE(buffer.IsEmpty());
        EXPECT_EQ(ReadCdSectors(scratch.Os("disk.img"), start, 1, buffer), 1) << start;
    }
    std::filesystem::create_directories(scratch.Os("folder.img"));
    EXPECT_EQ(ReadDiskSectors(u"{" + scratch.Path("folder.img") + u"}", 0, 3, buffer), 1);

    struct stat after;
    ::stat(scratch.Os("disk.img").c_str(), &after);
    EXPECT_EQ(ReadBytes(scratch.Os("disk.img")), NumberedSectors());
    // Seconds and nanoseconds are both compared, since a write soon after the file was made could
    // leave the seconds unchanged.
    EXPECT_EQ(after.st_mtim.tv_sec, before.st_mtim.tv_sec);
    EXPECT_EQ(after.st_mtim.tv_nsec, before.st_mtim.tv_nsec);
}

TEST(DiskSectors, ReadsIntoATargetLandAtItsOffsetAndLeaveTheRestAsItWas)
{
    ScratchFolder scratch;
    scratch.Write("disk.img", NumberedSectors());
    std::filesystem::create_directories(scratch.Os("folder.img"));
    const std::u16string image = u"{" + scratch.Path("disk.img") + u"}\\PART A";
    // The target: six sectors of 0xEE (238).
    struct Case {
        // The fill value 238 is neither a sector number of the image nor zero, so untouched,
        // copied and zeroed blocks can be told apart. A read past the image's end keeps the old
        // bytes: start 14 with count 3 writes 14 and 15 and leaves the third block at 238. A read
        // that does not fit is refused as a whole: offset 2048 plus 1536 bytes exceeds 3072, so
        // not even the two sectors with room are written.
        std::u16string device;
        int64_t start;
        int32_t count, offset;
        int result;
        std::string sectors;
    } cases[] = {
        {image, 5, 3, 512, 2, "238 5 6 7 238 238 "},
        {image, 14, 3, 0, 2, "14 15 238 238 238 238 "},
        {image, 0, 6, 0, 2, "0 1 2 3 4 5 "},
        {image, 0, 0, 0, 2, "238 238 238 238 238 238 "},
        {image, 0, 3, 4 * 512, 1, "238 238 238 238 238 238 "},
        {image, 0, 1, -512, 1, "238 238 238 238 238 238 "},
        {image, -1, 1, 0, 1, "238 238 238 238 238 238 "},
        {u"{" + scratch.Path("missing.img") + u"}", 0, 3, 0, 2, "238 238 238 238 238 238 "},
        {u"{" + scratch.Path("folder.img") + u"}", 0, 3, 0, 1, "238 238 238 238 238 238 "},
    };
    for (const Case& c : cases) {
        ByteBuffer target;
        target.Allocate(6 * 512);
        std::memset(target.Data(), 0xEE, 6 * 512);
        EXPECT_EQ(ReadDiskSectorsInto(c.device, c.start, c.count, target, c.offset), c.result)
            << c.start << " " << c.count << " " << c.offset;
        // The target must keep its size; this read fills part of a buffer and does not reallocate
        // it.
        EXPECT_EQ(target.Size(), 6 * 512);
        EXPECT_EQ(SectorNumbers(target), c.sectors) << c.start << " " << c.count << " " << c.offset;
    }
}

TEST(DiskSectors, CdDrivesAreListedFromTheBlockDevices)
{
    ScratchFolder scratch;
    std::filesystem::create_directories(scratch.Os("block"));
    for (const char* name : {"sr1", "sr0", "sda", "sr9", "sr10", "loop0"}) {
        std::filesystem::create_directories(scratch.Os(std::string("devices/") + name));
        // The entries are links to folders elsewhere, as in Linux's own /sys/block, so a listing
        // that skipped links would find no drives.
        std::filesystem::create_directory_symlink(scratch.Os(std::string("devices/") + name),
                                                  scratch.Os(std::string("block/") + name).c_str());
    }
    TextList drives;
    ListCdDrivesIn(scratch.Os("block"), drives);
    // Of the six entries only sr0 and sr1 are expected, in that order although sr1 was made first.
    // The names sr9 and sr10 also begin with sr and must still be left out.
    EXPECT_EQ(drives, (TextList{u"C:\\dev\\sr0", u"C:\\dev\\sr1"}));
    EXPECT_NE(LogText().find("sr0: |C:\\dev\\sr0|\r\n"), std::string::npos);
    TextList none;
    ListCdDrivesIn(scratch.Os("nothing"), none);
    EXPECT_TRUE(none.empty());
}

// One image per signature of the medium detection, written by python.
TEST(DeviceType, EachSignatureGivesItsMediumCode)
{
    ScratchFolder scratch;
    // The script writes each image and prints its name and expected code, which the loop below
    // reads back, so names must not contain spaces. Half a signature must give 0, as in
    // ensoniq-half and yamaha-once. The .gkh case moves both marks by 58 bytes, 550 to 608 and
    // 1052 to 1110. In the synclavier images the first word, 128, names the sector to look in,
    // hence 129 sectors. The script must not contain a closing parenthesis followed by a double
    // quote, which would end the raw string.
    std::istringstream images(RunPython(R"(
import os, struct
folder = ')" + scratch.Os() + R"('
def image(name, code, parts, sectors=3):
    data = bytearray(512 * sectors)
    for offset, value in parts:
        data[offset:offset + len(value)] = value
    open(os.path.join(folder, name), 'wb').write(bytes(data))
    print(name, code)
image('emu3', 11, [(0, b'EMU3')])
image('emx2', 11, [(0, b'EMX2')])
image('akai-bytes', 10, [(128, bytes.fromhex('3B344041454E4A'))])
image('akai-text', 10, [(19, b'h-u2')])
image('ensoniq', 12, [(550, b'ID'), (1052, b'OS')])
image('ensoniq-half', 0, [(550, b'ID')])
# A ".gkh" image holds the disk behind 58 bytes of its own; other images do not.
image('ensoniq.gkh', 12, [(608, b'ID'), (1110, b'OS')])
image('ensoniq-shifted.img', 0, [(608, b'ID'), (1110, b'OS')])
image('roland', 14, [(4, b'S770')])
image('dj70', 14, [(4, b'DJ-70')])
image('hfs-bd', 15, [(1024, b'BD')])
image('hfs-pm', 15, [(512, b'PM')])
image('hfs-er', 15, [(0, b'ER')])
image('yamaha', 16, [(0, b'YAMAHA_dev3'), (512, b'YAMAHA_dev3')])
image('yamaha-once', 0, [(0, b'YAMAHA_dev3')])
image('peavey', 25, [(0, b'Peavey  DPM-SP')])
image('s50', 26, [(2, b'ROLAND S-50')])
image('s550', 26, [(2, b'ROLAND S-550')])
image('synclavier', 9, [(0, struct.pack('<H', 128)), (128 * 512, b'c')], sectors=129)
image('synclavier-not', 0, [(0, struct.pack('<H', 128)), (128 * 512, b'd')], sectors=129)
image('synclavier-ends', 0, [(0, struct.pack('<H', 128)), (32, b'ASTE'), (128 * 512 + 32, b'ASTE')], sectors=129)
image('fairlight', 24, [(32, b'ASTE')])
image('fairlight-number', 24, [(0, struct.pack('<I', 8416791))])
image('mpc2000', 8, [(0, bytes([235])), (3, b'MPC2000')])
image('mpc2000-no-jump', 0, [(3, b'MPC2000')])
image('mpc2kxl', 8, [(43, b'MPC2KXL')])
image('mpc60', 8, [(0, bytes([233])), (3, b'MPC-60')])
for i, (offset, text) in enumerate([(3, b'KCDM'), (3, b'KMSI'), (2, b'IINSIGNIA'), (3, b'**Y>BIHC'),
                                    (3, b')bV11IHC'), (3, b'(H+xCIHC')]):
    image('kurzweil-%d' % i, 13, [(offset, text)])
image('kurzweil-fwb', 13, [(0, bytes.fromhex('FA33C08E')), (32 * 512 + 3, b'FWB, LLC')], sectors=35)
image('kurzweil-boot-only', 0, [(0, bytes.fromhex('FA33C08E'))], sectors=35)
image('emu-before-roland', 11, [(0, b'EMU3'), (4, b'S770')])
image('zeros', 0, [])
image('short-ensoniq', 0, [(550, b'ID')], sectors=2)
image('trailing-space', 14, [(4, b'S770 ')])
)"));
    std::string name;
    int code;
    int count = 0;
    while (images >> name >> code) {
        EXPECT_EQ(N(GetDeviceType(u"{" + scratch.Path(name) + u"}\\A")), std::to_string(code)) << name;
        ++count;
    }
    // The loop ends at the first line it cannot read, so a script that broke off early would pass
    // unnoticed without this count. Raise it with each image added.
    EXPECT_EQ(count, 39);
    // Here 2 and 1 are not signature codes but the outcomes of reading: a missing file and a
    // folder. A readable image without a known signature gives 0 instead.
    EXPECT_EQ(GetDeviceType(u"{" + scratch.Path("missing") + u"}"), u"2");
    std::filesystem::create_directories(scratch.Os("folder"));
    EXPECT_EQ(GetDeviceType(u"{" + scratch.Path("folder") + u"}"), u"1");
    EXPECT_NE(LogText().find("Return value in GetDeviceType: 2\r\n"), std::string::npos);
    EXPECT_NE(LogText().find("DeviceCode: {" + N(scratch.Path("emu3")) + "}\\A\r\n"), std::string::npos);
}

TEST(DeviceType, CdNames)
{
    // A drive number gives the name with "CD", a path gives "Virtual Drive" and the bare file
    // name. Codes without a name, such as 29 and 206, give an empty text, even for a path, where
    // the file name is dropped as well.
    EXPECT_EQ(N(GetCdTypeName(u"650", 10)), "Akai CD");
    EXPECT_EQ(N(GetCdTypeName(u"C:\\images\\x.iso", 10)), "Akai Virtual Drive (x.iso)");
    EXPECT_EQ(N(GetCdTypeName(u"C:\\images\\x.iso", 26)), "Roland S-5x Virtual Drive (x.iso)");
    EXPECT_EQ(N(GetCdTypeName(u"1", 352)), "WaveFrame CD");
    EXPECT_EQ(N(GetCdTypeName(u"1", 25)), "Fairlight CD");
    EXPECT_EQ(N(GetCdTypeName(u"1", 29)), "");
    EXPECT_EQ(N(GetCdTypeName(u"C:\\x.iso", 206)), "");
}

} // namespace
