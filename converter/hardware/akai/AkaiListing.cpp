/*
 * Lists what lies inside an Akai medium, volume file or program file by reading headers and
 * directories, without copying sample data. The three functions at the end choose a walker by the
 * request's file type, and the walkers append their finds through the shared Items helper. On a
 * medium each level's locators lead to the next: a partition gives its start sector, a volume its
 * sector offset within the partition, and an object its own offset beside those two. Inside a
 * volume file the locators are byte offsets instead. Unreadable or foreign input mostly shows as
 * zero bytes or a size of -1, which ends a walk early.
 */
#include "converter/hardware/akai/AkaiListing.h"

#include "converter/samples/AkaiNames.h"
#include "converter/files/ChunkFinder.h"
#include "converter/files/DiskSectors.h"
#include "converter/sources/FileTypes.h"
#include "converter/files/FileUtil.h"
#include "converter/files/PathUtil.h"
#include "converter/files/SessionLog.h"
#include "converter/sources/SourceDetection.h"
#include "converter/text/TextUtil.h"
#include "converter/hardware/akai/AkaiDisk.h"
#include "converter/hardware/akai/AkaiProgramFiles.h"

#include <algorithm>
#include <array>

using namespace akai;

namespace {

// Serves both as the file type of a whole medium and as the medium argument of AkaiTypeToFileType.
constexpr int MediumCode = 10;
constexpr int PartitionFileType = 32;
constexpr int VolumeFileType = 33;
constexpr int MultiFileType = 38;
// The partitions a path can name, "A" to "Z".
constexpr int LargestPartitionCount = 26;
// Four sectors are 2048 bytes, enough for the volume table, which ends at 202 + 100 * 16 = 1802;
// three sectors would cut it off.
constexpr int32_t HeaderSectors = 4;
constexpr std::array<uint8_t, 7> PartitionMagic = {0x3B, 0x34, 0x40, 0x41, 0x45, 0x4E, 0x4A}; // ";4@AENJ"
constexpr int32_t ProgramKeygroupCount = 42;
// Offset of the first zone's sample name within a keygroup. The other three follow 24 bytes apart,
// the last at 34 + 72 = 106.
constexpr int32_t KeygroupZones = 34;
// The multi's part records and where their program names lie.
constexpr int32_t MultiPartNames = 1027;
// Stepping by 192 from 1027 while below 4096 visits 16 parts: the last name lies at 3907, and the
// next would be at 4099.
constexpr int32_t MultiPartStride = 192;
constexpr int32_t MultiEnd = 4096;
constexpr int32_t MultiSectors = 16;
// The S5000 multi's part records.
constexpr int PartCount = 32;

// Answers 0 outside the buffer, so a short or empty read looks like unused entries and zero
// counts, and callers need no bounds checks of their own.
int32_t Byte(const ByteBuffer& buffer, int64_t offset)
{
    return offset >= 0 && offset < buffer.Size() ? buffer.Data()[offset] : 0;
}

std::u16string PathOf(const SamplerObject& request) { return request.SourcePath ? request.SourcePath : u""; }

std::u16string Child(const SamplerObject& request, std::u16string_view name)
{
    const std::u16string path = PathOf(request);
    return path + PathUtil::DetectSeparator(path) + std::u16string(name);
}

// Appends an item; false once the listing is to stop.
struct Items {
    SamplerObjectList& result;
    bool firstOnly;

