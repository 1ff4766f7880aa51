/*
 * Lists what lies below a requested Roland object: folders, directory entries, a volume's
 * performances, the tree under a performance, patch or partial, or the disks and patches of S-5x
 * media. EnumerateRoland picks a lister by the request's type code; the lister reads sectors from
 * the device part of the path and hands its items to Listing::Add. An item's LocatorL is where to
 * read when that item becomes the request: a byte address on S-7xx disks, a first sector for a
 * disk on an S-5x CD. Add answers false once a first-only request has its item, and the listers
 * use that to stop.
 */
#include "converter/hardware/roland/RolandListing.h"

#include "converter/hardware/roland/RolandDisk.h"
#include "converter/hardware/roland/RolandS50.h"

#include "converter/sources/CSamplerObject.h"
#include "converter/files/DiskSectors.h"
#include "converter/sources/FileTypes.h"
#include "converter/files/PathUtil.h"
#include "converter/files/SessionLog.h"
#include "converter/text/TextUtil.h"

#include <algorithm>
#include <climits>
#include <map>
#include <set>

namespace {

constexpr int32_t Sector = 512;
// A CD holds no more disks than this, nor its directory more entries.
constexpr int64_t CdBytes = 700 * 1024 * 1024;
// The disks that fit on the CD, at a 64-byte entry each, rounded up to whole sectors. ListS5Cd
// caps the claimed directory length with it, so a damaged length can't ask for a huge read.
constexpr int32_t CdDirectorySectors =
    static_cast<int32_t>((CdBytes / (int64_t(RolandS50DiskSectors) * Sector) * 64 + Sector - 1) / Sector);

struct Listing {
    SamplerObjectList& result;
    const SamplerObject& request;
    bool firstOnly;

