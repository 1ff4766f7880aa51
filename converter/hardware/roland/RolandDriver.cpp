/*
 * Turns Roland S-7xx and S-550 material into sampler programs and sample files. ConvertRoland
 * brings its source, be it an image file, a disk file or an object of a medium, into one object
 * image in memory; a whole S-7xx disk in a file is handed to ConvertRolandCD instead. The samples
 * of the image are written first, because the file table they yield links zones to sample files.
 * ListRolandPerformanceParts then decides which patches share a program, and TranslateRolandPatch
 * turns each patch into zones for the writer. ConvertRolandSample takes a shorter way, through an
 * image holding a single sample.
 */
#include "converter/hardware/roland/RolandDriver.h"

#include "converter/hardware/roland/RolandDisk.h"
#include "converter/hardware/roland/RolandImage.h"
#include "converter/hardware/roland/RolandMapping.h"
#include "converter/hardware/roland/RolandS50.h"
#include "converter/hardware/roland/RolandSamples.h"

#include "converter/files/DiskSectors.h"
#include "converter/drivers/DriverFrame.h"
#include "converter/drivers/DriverSetup.h"
#include "converter/samples/ExtractedSamples.h"
#include "converter/files/FileUtil.h"
#include "converter/sources/FolderSearch.h"
#include "converter/drivers/MediumBulkDrivers.h"
#include "converter/samples/OutputSamples.h"
#include "converter/files/PathUtil.h"
#include "converter/files/SessionLog.h"
#include "converter/model/ZoneSteps.h"
#include "converter/text/UniqueFileNames.h"
#include "converter/writer/ProgramNames.h"

#include <algorithm>
#include <memory>

namespace {

constexpr int32_t RolandSourceKind = 211;
// A performance has 32 parts, and each stores its channel in four bits, hence the channels 0 to
// 15.
constexpr int Channels = 16, Parts = 32;
// The medium code of an S-5x CD.
constexpr int S5CdMedium = 26;
// The file type a disk file is given when it is walked as a medium.
constexpr FileType RolandDiskMedium = 14;

// Keeps the order of first appearance, which becomes the order in which the patches' programs are
// written.
void AddOnce(std::vector<int>& list, int value)
{
    if (std::find(list.begin(), list.end(), value) == list.end())
        list.push_back(value);
}

} // namespace

// Looks through the channels for layers first, then once more through the 32 slots for patches
// that no layer took. Both lists are emptied at the start, so nothing the caller left in them
// survives. The performance record holds the channels from byte 48, a flag byte per part from byte
// 64 and the patch numbers from byte 256.
bool ListRolandPerformanceParts(const ByteBuffer& image, std::vector<int>& layers, std::vector<int>& patches)
{
    layers.clear();
    patches.clear();
    const int patchCount = image.GetUInt16LE(RolandImageCounts + 4);
    const int64_t at = int64_t(image.GetInt32LE(RolandImagePerformances)) * 512;
    const bool outside = at < 0 || at + 512 > image.Size();
    // A position of 0 means that the image names no performance section, so only another position
    // is worth a log line.
    if (outside && at != 0)
        WriteLogLine(u"Roland: the image's performance lies past its end; its patches are taken one by one");
    // Byte 16 of the header comes from the top object's directory entry; with 0x42 there the image
    // has a patch on top and no part list to group.
    if (image.GetIntLE(16, 1) == 0x42 || outside) {
        for (int q = 0; q < patchCount; ++q)
            patches.push_back(q);
        return false;
    }
    const auto p = static_cast<int32_t>(at);
    const auto patchOf = [&](int i) { return image.GetUInt16LE(p + 256 + 2 * i); };
    // Two parts share a byte, the even one in its low four bits: the channel of part 5 is the high
    // half of byte 50.
    const auto channelOf = [&](int i) { return (image.GetIntLE(p + 48 + i / 2, 1) >> (i % 2 ? 4 : 0)) & 15; };
    // A part sounds when bit 7 of its flag byte is set and its slot names a patch.
    const auto sounding = [&](int i) { return (image.GetIntLE(p + 64 + i, 1) & 0x80) && patchOf(i) != RolandEmptySlot; };
    bool grouped = false;
    for (int c = 0; c < Channels; ++c) {
        // Two sounding parts of one channel with patches 4 and 9 append 4, 9, -1 to layers. A part
        // alone on its channel puts its patch into patches, even if another channel has the same
        // patch in a layer.
        std::vector<int> group;
        for (int i = 0; i < Parts; ++i)
            if (sounding(i) && channelOf(i) == c)
                group.push_back(patchOf(i));
        if (group.size() >= 2) {
            layers.insert(layers.end(), group.begin(), group.end());
            layers.push_back(-1);
            grouped = true;
        } else if (group.size() == 1) {
            AddOnce(patches, group.front());
        }
    }
    // Collects what is left in slot order, including the patches of parts that do not sound. A
    // patch found in a layer is not added here.
    for (int i = 0; i < Parts; ++i) {
        const int q = patchOf(i);
        if (q == RolandEmptySlot)
            continue;
        if (grouped && std::find(layers.begin(), layers.end(), q) != layers.end())
            continue;
        AddOnce(patches, q);
    }
    return grouped;
}