    // The list owns the item; the returned reference lets the walker fill in locators and flags
    // after the item has been added.
    CSamplerObject& Add(std::u16string_view name, std::u16string_view path, int type)
    {
        auto item = std::make_unique<CSamplerObject>();
        item->SetPathAndName(name, path);
        item->FileType = type;
        result.push_back(std::move(item));
        return *result.back();
    }
    // Tests the whole result list, so items the caller had in it before the walk count as well.
    bool Done() const { return firstOnly && !result.empty(); }
};

// Marks an item beneath which nothing can be listed.
void Leaf(CSamplerObject& item)
{
    item.FlagH = 0;
    item.IsFolder = 0;
}

// Compares bytes 128 to 134 of the partition header. None of the expected bytes is 0, so a header
// too short to hold them fails.
bool HasPartitionMagic(const ByteBuffer& header)
{
    for (std::size_t i = 0; i < PartitionMagic.size(); ++i)
        if (Byte(header, 128 + int32_t(i)) != PartitionMagic[i])
            return false;
    return true;
}

// Rounds up to whole sectors: 3000 bytes need 6 sectors and 12240 bytes need 24.
int32_t SectorsFor(int64_t bytes) { return static_cast<int32_t>((bytes + SectorSize - 1) / SectorSize); }

// The distinct non-empty sample names of a program's keygroups, in order.
TextList KeygroupSampleNames(const ByteBuffer& program, int32_t stride)
{
    TextList names;
    const int count = Byte(program, ProgramKeygroupCount);
    for (int k = 1; k <= count; ++k) {
        // The program's own header fills the first stride, so keygroup k starts at k * stride and
        // counting begins at 1. With a stride of 150, keygroup 2 starts at byte 300.
        const int64_t keygroup = int64_t(k) * stride;
        // The walk ends where the program's bytes do.
        if (keygroup + KeygroupZones + 4 * EntrySize > program.Size())
            break;
        for (int z = 0; z < 4; ++z) {
            const std::u16string name = AkaiNameToString(program, static_cast<int32_t>(keygroup + KeygroupZones + EntrySize * z));
            if (!name.empty() && std::find(names.begin(), names.end(), name) == names.end())
                names.push_back(name);
        }
    }
    return names;
}

// With the 150-byte spacing, byte 150 is the first byte of keygroup 1, and a 2 there selects that
// spacing. Any other value, or a program too short to reach it, selects 192.
int32_t ProgramStride(const ByteBuffer& program) { return Byte(program, 150) == 2 ? 150 : 192; }

void ListMedium(Items& items, const SamplerObject& request)
{
    const std::u16string device = DeviceOfPath(PathOf(request));
    ByteBuffer masterTable;
    ReadDiskSectors(device, MasterTableSector, 1, masterTable);
    // The count is a single byte and can be as high as 255, while the names below have only
    // letters up to Z.
    int count = Byte(masterTable, PartitionCountOffset);
    if (count > LargestPartitionCount) {
        WriteLogLine(u"Akai partition count " + TextUtil::IntToString(count) + u" cut to " +
                     TextUtil::IntToString(LargestPartitionCount));
        count = LargestPartitionCount;
    }
    for (int i = 0; i < count && !items.Done(); ++i) {
        // The form of this name matters: PartitionIndexOfPath takes the letter 10 characters after
        // the start of "partition", so "Partition C" leads the reader back to index 2.
        const std::u16string name = u"Partition " + TextUtil::FromChar(char16_t(u'A' + i));
        CSamplerObject& item = items.Add(name, Child(request, name), PartitionFileType);
        // Each partition starts where the reader looks for it, after the
        // sizes the table gives the partitions before it, which need not
        // be equal.
        item.LocatorL = static_cast<int32_t>(PartitionFromTable(masterTable, i).start);
    }
}

void ListPartition(Items& items, const SamplerObject& request)
{
    ByteBuffer header;
    ReadDiskSectors(DeviceOfPath(PathOf(request)), request.LocatorL, HeaderSectors, header);
    if (!HasPartitionMagic(header))
        return;
    for (int volume = 0; volume < VolumeCount && !items.Done(); ++volume) {
        const int32_t entry = VolumeTableOffset + VolumeEntrySize * volume;
        const int32_t firstBlock = header.GetUInt16LE(entry + 14);
        // A slot with a zero type or no first block is unused. It is skipped rather than ending
        // the loop, because used slots may follow it.
        if (Byte(header, entry + 12) == 0 || firstBlock == 0)
            continue;
        const std::u16string name = AkaiNameToString(header, entry);
        CSamplerObject& item = items.Add(name, Child(request, name), VolumeFileType);
        item.LocatorP = request.LocatorL;
        // Sectors from the partition's start, not the medium's: first block 3 gives 48. ListVolume
        // reads the place from LocatorL, while the conversion takes it from LocatorV.
        item.LocatorV = item.LocatorL = firstBlock * BlockSectors;
    }
}

// The directory of the volume at the request's location (volume) in the
// partition at the request's partition.
ByteBuffer ReadVolumeDirectory(std::u16string_view device, int64_t partition, int64_t volume)
{
    // The header is read again because only the volume table tells how long this directory is. A
    // volume not found there has length 0 and gives an empty directory.
    ByteBuffer header;
    ReadDiskSectors(device, partition, HeaderSectors, header);
    const int32_t length = GetAkaiVolumeDirectoryLengthAt(header, volume);
    ByteBuffer directory;
    if (length > 0)
        ReadDiskSectors(device, partition + volume, SectorsFor(length), directory);
    // Whole sectors were read, so the bytes behind the directory must go or they would pass for
    // entries: 6 sectors hold 3072 bytes, 72 more than a directory of 3000, which is room for
    // three false entries.
    if (directory.Size() > length)
        directory.Resize(length);
    return directory;
}

void ListVolume(Items& items, const SamplerObject& request)
{
    const ByteBuffer directory = ReadVolumeDirectory(DeviceOfPath(PathOf(request)), request.LocatorP, request.LocatorL);
    for (int32_t offset = 0; offset + EntrySize <= directory.Size() && !items.Done(); offset += EntrySize) {
        const int type = Byte(directory, offset + 16);
        const std::u16string name = AkaiNameToString(directory, offset);
        if (type == 0 || name.empty())
            continue;
        CSamplerObject& item = items.Add(name, Child(request, name), AkaiTypeToFileType(MediumCode, type));
        item.LocatorP = request.LocatorP;
        // The volume's place moves from LocatorL to LocatorV, because LocatorL now holds the
        // object's own place. ListProgramOnMedium and ListMulti rely on this arrangement.
        item.LocatorV = request.LocatorL;
        item.LocatorL = directory.GetUInt16LE(offset + 20) * BlockSectors;
        item.LocatorS = directory.GetIntLE(offset + 17, 3);
        item.FlagH = 0;
        // Programs are left out here because their samples can be listed in turn.
        if (type != S1000Program && type != S3000Program)
            item.IsFolder = 0;
    }
}

void ListProgramOnMedium(Items& items, const SamplerObject& request)
{
    const std::u16string device = DeviceOfPath(PathOf(request));
    const int32_t stride = request.FileType == 34 ? 192 : 150;
    const int64_t programSector = int64_t(request.LocatorP) + request.LocatorL;
    ByteBuffer program;
    // The first sector is read only for the keygroup count at byte 42. The second read then takes
    // the header and all keygroups: 10 keygroups of 192 bytes make 11 * 192 = 2112 bytes, or 5
    // sectors. Its sector count is worked out before the call refills the buffer.
    ReadDiskSectors(device, programSector, 1, program);
    ReadDiskSectors(device, programSector, SectorsFor(int64_t(Byte(program, ProgramKeygroupCount) + 1) * stride),
                    program);
    const TextList names = KeygroupSampleNames(program, stride);
    const ByteBuffer directory = ReadVolumeDirectory(device, request.LocatorP, request.LocatorV);
    for (const std::u16string& name : names) {
        for (int32_t offset = 0; offset + EntrySize <= directory.Size(); offset += EntrySize) {
            const int type = Byte(directory, offset + 16);
            if ((type != S1000Sample && type != S3000Sample) ||
                TextUtil::ToUpper(AkaiNameToString(directory, offset)) != TextUtil::ToUpper(name))
                continue;
            // The match ignores case, so the item is named as the directory spells it and not as
            // the program does.
            const std::u16string entryName = AkaiNameToString(directory, offset);
            // The sample's own type byte names its kind (an S1000 sample is
            // 37 whatever program names it).
            CSamplerObject& item = items.Add(entryName, Child(request, entryName), AkaiTypeToFileType(MediumCode, type));
            item.LocatorP = request.LocatorP;
            // The sample's volume, so that the item converts on its own.
            item.LocatorV = request.LocatorV;
            item.LocatorL = directory.GetUInt16LE(offset + 20) * BlockSectors;
            item.LocatorS = directory.GetIntLE(offset + 17, 3);
            Leaf(item);
            // The first matching entry wins. A name without an entry adds nothing, and the items
            // follow the order in which the program names them.
            break;
        }
        if (items.Done())
            return;
    }
}

// Lists the objects a multi's parts name, in part order. Names are not gathered first, so an
// object that two parts use is listed twice.
void ListMulti(Items& items, const SamplerObject& request)
{
    const std::u16string device = DeviceOfPath(PathOf(request));
    ByteBuffer multi;
    ReadDiskSectors(device, int64_t(request.LocatorL) + request.LocatorP, MultiSectors, multi);
    ByteBuffer directory;
    // This read takes a fixed 24 sectors, room for 512 entries, without asking the volume table
    // for the directory's length.
    ReadDiskSectors(device, int64_t(request.LocatorP) + request.LocatorV, DirectorySectors, directory);
    for (int32_t at = MultiPartNames; at < MultiEnd && !items.Done(); at += MultiPartStride) {
        const std::u16string name = AkaiNameToString(multi, at);
        if (name.empty())
            continue;
        for (int32_t offset = 0; offset + EntrySize <= directory.Size(); offset += EntrySize) {
            // An unused entry (type 0) reads as a name of zeros, as does a
            // part slot left zero: only used entries name a part's object.
            if (Byte(directory, offset + 16) == 0 || AkaiNameToString(directory, offset) != name)
                continue;
            CSamplerObject& item =
                items.Add(name, Child(request, name), AkaiTypeToFileType(MediumCode, Byte(directory, offset + 16)));
            item.LocatorP = request.LocatorP;
            item.LocatorV = request.LocatorV;
            item.LocatorL = directory.GetUInt16LE(offset + 20) * BlockSectors;
            break;
        }
    }
}

void ListVolumeFile(Items& items, const SamplerObject& request)
{
    ByteBuffer bytes;
    FileUtil::ReadFileRange(PathOf(request), bytes, 0, ImageDirectorySize);
    // The first entry's start block tells the directory's length. Data starting at block 1, byte
    // 8192, leaves no room for 12240 bytes, so a block below 2 means the short directory of 125
    // entries; otherwise there are 510.
    const int32_t length = bytes.GetUInt16LE(20) < 2 ? 3000 : 12240;
    // A file that ends with its directory, or within it, holds no object data and lists nothing.
    if (length >= bytes.Size())
        return;
    for (int32_t offset = 0; offset + EntrySize <= length && !items.Done(); offset += EntrySize) {
        const int type = Byte(bytes, offset + 16);
        if (type != S1000Sample && type != S3000Sample && type != S1000Program && type != S3000Program)
            continue;
        // The item keeps the volume file's own path; its locators tell it apart from the file's
        // other objects.
        CSamplerObject& item = items.Add(AkaiNameToString(bytes, offset), PathOf(request), AkaiTypeToFileType(MediumCode, type));
        item.LocatorS = bytes.GetIntLE(offset + 17, 3);
        // Byte offsets in the file: block 2 gives 16384. The largest block, 65535, still fits in
        // 32 bits. For a program, LocatorV is the offset by which the conversion finds it in the
        // image.
        item.LocatorV = item.LocatorL = bytes.GetUInt16LE(offset + 20) * BlockSize;
        item.LocatorP = offset;
        // Both sample types, 0x73 and 0xF3, end in 3, while the program types end in 0 and can be
        // opened further.
        if ((type & 0x0F) == 3)
            Leaf(item);
    }
}

// A chunk at offset whose header and data lie inside the buffer: its data
// size, else -1.
int64_t ChunkSize(const ByteBuffer& bytes, int64_t offset)
{
    if (offset < 0 || offset + 8 > bytes.Size())
        return -1;
    // The size is taken as unsigned and added in 64 bits, so a huge value fails the bounds test
    // below instead of turning negative and sending a walk backwards.
    const uint32_t size = static_cast<uint32_t>(bytes.GetInt32LE(static_cast<int32_t>(offset + 4)));
    return offset + 8 + int64_t(size) <= bytes.Size() ? int64_t(size) : -1;
}

std::u16string ChunkName(const ByteBuffer& bytes, int64_t chunk)
{
    // The chunk's data starts 8 bytes in; its second byte is the name's length and the text
    // follows. A length of 0 gives an empty name, which the walkers skip.
    return bytes.GetText(1, static_cast<int32_t>(chunk + 10), Byte(bytes, chunk + 9));
}

// The file beside the given one for a name read from it, kept inside its
// folder.
std::u16string Beside(std::u16string_view path, std::u16string_view fileName)
{
    return PathUtil::GetFolder(path) + PathUtil::MakePathComponent(fileName);
}

void ListS5000Program(Items& items, const SamplerObject& request)
{
    const std::u16string path = PathOf(request);
    ByteBuffer bytes;
    FileUtil::ReadFileToBuffer(bytes, path);
    const int64_t program = FindChunk(bytes, u"prg", 12);
    if (ChunkSize(bytes, program) < 0)
        return;
    int64_t keygroup = FindChunk(bytes, u"kgrp", program);
    TextList seen;
    for (int k = 0; k < Byte(bytes, program + 10) && !items.Done(); ++k) {
        const int64_t keygroupSize = ChunkSize(bytes, keygroup);
        if (keygroupSize < 0)
            return;
        // The search starts behind the keygroup's 8-byte header, since the zone chunks are nested
        // in its data.
        int64_t zone = FindChunk(bytes, u"zone", keygroup + 8);
        for (int z = 0; z < 4 && ChunkSize(bytes, zone) >= 0 && !items.Done(); ++z) {
            const std::u16string name = ChunkName(bytes, zone);
            // Moves on before the tests below, so that a skipped zone still leads to the next one.
            // A zone at 100 with 48 bytes of data is followed by one at 156.
            zone += ChunkSize(bytes, zone) + 8;
            if (name.empty() || std::find(seen.begin(), seen.end(), name) != seen.end())
                continue;
            const std::u16string file = Beside(path, name + u".wav");
            // A missing file is looked for again when another zone names it.
            if (!FileUtil::FileExists(file))
                continue;
            seen.push_back(name);
            CSamplerObject& item = items.Add(name + u".wav", file, 198);
            item.NameCopy = DuplicateString(path.c_str());
            item.LocatorS = static_cast<int32_t>(FileUtil::GetFileSize64(file));
            Leaf(item);
        }
        // The next keygroup is expected directly behind this one; no new search is made, and the
        // size check at the top of the loop ends the walk if nothing fits there.
        keygroup += keygroupSize + 8;
    }
}

void ListS5000Multi(Items& items, const SamplerObject& request)
{
    const std::u16string path = PathOf(request);
    ByteBuffer bytes;
    FileUtil::ReadFileToBuffer(bytes, path);
    // The number at byte 16 is the length of the data that starts at byte 20, and the first part
    // lies right behind that data: a length of 10 puts it at 30.
    int64_t part = int64_t(bytes.GetInt32LE(16)) + 20;
    TextList seen;
    for (int i = 0; i < PartCount && ChunkSize(bytes, part) >= 0 && !items.Done(); ++i) {
        const std::u16string name = ChunkName(bytes, part);
        part += ChunkSize(bytes, part) + 8;
        if (name.empty() || std::find(seen.begin(), seen.end(), name) != seen.end())
            continue;
        // The name is remembered before the file is looked for, so a missing program is looked for
        // once however many parts name it.
        seen.push_back(name);
        const std::u16string file = Beside(path, name + u".akp");
        if (FileUtil::FileExists(file))
            items.Add(name, file, 232);
    }
}

// A sample stored beside a program file: the first of its Akai, WAV and
// AIFF forms, or the bare name, that exists.
void AddSampleBeside(Items& items, std::u16string_view path, std::u16string_view name)
{
    struct Form {
        std::u16string_view extension;
        int type;
        bool extensionInName;
    };
    // The order decides when several forms exist, since the first one found is taken. Type 0
    // stands for a bare name, whose type is detected from the file itself.
    static constexpr std::array<Form, 4> Forms = {
        Form{u".s", 201, false}, Form{u".wav", 198, true}, Form{u".aif", 199, true}, Form{u"", 0, false}};
    for (const Form& form : Forms) {
        const std::u16string file = Beside(path, std::u16string(name) + std::u16string(form.extension));
        if (!FileUtil::FileExists(file))
            continue;
        CSamplerObject& item = items.Add(form.extensionInName ? std::u16string(name) + std::u16string(form.extension)
                                                              : std::u16string(name),
                                         file, form.type != 0 ? form.type : DetectFileType(file));
        Leaf(item);
        return;
    }
}

void ListProgramFile(Items& items, const SamplerObject& request)
{
    const std::u16string path = PathOf(request);
    if (IsPulsarFileType(request.FileType) || IsMesaFileType(request.FileType)) {
        ByteBuffer program;
        if (IsMesaFileType(request.FileType))
            program = DecodeAkaiMesaFile(path);
        else
            FileUtil::ReadFileToBuffer(program, path);
        // The file type does not tell the keygroup spacing here, so it is read from the program's
        // bytes.
        for (const std::u16string& name : KeygroupSampleNames(program, ProgramStride(program))) {
            AddSampleBeside(items, path, name);
            if (items.Done())
                return;
        }
        return;
    }
    if (request.FileType != 34 && request.FileType != 35)
        return;
    ByteBuffer directory;
    FileUtil::ReadFileRange(path, directory, 0, ImageDirectorySize);
    ByteBuffer program;
    // The byte offset and size are those ListVolumeFile stored in the program's item; a negative
    // size is read as 0.
    FileUtil::ReadFileRange(path, program, request.LocatorL, std::max(0, request.LocatorS));
    for (const std::u16string& name : KeygroupSampleNames(program, request.FileType == 34 ? 192 : 150)) {
        for (int32_t offset = 0; offset + EntrySize <= directory.Size(); offset += EntrySize) {
            const int type = Byte(directory, offset + 16);
            if ((type != S1000Sample && type != S3000Sample) || AkaiNameToString(directory, offset) != name)
                continue;
            CSamplerObject& item = items.Add(name, path, request.FileType + 2);
            item.LocatorV = item.LocatorL = directory.GetUInt16LE(offset + 20) * BlockSize;
            // The entry's offset, as a volume file's own listing gives it,
            // so that the item converts on its own.
            item.LocatorP = offset;
            item.LocatorS = directory.GetIntLE(offset + 17, 3);
            Leaf(item);
            break;
        }
        if (items.Done())
            return;
    }
}

} // namespace

