/*
 * Lists what an MPC source contains, one level per request, as sampler objects. EnumerateMpc picks
 * the listing by the request's FileType, and the listings append their finds through AddItem. The
 * levels hang together by the locators: what one listing stores in an item, the next reads back
 * when that item comes in as the request, so both sides must agree on what each field means. A
 * failed read of the source ends the listing with nothing added and no error reported.
 */
#include "converter/hardware/mpc/MpcListing.h"

#include "converter/files/DiskSectors.h"
#include "converter/files/FileUtil.h"
#include "converter/files/PathUtil.h"
#include "converter/text/TextUtil.h"
#include "converter/hardware/kurzweil/FatVolume.h"
#include "converter/hardware/mpc/MpcContainer.h"

#include <algorithm>

namespace {

constexpr FileType MpcCdItem = 8;
constexpr FileType MpcPartitionItem = 326;
constexpr FileType MpcProgramItem = 239;
constexpr FileType MpcSoundItem = 240;
constexpr FileType WaveItem = 198;

// Where an item lies. The listings fill this by position, so the order of the fields matters.
// AddItem narrows the 64-bit values to the item's 32-bit locators.
struct ItemPlace {
    FileType type;
    int64_t partition, volume, location, size;
    bool convertible;
};

void AddItem(SamplerObjectList& result, std::u16string_view name, std::u16string_view path, const ItemPlace& place)
{
    auto item = std::make_unique<CSamplerObject>();
    item->SetPathAndName(name, path);
    item->FileType = place.type;
    item->LocatorP = static_cast<int32_t>(place.partition);
    item->LocatorV = static_cast<int32_t>(place.volume);
    item->LocatorL = static_cast<int32_t>(place.location);
    item->LocatorS = static_cast<int32_t>(place.size);
    item->FlagH = 0;
    // Partitions and programs count as folders because EnumerateMpc can open them in turn; sounds
    // have no level below them.
    item->IsFolder = place.convertible ? 1 : 0;
    result.push_back(std::move(item));
}

std::u16string Join(std::u16string_view path, std::u16string_view name)
{
    return std::u16string(path) + PathUtil::DetectSeparator(path) + std::u16string(name);
}

void ListPartitions(SamplerObjectList& result, const SamplerObject& request, std::u16string_view device,
                    std::u16string_view path)
{
    ByteBuffer sector;
    if (ReadDiskSectors(device, 0, 1, sector) != 2)
        return;
    // The table is a run of 32-bit start sectors from byte 64 on, ended by the first zero. The
    // limit of 26 keeps the letters within A to Z: byte 64 gives Partition A, byte 68 Partition B.
    for (int32_t at = 64, index = 0; at + 4 <= sector.Size() && index < 26; at += 4, ++index) {
        const uint32_t start = static_cast<uint32_t>(sector.GetInt32LE(at));
        if (start == 0)
            return;
        const std::u16string name = u"Partition " + TextUtil::FromChar(static_cast<char16_t>(u'A' + index));
        // The start sector goes into LocatorL, which a request of type 326 hands to ListDirectory
        // as the boot sector.
        AddItem(result, name, Join(path, name), {MpcPartitionItem, 0, request.LocatorL, start, 0, true});
    }
}

// The programs, then the sounds, of the directory of the volume whose boot
// routine starts at boot. Each item carries the directory's first sector as
// its partition and the boot start as its volume, which a program request
// needs to find its directory and clusters again.
void ListDirectory(SamplerObjectList& result, std::u16string_view device, std::u16string_view path, int64_t boot,
                   bool skipSamples, bool firstOnly)
{
    FatVolumeLayout layout;
    ByteBuffer directory;
    if (ReadFatBootSector(device, boot, layout) != 2 ||
        ReadDiskSectors(device, layout.rootDirectory, FatRootDirectorySectors, directory) != 2)
        return;
    // Two passes over the same directory put the programs ahead of the sounds, so with firstOnly a
    // sound is returned just when no program is found.
    for (const auto& [extension, type] : {std::pair{u".pgm", MpcProgramItem}, std::pair{u".snd", MpcSoundItem}}) {
        for (int32_t at = 0; at + FatEntrySize <= directory.Size(); at += FatEntrySize) {
            // An entry whose name starts with a control byte, zero included, is passed over and
            // the scan goes on to the directory's end.
            if (directory.Data()[at] < 32)
                continue;
            const std::u16string name = GetMPCEntryName(directory, at);
            if (PathUtil::GetExtensionLower(name) != extension || (skipSamples && type == MpcSoundItem))
                continue;
            // Bytes 26 and 27 of a FAT entry hold its first cluster. It is stored as a sector, so
            // a later request can read the file straight from LocatorL.
            AddItem(result, name, Join(path, name),
                    {type, layout.rootDirectory, boot, layout.ClusterSector(directory.GetUInt16LE(at + 26)),
                     FatEntryFileSize(directory, at), type == MpcProgramItem});
            if (firstOnly)
                return;
        }
    }
}

// Reads the program by the locators ListDirectory gave it: LocatorV is the boot sector, LocatorP
// the root directory, LocatorL the file's first sector and LocatorS its size in bytes. The names
// in its sound records are then looked up in that same directory.
void ListProgramOnMedium(SamplerObjectList& result, const SamplerObject& request, std::u16string_view device,
                         std::u16string_view path, bool firstOnly)
{
    FatVolumeLayout layout;
    ByteBuffer directory;
    ByteBuffer program;
    if (ReadFatBootSector(device, request.LocatorV, layout) != 2 ||
        ReadDiskSectors(device, request.LocatorP, FatRootDirectorySectors, directory) != 2 ||
        ReadFatFileAtSector(device, layout, request.LocatorL, static_cast<uint32_t>(request.LocatorS), program) !=
            FatFileRead::Done)
        return;
    // Keeps the record test below from accepting bytes that lie behind the file's end.
    program.Resize(std::min(program.Size(), request.LocatorS));
    // The record count follows from the second byte here, while ListProgramFile takes it from
    // bytes 2 and 3. The loop's size test ends a shorter file early.
    const int32_t records = program.Size() > 1 && program.Data()[1] < 3 ? 128 : 16;
    for (int32_t i = 0; i < records && 4 + MpcSoundRecordSize * i + 16 <= program.Size(); ++i) {
        const int32_t record = 4 + MpcSoundRecordSize * i;
        if (program.Data()[record] <= 31)
            continue;
        const std::u16string sound = TextUtil::ToUpper(program.GetText(1, record, 16));
        if (sound.empty())
            continue;
        // The sound's ".snd" entry gives its place and size, and the item
        // keeps the program's volume: a request on it then reads the file.
        int64_t location = 0, size = 0;
        for (int32_t at = 0; at + FatEntrySize <= directory.Size(); at += FatEntrySize) {
            // A sound name has 16 characters, but the FAT name field holds 8. The other 8 stand at
            // byte 12 of the entry, behind the extension and the attribute byte: LONGKICKDRUM is
            // stored as LONGKICK at 0 and DRUM at 12.
            const std::u16string entry =
                TextUtil::TrimRight(directory.ReadText(1, at, 8, true, false) + directory.GetText(1, at + 12, 8));
            if (directory.Data()[at] >= 32 && TextUtil::ToUpper(entry) == sound &&
                TextUtil::ToUpper(directory.GetText(1, at + 8, 3)) == u"SND") {
                location = layout.ClusterSector(directory.GetUInt16LE(at + 26));
                size = FatEntryFileSize(directory, at);
                break;
            }
        }
        const std::u16string name = sound + u".snd";
        // A sound without an entry is still listed, with location and size 0. LocatorP holds the
        // record's index here, not the directory sector, so two records naming the same sound stay
        // distinct items.
        AddItem(result, name, Join(path, name), {MpcSoundItem, i, request.LocatorV, location, size, false});
        if (firstOnly)
            return;
    }
}

// Lists the sounds of a program stored as an ordinary file, looking for them beside it in its
// folder. A negative record count is taken as 0.
void ListProgramFile(SamplerObjectList& result, std::u16string_view path, bool firstOnly)
{
    ByteBuffer program;
    if (!FileUtil::FileExists(path) || !FileUtil::ReadFileToBuffer(program, path))
        return;
    const std::u16string folder = PathUtil::GetFolder(path);
    const int32_t count = std::max<int32_t>(0, program.GetInt16LE(2));
    TextList seen;
    for (int32_t i = 0; i < count && 4 + MpcSoundRecordSize * i + 16 <= program.Size(); ++i) {
        const std::u16string name = program.GetText(1, 4 + MpcSoundRecordSize * i, 16);
        if (name.empty() || std::find(seen.begin(), seen.end(), TextUtil::ToUpper(name)) != seen.end())
            continue;
        // The name is noted before the files are looked for, so a missing sound is searched for
        // once however many records name it.
        seen.push_back(TextUtil::ToUpper(name));
        // A sound with neither file is not listed. With both, the ".snd"
        // is listed: it is the one the program's conversion reads.
        const std::u16string base = folder + PathUtil::MakePathComponent(name);
        FileType type = MpcSoundItem;
        std::u16string file = base + u".snd";
        if (!FileUtil::FileExists(file)) {
            type = WaveItem;
            file = base + u".wav";
            if (!FileUtil::FileExists(file))
                continue;
        }
        AddItem(result, PathUtil::GetFileName(file), file, {type, 0, 0, 0, FileUtil::GetFileSize64(file), false});
        if (firstOnly)
            return;
    }
}

} // namespace

void EnumerateMpc(SamplerObjectList& result, const SamplerObject& request, bool skipSamples, bool firstOnly)
{
    const std::u16string path = request.SourcePath ? request.SourcePath : u"";
    // A path that starts with a digit or a brace names a medium read by sectors; any other path is
    // a file in a folder.
    const bool onMedium = StartsWithDigitOrBrace(path);
    const std::u16string device = PathUtil::GetHead(path);
    switch (request.FileType) {
    case MpcCdItem: ListPartitions(result, request, device, path); break;
    // Type 0 is a medium without a partition level, so its boot sector is sector 0.
    case 0: ListDirectory(result, device, path, 0, skipSamples, firstOnly); break;
    case MpcPartitionItem: ListDirectory(result, device, path, request.LocatorL, skipSamples, firstOnly); break;
    // The skipSamples flag is not passed on here: a program's sounds are listed even when samples
    // are skipped.
    case MpcProgramItem:
        if (onMedium)
            ListProgramOnMedium(result, request, device, path, firstOnly);
        else
            ListProgramFile(result, path, firstOnly);
        break;
    default: break;
    }
}