// Walks the 88 key entries as runs of equal partial numbers, so that neighbouring keys with the
// same partial share their zones: entries 5, 5, 5, 7 give the runs 0 to 2 and 3 to 3. A partial
// past the image costs only its own run; the others are still translated.
bool TranslateRolandPatch(CSampler& writer, const ByteBuffer& image, int q, const FileTable& table)
{
    // A patch record fills one sector, so its number is added to the section's sector before
    // multiplying, while partials lie 128 bytes apart. The 64-bit arithmetic keeps large section
    // pointers from overflowing.
    const int64_t patch = (int64_t(image.GetInt32LE(RolandImagePatches)) + q) * 512;
    const int64_t partials = int64_t(image.GetInt32LE(RolandImagePartials)) * 512;
    const int partialCount = image.GetUInt16LE(RolandImageCounts + 6);
    if (patch + 512 > image.Size()) {
        WriteLogLine(u"Roland: patch " + TextUtil::IntToString(q) + u" lies past the image");
        return false;
    }
    bool added = false;
    for (int k = 0; k < 88;) {
        const int value = image.GetUInt16LE(static_cast<int32_t>(patch + 256 + 2 * k));
        int last = k;
        while (last + 1 < 88 && image.GetUInt16LE(static_cast<int32_t>(patch + 256 + 2 * (last + 1))) == value)
            ++last;
        const int64_t partial = partials + 128 * int64_t(value);
        // Values from 0x8000 up stand for keys without a partial and are passed over silently.
        // Below that, the number must be within the image's partial count and the whole record
        // within its bytes.
        if (value < 0x8000 && (value >= partialCount || partial + 128 > image.Size())) {
            WriteLogLine(u"Roland: partial " + TextUtil::IntToString(value) + u" lies past the image");
        } else if (value < 0x8000) {
            // Each of the four slots can give a zone over the same keys, so a run yields up to
            // four. A slot is skipped when the file table has no row for its sample.
            for (const int offset : {16, 32, 48, 64}) {
                const int32_t slot = static_cast<int32_t>(partial + offset);
                const int s = image.GetUInt16LE(slot);
                if (s >= 0x8000 || FindRolandSampleRow(table, s) < 0)
                    continue;
                const RolandZonePlace place{static_cast<int32_t>(patch), static_cast<int32_t>(partial), slot, k, last};
                if (AddZone(writer, [&](CVantrelStruct& zone) { return MapRolandZone(zone, image, table, place); },
                            ZoneStepRule::Roland) == ResultDone)
                    added = true;
            }
        }
        k = last + 1;
    }
    return added;
}

std::u16string RolandObjectName(const SamplerObject* request, std::u16string_view sourcePath)
{
    const std::u16string extension = PathUtil::GetExtensionLower(sourcePath);
    // Objects of a medium are named by their path's last component.
    if (extension != u".rol" && extension != u".out" && extension != u".sdk")
        return PathUtil::GetFileName(sourcePath);
    const std::u16string name =
        request && request->DisplayName ? std::u16string(request->DisplayName) : ProgramNameOf(sourcePath);
    // Only the source's own extension is cut: for a .rol source "Strings.rol" becomes "Strings",
    // while "Strings.v2" stays whole.
    return PathUtil::GetExtensionLower(name) == extension ? PathUtil::RemoveExtension(name) : name;
}