    std::u16string Path() const { return request.SourcePath ? request.SourcePath : u""; }
    std::u16string Device() const { return PathUtil::GetHead(Path()); }
    // Adds an item; answers whether the listing goes on.
    bool Add(std::u16string_view name, FileType type, int64_t location, int64_t partition, int64_t size,
             bool hasChildren, bool convertible)
    {
        const std::u16string path = Path();
        auto item = std::make_unique<CSamplerObject>();
        item->SetPathAndName(name, path + PathUtil::DetectSeparator(path) + PathUtil::MakePathComponent(name));
        item->FileType = type;
        // Positions and sizes are computed in 64 bits but kept in 32. A value out of range sticks
        // at the nearest limit: 3000000000 becomes 2147483647 and doesn't wrap to a negative
        // address.
        item->LocatorP = static_cast<int32_t>(std::clamp<int64_t>(partition, INT32_MIN, INT32_MAX));
        item->LocatorL = static_cast<int32_t>(std::clamp<int64_t>(location, INT32_MIN, INT32_MAX));
        item->LocatorS = static_cast<int32_t>(std::clamp<int64_t>(size, INT32_MIN, INT32_MAX));
        item->FlagH = hasChildren ? 1 : 0;
        item->IsFolder = convertible ? 1 : 0;
        result.push_back(std::move(item));
        return !firstOnly;
    }
};

ByteBuffer Read(const Listing& listing, int64_t sector, int32_t count)
{
    ByteBuffer bytes;
    ReadDiskSectors(listing.Device(), sector, count, bytes);
    return bytes;
}

std::u16string Name(const ByteBuffer& buffer, int64_t at, int32_t length)
{
    return at < 0 || at > INT32_MAX ? u"" : TextUtil::Trim(buffer.GetText(1, static_cast<int32_t>(at), length));
}

// A first-item listing still names both folders that convert, leaving out
// only "Samples".
void ListFolders(Listing& listing, const CRolandDiskLocations& d)
{
    listing.Add(u"Performances", 66, d.PerformanceParamsStart, 0, 0, true, true);
    if (!listing.Add(u"Patches", 67, d.PatchParamsStart, 0, 0, true, true))
        return;
    listing.Add(u"Samples", 69, d.SampleParamsStart, 0, 0, false, true);
}

// Lists one directory of an S-7xx disk. The request must be 65 to 69, as it indexes the table of
// kinds. Entry n describes parameter record n, so a record's address follows from its entry's
// place.
void ListDirectory(Listing& listing, const CRolandDiskLocations& d, FileType request)
{
    struct Kind {
        int32_t start, bytes, count, record, area, sizeSector, capacity;
        FileType item;
    };
    const Kind kinds[] = {
        {d.VolumeDirStart, d.VolumeDirSize, d.VolumeCount, 256, d.VolumeParamsStart, 0, d.MaxVolumes, 60},
        {d.PerformanceDirStart, d.PerformanceDirSize, d.PerformanceCount, d.PerformanceRecordSize,
         d.PerformanceParamsStart, 1, d.MaxPerformances, 61},
        {d.PatchDirStart, d.PatchDirSize, d.PatchCount, d.PatchRecordSize, d.PatchParamsStart, 3, d.MaxPatches, 62},
        {d.PartialDirStart, d.PartialDirSize, d.PartialCount, d.PartialRecordSize, d.PartialParamsStart, 5,
         d.MaxPartials, 63},
        {d.SampleDirStart, d.SampleDirSize, d.SampleCount, d.SampleRecordSize, d.SampleParamsStart, 7, d.MaxSamples, 64},
    };
    const Kind& k = kinds[request - 65];
    const ByteBuffer directory = Read(listing, k.start / Sector, (k.bytes + Sector - 1) / Sector);
    // With volumes, each entry carries its own size. Without them the sizes stand apart from the
    // directory, in a table of two sectors holding 512 two-byte numbers.
    const ByteBuffer sizes = d.HasVolumes ? ByteBuffer() : Read(listing, k.sizeSector, 2);
    // A count past the directory's capacity lists no more than it holds.
    if (k.count > k.capacity && k.capacity > 0)
        WriteLogLine(u"Roland: a count of " + TextUtil::IntToString(k.count) + u" past a directory of " +
                     TextUtil::IntToString(k.capacity));
    const int32_t stride = std::max(d.DirEntryStride, 1);
    int32_t made = 0;
    // n numbers the entries and made counts the listed ones. A skipped entry still advances n,
    // which keeps the addresses right, but doesn't use up the count.
    for (int32_t at = 0, n = 0; at + stride <= k.bytes && made < k.count; at += stride, ++n) {
        // With volumes, byte 16 must hold the kind's code, from 0x40 for request 65 to 0x44 for
        // 69. Without them a first byte of 0 marks an unused patch, partial or sample entry, and
        // requests 65 and 66 pass unchecked.
        if (d.HasVolumes ? directory.GetIntLE(at + 16, 1) != 0x40 + (request - 65)
                         : request >= 67 && directory.GetIntLE(at, 1) == 0)
            continue;
        const int64_t units = d.HasVolumes ? directory.GetUInt16LE(at + 30) : sizes.GetUInt16LE(2 * n);
        int64_t location = k.area + int64_t(n) * k.record;
        // Here the 48-byte sample records lie ten to a sector, with 32 bytes left over. Entry 23
        // lies at 2 * 32 + 23 * 48 = 1168, the fourth record of the third sector (1024 + 144).
        if (request == 69 && !d.HasVolumes)
            location = k.area + int64_t(n / 10) * 32 + int64_t(n) * 48;
        ++made;
        // A directory's names lose only their trailing spaces.
        if (!listing.Add(TextUtil::TrimRight(directory.GetText(1, at, 16)), k.item, location, 0, request == 65 ? 0 : units * RolandClusterBytes,
                         false, request != 69))
            return;
    }
}

// Lists the performances in the 64 two-byte slots that start 32 bytes into the volume's record.
// The slot's number gives both the address and the directory entry with the name; LocatorP keeps
// the volume's address. A performance in two slots is listed twice.
void ListVolume(Listing& listing, const CRolandDiskLocations& d)
{
    const int64_t location = listing.request.LocatorL;
    const ByteBuffer record = Read(listing, location / Sector, 1);
    const ByteBuffer directory = Read(listing, d.PerformanceDirStart / Sector, d.PerformanceDirSize / Sector);
    const int32_t at = static_cast<int32_t>(location % Sector);
    for (int slot = 0; slot < 64; ++slot) {
        const int32_t p = record.GetUInt16LE(at + 32 + 2 * slot);
        if (p == RolandEmptySlot)
            continue;
        if (p >= d.MaxPerformances) {
            WriteLogLine(u"Roland: performance " + TextUtil::IntToString(p) + u" past the directory");
            continue;
        }
        if (!listing.Add(Name(directory, int64_t(p) * d.DirEntryStride, 16), 61, d.PerformanceParamsStart + int64_t(p) * 512,
                         location, 0, false, false))
            return;
    }
}

// The objects below a performance, patch or partial, depth first, each
// listed once.
class TreeListing {
public:
    TreeListing(Listing& listing, const CRolandDiskLocations& d) : listing_(listing), d_(d) {}

