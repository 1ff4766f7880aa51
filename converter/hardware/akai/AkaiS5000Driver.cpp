/*
 * Turns one .akp or .akm program into a program for the target sampler. The source is read whole
 * into memory, its named zones are listed, and each distinct sample name is resolved to a file and
 * given one row in a file table. The zones are then mapped one by one, each joined to its sample
 * by looking its name up in that table again, and the writer puts out the result. Zones carry
 * offsets into the loaded buffer, so the buffer must stay unchanged until the last zone is mapped.
 */
#include "converter/hardware/akai/AkaiDrivers.h"

#include "converter/drivers/DriverFrame.h"
#include "converter/drivers/DriverSetup.h"
#include "converter/samples/ExtractedSamples.h"
#include "converter/files/FileUtil.h"
#include "converter/drivers/MissingSamples.h"
#include "converter/files/PathUtil.h"
#include "converter/files/SessionLog.h"
#include "converter/model/ZoneSteps.h"
#include "converter/hardware/akai/AkaiChunks.h"
#include "converter/hardware/akai/AkaiMapping.h"

#include <algorithm>
#include <vector>

namespace akai {

namespace {

// The zones of an ".akp" program that name a sample, in file order:
// keygroups as long as the first, zones 0 to 3 each at keygroup + 128 and
// as long as the keygroup's first zone. Keygroups and zones that would lie
// past the file are not taken.
struct AkpZone {
    // Byte offset of the keygroup chunk in the file, not its ordinal.
    int32_t keygroup;
    // Slot 0 to 3 within the keygroup; empty slots leave gaps, so it can differ from the zone's
    // position in the list.
    int zone;
    std::u16string name;
};

// prg is the offset of the program chunk, which gives the keygroup count. Without a keygroup chunk
// the list is empty.
std::vector<AkpZone> ListAkpZones(const ByteBuffer& file, int64_t prg)
{
    std::vector<AkpZone> zones;
    const int count = AkpChunk{file, prg}.U8(2);
    const int64_t first = FindAkpChunk(file, u"kgrp", prg);
    if (first < 0)
        return zones;
    // The length field at +4 leaves out the 8 bytes before the data, so they are added: a stored
    // 100 gives a span of 108 and puts keygroup 2 at first + 216. Reading it as unsigned in 64
    // bits keeps a huge length from turning negative and stepping backwards; it lands past the end
    // and stops the loop instead.
    const int64_t keygroupSpan = int64_t(static_cast<uint32_t>(file.GetInt32LE(static_cast<int32_t>(first + 4)))) + 8;
    for (int k = 0; k < count; ++k) {
        const int64_t keygroup = first + k * keygroupSpan;
        const int64_t firstZone = keygroup + 128;
        // The 8 bytes cover the first zone's length field, which is read next. Passing this test
        // also means the keygroup offset fits in 32 bits when it is stored.
        if (firstZone + 8 > file.Size())
            break;
        const int64_t zoneSpan = int64_t(static_cast<uint32_t>(file.GetInt32LE(static_cast<int32_t>(firstZone + 4)))) + 8;
        for (int z = 0; z < 4; ++z) {
            const int64_t zone = firstZone + z * zoneSpan;
            // Ten bytes reach just past the name's length byte at +9; the name itself starts at
            // +10.
            if (zone + 10 > file.Size())
                break;
            const int length = file.Data()[zone + 9];
            const std::u16string name = file.GetText(1, static_cast<int32_t>(zone + 10), length);
            if (!name.empty())
                zones.push_back({static_cast<int32_t>(keygroup), z, name});
        }
    }
    return zones;
}

// Row whose second column equals the name exactly, or -1. Used both to avoid duplicate rows and to
// link zones to samples.
int FindRow(const FileTable& table, std::u16string_view name)
{
    const std::size_t rows = std::min<std::size_t>(table.size(), FileTableRows);
    for (std::size_t i = 0; i < rows; ++i)
        if (table[i][1] == name)
            return static_cast<int>(i);
    return -1;
}

} // namespace

int ConvertAkaiS5000(TranslationCall& call)
{
    const std::u16string sourceFolder = PathUtil::GetFolder(call.sourcePath);
    ReadVantrelSearchFolders(sourceFolder);
    std::unique_ptr<CSampler> writer;
    if (CreateTargetWriter(writer, call.targetKind, &S5000Device) != ResultDone)
        return ResultFailed;
    std::u16string programFolder;
    DriverSwitches switches;
    if (!ReadConversionOptions(programFolder, *call.options, &S5000Device, call.programFolder, u"", switches))
        return ResultFailed;
    DriverFrame frame(call, InstrumentNameOf(call.sourcePath));
    const bool subfolders = SourceSubfolders(call);
    // Taken before the frame's program name is replaced by the source file's name below, so the
    // subfolder and the program file can be named differently.
    const std::u16string folderName = PathUtil::MakePathComponent(frame.programName);
    if (subfolders)
        programFolder = PathUtil::AddTrailingSeparator(programFolder) + folderName;
    TextList written;
    // Each exit from here on goes through this, so files already written are reported even when a
    // later step fails. The list is captured by reference and read at the time of the call.
    const auto finish = [&](int code) {
        frame.ReportWritten(written);
        return code;
    };
    // A true result from Report ends the conversion as failed, here and at each later stage.
    if (frame.Report(u"; reading S-5000 .akp file...", 0))
        return finish(ResultFailed);
    ByteBuffer file;
    if (!FileUtil::ReadFileToBuffer(file, call.sourcePath)) {
        WriteLogLine(call.sourcePath + u": the S-5000 program cannot be read");
        return finish(ResultFailed);
    }
    const std::u16string sampleFolder =
        subfolders ? PathUtil::AddTrailingSeparator(call.sampleFolder) + folderName : call.sampleFolder;
    FileUtil::CreateFolderTree(PathUtil::RemoveTrailingSeparator(programFolder), true);
    const std::u16string fileName = PathUtil::RemoveExtension(PathUtil::GetFileName(call.sourcePath));
    // The name of the output file is built from this at the end.
    frame.programName = fileName;
    const FileType sampleType = GetSampleFileType(*call.targetKind, switches.writeAiff != 0);
    if (frame.Report(u"; referencing samples from source...", 0.35))
        return finish(ResultFailed);

    const std::u16string extension = PathUtil::GetExtensionLower(call.sourcePath);
    if (extension != u".akp" && extension != u".akm")
        return finish(ResultFailed);
    const int64_t prg = FindAkpChunk(file, u"prg", 12);
    if (prg < 0) {
        WriteLogLine(call.sourcePath + u": no program chunk");
        return finish(ResultFailed);
    }
    const std::vector<AkpZone> zones = ListAkpZones(file, prg);

    FileTable table;
    TextList searchFolders = GetVantrelSearchFolders();
    for (const AkpZone& zone : zones) {
        // Zones sharing a sample share its row, so each name is located once. Names that come
        // after the table is full get no row and are logged when their zones are mapped.
        if (FindRow(table, zone.name) >= 0 || table.size() >= FileTableRows)
            continue;
        // Becomes the place where the sample was found, whose header
        // describes the sample. The zone's name is one file name beside
        // the program, never a way out of its folder.
        std::u16string wanted =
            PathUtil::AddTrailingSeparator(sourceFolder) + PathUtil::MakePathComponent(zone.name + u".wav");
        MissingSampleRequest request;
        request.owner = call.owner;
        request.displayName = fileName;
        // Counts from 1, while the number stored in the row counts from 0: the first sample is 1
        // here and "0" in the table.
        request.sampleNumber = static_cast<int>(table.size()) + 1;
        request.outputFolder = sampleFolder;
        request.sourceFolder = sourceFolder;
        request.programPath = call.sourcePath;
        request.sourceType = S5000Device;
        request.targetType = *call.targetKind;
        request.expectedSampleType = sampleType;
        std::u16string located;
        const int result = LocateMissingSample(request, wanted, located, searchFolders);
        // Anything but ResultDone abandons the whole program with that code, before a single zone
        // has reached the writer.
        if (result != ResultDone)
            return finish(result);
        // Columns: the located path, the name zones are matched by, the row's own index, and the
        // wanted path as the search left it.
        table.push_back({located, zone.name, TextUtil::IntToString(static_cast<int64_t>(table.size())), wanted});
    }
    // A program whose zones name no sample counts as done, with no program file written.
    if (table.empty())
        return finish(ResultDone);
    // Handed over only once complete, since the zones added below refer to its rows by number.
    writer->SetFileTable(table);
    const std::u16string parsing = u"; parsing " + TextUtil::Quote(fileName) + u"...";
    if (frame.Report(parsing, 0.55))
        return finish(ResultFailed);

    bool added = false;
    const std::size_t count = zones.size();
    for (std::size_t c = 1; c <= count; ++c) {
        const AkpZone& zone = zones[c - 1];
        if (frame.Report(parsing, double((c / count) * 40 + 50) / 100.0))
            return finish(ResultFailed);
        const int row = FindRow(table, zone.name);
        // Happens only for names left out because the table was full.
        if (row < 0) {
            WriteLogLine(u"Could not find " + TextUtil::Quote(zone.name) + u" in WaveMap");
            continue;
        }
        const AkaiZonePlace place{0, zone.keygroup, zone.zone, S5000Device, 0, row};
        AddZone(*writer, [&](CVantrelStruct& record) { return MapAkaiZone(record, file, place, table); });
        added = true;
    }
    if (!added)
        return finish(ResultDone);
    if (frame.Report(u"; creating and writing Vantrel file...", 0.9))
        return finish(ResultFailed);
    writer->AddProgram(programFolder, fileName, false, written);
    // WriteFile runs before finish is entered, so the files it adds to the list are in the report.
    return finish(writer->WriteFile(programFolder, PathUtil::MakeFileNameComponent(frame.programName), written));
}

} // namespace akai