int ConvertRoland(TranslationCall& call)
{
    std::unique_ptr<CSampler> writer;
    if (CreateTargetWriter(writer, call.targetKind, &RolandSourceKind) != ResultDone)
        return ResultFailed;
    const std::u16string extension = PathUtil::GetExtensionLower(call.sourcePath);
    const bool imageFile = extension == u".rol";
    const bool s50File = extension == u".out" || extension == u".sdk";
    const std::u16string name = RolandObjectName(call.request, call.sourcePath);
    DriverFrame frame(call, name);
    std::u16string programFolder;
    DriverSwitches switches;
    if (!ReadConversionOptions(programFolder, *call.options, &RolandSourceKind, call.programFolder, u"", switches))
        return 0;
    const bool subfolders = SourceSubfolders(call);
    const std::u16string folderName = PathUtil::MakePathComponent(name);
    if (subfolders)
        programFolder = PathUtil::AddTrailingSeparator(programFolder) + folderName;

    TextList written;
    // Once this exists, each return goes through it, so that programs already written are reported
    // even when the conversion stops half way. A nonzero answer from frame.Report stops it with
    // ResultFailed.
    const auto finish = [&](int code) {
        frame.ReportWritten(written);
        return code;
    };
    if (frame.Report(u"; reading Roland Object...", 0))
        return finish(ResultFailed);
    const std::u16string temporary = GetModuleFolder() + u"VConvert Temp\\";
    FileUtil::CreateFolderTree(temporary, true);
    ByteBuffer image;
    // A patch listed from an S-550 disk of an S-5x CD: its disk's area, of
    // which only that patch becomes an instrument.
    int onlyPatch = -1;
    // Each branch either leaves in image the layout that the later steps read, or returns. The
    // order counts: a type 62 object of an S-5x CD also meets the test for 61 and 62 and would be
    // read there as an S-7xx patch.
    if (imageFile) {
        // The header alone takes 512 bytes, so a shorter file cannot hold an image.
        if (!FileUtil::ReadFileRange(call.sourcePath, image, 0, -1) || image.Size() < 512) {
            WriteLogLine(call.sourcePath + u": the Roland object image cannot be read");
            return finish(ResultFailed);
        }
    } else if (call.fileType == 62 && MediumCodeOfPath(call.sourcePath) == S5CdMedium) {
        ReadDiskSectors(PathUtil::GetHead(call.sourcePath), call.request ? call.request->LocatorP : 0,
                        RolandS50DiskSectors, image);
        // The index is looked up in the disk area as read, before the same buffer goes to
        // ReadRolandS50, whose result the later steps use.
        onlyPatch = RolandS50PatchIndex(image, call.request ? call.request->LocatorL : -1);
        if (onlyPatch < 0 || ReadRolandS50(u"", name, image) != ResultDone) {
            WriteLogLine(call.sourcePath + u": no S-550 patch at its position");
            return finish(ResultFailed);
        }
    } else if (call.fileType == 61 || call.fileType == 62) {
        ReadRoland(PathUtil::GetHead(call.sourcePath), image, call.request ? call.request->LocatorL : 0, call.fileType);
        const std::u16string copy = temporary + folderName + u".rol";
        // The image is appended to the file, so a copy left from an earlier run has to go first.
        FileUtil::DeleteFile(copy);
        FileUtil::AppendBufferToFile(copy, image);
    } else if (s50File) {
        ByteBuffer head;
        // The first sector decides between the two kinds of disk file: the text S7 at byte 4 leads
        // to the medium walk, anything else to ReadRolandS50.
        FileUtil::ReadFileRange(call.sourcePath, head, 0, 512);
        if (head.GetText(1, 4, 2) == u"S7") {
            // A whole S-7xx disk in a file: walked as the medium it holds.
            CSamplerObject disk;
            disk.SetPathAndName(name, u"{" + call.sourcePath + u"}");
            disk.FileType = RolandDiskMedium;
            // A copy, so that the caller's request and path stay as they are. It points to the
            // local disk object and must not be used after this block.
            TranslationCall walk = call;
            walk.request = &disk;
            walk.sourcePath = disk.SourcePath;
            walk.fileType = RolandDiskMedium;
            return finish(ConvertRolandCD(walk));
        }
        if (ReadRolandS50(call.sourcePath, name, image) != ResultDone)
            return finish(ResultFailed);
    } else {
        // An S-550 disk's area of a medium.
        ReadDiskSectors(PathUtil::GetHead(call.sourcePath), call.request ? call.request->LocatorL : 0, RolandS50DiskSectors,
                        image);
        if (ReadRolandS50(u"", name, image) != ResultDone)
            return finish(ResultFailed);
        const std::u16string copy = temporary + folderName + u".out";
        FileUtil::DeleteFile(copy);
        FileUtil::AppendBufferToFile(copy, image);
    }
    const std::u16string sampleFolder = DriverSampleFolder(call, programFolder, folderName, subfolders);
    FileUtil::CreateFolderTree(PathUtil::RemoveTrailingSeparator(programFolder), true);
    FileUtil::CreateFolderTree(PathUtil::RemoveTrailingSeparator(sampleFolder), true);
    if (frame.Report(u"; extracting samples from source...", 0.35))
        return finish(ResultFailed);
    FileTable table;
    bool writeFailed = false;
    const int extracted =
        ExtractRolandSamples(image, sampleFolder, table, GetSampleFileType(*call.targetKind, switches.writeAiff != 0),
                             &writeFailed, RolandImageWordLimit, call.writtenSamples);
    // An image without samples still gives its instruments; a failed write
    // ends the conversion, so that no instrument names a missing file.
    if (writeFailed || (extracted != ResultDone && extracted != ResultFailed))
        return finish(extracted);
    writer->SetFileTable(table);
    std::vector<int> layers, patches;
    int result = ResultDone;
    // Programs whose names meet as file names never overwrite each other's file,
    // nor one that an earlier item of the request wrote into the folder.
    UniqueFileNames programFiles{ProgramFileExtensionSize};
    TakeWrittenProgramNames(call, programFolder, programFiles);
    // A program that fails does not hold up the others; the last code other than ResultDone
    // becomes the result of the conversion.
    const auto closed = [&](int code) {
        if (code != ResultDone)
            result = code;
    };
    if (ListRolandPerformanceParts(image, layers, patches)) {
        std::size_t at = 0;
        // Here g numbers the groups in list order and at runs through their patches. There is at
        // most one group per channel, so the bound of 16 leaves none out.
        for (int g = 0; g < Channels && at < layers.size(); ++g) {
            if (frame.Report(u"; parsing Roland Performance Parts...", 0.55))
                return finish(ResultFailed);
            bool added = false;
            // The call stands to the left of || so that it runs for each patch of the group; on
            // the right it would be skipped once a patch had added a zone.
            for (; at < layers.size() && layers[at] >= 0; ++at)
                added = TranslateRolandPatch(*writer, image, layers[at], table) || added;
            // Steps over the -1 that ends the group.
            ++at;
            if (added)
                closed(writer->AddProgram(programFolder,
                                          programFiles.Take(ProgramFileName(
                                              TextUtil::TrimRight(name) + u" MIDI " + TextUtil::IntToString(g + 1))),
                                          true, written));
        }
    }
    for (const int q : patches) {
        if (onlyPatch >= 0 && q != onlyPatch)
            continue;
        // The name is the record's first 16 bytes. If even these lie past the image, the patch
        // number serves in the progress text, and TranslateRolandPatch then turns the patch down.
        const int64_t at = (int64_t(image.GetInt32LE(RolandImagePatches)) + q) * 512;
        const std::u16string patchName =
            at + 16 <= image.Size() ? image.GetText(1, static_cast<int32_t>(at), 16) : TextUtil::IntToString(q);
        if (frame.Report(u"; parsing " + TextUtil::Quote(patchName) + u"...", 0.7))
            return finish(ResultFailed);
        const bool added = TranslateRolandPatch(*writer, image, q, table);
        if (frame.Report(u"; creating and writing Vantrel file...", 0.9))
            return finish(ResultFailed);
        if (added)
            closed(writer->AddProgram(programFolder, programFiles.Take(ProgramFileName(patchName)), true, written));
    }
    if (frame.Report(u"...", 0))
        return finish(ResultFailed);
    return finish(result);
}