    // Lists the patches in the 32 slots from byte 256, each followed at once by its own partials
    // and samples. False means the listing has ended, and it passes up through the levels.
    bool Performance(int64_t location)
    {
        const ByteBuffer record = Record(location, 512);
        for (int slot = 0; slot < 32; ++slot) {
            const int32_t q = record.GetUInt16LE(256 + 2 * slot);
            // The number enters the set before the range check below, so a bad number repeated in
            // many slots is logged once.
            if (q == RolandEmptySlot || !patches_.insert(q).second)
                continue;
            if (q >= d_.MaxPatches) {
                WriteLogLine(u"Roland: patch " + TextUtil::IntToString(q) + u" past the directory");
                continue;
            }
            const int64_t at = d_.PatchParamsStart + int64_t(q) * 512;
            if (!listing_.Add(Name(Record(at, 16), 0, 16), 62, at, listing_.request.LocatorL, 0, false, false) ||
                !Patch(at))
                return false;
        }
        return true;
    }

    bool Patch(int64_t location)
    {
        const ByteBuffer record = Record(location, 512);
        for (int key = 0; key < 88; ++key) {
            // With volumes a key's partial is a two-byte number from byte 256, otherwise one byte
            // from byte 16. A negative number is an empty key: 0xFFFF reads as -1 and is passed
            // over.
            const int32_t r = d_.HasVolumes ? record.GetInt16LE(256 + 2 * key) : record.GetIntLE(16 + key, 1);
            if (r < 0 || !partials_.insert(r).second)
                continue;
            if (r >= d_.MaxPartials) {
                WriteLogLine(u"Roland: partial " + TextUtil::IntToString(r) + u" past the directory");
                continue;
            }
            const int64_t at = d_.PartialParamsStart + int64_t(r) * 128;
            // LocatorP gets the address of the requested object, not of the nearest parent: a
            // partial listed below a performance carries the performance's address.
            if (!listing_.Add(Name(Record(at, 16), 0, 16), 63, at, listing_.request.LocatorL, 0, false, true) ||
                !Partial(at))
                return false;
        }
        return true;
    }

    // Reads the four sample slots, 16 bytes apart; a number below 0 is an empty slot. Samples end
    // the tree, so nothing is followed below them.
    bool Partial(int64_t location)
    {
        const ByteBuffer record = Record(location, 128);
        for (const int32_t offset : {16, 32, 48, 64}) {
            const int32_t t = record.GetInt16LE(offset);
            if (t < 0 || !samples_.insert(t).second)
                continue;
            if (t >= d_.MaxSamples) {
                WriteLogLine(u"Roland: sample " + TextUtil::IntToString(t) + u" past the directory");
                continue;
            }
            const int64_t at = d_.SampleParamsStart + int64_t(t) * 48;
            if (!listing_.Add(Name(Record(at, 16), 0, 16), 64, at, 0, 0, false, false))
                return false;
        }
        return true;
    }

private:
    // count bytes at a byte position of the medium, its sectors read once.
    ByteBuffer Record(int64_t location, int32_t count)
    {
        ByteBuffer bytes;
        bytes.Allocate(count);
        // Going byte by byte lets a record start anywhere in a sector and run on into the next.
        for (int32_t i = 0; i < count; ++i) {
            const int64_t sector = (location + i) / Sector;
            auto [cached, added] = sectors_.try_emplace(sector);
            if (added)
                ReadDiskSectors(listing_.Device(), sector, 1, cached->second);
            const ByteBuffer& from = cached->second;
            bytes.Data()[i] = static_cast<uint8_t>(from.GetIntLE(static_cast<int32_t>((location + i) % Sector), 1));
        }
        return bytes;
    }