// Each level's items are the requests for the next: medium, partition, volume, then program or
// multi. File type 0 is treated as a medium, and types without a case add nothing.
void AkaiMediumListing(SamplerObjectList& result, const SamplerObject& request, bool, bool firstOnly)
{
    Items items{result, firstOnly};
    switch (request.FileType) {
    case 0:
    case MediumCode: ListMedium(items, request); return;
    case PartitionFileType: ListPartition(items, request); return;
    case VolumeFileType: ListVolume(items, request); return;
    case 34:
    case 35: ListProgramOnMedium(items, request); return;
    case MultiFileType: ListMulti(items, request); return;
    default: return;
    }
}

void AkaiFileListing(SamplerObjectList& result, const SamplerObject& request, bool, bool firstOnly)
{
    Items items{result, firstOnly};
    switch (request.FileType) {
    case 207:
    case 208: ListVolumeFile(items, request); return;
    case 232: ListS5000Program(items, request); return;
    case 233: ListS5000Multi(items, request); return;
    default: return;
    }
}

// No switch is needed, because ListProgramFile tests the file type itself and adds nothing for
// types it does not know.
void AkaiProgramListing(SamplerObjectList& result, const SamplerObject& request, bool, bool firstOnly)
{
    Items items{result, firstOnly};
    ListProgramFile(items, request);
}