// Unlike ConvertRoland, this needs a request, whose locator is the address of the sample on the
// medium.
int ConvertRolandSample(TranslationCall& call)
{
    const SamplerObject& request = *call.request;
    const FileType type = SingleSampleFileType(call.options);
    const std::u16string folder = SingleSampleFolder(call);
    FileUtil::CreateFolderTree(PathUtil::RemoveTrailingSeparator(folder), true);
    // The sample becomes a one-sample image, written as the extraction
    // writes any sample of an image.
    ByteBuffer image;
    ReadRoland(PathUtil::GetHead(call.sourcePath), image, request.LocatorL, RolandSampleKind);
    FileTable table;
    const std::u16string name = request.DisplayName ? request.DisplayName : u"Sample";
    // The sample's file carries the request's name.
    const int64_t records = int64_t(image.GetInt32LE(RolandImageSamples)) * 512;
    // Overwrites the first 16 bytes of the sample's record; the minimum keeps the offset from
    // passing the end of the image.
    image.PutAnsiTextFixed(name, static_cast<int32_t>(std::min<int64_t>(records, image.Size())), 16);
    const int written = ExtractRolandSamples(image, folder, table, type);
    if (written != ResultDone)
        return written;
    // The image has one sample, so its file is in the first row, which is read only after the
    // extraction has returned ResultDone.
    AddSourceObject(*call.written, table[0][0], -1);
    return ResultDone;
}