    Listing& listing_;
    const CRolandDiskLocations& d_;
    std::set<int32_t> patches_, partials_, samples_;
    std::map<int64_t, ByteBuffer> sectors_;
};

// Sector 0 gives the directory's first sector at byte 304 and its length in sectors at byte 308,
// both big-endian. Each 64-byte entry names one disk and holds that disk's first sector at byte
// 48.
void ListS5Cd(Listing& listing)
{
    const ByteBuffer zero = Read(listing, 0, 1);
    const int64_t first = zero.GetUInt32BE(304);
    const uint32_t claimed = zero.GetUInt32BE(308);
    // Capped while still unsigned: a claimed 0xFFFFFFFF, cast first, would become -1 and slip
    // under the cap.
    const auto length = static_cast<int32_t>(std::min<uint32_t>(claimed, CdDirectorySectors));
    if (claimed > CdDirectorySectors)
        WriteLogLine(u"Roland: a CD directory of " + TextUtil::IntToString(int64_t(claimed)) + u" sectors; " +
                     TextUtil::IntToString(CdDirectorySectors) + u" are read, the entries of every disk a CD holds");
    const ByteBuffer directory = Read(listing, first, length);
    for (int32_t at = 0; at + 64 <= directory.Size(); at += 64) {
        // Unused entries start with 127 or more; a blank one names no disk.
        const std::u16string name = Name(directory, at, 32);
        if (directory.GetIntLE(at, 1) >= 127 || name.empty())
            continue;
        if (!listing.Add(name, 265, directory.GetUInt32BE(at + 48), first * Sector + at, 0, true, true))
            return;
    }
}

// The 8 sectors read hold 4096 bytes: 16 patch records of 256 bytes if sector 0 of the medium
// carries the S-550 mark, otherwise 8 of 512. An item's LocatorL is the record's offset inside
// that area and LocatorP the disk's first sector, so finding the patch again takes both.
void ListS550Disk(Listing& listing)
{
    const ByteBuffer zero = Read(listing, 0, 1);
    const int32_t record = zero.GetText(1, 0, 16) == u"* ROLAND S-550 *" ? 256 : 512;
    // The disk's position is its first sector, as the driver reads it.
    const int64_t location = listing.request.LocatorL;
    const ByteBuffer records = Read(listing, location, 8);
    for (int32_t at = 0; at + record <= records.Size(); at += record) {
        const std::u16string name = Name(records, at, 12);
        if (name.empty())
            continue;
        if (!listing.Add(name, 62, at, location, 0, false, true))
            return;
    }
}

} // namespace

void EnumerateRoland(SamplerObjectList& result, const SamplerObject& request, bool, bool firstOnly)
{
    Listing listing{result, request, firstOnly};
    FileType type = request.FileType;
    if (type == 0)
        type = MediumCodeOfPath(listing.Path());
    if (type == 264) {
        // The file itself, by its name.
        auto item = std::make_unique<CSamplerObject>();
        item->SetPathAndName(PathUtil::RemoveExtension(PathUtil::GetFileName(listing.Path())), listing.Path());
        item->FileType = 264;
        item->FlagH = 0;
        item->IsFolder = 1;
        result.push_back(std::move(item));
        return;
    }
    // The names of the 237 and 211 file kinds read as empty, so they list
    // nothing.
    if (type == 237 || type == 211)
        return;
    if (type == 26) {
        ListS5Cd(listing);
        return;
    }
    if (type == 265) {
        ListS550Disk(listing);
        return;
    }
    // A medium whose first sector is missing or blank (a drive without a
    // disk reads as zeros) lists nothing.
    const ByteBuffer first = Read(listing, 0, 1);
    // An empty buffer passes this test too, so a read that gave nothing ends here, before the
    // disk's layout is read.
    if (std::all_of(first.Data(), first.Data() + first.Size(), [](uint8_t b) { return b == 0; }))
        return;
    CRolandDiskLocations d;
    ReadRolandDiskLocations(listing.Device(), d);
    TreeListing tree(listing, d);
    switch (type) {
    case 14: ListFolders(listing, d); break;
    case 65:
    case 66:
    case 67:
    case 68:
    case 69: ListDirectory(listing, d, type); break;
    case 60: ListVolume(listing, d); break;
    case 61: tree.Performance(request.LocatorL); break;
    case 62: tree.Patch(request.LocatorL); break;
    case 63: tree.Partial(request.LocatorL); break;
    default: break;
    }
}
